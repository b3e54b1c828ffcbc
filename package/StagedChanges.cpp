/*
 * Keeps the state behind a package's entry list: one row per entry that is not a directory, and,
 * per entry index, an optional staged replacement file with its size. Selections are row indices,
 * mapped to entry indices through rows_. Stage records a file, Buttons derives which actions a
 * selection enables, and Save hands the staged files to SaveEntryReplacements in entry order.
 */
#include "package/StagedChanges.h"

#include <memory>

#include "file/FileSystem.h"
#include "package/ExtractToFolder.h"

namespace zentrova {

PackageReplacementModel::PackageReplacementModel(CFileBase& reader, bool replacementAllowed)
    : reader_(reader), replacementAllowed_(replacementAllowed) {
  // A reader with no open file gets no rows and no pending slots, so every later lookup falls
  // outside both ranges.
  uint32_t count = reader_.IsOpen() ? reader_.GetEntryCount() : 0;
  pending_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (reader_.IsEntryDirectory(i)) continue;
    const char* name = reader_.GetEntryName(i);
    // The second field numbers rows from 1; a null name is kept as an empty string.
    rows_.push_back({i, static_cast<uint32_t>(rows_.size() + 1), name != nullptr ? name : ""});
  }
}

PackageButtons PackageReplacementModel::Buttons(const std::vector<size_t>& selection) const {
  PackageButtons buttons;
  buttons.extractAll = !rows_.empty();
  buttons.extract = !rows_.empty() && !selection.empty();
  buttons.replace = replacementAllowed_ && selection.size() == 1;
  if (replacementAllowed_) {
    for (size_t row : selection) {
      // One selected row with a staged file is enough to offer cancelling.
      if (row < rows_.size() && IsPending(rows_[row].entry)) buttons.cancelReplace = true;
    }
    buttons.saveReplace = AnyPending();
  }
  return buttons;
}

bool PackageReplacementModel::ExtractSelected(const std::vector<size_t>& selection, const std::string& folder) {
  bool allWritten = true;
  for (size_t row : selection) {
    // A bad row or a failed extraction makes the result false, but the remaining rows are still
    // extracted.
    if (row >= rows_.size() || !ExtractEntryToFolder(reader_, rows_[row].entry, folder)) allWritten = false;
  }
  return allWritten;
}

bool PackageReplacementModel::ExtractAll(const std::string& folder) { return ExtractAllToFolder(reader_, folder); }

StageResult PackageReplacementModel::Stage(const std::vector<size_t>& selection, const std::string& path) {
  if (!replacementAllowed_) return StageResult::NotAllowed;
  if (selection.size() != 1 || selection[0] >= rows_.size()) return StageResult::NotOneRow;
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_READ);
  if (file == nullptr) return StageResult::InvalidFile;
  uint64_t size = file->GetSize64();
  // An empty file is refused, and so is one too large for a 32-bit entry size. Staging the same
  // entry again replaces its earlier file.
  if (size == 0 || size > UINT32_MAX) return StageResult::InvalidFile;
  pending_[rows_[selection[0]].entry] = Pending{path, size};
  return StageResult::Staged;
}

void PackageReplacementModel::CancelStaged(const std::vector<size_t>& selection) {
  for (size_t row : selection) {
    if (row < rows_.size()) pending_[rows_[row].entry].reset();
  }
}

bool PackageReplacementModel::IsPending(uint32_t entry) const {
  return entry < pending_.size() && pending_[entry].has_value();
}

bool PackageReplacementModel::AnyPending() const {
  for (const std::optional<Pending>& pending : pending_) {
    if (pending) return true;
  }
  return false;
}

std::string PackageReplacementModel::StagedPath(uint32_t entry) const {
  return IsPending(entry) ? pending_[entry]->path : std::string();
}

SaveStatus PackageReplacementModel::Save() {
  std::vector<EntryReplacement> replacements;
  for (uint32_t entry = 0; entry < pending_.size(); ++entry) {
    if (pending_[entry] && !pending_[entry]->path.empty()) {
      replacements.push_back({entry, pending_[entry]->path, pending_[entry]->size});
    }
  }
  SaveStatus status = SaveEntryReplacements(reader_, replacements);
  // Any other status keeps every staged file, so the save can be tried again.
  if (status == SaveStatus::Saved || status == SaveStatus::NothingToSave) {
    if (status == SaveStatus::Saved) saved_ = true;
    for (std::optional<Pending>& pending : pending_) pending.reset();
  }
  return status;
}

}  // namespace zentrova
