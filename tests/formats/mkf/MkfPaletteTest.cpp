// The palettes: which palette a picture uses and how PAT.MKF is read.
#include "formats/mkf/MkfPalette.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/mkf/MkfTestSupport.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

TEST(MkfPalette, NumbersByArchiveAndPicture) {
  struct Case {
    MkfFileKind kind;
    uint32_t picture;
    uint32_t palette;
  };
  // Only animation pictures 3 and 6 and full-screen pictures 3, 4 and 75 get a palette other than
  // 0; every other picture checked here, of any kind, uses palette 0.
  const Case cases[] = {
      {kMkfAnimation, 3, 3},    {kMkfAnimation, 6, 4},   {kMkfAnimation, 0, 0},     {kMkfAnimation, 4, 0},
      {kMkfFullScreens, 3, 2},  {kMkfFullScreens, 4, 2}, {kMkfFullScreens, 75, 10}, {kMkfFullScreens, 6, 0},
      {kMkfFullScreens, 74, 0}, {kMkfMap, 3, 0},         {kMkfSpriteSets, 75, 0},   {kMkfSingleSprites, 6, 0},
      {kMkfTiles, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MkfPaletteNumber(c.kind, c.picture), c.palette) << c.kind << " picture " << c.picture;
  }
}

TEST(MkfPalette, ReadsSixBitEntriesAtTheirOffsets) {
  const std::vector<mkftest::Palette6> palettes = {mkftest::RandomPalette(1), mkftest::RandomPalette(2),
                                                   mkftest::RandomPalette(3)};
  test::MemoryFileSystem files;
  // The file is stored as "PAT.MKF" but looked up as "pat.mkf", so the name lookup must ignore
  // case.
  files.Add("PAT.MKF", mkftest::BuildPaletteFile(palettes));
  for (uint32_t p = 0; p < 3; ++p) {
    RGBQUAD quads[256];
    ASSERT_EQ(LoadMkfPalette(files, "pat.mkf", p, quads), MkfPaletteResult::kOk);
    for (int i = 0; i < 256; ++i) {
      const mkftest::Rgb c = mkftest::ShownColour(palettes[p], i);
      ASSERT_EQ(quads[i].rgbRed, c.r) << i;
      ASSERT_EQ(quads[i].rgbGreen, c.g) << i;
      ASSERT_EQ(quads[i].rgbBlue, c.b) << i;
      // The fourth byte of each entry must be zero, not an alpha value.
      ASSERT_EQ(quads[i].rgbReserved, 0) << i;
    }
  }
  RGBQUAD quads[256];
  // Only three palettes are stored, so asking for palette 3 runs past the data. A file that is
  // absent gives its own result.
  EXPECT_EQ(LoadMkfPalette(files, "PAT.MKF", 3, quads), MkfPaletteResult::kShortFile);
  EXPECT_EQ(LoadMkfPalette(files, "NONE.MKF", 0, quads), MkfPaletteResult::kMissingFile);
}

}  // namespace
}  // namespace zentrova
