// The static tables of the game registry: every supported game with its
// scan rows, and the scan-type table that says which file names each type id
// selects.
//
// Strings are UTF-8. Sub-folders use '\' as separator and end with one (the
// form the game list is written in); they are converted only where a path
// reaches the platform layer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zentrova {

// A test on a file name without folder; true keeps the file.
using NameFilter = bool (*)(std::string_view name);

// The seven name filters of the game list (letter case ignored).
bool FilterF1(std::string_view name);  // not beginning with "MAN"
bool FilterF2(std::string_view name);  // beginning with "MAN"
bool FilterF3(std::string_view name);  // not beginning with "pack"
bool FilterF4(std::string_view name);  // anything but "nb0755.lib"
bool FilterF5(std::string_view name);  // BGMFILE/EVENTCG/GPARTS/SCRIPT/SOUNDDS.PAK
bool FilterF6(std::string_view name);  // fnt/grp/scr.PAK
bool FilterF7(std::string_view name);  // scn/sys.PAK
// "F1" to "F7" for those routines; null for none or any other routine.
const char* FilterName(NameFilter filter);

struct ScanRow {
  uint32_t typeId;
  const char* subFolder;  // "" or ending with '\'; ".\" at the start: below the documents folder
  const char* label;      // "" puts the finds directly under the root
  uint32_t recursive;     // only the low byte is tested
  NameFilter filter;      // null: every name
};

struct GameRow {
  uint32_t commandId;
  const char* iniKey;    // key in the settings section "GamePath"
  const char* title;     // menu text and tree root text
  const char* menuPath;  // menu groups from the top, separated by " › ", e.g. "台湾 › 软星 › 轩辕剑系列"
  const ScanRow* scanRows;
  uint32_t scanRowCount;  // at least 1

  std::span<const ScanRow> Scans() const { return {scanRows, scanRowCount}; }
};

// The 304 games, in the order of the game list (the menu order).
std::span<const GameRow> GameRows();
// Index of the row with the command id (linear search), or -1.
int32_t FindGameIndex(uint32_t commandId);
const GameRow* FindGame(uint32_t commandId);
// The row with the INI key (exact match), or null.
const GameRow* FindGameByKey(std::string_view iniKey);

struct ScanTypeRow {
  uint32_t typeId;
  const char* const* masks;  // include masks ("*" and "?" wildcards)
  uint32_t maskCount;
  const char* const* excludes;  // name prefixes that drop a match (letter case ignored)
  uint32_t excludeCount;

  std::span<const char* const> Masks() const { return {masks, maskCount}; }
  std::span<const char* const> Excludes() const { return {excludes, excludeCount}; }
};

// The 320 rows of the scan-type table, in table order (type 114 has none,
// type 34 has two identical rows).
std::span<const ScanTypeRow> ScanTypeRows();
// The first row carrying the type id (linear search), or null.
const ScanTypeRow* FindScanType(uint32_t typeId);

}  // namespace zentrova
