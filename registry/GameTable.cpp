/*
 * Holds the seven name filters, the reverse lookup from a filter to its short name, and the linear
 * lookups over the game and scan-type tables brought in by the include below. Every filter
 * compares names with ASCII letter case ignored through the platform helpers. Each lookup walks
 * its table in order and stops at the first match, so a type id that appears twice always resolves
 * to its first row.
 */
#include "registry/GameTable.h"

#include <array>
#include <iterator>

#include "platform/PathResolver.h"

namespace zentrova {

bool FilterF1(std::string_view name) { return !platform::StartsWithNoCase(name, "MAN"); }

bool FilterF2(std::string_view name) { return platform::StartsWithNoCase(name, "MAN"); }

bool FilterF3(std::string_view name) { return !platform::StartsWithNoCase(name, "pack"); }

bool FilterF4(std::string_view name) { return !platform::EqualsNoCase(name, "nb0755.lib"); }

namespace {

// True when the name equals any entry with case ignored, so "fnt.pak" matches the entry "fnt.PAK".
template <size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::string_view candidate : names) {
    if (platform::EqualsNoCase(name, candidate)) return true;
  }
  return false;
}

}  // namespace

bool FilterF5(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kNames = {"BGMFILE.PAK", "EVENTCG.PAK", "GPARTS.PAK", "SCRIPT.PAK",
                                                             "SOUNDDS.PAK"};
  return IsOneOf(name, kNames);
}

bool FilterF6(std::string_view name) {
  static constexpr std::array<std::string_view, 3> kNames = {"fnt.PAK", "grp.PAK", "scr.PAK"};
  return IsOneOf(name, kNames);
}

bool FilterF7(std::string_view name) {
  static constexpr std::array<std::string_view, 2> kNames = {"scn.PAK", "sys.PAK"};
  return IsOneOf(name, kNames);
}

const char* FilterName(NameFilter filter) {
  struct Named {
    NameFilter filter;
    const char* name;
  };
  static constexpr Named kFilters[] = {{&FilterF1, "F1"}, {&FilterF2, "F2"}, {&FilterF3, "F3"}, {&FilterF4, "F4"},
                                       {&FilterF5, "F5"}, {&FilterF6, "F6"}, {&FilterF7, "F7"}};
  // A row without a filter carries null, and null has no name.
  if (filter == nullptr) return nullptr;
  // Matching is by function address, so only these seven routines have names.
  for (const Named& named : kFilters) {
    if (named.filter == filter) return named.name;
  }
  return nullptr;
}

namespace {
// kScanTypeTable, kGameScanRows and kGameTable, generated at build time from
// registry/data/scan_types.txt and registry/data/games.txt.
#include "registry/GameTableData.inc"
}  // namespace

std::span<const GameRow> GameRows() { return kGameTable; }

int32_t FindGameIndex(uint32_t commandId) {
  for (size_t i = 0; i < std::size(kGameTable); ++i) {
    if (kGameTable[i].commandId == commandId) return static_cast<int32_t>(i);
  }
  return -1;
}

const GameRow* FindGame(uint32_t commandId) {
  const int32_t index = FindGameIndex(commandId);
  // Built on FindGameIndex, so both return the first row with that command id.
  return index < 0 ? nullptr : &kGameTable[index];
}

const GameRow* FindGameByKey(std::string_view iniKey) {
  for (const GameRow& row : kGameTable) {
    // Exact, case-sensitive comparison, unlike the section and key matching of IniFile.
    if (row.iniKey == iniKey) return &row;
  }
  return nullptr;
}

std::span<const ScanTypeRow> ScanTypeRows() { return kScanTypeTable; }

const ScanTypeRow* FindScanType(uint32_t typeId) {
  // Returns the first row, the same row AddScanRow picks with its find_if.
  for (const ScanTypeRow& row : kScanTypeTable) {
    if (row.typeId == typeId) return &row;
  }
  return nullptr;
}

}  // namespace zentrova
