// The picture holder: special rules and their support names, opening items
// by type (relative and absolute texts, letter case on disk), support files
// from "Addon.zip", frames, finding pictures by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "platform/ScratchFolder.h"
#include "registry/PictureHolder.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;

// One expected result of FindSpecialRule: the type id and item file name go in, and the origin,
// support name and class name are expected out.
struct RuleCase {
  int32_t type;
  const char* name;
  SupportOrigin origin;
  const char* supportName;
  const char* className;  // null: the creator table's
};

// Each row is checked by SupportNamesAndClasses. The support name is not always the item's own
// name. For example, "PMAP.r3" of type 145 gets the same "YinJie\\smapBGPL.r3" as "smap.r3", and
// "Mark01.e5" of type 148 gets "SouSou\\mark.e5". Rows with origin None carry an empty support
// name. Rows of type 168 share a type but differ in class by file name.
constexpr RuleCase kRuleCases[] = {
    {146, "mark.e2", SupportOrigin::AddonArchive, "KouMei\\mark.e2", "CKOEIRawPic_KouMei"},
    {146, "Item.e2", SupportOrigin::AddonArchive, "KouMei\\item.e2", "CKOEIRawPic_KouMei"},
    {146, "jinmen.e2", SupportOrigin::AddonArchive, "KouMei\\jinmen.e2", "CLSPicRaw8_KouMei"},
    {145, "hexbmap.r3", SupportOrigin::AddonArchive, "YinJie\\hexbchp.r3", nullptr},
    {145, "mmap.r3", SupportOrigin::AddonArchive, "YinJie\\mmapBGPL.r3", nullptr},
    {145, "smap.r3", SupportOrigin::AddonArchive, "YinJie\\smapBGPL.r3", nullptr},
    {145, "PMAP.r3", SupportOrigin::AddonArchive, "YinJie\\smapBGPL.r3", nullptr},
    {147, "hexzmap.e2", SupportOrigin::AddonArchive, "KouMei\\hexzchp.e2", nullptr},
    {144, "face.r3", SupportOrigin::AddonArchive, "YinJie\\face.r3", "CLSPicRaw8_YinJie"},
    {148, "Mark01.e5", SupportOrigin::AddonArchive, "SouSou\\mark.e5", "CKOEIRawPic_SouSou"},
    {148, "hm", SupportOrigin::AddonArchive, "SouSou\\smlmap.e5", "CKOEIRawHM_SouSou"},
    {148, "mcall.e5", SupportOrigin::AddonArchive, "SouSou\\mcall.e5", "CKOEIAni_MCall"},
    {148, "meff1.e5", SupportOrigin::AddonArchive, "SouSou\\meff1.e5", "CLSPicAni_MEff"},
    {148, "face.e5", SupportOrigin::AddonArchive, "SouSou\\face.e5", "CLSPicRaw8_SouSou"},
    {149, "hm", SupportOrigin::AddonArchive, "E3\\smlmap.e3", "CKOEIRawHM_E3"},
    {150, "mark.e4", SupportOrigin::AddonArchive, "E4\\mark.e5", "CKOEIRawPic_E4"},
    {150, "hm", SupportOrigin::AddonArchive, "E4\\smlmap.e4", "CKOEIRawHM_E4"},
    {153, "kao.dat", SupportOrigin::AddonArchive, "San3\\kao.dat", nullptr},
    {155, "hexmap.S5", SupportOrigin::AddonArchive, "San5\\hexmap.S5", "CLSPic_HexMap_San5"},
    {155, "MAINMAP.s5", SupportOrigin::AddonArchive, "San5\\MAINMAP.s5", "CKOEIRawPic_San5_Map"},
    {155, "face.s5", SupportOrigin::AddonArchive, "San5\\face.s5", "CKOEIRawPic_San5"},
    {158, "G_face.s8", SupportOrigin::AddonArchive, "San8\\G_face.s8n", nullptr},
    {159, "G_face.s8", SupportOrigin::AddonArchive, "San8PK\\G_face.s8p", nullptr},
    {168, "Face01.sog", SupportOrigin::None, "", "CKOEIPic_SanBF16"},
    {168, "map.sog", SupportOrigin::None, "", "CKOEIPic_SanBF8"},
    {190, "image.sk2", SupportOrigin::None, "", "CKOEIPic_SK2_Image"},
    {190, "castle.sk2", SupportOrigin::None, "", "CLSPic8_SK2"},
    {191, "face.rb2", SupportOrigin::AddonArchive, "RB2\\face.rb2", "CPic_BMP_KOEIClip_RB2"},
    {191, "MainCG01.rb2", SupportOrigin::AddonArchive, "RB2\\MainCG.rb2", "CRawPic16"},
    {191, "winst.rb2", SupportOrigin::AddonArchive, "RB2\\winst.rb2", "CLSPic16"},
    {191, "town.rb2", SupportOrigin::AddonArchive, "RB2\\town.rb2", "CLSPicRaw16_RB2"},
    {192, "LargeMap.bmp", SupportOrigin::AddonArchive, "CK4\\LargeMap.ck4", "CPic_BMP_KOEIClip_LargeMap"},
    {192, "town.ck", SupportOrigin::None, "", "CLSPic16_CK4"},
    {211, "MONDE.ys2", SupportOrigin::AddonArchive, "Falcom\\PAL.YS2", nullptr},
    {134, "a.win", SupportOrigin::AddonArchive, "DLZ\\a.win", nullptr},
    {135, "a.dat", SupportOrigin::AddonArchive, "JZCX\\a.dat", nullptr},
    {176, "face.nb3", SupportOrigin::AddonArchive, "NB3\\face.nb3", "CLSPic8_Nobu3"},
    {179, "kaodata.nb6", SupportOrigin::AddonArchive, "NB6\\kaodata.nb6", "CKOEIPackagePic_NB6"},
    // Index files next to the picture file, named from the picture's name.
    {52, "Image01.Bin", SupportOrigin::Disk, "tth01.idx", nullptr},
    {53, "Data2.Bin", SupportOrigin::Disk, "tth2.idx", nullptr},
    {54, "SpImage.Bin", SupportOrigin::Disk, "sp.idx", nullptr},
    {56, "Image3.Bin", SupportOrigin::Disk, "3.idx", nullptr},
    {55, "Image.Bin", SupportOrigin::Disk, "bin.idx", nullptr},
};

// Every table row must apply and open something.
TEST(RegistrySpecialRule, SupportNamesAndClasses) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.name);
    const SpecialRule rule = FindSpecialRule(c.type, c.name);
    EXPECT_TRUE(rule.applies);
    EXPECT_FALSE(rule.opensNothing);
    EXPECT_EQ(rule.origin, c.origin);
    EXPECT_EQ(rule.supportName, c.supportName);
    // A null expectation is compared by pointer. Otherwise ASSERT_NE ends the whole test before
    // EXPECT_STREQ could be handed a null pointer.
    if (c.className == nullptr) {
      EXPECT_EQ(rule.className, nullptr);
    } else {
      ASSERT_NE(rule.className, nullptr);
      EXPECT_STREQ(rule.className, c.className);
    }
  }
  // Rules the table cannot express. "BGImage01.sk2" of type 190 applies but opens nothing, unlike
  // "image.sk2" and "castle.sk2". Type 160 asks for the San9 kind test, which
  // RulesSeeTheFileNameOfEveryKindOfPath exercises.
  EXPECT_TRUE(FindSpecialRule(190, "BGImage01.sk2").opensNothing);
  EXPECT_TRUE(FindSpecialRule(160, "G_face.s9").san9KindTest);
  // Types with no rule, including 156 between 155 and 158 and 193 just after 192, report that no
  // rule applies.
  for (int32_t type : {0, 12, 13, 143, 156, 193, 210, 318}) {
    EXPECT_FALSE(FindSpecialRule(type, "x.bin").applies) << type;
  }
}

// A bottom-up 24-bit BMP of the given size, every pixel the same colour.
std::string FlatBmp(int32_t width, int32_t height) {
  // Each 24-bit row is padded to a multiple of four bytes. Width 3 gives 9 bytes, rounded up to
  // 12. Width 2 gives 6, rounded up to 8.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  // The file is 54 header bytes (a 14-byte file header plus a 40-byte info header) followed by the
  // pixel rows. Every pixel byte is 0x40, so all pixels share one colour. FlatBmp(3, 2) is 54 + 12
  // * 2 = 78 bytes.
  std::string bmp(54 + stride * static_cast<uint32_t>(height), '\x40');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The header is zeroed, so fields not set below (compression, image size, resolution, palette
  // counts) read 0.
  bmp.replace(0, 54, 54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  // Header offsets: 2 file size, 10 start of the pixel data, 14 info header size, 18 width, 22
  // height (positive, so rows run bottom-up), 26 planes, 28 bits per pixel.
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  return bmp;
}

// Each test gets its own scratch folder. Relative items resolve under gameFolder, and the add-on
// archive is looked for in programFolder. Both are kept with a trailing '/'.
class RegistryPictureHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    holder_.gameFolder = scratch_.Path("Game") + "/";
    holder_.programFolder = scratch_.Path("Program") + "/";
  }
  ScratchFolder scratch_;
  CPictureHolder holder_;
};

// Types with no source: OpenItem returns a fixed count without opening anything. Type 313 reports
// 6, type 317 reports 65535, and the rest report 0. The source stays null. LoadFrame returns null
// and resets frames and name, which start as 99 and "x" so the reset can be seen.
TEST_F(RegistryPictureHolder, TypesWithoutSourceReportFixedCounts) {
  struct Case {
    int32_t type;
    uint32_t count;
  };
  for (const Case& c :
       {Case{313, 6}, Case{317, 65535}, Case{319, 0}, Case{314, 0}, Case{171, 0}, Case{308, 0}, Case{114, 0}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(holder_.OpenItem("font.dat", c.type), c.count);
    EXPECT_EQ(holder_.source, nullptr);
    EXPECT_EQ(holder_.type, c.type);
    FrameHeader header{};
    uint32_t frames = 99;
    std::string name = "x";
    EXPECT_EQ(holder_.LoadFrame(0, 0, header, frames, name), nullptr);
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(name.empty());
  }
  // An empty item with type 0 opens nothing and counts 0.
  EXPECT_EQ(holder_.OpenItem("", 0), 0u);
}

// The item uses backslashes and different letter case from "PIC/sub/Face.BMP" on disk, so each
// path part must be matched regardless of case.
TEST_F(RegistryPictureHolder, OpensRelativeItemsWhateverTheLetterCaseOnDisk) {
  scratch_.WriteFile("Game/PIC/sub/Face.BMP", FlatBmp(3, 2));
  ASSERT_EQ(holder_.OpenItem("Pic\\SUB\\face.bmp", 0), 1u);
  ASSERT_NE(holder_.source, nullptr);
  // A single BMP is not a package, so there is no package reader.
  EXPECT_EQ(holder_.GetPackageReader(), nullptr);
  FrameHeader header{};
  uint32_t frames = 0;
  std::string name;
  PixelBuffer pixels = holder_.LoadFrame(0, 0, header, frames, name);
  ASSERT_NE(pixels, nullptr);
  // The width comes from the BMP header written by FlatBmp(3, 2).
  EXPECT_EQ(header.bmiHeader.biWidth, 3);
  EXPECT_EQ(frames, 1u);

  // Reopening closes the old source first; a missing file keeps the new
  // source for its error text.
  EXPECT_EQ(holder_.OpenItem("Pic\\missing.bmp", 0), 0u);
  ASSERT_NE(holder_.source, nullptr);
  EXPECT_NE(holder_.source->errorCode, 0);
}

// gameFolder points at a folder that does not exist. The absolute path still opens one picture, so
// the game folder is not joined to it.
TEST_F(RegistryPictureHolder, AbsoluteItemsIgnoreTheGameFolder) {
  const std::string path = scratch_.WriteFile("Documents/Koei/x.bmp", FlatBmp(2, 2));
  holder_.gameFolder = scratch_.Path("Elsewhere") + "/";
  EXPECT_EQ(holder_.OpenItem(path, 0), 1u);
}

// ItemFileName takes the text after the last separator of either kind. "a/b\\c.e5" and "a\\b/c.e5"
// both give "c.e5". Text without a separator comes back whole, and a trailing separator gives an
// empty name.
TEST(RegistryItemFileName, AfterEitherSeparator) {
  struct Case {
    const char* text;
    const char* name;
  };
  for (const Case& c :
       {Case{"mark.e2", "mark.e2"}, Case{"Data\\KouMei\\mark.e2", "mark.e2"}, Case{"KouMei/mark.e2", "mark.e2"},
        Case{"/home/u/Documents/Koei/San9PK/Edit/G_face.s9", "G_face.s9"}, Case{"a/b\\c.e5", "c.e5"},
        Case{"a\\b/c.e5", "c.e5"}, Case{"Data\\", ""}}) {
    EXPECT_EQ(ItemFileName(c.text), c.name) << c.text;
  }
}

// The special rules see the file name whatever separators the item text
// uses: absolute documents-folder paths ('/') and command-line paths.
TEST_F(RegistryPictureHolder, RulesSeeTheFileNameOfEveryKindOfPath) {
  // Every case opens 0 pictures, but lastOpen records why and what the rule chose. MissingClass
  // means the rule names a class that CreateSourceByClassName cannot make. OpenFailed means the
  // class exists but the file is absent. The support name can follow the table ("MARK.e2" gives
  // "KouMei\\mark.e2") or the item's spelling ("HEXMAP.s5" gives "San5\\HEXMAP.s5"). "item01.e2"
  // still picks the rule for "Item.e2". Type 171 has no rule and no class, so it reports NoClass.
  const std::string documents = scratch_.Path("Documents");
  struct Case {
    std::string item;
    int32_t type;
    OpenOutcome outcome;
    const char* className;
    const char* supportName;
  };
  const Case cases[] = {
      {documents + "/Koei/SK2/BGImage01.sk2", 190, OpenOutcome::RuleOpensNothing, "", ""},
      {documents + "/Koei/KouMei/MARK.e2", 146, OpenOutcome::MissingClass, "CKOEIRawPic_KouMei", "KouMei\\mark.e2"},
      {documents + "/Koei/San5/HEXMAP.s5", 155, OpenOutcome::OpenFailed, "CLSPic_HexMap_San5", "San5\\HEXMAP.s5"},
      {"Data/item01.e2", 146, OpenOutcome::MissingClass, "CKOEIRawPic_KouMei", "KouMei\\item.e2"},
      {"SouSou/hm", 148, OpenOutcome::MissingClass, "CKOEIRawHM_SouSou", "SouSou\\smlmap.e5"},
      {"Data\\face.rb2", 191, OpenOutcome::MissingClass, "CPic_BMP_KOEIClip_RB2", "RB2\\face.rb2"},
      {"Data/picture.dat", 171, OpenOutcome::NoClass, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(holder_.OpenItem(c.item, c.type), 0u);
    EXPECT_EQ(holder_.lastOpen.outcome, c.outcome);
    EXPECT_EQ(holder_.lastOpen.className, c.className);
    EXPECT_EQ(holder_.lastOpen.supportName, c.supportName);
  }

  // The San9 kind test reads the documents-folder file itself; the support
  // name comes from its file name.
  std::string san9(12, '\0');
  san9[4] = 40;  // second word 40, third 0
  // The file must lie under Documents/Koei/San9PK/Edit for the kind test to find it. Its twelve
  // bytes select "CKOEIPic_San9_2".
  const std::string path = scratch_.WriteFile("Documents/Koei/San9PK/Edit/G_face.s9", san9);
  EXPECT_EQ(holder_.OpenItem(path, 160), 0u);
  EXPECT_EQ(holder_.lastOpen.outcome, OpenOutcome::MissingClass);
  EXPECT_EQ(holder_.lastOpen.className, "CKOEIPic_San9_2");
  EXPECT_EQ(holder_.lastOpen.supportName, "San9\\G_face.s9n");
  // When the kind test cannot read the file, the outcome is Unreadable rather than OpenFailed.
  EXPECT_EQ(holder_.OpenItem(documents + "/Koei/San9PK/Edit/missing.s9", 160), 0u);
  EXPECT_EQ(holder_.lastOpen.outcome, OpenOutcome::Unreadable);
}

// Each OpenItem result comes paired with the outcome recorded in lastOpen. Font type 313 counts 6
// and still reports Opened, though no file is read. A zip holding only text under type 11 reports
// NoPictures. Type 319 and an empty item both report NothingToOpen.
TEST_F(RegistryPictureHolder, OutcomesOfOpening) {
  scratch_.WriteFile("Game/pic.bmp", FlatBmp(2, 2));
  test::ZipWriterEntry notes;
  notes.name = "notes.txt";
  notes.data = test::Bytes("hello");
  const std::vector<uint8_t> zip = test::WriteZip({notes});
  scratch_.WriteFile("Game/text.zip", std::string(zip.begin(), zip.end()));
  struct Case {
    const char* item;
    int32_t type;
    uint32_t count;
    OpenOutcome outcome;
  };
  for (const Case& c :
       {Case{"pic.bmp", 0, 1, OpenOutcome::Opened}, Case{"font.tr5", 313, 6, OpenOutcome::Opened},
        Case{"missing.bmp", 0, 0, OpenOutcome::OpenFailed}, Case{"text.zip", 11, 0, OpenOutcome::NoPictures},
        Case{"x", 319, 0, OpenOutcome::NothingToOpen}, Case{"", 0, 0, OpenOutcome::NothingToOpen}}) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(holder_.OpenItem(c.item, c.type), c.count);
    EXPECT_EQ(holder_.lastOpen.outcome, c.outcome);
  }
}

// Three of the four entries are BMPs. The picture count is 3 while the reader still lists 4
// entries, so non-picture entries are left out of the pictures. The pictures are xabcx.bmp as 0,
// ABC.bmp as 1 and zz.bmp as 2.
TEST_F(RegistryPictureHolder, PackageReaderAndFind) {
  const std::string bmp = FlatBmp(2, 2);
  std::vector<test::ZipWriterEntry> entries;
  for (const char* name : {"xabcx.bmp", "ABC.bmp", "notes.txt", "zz.bmp"}) {
    test::ZipWriterEntry entry;
    entry.name = name;
    entry.data.assign(bmp.begin(), bmp.end());
    entries.push_back(entry);
  }
  const std::vector<uint8_t> zip = test::WriteZip(entries);
  // The file on disk is "data.ZIP" while the item says "data.zip".
  scratch_.WriteFile("Game/data.ZIP", std::string(zip.begin(), zip.end()));
  ASSERT_EQ(holder_.OpenItem("data.zip", 11), 3u);
  ASSERT_NE(holder_.GetPackageReader(), nullptr);
  EXPECT_EQ(holder_.GetPackageReader()->GetEntryCount(), 4u);

  struct Case {
    const char* text;
    uint32_t start;
    bool exact, matchCase, regex;
    int32_t expected;
  };
  // Traced cases. "ABC" in any case is found inside "xabcx.bmp" (0); with case it first matches
  // "ABC.bmp" (1). Exact "abc.bmp" matches index 1 only when case is ignored. "a.c" as an exact
  // regex must match a whole name, which no name allows. A start index of 9 lies past the three
  // pictures, so the result is -1.
  const Case cases[] = {
      {"ABC", 0, false, false, false, 0},  // contained, any case
      {"ABC", 0, false, true, false, 1},   // contained, same case
      {"ABC", 1, false, false, false, 1},  // from the start index on
      {"abc.bmp", 0, true, false, false, 1},    {"abc.bmp", 0, true, true, false, -1},
      {"ABC", 0, true, false, false, -1},  // exact needs the whole name
      {"qq", 0, false, false, false, -1},       {"^z+\\.BMP$", 0, false, false, true, 2},
      {"^z+\\.BMP$", 0, false, true, true, -1}, {"a.c", 0, true, false, true, -1},  // a full match is needed with exact
      {"x.*x\\.bmp", 0, true, true, true, 0},   {"ABC", 9, false, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(holder_.FindPicture(c.text, c.start, c.exact, c.matchCase, c.regex), c.expected);
  }
  // The failure record is cleared first so a leftover failure cannot satisfy the check. A bad
  // pattern returns -1 and leaves a failure that mentions regular expressions.
  ClearFailure();
  EXPECT_EQ(holder_.FindPicture("(", 0, false, false, true), -1);
  EXPECT_NE(LastFailure().what.find("regular expression"), std::string::npos);
}

// One PictureNameMatcher case: the search text, the three options, a name, and whether it must
// match.
struct MatchCase {
  const char* text;
  bool exact, matchCase, regex;
  const char* name;
  bool expected;
};

// Plain text and regular expressions follow one case rule: without match
// case, ASCII letters match in either case and nothing else is folded.
constexpr MatchCase kMatchCases[] = {
    {"ab", false, false, false, "xABy", true},
    {"ab", true, false, false, "xABy", false},
    {"ab", true, false, false, "AB", true},
    {"ab", false, true, false, "xABy", false},
    {"\xC3\xA9", false, false, false, "\xC3\x89", false},  // é and É: not ASCII
    {"^t.o\\.", false, false, true, "TWO.BMP", true},
    {"a.c", true, false, true, "ABC", true},
    {"a.c", true, false, true, "xabcx", false},
    {"a", false, true, true, "A", false},
    {"\\d+", true, false, true, "12", true},
    {"\\D", false, false, true, "123", false},  // escapes keep their meaning
    {"\\w+\\.BMP$", false, false, true, "face_01.bmp", true},
    {"\\bab\\b", false, false, true, "x AB y", true},
    {"[a-c]+x", true, false, true, "ABCX", true},
    {"[^a-z]", true, false, true, "A", false},
    {"[^a-z]", true, false, true, "1", true},
    {"[A-z]+", true, false, true, "aZ", true},
    {"[[:alpha:]]+", true, false, true, "Abc", true},
    {"[[:^alpha:]]", true, false, true, "Q", false},
    {"[a-]", true, false, true, "-", true},
    {"[a-]", true, false, true, "A", true},
    {"[]a]", true, false, true, "]", true},
    {"[]a]", true, false, true, "A", true},
    {"[--/]", true, false, true, ".", true},
    {"[\\x61-\\x63]", true, false, true, "B", true},
    {"\\x41", true, false, true, "a", true},
    {"\\x{62}", true, false, true, "B", true},
    {"\\141", true, false, true, "A", true},
    {"\\Qa.b\\E", true, false, true, "A.B", true},
    {"\\Qa.b\\E", true, false, true, "AxB", false},
    {"\\Qa(b", true, false, true, "A(B", true},
    {"(?P<Name>x)y", true, false, true, "XY", true},
    {"(?s:a.)b", true, false, true, "A\nB", true},
    {"\\pL+", true, false, true, "Qx", true},
    {"\\p{Greek}", true, false, true, "\xCE\xB1", true},
    {"x{2}", true, false, true, "xX", true},
    {"\xC3\xA9", true, false, true, "\xC3\x89", false},
    {"\xC3\xA9", true, false, true, "\xC3\xA9", true},
    {"(?i)\xC3\xA9", true, false, true, "\xC3\x89", true},  // asked for: RE2's own folding
    {"\xE5\x9C\x96.*", true, false, true, "\xE5\x9C\x96\xE7\x89\x87", true},
};

// Every pattern must build without error before Matches is checked. Letters are folded only in
// ASCII. Escapes such as \x41 and \141 also fold. In "[^a-z]", 'A' counts as 'a', so the class
// refuses it. é matches É only when (?i) is written in the pattern.
TEST(RegistryPictureNameMatcher, CaseRuleAndSyntax) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.name + (c.exact ? " exact" : "") + (c.matchCase ? " case" : "") +
                 (c.regex ? " regex" : ""));
    const PictureNameMatcher matcher(c.text, c.exact, c.matchCase, c.regex);
    ASSERT_EQ(matcher.error(), "");
    EXPECT_EQ(matcher.Matches(c.name), c.expected);
  }
}

// AsciiCaseBlindPattern turns each ASCII letter into a class of both cases. Inside a class, a
// range gains its other case after the existing items, so "[^a-f_]" becomes "[^a-f_A-F]". A
// trailing '-' is escaped so the added letter cannot form a range. \d, \pL, \p{Han} and group
// names are left alone. "\Q.a\E" becomes escaped literals. "\x41" becomes "[Aa]" while "\x2A", not
// a letter, stays.
TEST(RegistryPictureNameMatcher, WidenedPatternsStayValid) {
  struct Case {
    const char* pattern;
    const char* widened;
  };
  for (const Case& c : {Case{"ab", "[aA][bB]"}, Case{"[^a-f_]", "[^a-f_A-F]"}, Case{"[a-]", "[a\\-A]"},
                        Case{"\\d\\pL\\p{Han}", "\\d\\pL\\p{Han}"}, Case{"(?P<n>x)", "(?P<n>[xX])"},
                        Case{"(?i:a)", "(?i:[aA])"}, Case{"\\Q.a\\E", "\\.[aA]"}, Case{"\\x41\\x2A", "[Aa]\\x2A"}}) {
    EXPECT_EQ(AsciiCaseBlindPattern(c.pattern), c.widened) << c.pattern;
  }
}

// Each bad text must fail both with and without match case. The error must start with the fixed
// prefix and give a non-empty reason, and the matcher then matches nothing, not even its own text.
TEST(RegistryPictureNameMatcher, InvalidPatternsSayWhy) {
  for (const char* text : {"(", "a{2,1}", "[z-a]", "\\1", "x**", "+a", "(?P<n", "\xFF"}) {
    SCOPED_TRACE(text);
    for (bool matchCase : {false, true}) {
      const PictureNameMatcher matcher(text, false, matchCase, true);
      EXPECT_NE(matcher.error().find("invalid regular expression: "), std::string::npos) << matcher.error();
      EXPECT_GT(matcher.error().size(), std::string("invalid regular expression: ").size());
      EXPECT_FALSE(matcher.Matches(text));
    }
  }
  // The same texts are plain text without the option.
  EXPECT_TRUE(PictureNameMatcher("(", false, false, false).Matches("a(b"));
}

// A source that only has names.
class NamedPictures : public CGamePic {
 public:
  // pictureCount is set from the names so FindPicture searches them. Indexes past the end get an
  // empty name, and every call reports success.
  explicit NamedPictures(std::vector<std::string> names) : names_(std::move(names)) {
    pictureCount = static_cast<uint32_t>(names_.size());
  }
  PixelBuffer LoadPicture(uint32_t, int32_t) override { return nullptr; }
  int GetPictureName(uint32_t picture, int32_t, std::string& name) override {
    name = picture < names_.size() ? names_[picture] : std::string();
    return 1;
  }

 private:
  std::vector<std::string> names_;
};

// Patterns that make a backtracking engine take exponential time or
// recurse once per character finish on a long name.
TEST_F(RegistryPictureHolder, FindOnLongNamesWithBacktrackingPatterns) {
  // Names: 0 is 100000 'a's, 1 is the same with a trailing 'b', and 2 is "AAB". Only name 1 ends
  // in a lowercase 'b', so "(a*)*b" finds 1. "^(a+)+$" as an exact match finds 0. No name holds a
  // 'c'.
  const std::string longName(100000, 'a');
  holder_.source = std::make_unique<NamedPictures>(std::vector<std::string>{longName, longName + "b", "AAB"});
  EXPECT_EQ(holder_.FindPicture("(a*)*b", 0, false, true, true), 1);
  EXPECT_EQ(holder_.FindPicture("(a*)*b", 0, true, false, true), 1);
  EXPECT_EQ(holder_.FindPicture("(a|aa)*c", 0, false, false, true), -1);
  EXPECT_EQ(holder_.FindPicture("^(a+)+$", 0, true, false, true), 0);
  EXPECT_EQ(holder_.FindPicture("(.*a){20}b", 0, false, false, true), 1);
  EXPECT_EQ(holder_.FindPicture("(a*)*b", 2, false, true, true), -1);  // AAB: case counts
  EXPECT_EQ(holder_.FindPicture("(a*)*b", 2, false, false, true), 2);
  ClearFailure();
  // A pattern error is recorded under the "find" format, with the engine's reason ("missing )") in
  // its text.
  EXPECT_EQ(holder_.FindPicture("(a*)*b(", 0, false, false, true), -1);
  EXPECT_EQ(LastFailure().format, "find");
  EXPECT_NE(LastFailure().what.find("missing )"), std::string::npos) << LastFailure().what;
}

TEST_F(RegistryPictureHolder, SupportFilesFromDiskAndFromTheAddonArchive) {
  // The second entry is stored with method 8 (deflate), so compressed entries are read too. The
  // archive is written as "ADDON.ZIP" and its entries use '/' while support names use '\\'.
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "Falcom/PAL.YS2";
  entries[0].data = test::Bytes("palette");
  entries[1].name = "KouMei/mark.e2";
  entries[1].data = test::Bytes("marks");
  entries[1].method = 8;
  const std::vector<uint8_t> zip = test::WriteZip(entries);
  scratch_.WriteFile("Program/ADDON.ZIP", std::string(zip.begin(), zip.end()));
  // The index is written as "Game/Data/TTH01.IDX" but is looked up as "tth01.idx" in "Game/data",
  // so the folder and file match regardless of case.
  scratch_.WriteFile("Game/Data/TTH01.IDX", "index");

  // Reads the whole support file by its 32-bit size.
  auto read = [](const SupportFile& support) {
    std::string text(support.file->GetSize32(), '\0');
    EXPECT_TRUE(support.file->ReadExact(text.data(), static_cast<uint32_t>(text.size())));
    return text;
  };
  {
    SupportFile support = OpenSupportFile(FindSpecialRule(211, "MONDE.ys2"), holder_.programFolder, "");
    ASSERT_NE(support.file, nullptr);
    EXPECT_EQ(read(support), "palette");
  }
  {
    SupportFile support = OpenSupportFile(FindSpecialRule(146, "MARK.e2"), holder_.programFolder, "");
    ASSERT_NE(support.file, nullptr);
    EXPECT_EQ(read(support), "marks");
  }
  // The archive holds no support for this name, and a missing program folder gives no archive at
  // all, so both calls yield no file.
  EXPECT_EQ(OpenSupportFile(FindSpecialRule(146, "other.e2"), holder_.programFolder, "").file, nullptr);
  EXPECT_EQ(OpenSupportFile(FindSpecialRule(211, "MONDE.ys2"), scratch_.Path("Nowhere") + "/", "").file, nullptr);
  {
    // Disk rules look in the third argument, the item's folder, not the program folder.
    SupportFile support =
        OpenSupportFile(FindSpecialRule(52, "Image01.bin"), holder_.programFolder, scratch_.Path("Game/data") + "/");
    ASSERT_NE(support.file, nullptr);
    EXPECT_EQ(read(support), "index");
  }
}

// A class named in the rule table is not always creatable. "CKOEIRawPic_KouMei" gives null, which
// is why items of type 146 end in MissingClass. An empty name also gives null.
TEST(RegistryRuleClasses, OnlyExistingClassesAreCreated) {
  EXPECT_NE(CreateSourceByClassName("CPic_FormatAll"), nullptr);
  EXPECT_EQ(CreateSourceByClassName("CKOEIRawPic_KouMei"), nullptr);
  // The raw classes of the LS packages, chosen by the rules of types 144,
  // 146, 148, 149, 150 and 191.
  for (const char* name : {"CLSPicRaw8_YinJie", "CLSPicRaw8_KouMei", "CLSPicRaw8_SouSou", "CLSPicRaw8_E3",
                           "CLSPicRaw8_E4", "CLSPicRaw16_RB2"}) {
    EXPECT_NE(CreateSourceByClassName(name), nullptr) << name;
  }
  EXPECT_EQ(CreateSourceByClassName(""), nullptr);
}

}  // namespace
}  // namespace zentrova
