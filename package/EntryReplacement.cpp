/*
 * Writes disk files into a package as raw entries. SaveEntryReplacements keeps the last
 * replacement per entry and measures each file. It then passes the size changes to
 * RelayoutThroughWorkingCopy, whose callback calls ReplaceEntryData for each entry to copy its
 * bytes to the offset the relayout chose. The order is: plan, begin the working copy, lay out,
 * write the bytes, commit. Every step after the plan acts on the working copy.
 */
#include "package/EntryReplacement.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/FileSystem.h"
#include "package/PackageWorkingCopy.h"
#include "package/Relayout.h"

namespace zentrova {
namespace {

constexpr const char* kFormat = "replace";

// Walks the list backwards, so the first time an entry is seen is its last replacement; for
// entries 3, 5, 3 the second 3 and the 5 are kept.
std::vector<EntryReplacement> LastPerEntry(const std::vector<EntryReplacement>& replacements) {
  std::vector<EntryReplacement> kept;
  std::unordered_set<uint32_t> seen;
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
    if (seen.insert(it->entry).second) kept.push_back(*it);
  }
  // Puts the kept entries back in list order: for 3, 5, 3 the result is 5, 3.
  std::reverse(kept.begin(), kept.end());
  return kept;
}

// The current size of a replacement file, or nothing when it cannot be
// opened, has changed since it was staged, or is too large for an entry.
std::optional<uint32_t> CurrentSize(const EntryReplacement& replacement) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(replacement.path.c_str(), FSO_READ);
  if (file == nullptr) {
    ReportFailure(kFormat, "a replacement file cannot be opened");
    return std::nullopt;
  }
  uint64_t size = file->GetSize64();
  // A replacement with no staged size is not compared; only the 32-bit limit below applies to it.
  if (replacement.stagedSize && *replacement.stagedSize != size) {
    ReportFailure(kFormat, "a replacement file changed since it was chosen");
    return std::nullopt;
  }
  // An entry size must fit in 32 bits: 4,294,967,295 bytes passes, 4,294,967,296 fails.
  if (size > UINT32_MAX) {
    ReportFailure(kFormat, "a replacement file is 4 GiB or larger");
    return std::nullopt;
  }
  return static_cast<uint32_t>(size);
}

}  // namespace

bool ReplaceEntryData(CFileBase& reader, uint32_t index, const std::string& path,
                      std::optional<uint64_t> expectedSize) {
  // This check runs before any file is opened, so a closed reader or an out-of-range index fails
  // without a report.
  if (!reader.IsOpen() || index >= reader.GetEntryCount()) return false;
  std::unique_ptr<CAbstractFile> source = DefaultFileSystem().OpenFile(path.c_str(), FSO_READ);
  if (source == nullptr) {
    ReportFailure(kFormat, "cannot open the replacement file");
    return false;
  }
  uint64_t size = source->GetSize64();
  // With no expectedSize, the laid-out entry size is the bar. SaveEntryReplacements passes the
  // size it measured, so a file that grew or shrank since then fails here.
  if (size != expectedSize.value_or(reader.EntrySize(index))) {
    ReportFailure(kFormat, "replacement file size differs from the laid-out entry");
    return false;
  }
  uint64_t offset = reader.EntryOffset(index);
  if (size != 0) {
    // The buffer is never larger than the file, so a small file needs only its own size. A 1,200
    // KiB file is copied as 512, 512 and 176 KiB. An empty file skips the loop and only notifies.
    auto bufferSize = static_cast<uint32_t>(std::min<uint64_t>(size, limits::kCopyPiece));
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferSize);
    for (uint64_t done = 0; done < size;) {
      auto piece = static_cast<uint32_t>(std::min<uint64_t>(size - done, bufferSize));
      if (!TryReadExactAt(*source, done, buffer.get(), piece)) {
        ReportFailure(kFormat, "replacement file read came back short");
        return false;
      }
      // Each piece is placed at the absolute position offset + done, so the write does not depend
      // on where the previous write left the file.
      if (!reader.file->SeekBegin64(static_cast<int64_t>(offset + done)) ||
          !reader.file->WriteExact(buffer.get(), piece)) {
        ReportFailureAt(kFormat, offset + done, "cannot write the new entry bytes");
        return false;
      }
      done += piece;
    }
  }
  // The reader is told about the change only after every byte is written, and its answer becomes
  // the result.
  return reader.OnEntryChanged(index, path.c_str());
}

SaveStatus SaveEntryReplacements(CFileBase& reader, const std::vector<EntryReplacement>& replacements) {
  // Duplicates are dropped before anything is checked, so a replacement that a later one overrides
  // is never opened or measured.
  std::vector<EntryReplacement> effective = LastPerEntry(replacements);
  if (effective.empty()) return SaveStatus::NothingToSave;
  // An empty list reports NothingToSave even when the package is closed.
  if (!reader.IsOpen()) return SaveStatus::Failed;

  std::vector<EntryChange> changes;
  std::vector<uint32_t> sizes;
  for (const EntryReplacement& replacement : effective) {
    // An entry the relayout does not lay out would have its bytes written
    // over the old place: refuse it.
    if (replacement.entry >= reader.GetEntryCount() || reader.IsEntryExcluded(replacement.entry)) {
      ReportFailure(kFormat, "replacement names an entry the package does not have");
      return SaveStatus::BadReplacement;
    }
    std::optional<uint32_t> size = CurrentSize(replacement);
    if (!size) return SaveStatus::BadReplacement;
    // Stored and unpacked size are both the file size because the bytes go in raw. sizes keeps the
    // same values, in step with effective, for the write pass.
    changes.push_back({replacement.entry, *size, *size});
    sizes.push_back(*size);
  }
  // The callback runs after the relayout, so EntryOffset gives each entry's new place and the
  // sizes measured above are enforced again.
  return RelayoutThroughWorkingCopy(reader, changes, [&](CFileBase& target) {
    for (size_t k = 0; k < effective.size(); ++k) {
      if (!ReplaceEntryData(target, effective[k].entry, effective[k].path, sizes[k])) return false;
    }
    return true;
  });
}

SaveStatus RelayoutThroughWorkingCopy(CFileBase& reader, const std::vector<EntryChange>& changes,
                                      const std::function<bool(CFileBase&)>& writeNewBytes) {
  if (!reader.IsOpen()) return SaveStatus::Failed;
  // The changes are planned on the open package before a working copy is made, so a refused layout
  // costs no copy.
  if (!PlanRelayout(reader, changes)) return SaveStatus::Refused;
  PackageWorkingCopy copy(reader);
  if (!copy.Begin()) return SaveStatus::Failed;
  copy.MarkDirectoryChanging();
  // Every outcome other than Done abandons the copy, leaving the package file as it was.
  switch (LayOutPackage(reader, changes)) {
    case RelayoutOutcome::Done:
      break;
    case RelayoutOutcome::Refused:
      copy.Abandon();
      return SaveStatus::Refused;
    case RelayoutOutcome::NoDirectoryWriter:
      copy.Abandon();
      return SaveStatus::Unsupported;
    case RelayoutOutcome::NothingLaidOut:
      ReportFailure(kFormat, "no replacement names an entry the package lays out");
      copy.Abandon();
      return SaveStatus::Failed;
    case RelayoutOutcome::None:
    case RelayoutOutcome::Unverified:
    case RelayoutOutcome::Failed:
      copy.Abandon();
      return SaveStatus::Failed;
  }
  // An empty callback is allowed and writes no bytes. A failing callback abandons the copy along
  // with everything laid out so far.
  if (writeNewBytes && !writeNewBytes(reader)) {
    copy.Abandon();
    return SaveStatus::Failed;
  }
  // Saved is reported only when the commit succeeds.
  return copy.Commit() ? SaveStatus::Saved : SaveStatus::Failed;
}

}  // namespace zentrova
