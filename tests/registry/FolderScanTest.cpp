// The folder scan of one scan row: masks, tails, exclude prefixes, filters,
// the BMP and "hm" rules, recursion order and letter case on disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "registry/FolderScan.h"
#include "registry/GameTable.h"
#include "registry/WildcardMatch.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A scan-type row over string arrays that live as long as the row.
struct OwnScanType {
  // Builds row from the member vectors' data once they are filled, so row's pointers and counts
  // refer to arrays owned by this same object.
  OwnScanType(uint32_t typeId, std::vector<const char*> masksIn, std::vector<const char*> excludesIn = {})
      : masks(std::move(masksIn)), excludes(std::move(excludesIn)) {
    row = {typeId, masks.data(), static_cast<uint32_t>(masks.size()), excludes.data(),
           static_cast<uint32_t>(excludes.size())};
  }
  std::vector<const char*> masks;
  std::vector<const char*> excludes;
  ScanTypeRow row{};
};

// Keeps only the names, so the matchers compare order without the type ids.
std::vector<std::string> Names(const std::vector<ScanResult>& results) {
  std::vector<std::string> names;
  for (const ScanResult& r : results) names.push_back(r.name);
  return names;
}

std::vector<ScanResult> Scan(const ScratchFolder& scratch, const OwnScanType& type, const std::string& sub,
                             bool recursive, NameFilter filter = nullptr) {
  std::vector<ScanResult> results;
  // The scratch root with a trailing slash is the base; sub is appended to it, and names come back
  // relative to the base, spelled with sub's backslashes.
  ScanFolder(scratch.root() + "/", type.row.typeId, type.row, results, sub, recursive, filter);
  return results;
}

// --- wildcard matching ---------------------------------------------------

TEST(WildcardMatchTest, MatchesLikeAFileSearchIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Patterns must match the whole name, with ASCII case ignored; '*' may match nothing and '?'
  // exactly one character.
  const Case cases[] = {
      {"*.bmp", "A.BMP", true},
      {"*.bmp", "a.bmp.txt", false},
      {"*.bmp", ".bmp", true},
      {"*.pic", "A.PICZ", false},
      {"image*.bin", "imageX.BIN", true},
      {"image*.bin", "IMAGE.bin", true},
      {"image*.bin", "myimage.bin", false},
      {"*Image*.Bin", "01image22.bin", true},
      {"SMP???", "smp001", true},
      {"SMP???", "SMP01", false},
      {"SMP???", "SMP0012", false},
      {"fight???.grp", "FIGHT123.GRP", true},
      {"HERODISK", "herodisk", true},
      {"HERODISK", "HERODISK2", false},
      {"G_*.s8", "g_face.S8", true},
      {"G_*.s8", "xg_face.s8", false},
      {"*", "", true},
      {"?", "", false},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
      {"**a", "ba", true},
      // "?" is one character, also a CJK one (three UTF-8 bytes).
      {"?.bmp", "图.bmp", true},
      {"??.bmp", "图.bmp", false},
      {"*图*", "地图a", true},
      // Only ASCII letters fold: "É" and "é" differ.
      {"\xC3\x89", "\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(WildcardMatchTest, HostilePatternsEndWithoutBlowingUp) {
  // Exponential for a naive recursive matcher; linear-times-linear here.
  const std::string name(4000, 'a');
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += "*a";
  EXPECT_FALSE(WildcardMatch(pattern + "*b", name));
  EXPECT_TRUE(WildcardMatch(pattern + "*", name));
  // 5000 '?' need 5000 characters and the name has 4000, so that fails; 4000 '?' match exactly.
  EXPECT_FALSE(WildcardMatch(std::string(5000, '?'), name));
  EXPECT_TRUE(WildcardMatch(std::string(4000, '?'), name));
}

TEST(WildcardMatchTest, StarDotStarSelectsEveryName) {
  // FileMaskMatches takes '*.*' as every name, even one without a dot, unlike plain WildcardMatch;
  // other masks such as '*.dat' must still match.
  EXPECT_TRUE(FileMaskMatches("*.*", "README"));
  EXPECT_TRUE(FileMaskMatches("*.*", "a.b"));
  EXPECT_FALSE(WildcardMatch("*.*", "README"));
  EXPECT_FALSE(FileMaskMatches("*.dat", "README"));
}

TEST(WildcardMatchTest, TailIsTheTextAfterTheLastWildcard) {
  EXPECT_EQ(MaskTail("image*.bin"), ".bin");
  EXPECT_EQ(MaskTail("*.pic"), ".pic");
  EXPECT_EQ(MaskTail("SMP???"), "");
  EXPECT_EQ(MaskTail("HERODISK"), "HERODISK");
  EXPECT_EQ(MaskTail("fight???.grp"), ".grp");
  EXPECT_EQ(MaskTail("*.*"), "");
}

// --- IsBmpFile -------------------------------------------------------------

TEST(IsBmpFileTest, LooksAtTheFirstTwoBytes) {
  ScratchFolder scratch;
  // Only an upper-case 'BM' in the first two bytes counts; shorter files, lower case, missing
  // paths and folders all give false.
  EXPECT_TRUE(IsBmpFile(scratch.WriteFile("a.s6", "BM\x10\x00")));
  EXPECT_TRUE(IsBmpFile(scratch.WriteFile("b.s6", "BM")));
  EXPECT_FALSE(IsBmpFile(scratch.WriteFile("c.s6", "B")));
  EXPECT_FALSE(IsBmpFile(scratch.WriteFile("d.s6", "bm..")));
  EXPECT_FALSE(IsBmpFile(scratch.WriteFile("e.s6", "")));
  EXPECT_FALSE(IsBmpFile(scratch.Path("missing.s6")));
  EXPECT_FALSE(IsBmpFile(scratch.MakeFolder("folder.s6")));
  // The name in other letter case still finds the file.
  scratch.WriteFile("Upper.S6", "BM");
  EXPECT_TRUE(IsBmpFile(scratch.Path("upper.s6")));
}

// --- ScanFolder --------------------------------------------------------------

TEST(ScanFolderTest, TailCheckAndLetterCase) {
  ScratchFolder scratch;
  for (const char* name : {"A.PICZ", "b.PIC", "c.pic", "imageX.BIN", "IMAGE.bin", "imagex.bind", "dataQ.Bin"}) {
    scratch.WriteFile(name, "x");
  }
  OwnScanType pic(71, {"*.pic"});
  // Case is ignored, but 'A.PICZ' fails because a name has to end in the tail '.pic'.
  EXPECT_THAT(Names(Scan(scratch, pic, "", false)), ElementsAre("b.PIC", "c.pic"));
  OwnScanType bin(52, {"image*.bin", "data*.bin"});
  // Within one mask names come in byte order, so 'IMAGE.bin' precedes 'imageX.BIN', and the second
  // mask's finds follow the first's.
  EXPECT_THAT(Names(Scan(scratch, bin, "", false)), ElementsAre("IMAGE.bin", "imageX.BIN", "dataQ.Bin"));
}

TEST(ScanFolderTest, MasksInOrderThenNamesInByteOrder) {
  ScratchFolder scratch;
  for (const char* name : {"z.lbi", "a.lbt", "B.lbi", "m.LBT"}) scratch.WriteFile(name, "x");
  OwnScanType type(67, {"*.lbi", "*.lbt"});
  const std::vector<ScanResult> results = Scan(scratch, type, "", false);
  // Byte order puts upper-case 'B' before 'z'; every '*.lbi' find comes before the '*.lbt' ones,
  // and each carries the row's type id.
  EXPECT_THAT(Names(results), ElementsAre("B.lbi", "z.lbi", "a.lbt", "m.LBT"));
  for (const ScanResult& r : results) EXPECT_EQ(r.typeId, 67u);
}

TEST(ScanFolderTest, ExcludePrefixesIgnoreCase) {
  ScratchFolder scratch;
  for (const char* name : {"G_IKBG01.s8", "g_ymap001.S8", "G_FACE.s8", "G_Ymap1.s8", "x_face.s8"}) {
    scratch.WriteFile(name, "x");
  }
  OwnScanType type(158, {"G_*.s8"}, {"g_ikbg", "g_ymap00"});
  // A name starting with any exclude prefix, in any case, is dropped: 'G_IKBG01' and 'g_ymap001'
  // go, while 'G_Ymap1' lacks the full 'g_ymap00' and stays.
  EXPECT_THAT(Names(Scan(scratch, type, "", false)), ElementsAre("G_FACE.s8", "G_Ymap1.s8"));
}

TEST(ScanFolderTest, FilterSeesTheBareName) {
  ScratchFolder scratch;
  for (const char* name : {"MANface.pak", "manual.pak", "other.pak"})
    scratch.WriteFile("Sub/" + std::string(name), "x");
  OwnScanType type(33, {"*.pak"});
  // Results keep sub's own spelling and backslash although the folder on disk is 'Sub'.
  EXPECT_THAT(Names(Scan(scratch, type, "sub\\", false, FilterF1)), ElementsAre("sub\\other.pak"));
  EXPECT_THAT(Names(Scan(scratch, type, "sub\\", false, FilterF2)), ElementsAre("sub\\MANface.pak", "sub\\manual.pak"));
}

TEST(ScanFolderTest, BmpContentGivesTypeZeroForTheFourTypesOnly) {
  ScratchFolder scratch;
  struct Case {
    uint32_t typeId;
    const char* extension;
    bool bmpRule;
  };
  // Rows 156, 157, 181 and 182 report a file starting with 'BM' as type 0; for 155 and 180, and
  // for non-BMP content in all six, the row's own id stays.
  const Case cases[] = {{156, "s6", true},  {157, "s7", true},  {181, "nb8", true},
                        {182, "nb9", true}, {155, "s5", false}, {180, "nb7", false}};
  for (const Case& c : cases) {
    const std::string mask = std::string("*.") + c.extension;
    scratch.WriteFile(std::string("bmp.") + c.extension, "BM rest");
    scratch.WriteFile(std::string("own.") + c.extension, "XX rest");
    OwnScanType type(c.typeId, {mask.c_str()});
    const std::vector<ScanResult> results = Scan(scratch, type, "", false);
    ASSERT_EQ(results.size(), 2u) << c.typeId;
    EXPECT_EQ(results[0], (ScanResult{std::string("bmp.") + c.extension, c.bmpRule ? 0u : c.typeId}));
    EXPECT_EQ(results[1], (ScanResult{std::string("own.") + c.extension, c.typeId}));
  }
}

TEST(ScanFolderTest, FolderTypesListFoldersAndOtherTypesFiles) {
  ScratchFolder scratch;
  scratch.MakeFolder("CHR");
  scratch.MakeFolder("Tex");
  scratch.WriteFile("map", "a file named like a folder");
  scratch.WriteFile("tex2", "x");
  OwnScanType folders(25, {"chr", "itm", "map"});
  // Rows 25 and 24 list only folders, in any case: the file 'map' is skipped, and 'tex2' does not
  // match 'tex'; row 12's '*.*' lists just the two files.
  EXPECT_THAT(Names(Scan(scratch, folders, "", false)), ElementsAre("CHR"));
  OwnScanType tex(24, {"tex"});
  EXPECT_THAT(Names(Scan(scratch, tex, "", false)), ElementsAre("Tex"));
  OwnScanType files(12, {"*.*"});
  EXPECT_THAT(Names(Scan(scratch, files, "", false)), ElementsAre("map", "tex2"));
}

TEST(ScanFolderTest, RecursionListsFilesBeforeSubFoldersDepthFirst) {
  ScratchFolder scratch;
  // On disk in other letter case than the row's "Pic\".
  for (const char* path : {"PIC/b.bmp", "PIC/A.BMP", "PIC/zz/c.bmp", "PIC/Sub/d.bmp", "PIC/Sub/Deep/e.bmp",
                           "PIC/Sub/f.bmp", "PIC/Sub/skip.pcx", "top.bmp"}) {
    scratch.WriteFile(path, "x");
  }
  OwnScanType type(0, {"*.bmp"});
  // Each folder lists its own files in name order first, then enters its sub-folders in name
  // order, depth first, so Sub and its Deep come before zz; 'skip.pcx' and 'top.bmp' are never
  // listed.
  EXPECT_THAT(Names(Scan(scratch, type, "Pic\\", true)),
              ElementsAre("Pic\\A.BMP", "Pic\\b.bmp", "Pic\\Sub\\d.bmp", "Pic\\Sub\\f.bmp", "Pic\\Sub\\Deep\\e.bmp",
                          "Pic\\zz\\c.bmp"));
  EXPECT_THAT(Names(Scan(scratch, type, "Pic\\", false)), ElementsAre("Pic\\A.BMP", "Pic\\b.bmp"));
}

TEST(ScanFolderTest, SubFolderPathsResolveWithoutRegardToCase) {
  ScratchFolder scratch;
  scratch.WriteFile("data/MAP/x.map", "x");
  OwnScanType type(120, {"*.map"});
  EXPECT_THAT(Names(Scan(scratch, type, "Data\\Map\\", false)), ElementsAre("Data\\Map\\x.map"));
  // A sub-folder that is missing or is really a file yields no results.
  EXPECT_THAT(Scan(scratch, type, "Data\\Missing\\", false), IsEmpty());
  EXPECT_THAT(Scan(scratch, type, "data\\MAP\\x.map\\", false), IsEmpty());  // a file is no folder
}

TEST(ScanFolderTest, AbsoluteSubFolderGivesAbsoluteNativeNames) {
  ScratchFolder scratch;
  scratch.WriteFile("docs/koei/San9PK/EDIT/G_x.s9", "x");
  scratch.WriteFile("docs/koei/San9PK/EDIT/More/G_y.s9", "x");
  OwnScanType type(160, {"G_*.s9"});
  // The sub path is absolute and spelled in other case than the folders on disk; with an empty
  // base the results are absolute paths that keep sub's spelling and forward slashes.
  const std::string sub = scratch.Path("docs") + "/Koei/San9PK/Edit/";
  std::vector<ScanResult> results;
  ScanFolder("", type.row.typeId, type.row, results, sub, true, nullptr);
  EXPECT_THAT(Names(results), ElementsAre(sub + "G_x.s9", sub + "More/G_y.s9"));
}

TEST(ScanFolderTest, LinkLoopsAreEnteredOnce) {
  ScratchFolder scratch;
  scratch.WriteFile("Pic/a.bmp", "x");
  scratch.WriteFile("Pic/inner/b.bmp", "x");
  // Two links back up: a naive walk would never end (or grow as 2^depth).
  for (const char* link : {"Pic/inner/up1", "Pic/inner/up2"}) {
    // Runs the system ln to make links back to Pic; if that fails, the test skips instead of
    // failing.
    std::optional<platform::ProcessResult> made =
        platform::RunProcess({"ln", "-s", scratch.Path("Pic"), scratch.Path(link)});
    if (!made || made->exitCode != 0) GTEST_SKIP() << "cannot create symbolic links here";
  }
  OwnScanType type(0, {"*.bmp"});
  // Each real folder is listed once, even though two links lead back into Pic from inside it.
  EXPECT_THAT(Names(Scan(scratch, type, "Pic\\", true)), ElementsAre("Pic\\a.bmp", "Pic\\inner\\b.bmp"));
}

TEST(ScanFolderTest, DepthIsCapped) {
  ScratchFolder scratch;
  std::string path = "Pic";
  // kMaxScanDepth + 2 nested 'd' folders put deep.bmp beyond the cap, so only top.bmp is found.
  for (int i = 0; i <= kMaxScanDepth + 1; ++i) path += "/d";
  scratch.WriteFile(path + "/deep.bmp", "x");
  scratch.WriteFile("Pic/top.bmp", "x");
  OwnScanType type(0, {"*.bmp"});
  EXPECT_THAT(Names(Scan(scratch, type, "Pic\\", true)), ElementsAre("Pic\\top.bmp"));
}

// --- AddScanRow --------------------------------------------------------------

TEST(AddScanRowTest, HeightMapPseudoFileEvenWithoutFinds) {
  ScratchFolder scratch;
  scratch.WriteFile("x.e5", "x");
  scratch.WriteFile("hm.e5", "x");  // excluded by the "hm" prefix
  struct Case {
    uint32_t typeId;
    std::string base;
    std::vector<std::string> names;
  };
  // Rows 148, 149 and 150 end with an 'hm' entry even when the base folder does not exist; 147
  // gets none, and 'hm.e5' is never listed itself.
  const Case cases[] = {
      {148, scratch.root() + "/", {"x.e5", "hm"}},
      {149, scratch.root() + "/", {"hm"}},
      {150, scratch.Path("no such folder") + "/", {"hm"}},
      {147, scratch.root() + "/", {}},
  };
  for (const Case& c : cases) {
    std::vector<ScanResult> results;
    // Without a table argument the row is looked up by type id in the real scan table.
    AddScanRow(results, c.typeId, c.base, "", 0, nullptr);
    EXPECT_EQ(Names(results), c.names) << c.typeId;
    for (const ScanResult& r : results) EXPECT_EQ(r.typeId, c.typeId);
  }
}

TEST(AddScanRowTest, TypeWithoutScanTypeRowAddsNothing) {
  ScratchFolder scratch;
  scratch.WriteFile("a.lib", "x");
  std::vector<ScanResult> results{{"kept", 1}};
  // Neither 114 nor 400 has a scan-type row, so both calls leave the earlier result in place.
  AddScanRow(results, 114, scratch.root() + "/", "", 1, nullptr);
  AddScanRow(results, 400, scratch.root() + "/", "", 1, nullptr);
  EXPECT_THAT(Names(results), ElementsAre("kept"));  // appends, never clears
}

TEST(AddScanRowTest, OnlyTheLowByteOfRecursiveCounts) {
  ScratchFolder scratch;
  scratch.WriteFile("top.bmp", "x");
  scratch.WriteFile("Sub/below.bmp", "x");
  OwnScanType type(0, {"*.bmp"});
  const std::span<const ScanTypeRow> table(&type.row, 1);
  std::vector<ScanResult> flat;
  // 0x100 has a zero low byte and counts as not recursive; 0x101 has low byte 1 and descends into
  // Sub.
  AddScanRow(table, flat, 0, scratch.root() + "/", "", 0x100, nullptr);
  EXPECT_THAT(Names(flat), ElementsAre("top.bmp"));
  std::vector<ScanResult> deep;
  AddScanRow(table, deep, 0, scratch.root() + "/", "", 0x101, nullptr);
  EXPECT_THAT(Names(deep), ElementsAre("top.bmp", "Sub\\below.bmp"));
}

TEST(AddScanRowTest, FirstRowOfATypeWins) {
  ScratchFolder scratch;
  scratch.WriteFile("a.one", "x");
  scratch.WriteFile("b.two", "x");
  OwnScanType first(7, {"*.one"});
  OwnScanType second(7, {"*.two"});
  const ScanTypeRow table[] = {first.row, second.row};
  std::vector<ScanResult> results;
  // With two rows for type 7, only the first row's masks are used, so 'b.two' is not found.
  AddScanRow(table, results, 7, scratch.root() + "/", "", 0, nullptr);
  EXPECT_THAT(Names(results), ElementsAre("a.one"));
}

TEST(AddScanRowTest, RealTableRows) {
  ScratchFolder scratch;
  for (const char* name : {"G_IKBG01.s8", "G_Face.S8", "Kaodata.s7", "G_a.s7", "x.s7", "bv0001", "bv01", "K1234.bin"}) {
    scratch.WriteFile(name, "x");
  }
  const std::string base = scratch.root() + "/";
  struct Case {
    uint32_t typeId;
    std::vector<std::string> names;
  };
  // These are the finds of the real table's masks and excludes over one flat folder; 161 finds
  // nothing because its row has no include mask.
  const Case cases[] = {
      {158, {"G_Face.S8"}},
      {157, {"G_a.s7", "Kaodata.s7"}},
      {243, {"bv0001", "K1234.bin"}},
      {161, {}},  // no include mask at all
  };
  for (const Case& c : cases) {
    std::vector<ScanResult> results;
    AddScanRow(results, c.typeId, base, "", 0, nullptr);
    EXPECT_EQ(Names(results), c.names) << c.typeId;
  }
}

}  // namespace
}  // namespace zentrova
