// The folder scan behind a game's scan rows: which files of a game folder
// (or of the user's documents folder) are listed in the file tree, and with
// which type id.
//
// Names follow the game list's form: a sub-folder is written with '\'
// separators and a trailing '\' ("Data\Map\"), and a result's name is that
// sub-folder as written plus the on-disk names of the folders below it and
// of the file ("Data\Map\sub\X.MAP"). Letter case is ignored when the
// sub-folder is looked up on disk and when names are compared with masks,
// tails, exclude prefixes and filters. A sub-folder that is an absolute
// native path (a row below the documents folder) gives absolute results and
// continues with the native separator '/'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "registry/GameTable.h"

namespace zentrova {

struct ScanResult {
  std::string name;  // relative to the game folder, or absolute (documents rows)
  uint32_t typeId;

  friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

// Type ids with a fixed meaning for the scan.
inline constexpr uint32_t kTypePlainBmp = 0;
inline constexpr uint32_t kTypeNoPicture = 319;  // also the data of category items

// Folders deeper than this below the search folder are not entered.
inline constexpr int kMaxScanDepth = 64;

// Does the file open for reading and begin with "BM"? `path` is a native
// path; letter case is resolved when the exact name does not exist.
bool IsBmpFile(const std::string& path);

// Scans one search folder, `base` followed by `sub`, for the masks of `row`
// and appends the finds to `results`:
//   - for each mask in order, the matching entries of the folder in byte
//     order of their names: folders only for types 24 and 25, files only for
//     every other type;
//   - a find is dropped when its name begins with an exclude prefix of the
//     row, when its name does not end with the mask's literal tail, or when
//     `filter` rejects it;
//   - for types 156, 157, 181 and 182 a find that is a BMP file is listed as
//     type 0;
//   - then, when `recursive`, every sub-folder in byte order of its name,
//     depth first.
// `base` is a native folder (the game folder), or empty when `sub` is a
// whole path. A missing or unreadable folder adds nothing. A folder reached
// a second time through a link is not scanned again.
void ScanFolder(const std::string& base, uint32_t typeId, const ScanTypeRow& row, std::vector<ScanResult>& results,
                const std::string& sub, bool recursive, NameFilter filter);

// One scan row: looks the type up in `scanTypes`' first row with that id
// (nothing happens when there is none, as for type 114), scans, and for
// types 148, 149 and 150 appends the pseudo-file "hm" whatever was found.
// Only the low byte of `recursive` counts.
void AddScanRow(std::span<const ScanTypeRow> scanTypes, std::vector<ScanResult>& results, uint32_t typeId,
                const std::string& base, const std::string& sub, uint32_t recursive, NameFilter filter);
// The same with the program's scan-type table.
void AddScanRow(std::vector<ScanResult>& results, uint32_t typeId, const std::string& base, const std::string& sub,
                uint32_t recursive, NameFilter filter);

}  // namespace zentrova
