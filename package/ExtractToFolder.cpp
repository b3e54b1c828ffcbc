/*
 * Extracts package entries into files and folders below an output folder on disk.
 * ExtractAllToFolderEx calls ExtractEntryToFolderEx once per index and sorts each outcome into
 * written, failed or skipped. For each entry, ExtractEntryToFolderEx builds a safe relative path,
 * resolves it below the folder, and then either creates a directory or hands off to
 * WriteEntryFile. WriteEntryFile streams the entry through the reader's ExtractEntryStreamed into
 * a temporary file, then commits it by renaming. A std::bad_alloc is caught per entry, so it ends
 * only that entry.
 */
#include "package/ExtractToFolder.h"

#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "package/EntryOutputPath.h"
#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "platform/PathResolver.h"
#include "platform/TempFiles.h"

namespace zentrova {
namespace {

constexpr const char* kFormat = "extract";

// The package file's own name is taken from its info record. It is empty when there is no file, no
// info or no name, and it is used to name nameless entries.
std::string PackageFileName(CFileBase& reader) {
  if (reader.file == nullptr || reader.file->info == nullptr) return {};
  const char* name = reader.file->info->GetName();
  return name != nullptr ? std::string(name) : std::string();
}

// Parent folder of a native path ("" when it has none).
std::string ParentOf(const std::string& path) {
  // The parent is the path minus its base name, so the trailing separator stays. If the base name
  // of "out/a/b.txt" is "b.txt", the result is "out/a/".
  std::string_view base = platform::BaseName(path);
  return path.substr(0, path.size() - base.size());
}

// Writes the entry into a temporary sibling of `target` and renames it into
// place. The guard removes the temporary on every other way out, an
// exception included; the output file is closed before that.
ExtractStatus WriteEntryFile(CFileBase& reader, uint32_t index, const std::string& target,
                             const ExtractLimits& limits) {
  platform::TemporaryFile temporary(target);
  std::unique_ptr<CAbstractFile> output =
      DefaultFileSystem().OpenFile(temporary.path().c_str(), FSO_CREATE | FSO_WRITE);
  if (output == nullptr) {
    // The folders of the entry's name may be missing: create them and try once more.
    std::error_code error;
    std::string parent = ParentOf(target);
    // An empty parent means the target has no folder part, so nothing is created and the second
    // open is tried at once.
    if (!parent.empty() && !platform::CreateDirectories(parent, error)) {
      ReportFailure(kFormat, "cannot create the folders of an entry: " + platform::DescribeSystemError(error));
      return ExtractStatus::Failed;
    }
    output = DefaultFileSystem().OpenFile(temporary.path().c_str(), FSO_CREATE | FSO_WRITE);
    if (output == nullptr) {
      ReportFailure(kFormat, "cannot create the output file");
      return ExtractStatus::Failed;
    }
  }
  // An empty entry is an empty file.
  if (!reader.IsEntryEmpty(index)) {
    const ExtractResult result = reader.ExtractEntryStreamed(index, *output, limits);
    // Returning before Commit lets the guard remove the temporary, so a refused or failed entry
    // leaves any earlier file of that name unchanged.
    if (!result.ok) return result.refused ? ExtractStatus::Refused : ExtractStatus::Failed;
  }
  // Destroying the output object here, before Commit renames the temporary, means the rename acts
  // on a file that is no longer being written.
  output.reset();
  std::error_code error;
  if (!temporary.Commit(error)) {
    ReportFailure(kFormat, "cannot move the extracted file into place: " + platform::DescribeSystemError(error));
    return ExtractStatus::Failed;
  }
  return ExtractStatus::Written;
}

}  // namespace

ExtractOutcome ExtractEntryToFolderEx(CFileBase& reader, uint32_t index, const std::string& folder,
                                      const ExtractLimits& limits) {
  ExtractOutcome outcome;
  // A closed package or an out-of-range index returns the default outcome: status Failed, with an
  // empty path and no report.
  if (!reader.IsOpen() || index >= reader.GetEntryCount()) return outcome;
  outcome.note = reader.GetEntryNameProblem(index);
  // An excluded entry becomes SkippedName only when the reader gave a note. Without a note it
  // returns quietly with status Failed.
  if (reader.IsEntryExcluded(index)) {
    if (!outcome.note.empty()) {
      ReportFailure(kFormat, outcome.note + "; entry skipped");
      outcome.status = ExtractStatus::SkippedName;
    }
    return outcome;
  }
  outcome.nameAltered = !outcome.note.empty();
  // An unpacked size of 0 means the size is unknown, so the stored size is reported in its place.
  outcome.entryBytes =
      reader.GetEntryUnpackedSize(index) != 0 ? reader.GetEntryUnpackedSize(index) : reader.GetEntrySize(index);
  bool directory = reader.IsEntryDirectory(index);
  const char* name = reader.GetEntryName(index);

  std::string relative;
  if (name != nullptr && *name != '\0') {
    std::optional<EntryOutputPath> safe = MakeEntryOutputPath(name);
    // When MakeEntryOutputPath finds no safe path, nothing is created on disk and the entry counts
    // as skipped.
    if (!safe) {
      ReportFailure(kFormat, "entry name leaves the output folder; entry skipped");
      outcome.status = ExtractStatus::SkippedUnsafe;
      return outcome;
    }
    relative = std::move(safe->relative);
    outcome.nameAltered = outcome.nameAltered || safe->altered;
  } else if (directory) {
    return outcome;  // a nameless folder names nothing
  } else {
    // A nameless file entry is named from the package file's name and the entry index.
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
  try {
    // The transfer error is cleared first, so an error read after a failed write belongs to this
    // entry and not to an earlier one.
    platform::ClearLastTransferError();
    outcome.status = WriteEntryFile(reader, index, outcome.path, limits);
    if (outcome.status != ExtractStatus::Written) {
      if (const std::error_code error = platform::LastTransferError()) {
        outcome.systemReason = platform::DescribeSystemError(error);
      }
      return outcome;
    }
  } catch (const std::bad_alloc&) {
    ReportFailure(kFormat, "not enough memory for the entry");
    outcome.status = ExtractStatus::OutOfMemory;
    return outcome;
  }
  // The reader hears of the extraction only after the file has been renamed into place.
  reader.OnEntryExtracted(index, outcome.path.c_str());
  return outcome;
}

// Example: three entries whose outcomes are Written, SkippedUnsafe and Refused give written 1,
// skipped [1] and failed [2]. A closed reader returns at once with opened false.
ExtractAllSummary ExtractAllToFolderEx(CFileBase& reader, const std::string& folder, const ExtractLimits& limits) {
  ExtractAllSummary summary;
  if (!reader.IsOpen()) return summary;
  summary.opened = true;
  uint32_t count = reader.GetEntryCount();
  for (uint32_t i = 0; i < count; ++i) {
    ExtractOutcome outcome = ExtractEntryToFolderEx(reader, i, folder, limits);
    switch (outcome.status) {
      case ExtractStatus::Written:
        ++summary.written;
        break;
      case ExtractStatus::Failed:
      case ExtractStatus::Refused:
      case ExtractStatus::OutOfMemory:
        summary.failed.push_back(i);
        break;
      case ExtractStatus::SkippedUnsafe:
      case ExtractStatus::SkippedName:
        summary.skipped.push_back(i);
        break;
    }
  }
  return summary;
}

}  // namespace zentrova
