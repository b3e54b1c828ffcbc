#include "cli/SourceOpening.h"

#include <optional>
#include <system_error>

#include "core/Diagnostics.h"
#include "package/PackageFilePic.h"
#include "package/PackageFilePicSpe.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/PathResolver.h"
#include "registry/CreatorTable.h"

namespace zentrova::cli {

namespace {

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) return WithTrailingSlash(platform::CurrentFolder());
  if (folder.front() == '/') return WithTrailingSlash(folder);
  return WithTrailingSlash(platform::JoinPath(platform::CurrentFolder(), folder));
}

// Why a path could not be opened when the source left no detail.
void ExplainOpenFailure(const std::string& path) {
  if (!LastFailure().empty()) return;
  std::optional<std::string> resolved = platform::ResolveExisting(path);
  if (!resolved) {
    ReportFailure("file", "no such file");
  } else if (platform::IsDirectory(*resolved)) {
    ReportFailure("file", "is a folder, not a file");
  }
}

void KeepSourceDetail(const CGamePic& source) {
  if (!LastFailure().empty() || source.errorDetail.empty()) return;
  const FailureDetail& detail = source.errorDetail;
  if (detail.hasOffset) {
    ReportFailureAt(detail.format, detail.offset, detail.what);
  } else {
    ReportFailure(detail.format, detail.what);
  }
}

}  // namespace

OpenedSource OpenPictureSource(const std::string& itemText, int32_t typeId, const std::string& gameFolder,
                               const GlobalOptions& global) {
  ClearFailure();
  OpenedSource opened;
  auto holder = std::make_unique<CPictureHolder>();
  holder->gameFolder = AbsoluteFolder(gameFolder);
  holder->programFolder = WithTrailingSlash(platform::ProgramFolder());
  const bool absolute = !itemText.empty() && itemText.front() == '/';
  opened.absolutePath =
      absolute ? itemText : platform::JoinPath(holder->gameFolder, platform::ToNativeSeparators(itemText));

  if (std::optional<std::string> resolved = platform::ResolveExisting(opened.absolutePath);
      resolved && platform::IsDirectory(*resolved) && typeId != 24 && typeId != 25) {
    ReportFailure("file", "is a folder, not a file");
    ReportError(global, "cannot open " + itemText);
    return opened;
  }
  const uint32_t count = holder->OpenItem(itemText, typeId);
  if (count == 0) {
    if (!holder->source && !HasCreator(typeId)) {
      ReportError(global, "type " + std::to_string(typeId) + " has no picture source (see: " +
                              std::string(kProgramName) + " formats)");
      return opened;
    }
    if (holder->source) KeepSourceDetail(*holder->source);
    ExplainOpenFailure(opened.absolutePath);
    ReportError(global, "cannot open " + itemText);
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
  if (!HasCreator(typeId)) {
    ReportError(global, "type " + std::to_string(typeId) + " has no picture source (see: " +
                            std::string(kProgramName) + " formats)");
    return opened;
  }
  auto holder = std::make_unique<CPictureHolder>();
  holder->gameFolder = AbsoluteFolder(gameFolder);
  holder->programFolder = WithTrailingSlash(platform::ProgramFolder());
  const bool absolute = !itemText.empty() && itemText.front() == '/';
  opened.absolutePath =
      absolute ? itemText : platform::JoinPath(holder->gameFolder, platform::ToNativeSeparators(itemText));
  if (std::optional<std::string> resolved = platform::ResolveExisting(opened.absolutePath);
      resolved && platform::IsDirectory(*resolved)) {
    ReportFailure("file", "is a folder, not a file");
    ReportError(global, "cannot open " + itemText);
    return opened;
  }
  // A package without pictures opens with a count of 0; its reader is
  // still open.
  holder->OpenItem(itemText, typeId);
  // Any source over a package reader has entries, not only the generic
  // package sources (an MKF archive's pictures are its entries).
  CFileBase* reader = holder->source ? holder->source->GetReader() : nullptr;
  if (holder->source && (reader == nullptr || !IsPackageReader(*reader))) {
    ReportError(global, "type " + std::to_string(typeId) + " is not a package type");
    return opened;
  }
  if (reader == nullptr || !reader->IsOpen()) {
    if (holder->source) KeepSourceDetail(*holder->source);
    ExplainOpenFailure(opened.absolutePath);
    ReportError(global, "cannot open " + itemText);
    return opened;
  }
  opened.reader = reader;
  opened.holder = std::move(holder);
  return opened;
}

std::string PrepareOutputFolder(const std::string& folder, const GlobalOptions& global) {
  std::string path = folder;
  if (path.empty() || path.front() != '/') path = platform::JoinPath(platform::CurrentFolder(), path);
  std::error_code error;
  if (!platform::IsDirectory(path) && !platform::CreateDirectories(path, error)) {
    ReportError(global, "cannot create the folder " + folder + ": " + error.message());
    return {};
  }
  return path;
}

CFileBase* PackageReaderOf(CGamePic& source) {
  if (dynamic_cast<CPackageFilePic*>(&source) == nullptr && dynamic_cast<CPackageFilePicSpe*>(&source) == nullptr) {
    return nullptr;
  }
  return source.reader.get();
}

}  // namespace zentrova::cli
