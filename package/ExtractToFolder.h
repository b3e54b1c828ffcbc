// Extraction of package entries into a folder on disk.
//
// An entry with a name is written under that name (folders included) below
// the output folder; a nameless one as "<package>-<index + 1>.out"; a
// directory entry becomes a folder. Names are made safe first (see
// EntryOutputPath.h): nothing is ever written outside the output folder,
// and an entry whose name tries to leave it is skipped and reported.
//
// Each entry is written to a temporary file next to its target (named as
// platform/TempFiles.h describes, so that one left by a killed run is
// recognised and removed later) and renamed into place only when complete:
// a failed extraction, an exception included, leaves no partial file
// behind (and an earlier file of that name unchanged).
//
// Entries are streamed to disk where the reader can (ExtractEntryStreamed).
// Running out of memory for one entry fails that entry only.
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
  SkippedName,    // the reader could not use the entry's stored name (note says why)
  Refused,        // refused by a size or ratio rule before anything was read
  OutOfMemory,    // memory ran out for this entry
};

struct ExtractOutcome {
  ExtractStatus status = ExtractStatus::Failed;
  std::string path;          // the native path written (or that would have been)
  bool nameAltered = false;  // the stored name was made safe before use
  std::string note;          // what was wrong with the stored name, if anything
  uint64_t entryBytes = 0;   // the entry's unpacked size (its stored size when that is unknown)
  // For a failure on a disk read or write: the system's reason ("no space
  // left on device"); empty otherwise.
  std::string systemReason;
  explicit operator bool() const { return status == ExtractStatus::Written; }
};

// Writes entry `index` of the package below `folder`.
ExtractOutcome ExtractEntryToFolderEx(CFileBase& reader, uint32_t index, const std::string& folder,
                                      const ExtractLimits& limits = {});
inline bool ExtractEntryToFolder(CFileBase& reader, uint32_t index, const std::string& folder,
                                 const ExtractLimits& limits = {}) {
  return static_cast<bool>(ExtractEntryToFolderEx(reader, index, folder, limits));
}

struct ExtractAllSummary {
  bool opened = false;  // false: the reader had no open file, nothing was tried
  uint32_t written = 0;
  std::vector<uint32_t> failed;   // entry indices, in order (refused and out of memory included)
  std::vector<uint32_t> skipped;  // entries refused for their names, in order
};

// Every entry in order; individual failures do not stop the others.
ExtractAllSummary ExtractAllToFolderEx(CFileBase& reader, const std::string& folder, const ExtractLimits& limits = {});
// False only when the reader has no open file.
inline bool ExtractAllToFolder(CFileBase& reader, const std::string& folder, const ExtractLimits& limits = {}) {
  return ExtractAllToFolderEx(reader, folder, limits).opened;
}

}  // namespace zentrova
