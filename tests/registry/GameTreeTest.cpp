// The file tree of an opened game: categories merged by label, empty ones
// removed, documents-folder rows, sorting, and the text form the
// command-line program prints.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"
#include "registry/FolderScan.h"
#include "registry/GameTable.h"
#include "registry/GameTree.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;

// Returns the game's table row. On a miss it records a failure and returns a static empty row, so
// the test continues without dereferencing null, and the returned reference stays valid.
const GameRow& RealGame(uint32_t commandId) {
  const GameRow* game = FindGame(commandId);
  EXPECT_NE(game, nullptr) << commandId;
  static const GameRow kEmpty{};
  return game != nullptr ? *game : kEmpty;
}

TEST(GameTreeTest, BaWangBieJiMergesFourPicRowsIntoOneCategory) {
  ScratchFolder scratch;
  // Letter case differs from the rows ("Fight\", "Map\", "npc\", "Pic\");
  // "mag\" is missing and so is its category.
  for (const char* path :
       {"FIGHT/f2.cgm", "FIGHT/f1.CGM", "FIGHT/sub/ignored.cgm", "MAP/m.map", "NPC/readme.txt", "pic/z.cgm",
        "pic/b.pgm", "pic/a.bmp", "pic/c.pcx", "pic/Sub/x.bmp", "pic/Sub/y.pgm", "top.bmp"}) {
    scratch.WriteFile(path, "x");
  }
  // The third argument is the optional documents folder. It is absent here, so no row is resolved
  // under one.
  const GameTreeItem tree = BuildGameTree(RealGame(15228), scratch.root(), std::nullopt);
  EXPECT_EQ(tree.kind, GameTreeItemKind::Root);
  EXPECT_EQ(tree.data, 15228u);
  // The expected text shows several things. Sub-folders match regardless of case, but paths print
  // with the row's spelling ("Fight\\" for "FIGHT"). The non-recursive Fight row skips
  // "FIGHT/sub". The NPC category disappears because "readme.txt" matches no mask. "top.bmp" is
  // not listed. Within a category, "Pic\\Sub\\x.bmp" sorts before "Pic\\a.bmp", since 'S' is below
  // 'a'.
  EXPECT_EQ(FormatGameTree(tree),
            "霸王别姬\n"
            "  Fight\n"
            "    Fight\\f1.CGM  [type 121]\n"
            "    Fight\\f2.cgm  [type 121]\n"
            "  Map\n"
            "    Map\\m.map  [type 120]\n"
            "  Pic\n"
            "    Pic\\Sub\\x.bmp  [type 0]\n"
            "    Pic\\Sub\\y.pgm  [type 122]\n"
            "    Pic\\a.bmp  [type 0]\n"
            "    Pic\\b.pgm  [type 122]\n"
            "    Pic\\c.pcx  [type 1]\n"
            "    Pic\\z.cgm  [type 121]\n");
  // Only Fight, Map and Pic remain, and category items carry `kTypeNoPicture` rather than a scan
  // type.
  ASSERT_EQ(tree.children.size(), 3u);
  for (const GameTreeItem& category : tree.children) {
    EXPECT_EQ(category.kind, GameTreeItemKind::Category);
    EXPECT_EQ(category.data, kTypeNoPicture);
  }
  // `CountFileItems` counts only file leaves: 2 + 1 + 6 = 9.
  EXPECT_EQ(CountFileItems(tree), 9u);
}

TEST(GameTreeTest, HeightMapItemsEvenInAnEmptyFolder) {
  ScratchFolder scratch;
  const struct {
    uint32_t commandId;
    const char* text;
  } cases[] = {
      {3502, "三国志曹操传\n  hm  [type 148]\n"},
      {3503, "毛利元就传\n  hm  [type 149]\n"},
      {3504, "织田信长传\n  hm  [type 150]\n"},
  };
  for (const auto& c : cases) {
    // Each of these games yields one "hm" item of its own type, even from an empty folder.
    EXPECT_EQ(FormatGameTree(BuildGameTree(RealGame(c.commandId), scratch.root(), std::nullopt)), c.text);
    // A stored folder that no longer exists is used as it is.
    EXPECT_EQ(FormatGameTree(BuildGameTree(RealGame(c.commandId), scratch.Path("gone"), std::nullopt)), c.text);
  }
}

TEST(GameTreeTest, BmpContentInSan6IsListedAsPlainBmp) {
  ScratchFolder scratch;
  scratch.WriteFile("KAO.S6", "BM....");
  scratch.WriteFile("face.s6", "\x01\x02");
  scratch.WriteFile("mes.s6", "excluded by prefix");
  // "KAO.S6" starts with "BM" and is listed as type 0 instead of 156. "mes.s6" is dropped by an
  // exclude prefix of the scan type.
  EXPECT_EQ(FormatGameTree(BuildGameTree(RealGame(3515), scratch.root(), std::nullopt)),
            "San6\n  KAO.S6  [type 0]\n  face.s6  [type 156]\n");
}

TEST(GameTreeTest, San9DocumentsRowsGiveAbsolutePaths) {
  ScratchFolder scratch;
  scratch.WriteFile("game/G_face.s9", "x");
  scratch.WriteFile("game/G_RADAR.s9", "excluded");
  scratch.WriteFile("game/F_Font.s9", "x");
  scratch.WriteFile("docs/KOEI/san9pk/edit/G_mine.s9", "x");
  scratch.WriteFile("docs/KOEI/San9PK Tc/Edit/G_tc.S9", "x");
  const std::string docs = scratch.Path("docs");
  // The ".\\Koei\\..." rows are looked up under the documents folder regardless of case, yet they
  // print as absolute paths built from the row's spelling. "G_RADAR.s9" is left out, as its name
  // says. "San9PK Tc" sorts before "San9PK/" because a space (0x20) is below '/' (0x2F).
  const GameTreeItem tree = BuildGameTree(RealGame(3519), scratch.Path("game"), docs);
  EXPECT_EQ(FormatGameTree(tree), "San9\n" + ("  " + docs + "/Koei/San9PK Tc/Edit/G_tc.S9  [type 160]\n") +
                                      ("  " + docs + "/Koei/San9PK/Edit/G_mine.s9  [type 160]\n") +
                                      "  F_Font.s9  [type 311]\n"
                                      "  G_face.s9  [type 160]\n");

  // Without a documents folder those rows search the game folder again.
  const GameTreeItem without = BuildGameTree(RealGame(3519), scratch.Path("game"), std::nullopt);
  // With no documents folder, all three type-160 rows land on the game folder. "G_face.s9" is
  // therefore listed three times, since rows that reach the same file are not merged.
  EXPECT_EQ(FormatGameTree(without),
            "San9\n  F_Font.s9  [type 311]\n  G_face.s9  [type 160]\n  G_face.s9  [type 160]\n"
            "  G_face.s9  [type 160]\n");
}

// Rows of our own for the rules the real table does not show together.
const char* const kBmpMasks[] = {"*.bmp"};
const char* const kPcxMasks[] = {"*.pcx"};
const char* const kDatMasks[] = {"*.dat"};
// A scan-type table in field order: type id, masks, mask count, excludes, exclude count. It is
// passed as the fourth argument of `BuildGameTree` in place of the generated table.
const ScanTypeRow kOwnTypes[] = {
    {0, kBmpMasks, 1, nullptr, 0},
    {1, kPcxMasks, 1, nullptr, 0},
    {29, kDatMasks, 1, nullptr, 0},
};

TEST(GameTreeTest, LabelsMergeIgnoringCaseAndSortingIsByBytes) {
  ScratchFolder scratch;
  for (const char* path : {"a/one.bmp", "A2/two.pcx", "b/three.bmp", "Zed.dat", "apple.dat", "_x.dat"}) {
    scratch.WriteFile(path, "x");
  }
  const ScanRow rows[] = {
      {0, "a\\", "pic", 0, nullptr},         // creates "pic"
      {1, "A2\\", "PIC", 0, nullptr},        // merges into "pic"
      {0, "missing\\", "Gone", 0, nullptr},  // never filled: removed
      {29, "", "", 0, nullptr},              // straight under the root
      {0, "b\\", "Bmp", 0, nullptr},
  };
  // Fields in order: command id, INI key, title, menu path, scan rows and row count.
  const GameRow game{9999, "KEY", "Own", "", rows, 5};
  // The merged category keeps the first row's spelling, "pic". Rows with an empty label put their
  // files straight under the root, sorted together with the categories.
  const GameTreeItem tree = BuildGameTree(game, scratch.root() + "/", std::nullopt, kOwnTypes);
  // Byte order: upper case before '_' before lower case.
  EXPECT_EQ(FormatGameTree(tree),
            "Own\n"
            "  Bmp\n"
            "    b\\three.bmp  [type 0]\n"
            "  Zed.dat  [type 29]\n"
            "  _x.dat  [type 29]\n"
            "  apple.dat  [type 29]\n"
            "  pic\n"
            "    A2\\two.pcx  [type 1]\n"
            "    a\\one.bmp  [type 0]\n");
}

TEST(GameTreeTest, GameFolderFormsAreEquivalent) {
  ScratchFolder scratch;
  scratch.WriteFile("Sub/x.bmp", "x");
  const ScanRow rows[] = {{0, "sub\\", "", 0, nullptr}};
  const GameRow game{1, "K", "T", "", rows, 1};
  const std::string expected = "T\n  sub\\x.bmp  [type 0]\n";
  // The bare path, a trailing '/' and a trailing '\\' all give the same tree.
  // `NormalizeGameFolder` ends a path with a single '/' and leaves an empty path empty.
  for (const std::string& folder : {scratch.root(), scratch.root() + "/", scratch.root() + "\\"}) {
    EXPECT_EQ(FormatGameTree(BuildGameTree(game, folder, std::nullopt, kOwnTypes)), expected) << folder;
  }
  EXPECT_EQ(NormalizeGameFolder("/g/Pal"), "/g/Pal/");
  EXPECT_EQ(NormalizeGameFolder("/g/Pal\\"), "/g/Pal/");
  EXPECT_EQ(NormalizeGameFolder(""), "");
}

TEST(GameTreeTest, ControlCharactersPrintAsQuestionMarks) {
  // The fields are kind, text, data and children. Escape and newline characters print as '?', so
  // each item stays on one line of output.
  GameTreeItem root{GameTreeItemKind::Root, "T\x1b[2J", 1, {}};
  root.children.push_back({GameTreeItemKind::File, "a\nb.bmp", 0, {}});
  EXPECT_EQ(FormatGameTree(root), "T?[2J\n  a?b.bmp  [type 0]\n");
}

}  // namespace
}  // namespace zentrova
