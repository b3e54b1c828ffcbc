#include "package/ExtractToFolder.h"

#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "package/EntryOutputPath.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"

namespace zentrova {
namespace {

constexpr const char* kFormat = "extract";

std::string PackageFileName(CFileBase& reader) {
  if (reader.file == nullptr || reader.file->info == nullptr) return {};
  const char* name = reader.file->info->GetName();
  return name != nullptr ? std::string(name) : std::string();
}

// Parent folder of a native path ("" when it has none).
std::string ParentOf(const std::string& path) {
  std::string_view base = platform::BaseName(path);
  return path.substr(0, path.size() - base.size());
}

// Writes the entry into a temporary sibling of `target` and renames it into
// place. Any failure removes the temporary file.
bool WriteEntryFile(CFileBase& reader, uint32_t index, const std::string& target) {
  std::string temporary = platform::TemporarySibling(target);
  std::unique_ptr<CAbstractFile> output = DefaultFileSystem().OpenFile(temporary.c_str(), FSO_CREATE | FSO_WRITE);
  if (output == nullptr) {
    // The folders of the entry's name may be missing: create them and try once more.
    std::error_code error;
    std::string parent = ParentOf(target);
    if (!parent.empty() && !platform::CreateDirectories(parent, error)) {
      ReportFailure(kFormat, "cannot create the folders of an entry");
      return false;
    }
    output = DefaultFileSystem().OpenFile(temporary.c_str(), FSO_CREATE | FSO_WRITE);
    if (output == nullptr) {
      ReportFailure(kFormat, "cannot create the output file");
      return false;
    }
  }
  // An empty entry is an empty file; anything else must deliver bytes.
  bool ok = reader.IsEntryEmpty(index) || ExtractEntryTo(reader, index, *output) != 0;
  output.reset();
  std::error_code error;
  if (ok && !platform::RenameReplace(temporary, target, error)) {
    ReportFailure(kFormat, "cannot move the extracted file into place");
    ok = false;
  }
  if (!ok) platform::RemoveFile(temporary);
  return ok;
}

}  // namespace

ExtractOutcome ExtractEntryToFolderEx(CFileBase& reader, uint32_t index, const std::string& folder) {
  ExtractOutcome outcome;
  if (!reader.IsOpen() || index >= reader.GetEntryCount() || reader.IsEntryExcluded(index)) return outcome;
  bool directory = reader.IsEntryDirectory(index);
  const char* name = reader.GetEntryName(index);

  std::string relative;
  if (name != nullptr && *name != '\0') {
    std::optional<EntryOutputPath> safe = MakeEntryOutputPath(name);
    if (!safe) {
      ReportFailure(kFormat, "entry name leaves the output folder; entry skipped");
      outcome.status = ExtractStatus::SkippedUnsafe;
      return outcome;
    }
    relative = std::move(safe->relative);
    outcome.nameAltered = safe->altered;
  } else if (directory) {
    return outcome;  // a nameless folder names nothing
  } else {
    relative = NamelessEntryFileName(PackageFileName(reader), index);
  }

  // Existing folders are matched without regard to letter case, as the
  // package's names were written for a case-blind file system.
  outcome.path = platform::ResolveForCreate(platform::JoinPath(folder, relative));
  if (directory) {
    std::error_code error;
    if (!platform::CreateDirectories(outcome.path, error)) {
      ReportFailure(kFormat, "cannot create a directory entry");
      return outcome;
    }
    outcome.status = ExtractStatus::Written;
    return outcome;
  }
  if (!WriteEntryFile(reader, index, outcome.path)) return outcome;
  reader.OnEntryExtracted(index, outcome.path.c_str());
  outcome.status = ExtractStatus::Written;
  return outcome;
}

ExtractAllSummary ExtractAllToFolderEx(CFileBase& reader, const std::string& folder) {
  ExtractAllSummary summary;
  if (!reader.IsOpen()) return summary;
  summary.opened = true;
  uint32_t count = reader.GetEntryCount();
  for (uint32_t i = 0; i < count; ++i) {
    ExtractOutcome outcome = ExtractEntryToFolderEx(reader, i, folder);
    switch (outcome.status) {
      case ExtractStatus::Written:
        ++summary.written;
        break;
      case ExtractStatus::Failed:
        summary.failed.push_back(i);
        break;
      case ExtractStatus::SkippedUnsafe:
        summary.skipped.push_back(i);
        break;
    }
  }
  return summary;
}

}  // namespace zentrova
