// The font files as the program meets them: listed by their games' scan
// rows, opened through the creator table by the picture holder, and
// exported so that the glyphs can be read in the written files.
#include "formats/fonts/GameFont.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "output/BatchPictureExport.h"
#include "output/Export.h"
#include "picture/FormatId.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"
#include "registry/GameTree.h"
#include "registry/PictureHolder.h"
#include "support/GameFontWriters.h"
#include "support/ImageFixtures.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using testkit::FourBitFontKind;
using Bytes = std::vector<uint8_t>;

// Scratch files are written from strings, so the writers' byte images are copied into one.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Glyph i is the writer's pattern number i, so a test can rebuild the glyph it expects at any
// index.
std::vector<testkit::Glyph1Bit> Glyphs(int width, int height, uint32_t count) {
  std::vector<testkit::Glyph1Bit> glyphs;
  for (uint32_t i = 0; i < count; ++i) glyphs.push_back(testkit::PatternGlyph1Bit(width, height, i));
  return glyphs;
}

void MakeFolder(const std::string& path) {
  std::error_code error;
  ASSERT_TRUE(platform::CreateDirectories(path, error)) << error.message();
}

// The file item `name` of the game's tree (searched everywhere), or nothing.
std::optional<GameTreeItem> FindItem(const GameTreeItem& item, const std::string& name) {
  // Searches depth first and returns the first match; folders never match, and the name must match
  // exactly, letter case included.
  if (item.kind == GameTreeItemKind::File && item.text == name) return item;
  for (const GameTreeItem& child : item.children) {
    if (std::optional<GameTreeItem> found = FindItem(child, name)) return found;
  }
  return std::nullopt;
}

TEST(GameFontRows, TheSixFontTypesHaveTheirClasses) {
  // Each font type number must name its class and create a source that is a CGameFont.
  for (const auto& [type, name] : std::vector<std::pair<int32_t, std::string>>{{309, "CGameFont_San5"},
                                                                               {310, "CGameFont_SanBF"},
                                                                               {311, "CGameFont_San9"},
                                                                               {312, "CGameFont_San10"},
                                                                               {315, "CGameFont_MagicWin16"},
                                                                               {316, "CGameFont_MagicWin24"}}) {
    ASSERT_NE(CreatorClassName(type), nullptr) << type;
    EXPECT_EQ(CreatorClassName(type), name);
    EXPECT_NE(dynamic_cast<CGameFont*>(CreatePictureSource(type).get()), nullptr) << type;
  }
}

class GameFontFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 4-bit fonts and their palettes are written in letter cases that differ from the names
    // the fonts look for, e.g. F_FONT.S9 beside P_Font.S9 and fontb.s10 beside FONTC.S10.
    const Bytes palette = testkit::WriteFontPalette(testkit::SampleFontPalette());
    // The fixed 1-bit fonts open with one picture per glyph: 5 in DEMO.16P, 4 in FONT16.FNT, 2 in
    // SMALL.16 and 3 in SMALL.24, the counts listed in the test below.
    scratch_.WriteFile("game/DEMO.16P", Text(testkit::WriteFixedFont1Bit(Glyphs(16, 14, 5))));
    scratch_.WriteFile("game/FONT16.FNT", Text(testkit::WriteFixedFont1Bit(Glyphs(16, 16, 4))));
    scratch_.WriteFile("game/F_FONT.S9",
                       Text(testkit::WriteFourBitFont(FourBitFontKind::kSan9, 1, testkit::FourBitPatternPixel)));
    scratch_.WriteFile("game/P_Font.S9", Text(palette));
    scratch_.WriteFile("game/fontb.s10",
                       Text(testkit::WriteFourBitFont(FourBitFontKind::kSan10, 1, testkit::FourBitPatternPixel)));
    scratch_.WriteFile("game/FONTC.S10", Text(palette));
    scratch_.WriteFile("game/SMALL.16", Text(testkit::WriteFixedFont1Bit(Glyphs(16, 16, 2))));
    scratch_.WriteFile("game/SMALL.24", Text(testkit::WriteFixedFont1Bit(Glyphs(24, 24, 3))));
    holder_.gameFolder = scratch_.Path("game") + "/";
    holder_.programFolder = scratch_.Path("program") + "/";
  }

  ScratchFolder scratch_;
  CPictureHolder holder_;
};

// One expected row: the game's number, the file name as written on disk, the type the tree gives
// it and the picture count the holder returns.
struct Listed {
  uint32_t game;
  const char* file;
  uint32_t type;
  uint32_t pictures;
};

// Each game's scan lists its font and the holder opens it with the class of
// its type, whatever the letter case of the names on disk.
TEST_F(GameFontFolder, EachGameListsAndOpensItsFonts) {
  // DEMO.16P and FONT16.FNT each appear under two games, so both games' scans must list them; game
  // 8004 lists two files.
  for (const Listed& c :
       {Listed{3514, "DEMO.16P", 309, 5}, Listed{3511, "DEMO.16P", 309, 5}, Listed{3523, "FONT16.FNT", 310, 4},
        Listed{8001, "FONT16.FNT", 310, 4}, Listed{3519, "F_FONT.S9", 311, 6}, Listed{3520, "fontb.s10", 312, 12},
        Listed{8004, "SMALL.16", 315, 2}, Listed{8004, "SMALL.24", 316, 3}}) {
    SCOPED_TRACE(std::to_string(c.game) + " " + c.file);
    const GameRow* game = FindGame(c.game);
    ASSERT_NE(game, nullptr);
    // On failure the tree is built again so it can be printed whole.
    const std::optional<GameTreeItem> item = FindItem(BuildGameTree(*game, holder_.gameFolder, std::nullopt), c.file);
    ASSERT_TRUE(item.has_value()) << FormatGameTree(BuildGameTree(*game, holder_.gameFolder, std::nullopt));
    EXPECT_EQ(item->data, c.type);
    // OpenItem returns the picture count, 6 for San9 and 12 for San10; the message reads the
    // source only when there is one.
    ASSERT_EQ(holder_.OpenItem(item->text, static_cast<int32_t>(item->data)), c.pictures)
        << (holder_.source ? holder_.source->errorDetail.ToString() : "no source");
    FrameHeader header{};
    uint32_t frames = 0;
    std::string name;
    // Frame 0 of the last picture must load and report at least one frame.
    EXPECT_NE(holder_.LoadFrame(c.pictures - 1, 0, header, frames, name), nullptr);
    EXPECT_GE(frames, 1u);
  }
}

TEST_F(GameFontFolder, WithoutItsPaletteTheSan9FontShowsWhy) {
  // With the palette gone, OpenItem gives no pictures but keeps the source, whose error text is
  // the same palette text the 4-bit font tests check.
  platform::RemoveFile(scratch_.Path("game/P_Font.S9"));
  EXPECT_EQ(holder_.OpenItem("F_FONT.S9", 311), 0u);
  ASSERT_NE(holder_.source, nullptr);
  EXPECT_STREQ(holder_.source->GetErrorText(), "缺少调色板");
}

// A 1-bit glyph exported as PNG or BMP reads back as opaque black ink on
// opaque white paper; the 4-bit glyphs keep their palette's alpha in PNG.
TEST_F(GameFontFolder, ExportedGlyphsReadBackAsTheyAreShown) {
  // Read-back goes through Pillow; without it the test is skipped.
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  ASSERT_EQ(holder_.OpenItem("SMALL.24", 316), 3u);
  // Picture 1 of SMALL.24 is glyph 1 of the set written in SetUp.
  const testkit::Glyph1Bit glyph = Glyphs(24, 24, 3)[1];
  MakeFolder(scratch_.Path("out"));
  for (const int32_t format : {kFormatPng, kFormatBmp}) {
    SCOPED_TRACE(format == kFormatPng ? "PNG" : "BMP");
    const std::string path = scratch_.Path(format == kFormatPng ? "out/glyph.png" : "out/glyph.bmp");
    ASSERT_TRUE(ExportFrame(format, path, *holder_.source, 1, 0, nullptr, false));
    std::string error;
    const std::optional<test::RgbaImage> image = test::ReadWithPillow(path, &error);
    ASSERT_TRUE(image.has_value()) << error;
    ASSERT_EQ(image->width, 24);
    ASSERT_EQ(image->height, 24);
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        const uint8_t* p = image->Pixel(x, y);
        // Set bits are black ink and clear bits white paper, both with full alpha.
        const uint8_t shade = glyph.At(x, y) ? 0 : 255;
        ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{shade, shade, shade, 255}))
            << "pixel " << x << ", " << y;
      }
    }
  }
  // JPG and SHP take 8 bits and more: a glyph is refused, nothing written.
  EXPECT_FALSE(ExportFrame(kFormatJpeg, scratch_.Path("out/glyph.jpg"), *holder_.source, 1, 0, nullptr, false));
  // The refused export must leave no file behind.
  EXPECT_FALSE(platform::Exists(scratch_.Path("out/glyph.jpg")));

  ASSERT_EQ(holder_.OpenItem("fontb.s10", 312), 12u);
  const std::string path = scratch_.Path("out/glyph4.png");
  // San10 picture 3, frame 7: 26 pixels wide, sampled every 5th row and every 3rd column.
  ASSERT_TRUE(ExportFrame(kFormatPng, path, *holder_.source, 3, 7, nullptr, false));
  const std::optional<test::RgbaImage> image = test::ReadWithPillow(path);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 26);
  const std::array<testkit::FontPaletteEntry, 32> file = testkit::SampleFontPalette();
  for (int y = 0; y < 26; y += 5) {
    for (int x = 0; x < 26; x += 3) {
      const uint32_t index = testkit::FourBitPatternPixel(3, 7, x, y);
      // Palette index to file entry as the font maps it: 0 to 7 directly, 8 to 15 from entries 16
      // to 23.
      const testkit::FontPaletteEntry& entry = file[index < 8 ? index : index + 8];
      // The font's alpha rule: 128 becomes 255, any other value doubles.
      const int alpha = entry.alpha == 128 ? 255 : entry.alpha * 2;
      const uint8_t* p = image->Pixel(x, y);
      EXPECT_EQ(p[3], alpha) << x << ", " << y;
      // Fully transparent pixels have their colour left unchecked.
      if (alpha != 0) {
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{entry.red, entry.green, entry.blue}));
      }
    }
  }
}

// A glyph set exports one file per glyph: frame 1 tells the count.
TEST_F(GameFontFolder, ABatchExportWritesEveryGlyphOfAGlyphSet) {
  ASSERT_EQ(holder_.OpenItem("F_FONT.S9", 311), 6u);
  // BMP output into the batch folder; onFile keeps only the paths reported as written, so failed
  // files are not counted.
  BatchExportSettings settings;
  settings.outputFolder = scratch_.Path("batch");
  settings.formatIndex = kExportBmp;
  std::vector<std::string> written;
  settings.onFile = [&](const std::string& path, bool ok) {
    if (ok) written.push_back(path);
  };
  // Never set, so the batch must run to its end and report that it was not stopped.
  std::atomic<bool> cancel{false};
  MakeFolder(settings.outputFolder);
  const BatchPictureOutcome outcome =
      ExportBatchPicture(holder_.source.get(), settings, {}, {}, 4, cancel, [](uint32_t) {});
  EXPECT_FALSE(outcome.stopped);
  // 256 written files, one per glyph of the set.
  EXPECT_EQ(written.size(), 256u);
}

}  // namespace
}  // namespace zentrova
