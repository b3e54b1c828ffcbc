/*
 * Opens a command-line path through a CPictureHolder, either as a picture source or as a package,
 * and turns a failed open into a short reason. Both openers clear the thread's failure detail and
 * give the game and program folders a trailing slash. They then build the item's absolute path,
 * refuse directories up front and call OpenItem. WhyNotOpened reads the holder's lastOpen report
 * to explain the failure, keeping the lower-level detail in LastFailure for --verbose. The
 * returned structs own the holder, and OpenedPackage's reader is taken from the holder's source.
 */
#include "cli/SourceOpening.h"

#include <optional>
#include <system_error>

#include "core/Diagnostics.h"
#include "package/PackageFilePic.h"
#include "package/PackageFilePicSpe.h"
#include "picture/ErrorTable.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/PathResolver.h"
#include "registry/CreatorTable.h"

namespace zentrova::cli {

namespace {

// Appends '/' only when it is missing: "a" and "a/" both give "a/", and an empty string gives "/".
std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// An empty folder means the current folder, and a leading '/' marks an absolute path; anything
// else is joined to the current folder.
std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) return WithTrailingSlash(platform::CurrentFolder());
  if (folder.front() == '/') return WithTrailingSlash(folder);
  return WithTrailingSlash(platform::JoinPath(platform::CurrentFolder(), folder));
}

// Why a path could not be opened as a file, or nothing when it can.
std::optional<std::string> FileProblem(const std::string& path, bool folderWanted) {
  // Returns nullopt when the path exists and its kind matches `folderWanted`; otherwise it says
  // what is wrong.
  std::optional<std::string> resolved = platform::ResolveExisting(path);
  if (!resolved) return "no such file";
  if (platform::IsDirectory(*resolved) && !folderWanted) return "it is a folder, not a file";
  if (!platform::IsDirectory(*resolved) && folderWanted) return "it is a file, not a folder";
  return std::nullopt;
}

void KeepSourceDetail(const CGamePic& source) {
  // The source's detail is copied into the thread's failure only when none is recorded yet, so an
  // earlier failure is never overwritten.
  if (!LastFailure().empty() || source.errorDetail.empty()) return;
  const FailureDetail& detail = source.errorDetail;
  if (detail.hasOffset) {
    ReportFailureAt(detail.format, detail.offset, detail.what);
  } else {
    ReportFailure(detail.format, detail.what);
  }
}

// The source's own reason: its failure detail, else the message of its
// error code.
std::string SourceReason(const CGamePic& source) {
  // The source's detail is recorded first, so LastFailure, when set, wins over the error-code
  // message.
  KeepSourceDetail(source);
  if (!LastFailure().empty()) return LastFailure().what;
  const char* message = ErrorMessage(source.errorCode);
  // An error code without a known message gets a generic phrase.
  if (message == nullptr) return "it did not open as this type";
  return std::string(message) + " (error " + std::to_string(source.errorCode) + ")";
}

std::string SupportReason(const OpenReport& report) {
  const std::string name = DisplayName(report.supportName.c_str());
  // Names where the support file was looked for: inside the addon archive next to the program, or
  // next to the opened file.
  if (report.supportOrigin == SupportOrigin::AddonArchive) {
    return "its support file " + name + " is not in " + kAddonArchiveName + " next to the program";
  }
  return "its support file " + name + " is not next to it";
}

// Types 24 and 25 name a folder that holds the texture index.
bool IsFolderType(int32_t typeId) { return typeId == 24 || typeId == 25; }

}  // namespace

// Maps each outcome in the holder's report to a reason. Opened breaks out to the generic "it did
// not open".
std::string WhyNotOpened(CPictureHolder& holder, const std::string& absolutePath) {
  const OpenReport& report = holder.lastOpen;
  const std::string type = "type " + std::to_string(holder.type);
  const std::string name = DisplayName(report.fileName.c_str());
  switch (report.outcome) {
    case OpenOutcome::Opened:
      break;
    case OpenOutcome::NothingToOpen:
      // "no file given" appears only when both the report's file name and the path are empty.
      return report.fileName.empty() && absolutePath.empty() ? "no file given" : type + " stands for no picture";
    case OpenOutcome::NoClass:
      return type + " has no picture source (see: " + std::string(kProgramName) + " formats)";
    case OpenOutcome::MissingClass:
      return type + " opens " + name + " as " + report.className + ", which this build does not include";
    case OpenOutcome::RuleOpensNothing:
      return type + " opens nothing for a file named " + name;
    case OpenOutcome::Unreadable: {
      // The file's problem is also recorded as the failure detail, unless a detail is already
      // there.
      const std::string problem = FileProblem(absolutePath, false).value_or("the file cannot be read");
      if (LastFailure().empty()) ReportFailure("file", problem);
      return problem;
    }
    case OpenOutcome::OpenFailed:
    case OpenOutcome::InitFailed: {
      // A missing path or a file/folder mismatch outranks anything the source says; types 24 and
      // 25 want a folder, every other type a file.
      if (std::optional<std::string> problem = FileProblem(absolutePath, IsFolderType(holder.type))) {
        if (holder.source) KeepSourceDetail(*holder.source);
        if (LastFailure().empty()) ReportFailure("file", *problem);
        return *problem;
      }
      const bool supportMissing = report.supportOrigin != SupportOrigin::None && !report.supportFound;
      // A missing support file is blamed only when one was looked for and not found, and the
      // source's error code is kPicNoSupportFile.
      if (holder.source && supportMissing && holder.source->errorCode == kPicNoSupportFile) {
        KeepSourceDetail(*holder.source);
        return SupportReason(report);
      }
      return holder.source ? SourceReason(*holder.source) : FailureReason("it did not open as this type");
    }
    case OpenOutcome::NoPictures: {
      // With a package reader, the entry count tells an empty package from one without pictures;
      // one entry gives "among its 1 entry".
      if (CFileBase* reader = holder.GetPackageReader(); reader != nullptr) {
        const uint32_t entries = reader->GetEntryCount();
        if (entries == 0) return "the package holds no entries";
        return "the package holds no pictures among its " + std::to_string(entries) +
               (entries == 1 ? " entry" : " entries");
      }
      return "the file holds no pictures";
    }
    case OpenOutcome::FileError:
      return FailureReason("the file could not be read");
  }
  return "it did not open";
}

OpenedSource OpenPictureSource(const std::string& itemText, int32_t typeId, const std::string& gameFolder,
                               const GlobalOptions& global, EmptySource empty) {
  // Clears any failure left by an earlier open, so it is not reported as this one's reason.
  ClearFailure();
  OpenedSource opened;
  auto holder = std::make_unique<CPictureHolder>();
  holder->gameFolder = AbsoluteFolder(gameFolder);
  holder->programFolder = WithTrailingSlash(platform::ProgramFolder());
  const bool absolute = !itemText.empty() && itemText.front() == '/';
  // Item text without a leading '/' is relative to the game folder, with its separators converted
  // to native ones.
  opened.absolutePath =
      absolute ? itemText : platform::JoinPath(holder->gameFolder, platform::ToNativeSeparators(itemText));

  // A directory is refused before OpenItem, except for types 24 and 25, which name a folder.
  if (std::optional<std::string> resolved = platform::ResolveExisting(opened.absolutePath);
      resolved && platform::IsDirectory(*resolved) && !IsFolderType(typeId)) {
    ReportFailure("file", "is a folder, not a file");
    ReportError(global, "cannot open " + itemText + ": it is a folder, not a file");
    return opened;
  }
  const uint32_t count = holder->OpenItem(itemText, typeId);
  // A zero count is a failure unless the caller passed Keep and the outcome is NoPictures; the
  // holder is then returned with pictureCount 0.
  if (count == 0 && !(empty == EmptySource::Keep && holder->lastOpen.outcome == OpenOutcome::NoPictures)) {
    ReportError(global, "cannot open " + itemText + ": " + WhyNotOpened(*holder, opened.absolutePath));
    return opened;
  }
  opened.pictureCount = count;
  opened.holder = std::move(holder);
  return opened;
}

OpenedPackage OpenPackageFile(const std::string& itemText, int32_t typeId, const std::string& gameFolder,
                              const GlobalOptions& global) {
  ClearFailure();
  OpenedPackage opened;
  // Types without a creator are refused before any holder is made.
  if (!HasCreator(typeId)) {
    ReportError(global, "cannot open " + itemText + ": type " + std::to_string(typeId) +
                            " has no picture source (see: " + std::string(kProgramName) + " formats)");
    return opened;
  }
  auto holder = std::make_unique<CPictureHolder>();
  holder->gameFolder = AbsoluteFolder(gameFolder);
  holder->programFolder = WithTrailingSlash(platform::ProgramFolder());
  const bool absolute = !itemText.empty() && itemText.front() == '/';
  opened.absolutePath =
      absolute ? itemText : platform::JoinPath(holder->gameFolder, platform::ToNativeSeparators(itemText));
  // Unlike OpenPictureSource, a directory is refused for every type, the folder types included.
  if (std::optional<std::string> resolved = platform::ResolveExisting(opened.absolutePath);
      resolved && platform::IsDirectory(*resolved)) {
    ReportFailure("file", "is a folder, not a file");
    ReportError(global, "cannot open " + itemText + ": it is a folder, not a file");
    return opened;
  }
  // A package without pictures opens with a count of 0; its reader is
  // still open.
  holder->OpenItem(itemText, typeId);
  // Any source over a package reader has entries, not only the generic
  // package sources (an MKF archive's pictures are its entries).
  CFileBase* reader = holder->source ? holder->source->GetReader() : nullptr;
  // A source that exists but has no reader, or a reader that is not a package reader, means the
  // type is no package type. When there is no source at all, the next check reports the open
  // failure instead.
  if (holder->source && (reader == nullptr || !IsPackageReader(*reader))) {
    ReportError(global,
                "cannot open " + itemText + " as a package: type " + std::to_string(typeId) + " is not a package type");
    return opened;
  }
  // An open reader is all that counts here; a package whose picture count is 0 still gets through.
  if (reader == nullptr || !reader->IsOpen()) {
    ReportError(global, "cannot open " + itemText + ": " + WhyNotOpened(*holder, opened.absolutePath));
    return opened;
  }
  opened.reader = reader;
  opened.holder = std::move(holder);
  return opened;
}

std::string PrepareOutputFolder(const std::string& folder, const GlobalOptions& global) {
  std::string path = folder;
  // An empty or relative folder is joined to the current folder, so an empty one means the current
  // folder.
  if (path.empty() || path.front() != '/') path = platform::JoinPath(platform::CurrentFolder(), path);
  std::error_code error;
  // An existing directory is used as it is; otherwise CreateDirectories must succeed, and its
  // error_code message is what gets reported.
  if (!platform::IsDirectory(path) && !platform::CreateDirectories(path, error)) {
    ReportError(global, "cannot create the folder " + folder + ": " + error.message());
    return {};
  }
  return path;
}

CFileBase* PackageReaderOf(CGamePic& source) {
  // Only the two generic package source classes give a reader here. Any other source gets null,
  // even one whose reader OpenPackageFile would accept through IsPackageReader.
  if (dynamic_cast<CPackageFilePic*>(&source) == nullptr && dynamic_cast<CPackageFilePicSpe*>(&source) == nullptr) {
    return nullptr;
  }
  return source.reader.get();
}

}  // namespace zentrova::cli
