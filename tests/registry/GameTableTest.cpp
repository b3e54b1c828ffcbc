// The static game table and scan-type table, generated at build time from the
// data files under registry/data/, and the name filters of the game list.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "registry/GameTable.h"

namespace zentrova {
namespace {

// Type ids run from 0 to 319. This bounds every typeId check, sizes the per-type counter below,
// and is itself an id that `FindScanType` must not find.
constexpr uint32_t kTypeIdCount = 320;
// The one id under `kTypeIdCount` with no scan-type row. The tests require that no game's scan row
// uses it, because each used type must resolve through `FindScanType`.
constexpr uint32_t kTypeWithoutRow = 114;

// Copies each C string into a `std::string`, so comparing two vectors compares text and order
// rather than pointer values.
std::vector<std::string> ToStrings(std::span<const char* const> items) { return {items.begin(), items.end()}; }

// ---- game table ----

TEST(RegistryGameTable, HasEveryGameOnceWithScanRows) {
  // Every game must appear once, with both a unique command id and a unique INI key. Duplicates
  // show up as a `false` `.second` from `set::insert`.
  const std::span<const GameRow> games = GameRows();
  ASSERT_EQ(games.size(), 304u);
  std::set<uint32_t> ids;
  std::set<std::string> keys;
  for (const GameRow& game : games) {
    SCOPED_TRACE(game.commandId);
    EXPECT_TRUE(ids.insert(game.commandId).second) << "duplicate command id";
    // This is asserted before the insert, because building a `std::string` from a null pointer is
    // undefined.
    ASSERT_NE(game.iniKey, nullptr);
    EXPECT_TRUE(keys.insert(game.iniKey).second) << "duplicate INI key " << game.iniKey;
    // Ids come from two separate ranges. Falling inside a range is not enough to be a game, since
    // 3505 lies in the first range yet has no row (see the next test).
    const bool inRange =
        (game.commandId >= 2500 && game.commandId <= 8005) || (game.commandId >= 15002 && game.commandId <= 15381);
    EXPECT_TRUE(inRange);
    ASSERT_NE(game.title, nullptr);
    EXPECT_STRNE(game.title, "");
    ASSERT_NE(game.menuPath, nullptr);
    EXPECT_STRNE(game.menuPath, "");
    // Every game needs at least one scan row. The ASSERT skips the per-row checks of a game that
    // has none.
    ASSERT_GE(game.scanRowCount, 1u);
    for (const ScanRow& scan : game.Scans()) {
      EXPECT_LT(scan.typeId, kTypeIdCount);
      // A scan row's type must have a row in the scan-type table. Together with the check of
      // `kTypeWithoutRow` further down, this keeps type 114 out of every game.
      EXPECT_NE(FindScanType(scan.typeId), nullptr) << "type " << scan.typeId << " has no scan-type row";
      ASSERT_NE(scan.subFolder, nullptr);
      ASSERT_NE(scan.label, nullptr);
      const std::string_view sub = scan.subFolder;
      // A sub-folder is either empty or ends in a backslash, as in "Pic\\". Backslash is the
      // separator in the table even though the tree tests run on forward-slash paths.
      EXPECT_TRUE(sub.empty() || sub.back() == '\\') << sub;
      // `recursive` is a 0/1 flag.
      EXPECT_LE(scan.recursive, 1u);
    }
  }
}

// `FindGameIndex` must return the row's position in `GameRows()`. `FindGame` and `FindGameByKey`
// must return a pointer into that same storage, so identity with `&games[i]` is checked, not just
// equal fields.
TEST(RegistryGameTable, LookupsFindEveryRow) {
  const std::span<const GameRow> games = GameRows();
  for (size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(games[i].commandId);
    EXPECT_EQ(FindGameIndex(games[i].commandId), static_cast<int32_t>(i));
    EXPECT_EQ(FindGame(games[i].commandId), &games[i]);
    EXPECT_EQ(FindGameByKey(games[i].iniKey), &games[i]);
  }
}

// On a miss, the index lookup returns -1 and the pointer lookups return nullptr.
TEST(RegistryGameTable, UnknownIdsAndKeysFindNothing) {
  // Around the edges of both id ranges, a gap inside a range, and extremes.
  for (uint32_t id : {0u, 1u, 2499u, 3505u, 8006u, 15001u, 15382u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(FindGameIndex(id), -1);
    EXPECT_EQ(FindGame(id), nullptr);
  }
  // INI keys match exactly, letter case included.
  for (std::string_view key : {"", "path_san9", "PATH_SAN9 ", "PATH_SAN", "Path_SAN9"}) {
    // The key is printed between quotes so that a trailing space or an empty key is visible in the
    // failure message.
    EXPECT_EQ(FindGameByKey(key), nullptr) << '"' << key << '"';
  }
}

// The table keeps menu order, not id order. The first row is 15020 and the last is 15055, although
// smaller ids such as 2500 exist.
TEST(RegistryGameTable, KeepsMenuOrderAndTitles) {
  const std::span<const GameRow> games = GameRows();
  EXPECT_EQ(games.front().commandId, 15020u);
  EXPECT_STREQ(games.front().title, "傲世三国");
  EXPECT_STREQ(games.front().menuPath, "大陆 › 目标 › 傲世三国系列");
  EXPECT_EQ(games.back().commandId, 15055u);
  EXPECT_STREQ(games.back().title, "All(后缀)");
  EXPECT_STREQ(games.back().menuPath, "PicFormats");

  struct Expected {
    uint32_t id;
    const char* key;
    const char* title;
    const char* menu;
  };
  const Expected cases[] = {
      {2500, "PATH_SWD1", "轩辕剑1", "台湾 › 软星 › 轩辕剑系列"},
      // A title that ends in a space, and keys in mixed case, as listed.
      {15306, "PATH_KEY_TOMOYO", "智代After ～It's a Wonderful Life～ ", "日韩 › KEY"},
      {15258, "Path_SoftWorld_ZSM2", "武侠群英传2", "台湾 › 智冠"},
      {15289, "Path_Gainax_IRONMAIDEN2", "钢铁女友2", "日韩 › Gainax › 新世纪福音战士系列"},
      {15053, "PATH_FORMAT_ALL", "All(自动探测)", "PicFormats"},
      {7200, "PATH_KINGDOS", "皇帝", "Other"},
      {8003, "PATH_FONT_NOBU11", "NOBU11", "字体"},
  };
  // Each case is found by command id, and then its key, title and menu path must match byte for
  // byte.
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.id);
    const GameRow* game = FindGame(e.id);
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->iniKey, e.key);
    EXPECT_STREQ(game->title, e.title);
    EXPECT_STREQ(game->menuPath, e.menu);
  }
}

// Mirrors the fields of `ScanRow` in order. `filter` is compared as a function pointer, so the
// same filter function must be used, not an equivalent one.
struct ExpectedScan {
  uint32_t typeId;
  const char* subFolder;
  const char* label;
  uint32_t recursive;
  NameFilter filter;
};

// Checks the row count and then each row in stored order. Order matters because one game can list
// the same sub-folder several times with different types or filters.
void ExpectScans(uint32_t commandId, const std::vector<ExpectedScan>& expected) {
  SCOPED_TRACE(commandId);
  const GameRow* game = FindGame(commandId);
  ASSERT_NE(game, nullptr);
  // The count is asserted first so that indexing `scanRows` below cannot run past the game's rows.
  ASSERT_EQ(game->scanRowCount, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const ScanRow& scan = game->scanRows[i];
    EXPECT_EQ(scan.typeId, expected[i].typeId);
    EXPECT_STREQ(scan.subFolder, expected[i].subFolder);
    EXPECT_STREQ(scan.label, expected[i].label);
    EXPECT_EQ(scan.recursive, expected[i].recursive);
    EXPECT_EQ(scan.filter, expected[i].filter);
  }
}

TEST(RegistryGameTable, ScanRowsOfSelectedGames) {
  // Four recursive rows of different types share the category "Pic".
  ExpectScans(15228, {{121, "Fight\\", "Fight", 0, nullptr},
                      {121, "mag\\", "Mag", 0, nullptr},
                      {120, "Map\\", "Map", 0, nullptr},
                      {123, "npc\\", "NPC", 0, nullptr},
                      {121, "Pic\\", "Pic", 1, nullptr},
                      {122, "Pic\\", "Pic", 1, nullptr},
                      {0, "Pic\\", "Pic", 1, nullptr},
                      {1, "Pic\\", "Pic", 1, nullptr}});
  // Rows below the documents folder start with ".\"; one has a space.
  ExpectScans(3519, {{160, "", "", 0, nullptr},
                     {160, ".\\Koei\\San9PK\\Edit\\", "", 0, nullptr},
                     {160, ".\\Koei\\San9PK Tc\\Edit\\", "", 0, nullptr},
                     {311, "", "", 0, nullptr}});
  // A label without a sub-folder.
  ExpectScans(2900, {{87, "", "", 0, nullptr}, {88, "", "Map", 0, nullptr}});
  // Filters F1 and F2 split one folder between two types.
  ExpectScans(15174, {{72, "EFFECT\\", "Effect", 1, nullptr},
                      {71, "FIGHTMAP\\", "FightMap", 0, nullptr},
                      {71, "INTERFACE\\", "Interface", 0, nullptr},
                      {71, "MAN\\", "Man", 0, &FilterF1},
                      {76, "MAN\\", "Man", 0, &FilterF2},
                      {71, "MAP\\", "Map", 0, nullptr},
                      {71, "WINTERFACE\\", "WInterface", 0, nullptr},
                      {72, "WINTERFACE\\", "WInterface", 0, nullptr}});
  // Both rows scan with an empty sub-folder, and only the first narrows the names with F3.
  ExpectScans(15303, {{84, "", "", 0, &FilterF3}, {85, "", "", 0, nullptr}});
  // Three recursive rows with empty sub-folders are told apart only by F5, F6 and F7. The last two
  // rows take names without a filter.
  ExpectScans(15264, {{238, "", "", 1, &FilterF5},
                      {236, "", "", 1, &FilterF6},
                      {237, "", "", 1, &FilterF7},
                      {239, "", "", 1, nullptr},
                      {240, "", "", 1, nullptr}});
  // Nested sub-folders, and a label whose text is not ASCII.
  ExpectScans(3571, {{185, "Grp\\", "", 0, nullptr}, {186, "Media\\", "3D贴图", 0, nullptr}});
}

// Gathers the distinct filter pointers from every scan row of every game. A set size of seven,
// plus each of F1–F7 being present, means all seven are used and no other filter appears.
TEST(RegistryGameTable, EveryFilterIsUsedAndNamed) {
  const NameFilter filters[] = {&FilterF1, &FilterF2, &FilterF3, &FilterF4, &FilterF5, &FilterF6, &FilterF7};
  std::set<NameFilter> used;
  for (const GameRow& game : GameRows()) {
    for (const ScanRow& scan : game.Scans()) {
      if (scan.filter != nullptr) used.insert(scan.filter);
    }
  }
  EXPECT_EQ(used.size(), std::size(filters));
  for (size_t i = 0; i < std::size(filters); ++i) {
    EXPECT_TRUE(used.count(filters[i]) == 1) << "F" << i + 1 << " unused";
    const char* name = FilterName(filters[i]);
    // `FilterName` maps each filter back to "F1" through "F7". A null result is turned into
    // "(null)" first, since a `std::string` cannot be built from nullptr.
    EXPECT_EQ(std::string(name != nullptr ? name : "(null)"), "F" + std::to_string(i + 1));
  }
  EXPECT_EQ(FilterName(nullptr), nullptr);
  // A captureless lambda converts to the filter pointer type but is not one of the seven, so it
  // has no name.
  EXPECT_EQ(FilterName([](std::string_view) { return true; }), nullptr);
}

// ---- name filters ----

struct FilterCase {
  NameFilter filter;
  const char* filterName;
  const char* name;
  bool accepted;
};

// The cases show F1 and F2 splitting names on a "man" prefix in any case: "MAN001.pic" is rejected
// by F1, and "mAn002.PIC" is accepted by F2. "XMAN.pic" passes F1, so only the start of the name
// counts. F4 compares whole names: "nb0755.lib.bak" passes, while "nb0755.lib" in either case is
// rejected.
TEST(RegistryGameTable, NameFiltersIgnoreLetterCase) {
  const FilterCase cases[] = {
      {&FilterF1, "F1", "MAN001.pic", false},
      {&FilterF1, "F1", "man001.pic", false},
      {&FilterF1, "F1", "Man", false},
      {&FilterF1, "F1", "MA.pic", true},
      {&FilterF1, "F1", "XMAN.pic", true},
      {&FilterF1, "F1", "", true},
      {&FilterF2, "F2", "mAn002.PIC", true},
      {&FilterF2, "F2", "MAN", true},
      {&FilterF2, "F2", "MA", false},
      {&FilterF2, "F2", "BATTLE.pic", false},
      {&FilterF3, "F3", "PACK01.vfs", false},
      {&FilterF3, "F3", "Pack", false},
      {&FilterF3, "F3", "pac.vfs", true},
      {&FilterF3, "F3", "data.vfs", true},
      {&FilterF4, "F4", "nb0755.lib", false},
      {&FilterF4, "F4", "NB0755.LIB", false},
      {&FilterF4, "F4", "nb0755.lib.bak", true},
      {&FilterF4, "F4", "nb0756.lib", true},
      {&FilterF4, "F4", "nb0755.li", true},
      {&FilterF5, "F5", "bgmfile.pak", true},
      {&FilterF5, "F5", "EventCG.Pak", true},
      {&FilterF5, "F5", "GPARTS.PAK", true},
      {&FilterF5, "F5", "script.PAK", true},
      {&FilterF5, "F5", "SoundDS.pak", true},
      {&FilterF5, "F5", "SOUNDDS.PAK.old", false},
      {&FilterF5, "F5", "XSCRIPT.PAK", false},
      {&FilterF5, "F5", "fnt.PAK", false},
      {&FilterF6, "F6", "FNT.pak", true},
      {&FilterF6, "F6", "Grp.Pak", true},
      {&FilterF6, "F6", "scr.PAK", true},
      {&FilterF6, "F6", "scn.PAK", false},
      {&FilterF6, "F6", "grp", false},
      {&FilterF7, "F7", "SCN.PAK", true},
      {&FilterF7, "F7", "Sys.pak", true},
      {&FilterF7, "F7", "sys.pa", false},
      {&FilterF7, "F7", "scr.PAK", false},
  };
  // A failure names both the filter and the file name, since several cases share a filter.
  for (const FilterCase& c : cases) {
    EXPECT_EQ(c.filter(c.name), c.accepted) << c.filterName << " on \"" << c.name << '"';
  }
}

// ---- scan-type table ----

TEST(RegistryScanTypes, CoversEveryTypeButOne) {
  const std::span<const ScanTypeRow> rows = ScanTypeRows();
  // 320 rows = 320 ids, minus type 114, which has no row, plus a second row for type 34.
  ASSERT_EQ(rows.size(), 320u);
  // Counts rows per type id, indexed directly by id.
  std::vector<int> rowsPerType(kTypeIdCount, 0);
  for (const ScanTypeRow& row : rows) {
    // Asserted so that the index into `rowsPerType` stays in bounds.
    ASSERT_LT(row.typeId, kTypeIdCount);
    ++rowsPerType[row.typeId];
    // A pointer must be null exactly when its count is zero, so the spans from `Masks()` and
    // `Excludes()` never pair null with a non-zero size.
    EXPECT_EQ(row.masks == nullptr, row.maskCount == 0) << row.typeId;
    EXPECT_EQ(row.excludes == nullptr, row.excludeCount == 0) << row.typeId;
    for (const char* mask : row.Masks()) EXPECT_STRNE(mask, "") << row.typeId;
    for (const char* prefix : row.Excludes()) EXPECT_STRNE(prefix, "") << row.typeId;
  }
  for (uint32_t type = 0; type < kTypeIdCount; ++type) {
    const int expected = type == kTypeWithoutRow ? 0 : type == 34 ? 2 : 1;
    EXPECT_EQ(rowsPerType[type], expected) << "type " << type;
  }
  EXPECT_EQ(FindScanType(kTypeWithoutRow), nullptr);
  // Lookups past the last id, up to the largest `uint32_t`, find nothing.
  EXPECT_EQ(FindScanType(kTypeIdCount), nullptr);
  EXPECT_EQ(FindScanType(0xFFFFFFFFu), nullptr);
  for (const GameRow& game : GameRows()) {
    for (const ScanRow& scan : game.Scans()) EXPECT_NE(scan.typeId, kTypeWithoutRow) << game.commandId;
  }
}

// Rows of type 34 are collected in table order. `FindScanType` must return the earlier one.
TEST(RegistryScanTypes, Type34HasTwoIdenticalRowsAndTheLookupTakesTheFirst) {
  std::vector<const ScanTypeRow*> found;
  for (const ScanTypeRow& row : ScanTypeRows()) {
    if (row.typeId == 34) found.push_back(&row);
  }
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(FindScanType(34), found[0]);
  // Both rows of type 34 carry the same two masks in the same order, and neither has excludes.
  const std::vector<std::string> masks = {"*.pak", "*.pck"};
  for (const ScanTypeRow* row : found) {
    EXPECT_EQ(ToStrings(row->Masks()), masks);
    EXPECT_EQ(row->excludeCount, 0u);
  }
}

TEST(RegistryScanTypes, TypesWithoutMasks) {
  // Exactly these eight types have no masks. The check runs both ways, so a mask-less row outside
  // the set also fails.
  const std::set<uint32_t> withoutMasks = {161, 162, 169, 170, 171, 307, 318, 319};
  for (const ScanTypeRow& row : ScanTypeRows()) {
    EXPECT_EQ(row.maskCount == 0, withoutMasks.count(row.typeId) == 1) << "type " << row.typeId;
    if (row.maskCount == 0) {
      // A row with no masks also has no exclude prefixes.
      EXPECT_EQ(row.excludeCount, 0u) << "type " << row.typeId;
    }
  }
}

TEST(RegistryScanTypes, MasksAndExcludesAsListed) {
  struct Expected {
    uint32_t typeId;
    std::vector<std::string> masks;
    std::vector<std::string> excludes;
  };
  // Masks and excludes are compared as whole vectors, so their order and count are checked too.
  const Expected cases[] = {
      {0, {"*.bmp"}, {}},
      {12, {"*.*"}, {}},
      {24, {"tex"}, {}},
      {52, {"image*.bin", "data*.bin"}, {}},
      {63, {"BMP", "FACE", "MANBMP", "MAPBMP"}, {}},
      {88, {"SMP???", "WMP???"}, {}},
      {117, {"res??.dll"}, {}},
      {144,
       {"*.r3"},
       {"mmap.r3", "smap.r3", "pmap.r3", "hexzmap", "hexbmap", "snr", "bak", "bbk", "edmusic", "msave", "music",
        "opmusic"}},
      {148, {"*.e5"}, {"hm", "hex", "imsg", "font", "data", "pmap.", "logo_", "spalet", "pmpalet"}},
      {158, {"G_*.s8"}, {"g_ikbg", "g_ymap00"}},
      {163, {"G*.s10", "G*.ORG", "San10Map.s10"}, {}},
      {243, {"bv????", "bm0000.bin", "K????.bin", "cgv.bin", "wsv.bin", "silent.bin"}, {}},
      {317, {"*.tft"}, {}},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.typeId);
    const ScanTypeRow* row = FindScanType(e.typeId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->typeId, e.typeId);
    EXPECT_EQ(ToStrings(row->Masks()), e.masks);
    EXPECT_EQ(ToStrings(row->Excludes()), e.excludes);
  }
  // Type 87 has eleven masks. Only positions 8 and 10 are spot-checked.
  const ScanTypeRow* grp = FindScanType(87);
  ASSERT_NE(grp, nullptr);
  ASSERT_EQ(grp->maskCount, 11u);
  EXPECT_STREQ(grp->masks[8], "fight???.grp");
  EXPECT_STREQ(grp->masks[10], "kend.grp");
}

}  // namespace
}  // namespace zentrova
