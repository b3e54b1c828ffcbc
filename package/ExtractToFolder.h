// Extraction of package entries into a folder on disk.
//
// An entry with a name is written under that name (folders included) below
// the output folder; a nameless one as "<package>-<index + 1>.out"; a
// directory entry becomes a folder. Names are made safe first (see
// EntryOutputPath.h): nothing is ever written outside the output folder,
// and an entry whose name tries to leave it is skipped and reported.
//
// Each entry is written to a temporary file next to its target and renamed
// into place only when complete, so a failed extraction leaves no partial
// file behind (and an earlier file of that name unchanged).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/FileBase.h"

namespace zentrova {

enum class ExtractStatus : uint8_t {
  Written,        // file (or folder) written
  Failed,         // closed package, bad index, excluded entry, I/O or decode failure
  SkippedUnsafe,  // the entry's name would leave the output folder
};

struct ExtractOutcome {
  ExtractStatus status = ExtractStatus::Failed;
  std::string path;          // the native path written (or that would have been)
  bool nameAltered = false;  // the stored name was made safe before use
  explicit operator bool() const { return status == ExtractStatus::Written; }
};

// Writes entry `index` of the package below `folder`.
ExtractOutcome ExtractEntryToFolderEx(CFileBase& reader, uint32_t index, const std::string& folder);
inline bool ExtractEntryToFolder(CFileBase& reader, uint32_t index, const std::string& folder) {
  return static_cast<bool>(ExtractEntryToFolderEx(reader, index, folder));
}

struct ExtractAllSummary {
  bool opened = false;  // false: the reader had no open file, nothing was tried
  uint32_t written = 0;
  std::vector<uint32_t> failed;   // entry indices, in order
  std::vector<uint32_t> skipped;  // entries refused for their names, in order
};

// Every entry in order; individual failures do not stop the others.
ExtractAllSummary ExtractAllToFolderEx(CFileBase& reader, const std::string& folder);
// False only when the reader has no open file.
inline bool ExtractAllToFolder(CFileBase& reader, const std::string& folder) {
  return ExtractAllToFolderEx(reader, folder).opened;
}

}  // namespace zentrova
