// The raw pictures of the LS packages: YinJie bit-plane tiles, SouSou,
// E3 and E4 tiles and palette files, KouMei's palette file and chip tiles,
// RB2 row order, support records and the refusals.
#include "formats/koei/LsPicRaw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "formats/koei/LsPicKouMei.h"
#include "formats/koei/LsPicPaletteFile.h"
#include "formats/koei/LsPicRb2.h"
#include "formats/koei/LsPicYinJie.h"
#include "formats/koei/LsRawTestSupport.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

using testkit::Bytes;
using testkit::RawRecord;
using zt_files = test::MemoryFileSystem;
using test::OpenRawSource;
using test::PixelAt;
using test::RawPackage;

// A 16 x 16 tile of 4-bit values.
std::vector<uint8_t> Tile(int seed) {
  // The value at (x, y) is (3x + 5y + seed) mod 16; for example x = 1, y = 1, seed 1 gives 9, so
  // every value fits in 4 bits.
  std::vector<uint8_t> values(256);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      values[static_cast<size_t>(y * 16 + x)] = static_cast<uint8_t>((x * 3 + y * 5 + seed) % 16);
  }
  return values;
}

// Appends the parts, in order, into one buffer.
Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(LsPicRawYinJie, TwoHundredFiftySixBytesAtWidth16AreTwoStackedTiles) {
  zt_files files;
  // Two planar tiles, one after the other, in a single entry.
  files.Add("/game/face.r3",
            RawPackage({Concat({testkit::YinJiePlanarTile(Tile(1)), testkit::YinJiePlanarTile(Tile(9))})}));
  // One record: width 16, palette 0. At 4 bits per pixel a row is 8 bytes, so the 256 bytes make
  // 32 rows, two 16-row tiles stacked.
  const Bytes support = testkit::WriteRaw8Records({{16, 0}});
  auto pic = OpenRawSource<CLSPicRaw8_YinJie>(files, "face.r3", &support);
  ASSERT_EQ(pic->errorCode, kPicOk) << pic->errorDetail.ToString();
  PixelBuffer pixels = pic->LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
  const BITMAPINFOHEADER& h = pic->header->bmiHeader;
  EXPECT_EQ(h.biWidth, 16);
  EXPECT_EQ(h.biHeight, -32);
  EXPECT_EQ(h.biBitCount, 4);
  int32_t width = 0, height = 0;
  // Each getter returns 1 and writes its result to the out parameter; the height comes back
  // positive although the header's height is negative.
  EXPECT_EQ(pic->GetFrameWidth(0, 0, width), 1);
  EXPECT_EQ(pic->GetFrameHeight(0, 0, height), 1);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 32);
  for (int y = 0; y < 32; ++y) {
    // Rows 0 to 15 come from the first tile and rows 16 to 31 from the second.
    const std::vector<uint8_t> tile = Tile(y < 16 ? 1 : 9);
    for (int x = 0; x < 16; ++x) ASSERT_EQ(PixelAt(*pic, pixels.get(), x, y), tile[(y % 16) * 16 + x]) << x << "," << y;
  }
  // The fixed palette: 16 colours, the rest black.
  const RGBQUAD& nine = pic->header->bmiColors[9];
  EXPECT_EQ((std::array<int, 4>{nine.rgbRed, nine.rgbGreen, nine.rgbBlue, nine.rgbReserved}),
            (std::array<int, 4>{168, 100, 32, 0}));
  const RGBQUAD& fifteen = pic->header->bmiColors[15];
  EXPECT_EQ((std::array<int, 3>{fifteen.rgbRed, fifteen.rgbGreen, fifteen.rgbBlue}),
            (std::array<int, 3>{252, 236, 168}));
  // Only red and blue are summed, so the green of the unused entries goes unchecked.
  for (int i = 16; i < 256; ++i) EXPECT_EQ(pic->header->bmiColors[i].rgbRed + pic->header->bmiColors[i].rgbBlue, 0);
}

TEST(LsPicRawYinJie, TilesRunLeftToRightThenDown) {
  zt_files files;
  std::vector<Bytes> tiles;
  for (int t = 0; t < 6; ++t) tiles.push_back(testkit::YinJiePlanarTile(Tile(t * 2)));
  // Six 128-byte tiles make 768 bytes. At width 48 a row is 24 bytes, giving 32 rows: two bands of
  // three tiles.
  files.Add("/game/map.r3", RawPackage({Concat(tiles)}, true));
  const Bytes support = testkit::WriteRaw8Records({{48, 0}});
  auto pic = OpenRawSource<CLSPicRaw8_YinJie>(files, "map.r3", &support);
  PixelBuffer pixels = pic->LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
  EXPECT_EQ(pic->header->bmiHeader.biWidth, 48);
  EXPECT_EQ(pic->header->bmiHeader.biHeight, -32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) {
      // The tile number is three times the band y / 16, plus the column x / 16; at x = 20, y = 18
      // that is tile 4, with seed 8.
      const int t = (y / 16) * 3 + x / 16;
      ASSERT_EQ(PixelAt(*pic, pixels.get(), x, y), Tile(t * 2)[(y % 16) * 16 + x % 16]) << x << "," << y;
    }
  }
}

TEST(LsPicRawYinJie, PlanesAndPackedPixelsRoundTrip) {
  // The product's conversion of a test-written tile gives its values.
  const std::vector<uint8_t> values = Tile(5);
  Bytes block = testkit::YinJiePlanarTile(values);
  // Converts in place; afterwards each byte holds two pixels, the even one in the high nibble.
  YinJiePlanesToPacked(block.data(), block.size());
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ((i % 2 == 0) ? block[static_cast<size_t>(i / 2)] >> 4 : block[static_cast<size_t>(i / 2)] & 0x0F,
              values[static_cast<size_t>(i)])
        << i;
  }
  // Random data both ways; a partial block at the end stays as it is.
  const Bytes original = test::RandomBytes(128 * 5 + 17, 11);
  Bytes data = original;
  YinJiePlanesToPacked(data.data(), data.size());
  EXPECT_NE(data, original);
  EXPECT_TRUE(std::equal(data.end() - 17, data.end(), original.end() - 17));
  // Converting back must restore every byte, the tail included.
  YinJiePackedToPlanes(data.data(), data.size());
  EXPECT_EQ(data, original);
}

// "MMap.e5": pictures from 40 on are 8 x 8 tiles, except 114, which is
// stored as rows; each picture takes its palette entry from "pmpalet.e5".
TEST(LsPicRawSouSou, Picture114IsShownAsStoredAnd115FromTiles) {
  std::vector<uint8_t> image(256);
  // Since 7 is odd, i * 7 + 3 modulo 256 gives all 256 pixels distinct values, so any misplaced
  // pixel shows.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  const Bytes tiles = testkit::PixelsAsTiles(image, 16, 16, 8, 8, 8);
  // The other entries are 16 bytes under width 4, so 4 rows each.
  std::vector<Bytes> entries(116, Bytes(16, 0x44));
  entries[114] = image;
  entries[115] = tiles;
  std::vector<RawRecord> records(116, RawRecord{4, 0});
  // Picture 114 is stored as rows with palette 0, and picture 115 as tiles with palette 1.
  records[114] = {16, 0};
  records[115] = {16, 1};
  zt_files files;
  files.Add("/game/MMap.e5", RawPackage(entries, true));
  Bytes second = testkit::KoeiPaletteRamp();
  // The second palette is the ramp with every byte inverted, so the two palettes differ.
  for (uint8_t& byte : second) byte = static_cast<uint8_t>(255 - byte);
  // The palette file is written in capitals, and the pictures must still take their colours from
  // it.
  files.Add("/game/PMPALET.E5", RawPackage({testkit::KoeiPaletteRamp(), second}, true));
  const Bytes support = testkit::WriteRaw8Records(records);
  auto pic = OpenRawSource<CLSPicRaw8_SouSou>(files, "MMap.e5", &support);
  ASSERT_EQ(pic->errorCode, kPicOk) << pic->errorDetail.ToString();
  ASSERT_EQ(pic->GetPictureCount(), 116u);

  for (const uint32_t picture : {114u, 115u}) {
    SCOPED_TRACE(picture);
    PixelBuffer pixels = pic->LoadPicture(picture, 0);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(pic->header->bmiHeader.biWidth, 16);
    EXPECT_EQ(pic->header->bmiHeader.biHeight, -16);
    // Both pictures must come out as the same image: 114 as stored, 115 after untiling.
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 256), image);
    const Bytes& palette = picture == 114 ? testkit::KoeiPaletteRamp() : second;
    const RGBQUAD& colour = pic->header->bmiColors[10];
    // Colour 10 is read from bytes 30, 31 and 32 of the palette, in file order blue, red, green.
    EXPECT_EQ((std::array<int, 3>{colour.rgbBlue, colour.rgbRed, colour.rgbGreen}),
              (std::array<int, 3>{palette[30], palette[31], palette[32]}));
  }
  // Picture 113 is from 40 on, but 4 pixels wide is no whole 8 x 8 tile:
  // it is shown as stored.
  PixelBuffer narrow = pic->LoadPicture(113, 0);
  ASSERT_NE(narrow, nullptr);
  // 16 bytes at width 4 make 4 rows.
  EXPECT_EQ(pic->header->bmiHeader.biHeight, -4);
}

TEST(LsPicRawTiles, WhichFilesAndPicturesAreTiled) {
  struct Case {
    LsPaletteRule rule;
    const char* file;
    uint32_t picture;
    uint32_t tile;  // 0: rows
  };
  // Gate.e5 under SouSou is 48 x 48 tiles at every picture tried. MMap.e5 uses 8 x 8 tiles from 40
  // on, except 114. MMap.e3 is tiled from 23 to 134 and MMap.e4 from 13 to 119. Letter case does
  // not matter, and Gate.e5 under the E4 rule is rows, so the rule counts as well as the name.
  const Case cases[] = {
      {LsPaletteRule::SouSou, "Gate.e5", 0, 48},  {LsPaletteRule::SouSou, "GATE.E5", 300, 48},
      {LsPaletteRule::SouSou, "MMap.e5", 39, 0},  {LsPaletteRule::SouSou, "mmap.e5", 40, 8},
      {LsPaletteRule::SouSou, "MMap.e5", 114, 0}, {LsPaletteRule::SouSou, "MMap.e5", 115, 8},
      {LsPaletteRule::SouSou, "Face.e5", 50, 0},  {LsPaletteRule::E3, "MMap.e3", 22, 0},
      {LsPaletteRule::E3, "MMap.e3", 23, 8},      {LsPaletteRule::E3, "MMap.e3", 134, 8},
      {LsPaletteRule::E3, "MMap.e3", 135, 0},     {LsPaletteRule::E4, "MMap.e4", 12, 0},
      {LsPaletteRule::E4, "MMAP.E4", 13, 8},      {LsPaletteRule::E4, "MMap.e4", 119, 8},
      {LsPaletteRule::E4, "MMap.e4", 120, 0},     {LsPaletteRule::E4, "Gate.e5", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.picture));
    uint32_t width = 0, height = 0;
    // Returns true only for tiled pictures, setting width and height to the tile size.
    EXPECT_EQ(LsRawTileSize(c.rule, c.file, c.picture, width, height), c.tile != 0);
    if (c.tile != 0) {
      EXPECT_EQ(width, c.tile);
      EXPECT_EQ(height, c.tile);
    }
  }
}

TEST(LsPicRawKouMei, PaletteKeepsTheUpperFourBitsAndChipsAreTiles) {
  std::vector<uint8_t> image(16 * 8);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 13 + 5);
  for (const char* name : {"PMapChip.e2", "jinmen.e2"}) {
    SCOPED_TRACE(name);
    // PMapChip.e2 stores 8 x 8 tiles and jinmen.e2 stores rows; both must give the same 16 x 8
    // image.
    const bool tiled = std::string(name) == "PMapChip.e2";
    zt_files files;
    files.Add(std::string("/game/") + name,
              RawPackage({tiled ? testkit::PixelsAsTiles(image, 16, 8, 8, 8, 8) : image}));
    // The palette file is 768 raw bytes, not a package.
    files.Add("/game/palet.E2", palette);
    const Bytes support = testkit::WriteRaw8Records({{16, 0}});
    auto pic = OpenRawSource<CLSPicRaw8_KouMei>(files, name, &support);
    ASSERT_EQ(pic->errorCode, kPicOk) << pic->errorDetail.ToString();
    PixelBuffer pixels = pic->LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + image.size()), image);
    const RGBQUAD& colour = pic->header->bmiColors[7];
    // Colour 7 comes from bytes 21 to 23, in blue, red, green order, with the low four bits
    // cleared.
    EXPECT_EQ(colour.rgbBlue, palette[21] & 0xF0);
    EXPECT_EQ(colour.rgbRed, palette[22] & 0xF0);
    EXPECT_EQ(colour.rgbGreen, palette[23] & 0xF0);
  }
}

TEST(LsPicRawRb2, OnlyTheHurdFilesStoreTheirRowsTopDown) {
  // At 2 bytes per pixel, 2 pixels by 3 rows make 12 bytes; a 4-byte row needs no padding.
  const Bytes entry = test::RandomBytes(2 * 2 * 3, 8);  // 2 pixels wide, 3 rows
  for (const char* name : {"AHurd.rb2", "whurd.RB2", "town.rb2"}) {
    SCOPED_TRACE(name);
    zt_files files;
    files.Add(std::string("/game/") + name, RawPackage({entry}));
    const Bytes support = testkit::WriteRaw16Widths({2});
    auto pic = OpenRawSource<CLSPicRaw16_RB2>(files, name, &support);
    PixelBuffer pixels = pic->LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(pic->header->bmiHeader.biBitCount, 16);
    // Only the sign of the height differs: negative (top-down) for the Hurd names in any letter
    // case, positive for town.rb2.
    EXPECT_EQ(pic->header->bmiHeader.biHeight, std::string(name) == "town.rb2" ? 3 : -3);
    // The pixel bytes come back as stored in both row orders.
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + entry.size()), entry);
  }
}

// A short support file gives the documented default to the pictures it
// has no whole record for: width 64, palette 0.
TEST(LsPicRawRecords, PicturesWithoutARecordAre64Wide) {
  zt_files files;
  // Entries of 64, 192 and 138 bytes.
  files.Add("/game/face.e5", RawPackage({Bytes(32 * 2, 1), Bytes(64 * 3, 2), Bytes(64 * 2 + 10, 3)}));
  files.Add("/game/spalet.e5", RawPackage({testkit::KoeiPaletteRamp()}));
  Bytes support = testkit::WriteRaw8Records({{32, 0}, {7, 0}});
  // A record is 8 bytes, so 12 bytes keep the first record whole and half of the second.
  support.resize(12);  // the second record cut in half
  auto pic = OpenRawSource<CLSPicRaw8_SouSou>(files, "face.e5", &support);
  ASSERT_EQ(pic->errorCode, kPicOk);
  // Picture 0 keeps its width of 32, and pictures 1 and 2 fall back to 64.
  EXPECT_EQ((std::vector<uint32_t>{32, 64, 64}), pic->widths);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), pic->paletteNumbers);
  ASSERT_NE(pic->LoadPicture(1, 0), nullptr);
  // 192 bytes at width 64 make 3 rows.
  EXPECT_EQ(pic->header->bmiHeader.biHeight, -3);
  ASSERT_NE(pic->LoadPicture(2, 0), nullptr);  // the 10 bytes after the rows are not shown
  // 138 bytes hold two whole 64-byte rows.
  EXPECT_EQ(pic->header->bmiHeader.biHeight, -2);

  // Without any support file every picture is 64 wide.
  auto bare = OpenRawSource<CLSPicRaw8_SouSou>(files, "face.e5", nullptr);
  ASSERT_EQ(bare->errorCode, kPicOk);
  EXPECT_EQ((std::vector<uint32_t>{64, 64, 64}), bare->widths);
}

TEST(LsPicRawRefusals, BadSizesAndMissingPalettesGiveTheirCodes) {
  struct Case {
    const char* what;
    int kind;  // 0 YinJie, 1 SouSou, 2 KouMei
    Bytes entry;
    uint32_t width;
    bool palettes;
    int32_t initCode;  // the code after Init
    int32_t loadCode;  // the code after LoadPicture(0, 0), which then fails
  };
  // Init succeeds in every case except KouMei's, which reads Palet.e2 in Init, while SouSou finds
  // its missing spalet.e5 only on load. Widths 1 and 17 at 4 bits per pixel leave half a byte per
  // row, and 70000 bytes at width 1 would make 70000 rows.
  const Case cases[] = {
      {"YinJie entry of 200 bytes", 0, Bytes(200, 0), 16, true, kPicOk, kPicBadData},
      {"YinJie width 1 (no whole byte per row)", 0, Bytes(256, 0), 1, true, kPicOk, kPicBadData},
      {"YinJie width 17 (half a byte left over)", 0, Bytes(256, 0), 17, true, kPicOk, kPicBadData},
      {"width 0", 1, Bytes(64, 0), 0, true, kPicOk, kPicBadData},
      {"width beyond the frame limits", 1, Bytes(64, 0), 0xFFFFFFFF, true, kPicOk, kPicBadData},
      {"entry shorter than one row", 1, Bytes(10, 0), 64, true, kPicOk, kPicBadData},
      {"more rows than a frame may have", 1, Bytes(70000, 0), 1, true, kPicOk, kPicBadData},
      {"palette file missing", 1, Bytes(64, 0), 8, false, kPicOk, kPicPaletteFailed},
      {"Palet.e2 missing", 2, Bytes(64, 0), 8, false, kPicPaletteFailed, kPicPaletteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt_files files;
    const char* name = c.kind == 0 ? "face.r3" : c.kind == 1 ? "face.e5" : "face.e2";
    files.Add(std::string("/game/") + name, RawPackage({c.entry}));
    if (c.palettes) {
      files.Add("/game/spalet.e5", RawPackage({testkit::KoeiPaletteRamp()}));
      // When palettes are wanted, both palette files are added whatever the kind.
      files.Add("/game/Palet.e2", Bytes(768, 0x77));
    }
    const Bytes support = testkit::WriteRaw8Records({{c.width, 0}});
    std::unique_ptr<CLSPicRaw> pic;
    if (c.kind == 0) pic = OpenRawSource<CLSPicRaw8_YinJie>(files, name, &support);
    if (c.kind == 1) pic = OpenRawSource<CLSPicRaw8_SouSou>(files, name, &support);
    if (c.kind == 2) pic = OpenRawSource<CLSPicRaw8_KouMei>(files, name, &support);
    EXPECT_EQ(pic->errorCode, c.initCode) << pic->errorDetail.ToString();
    // A failed Init ends the case.
    if (c.initCode != kPicOk) continue;
    EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(pic->errorCode, c.loadCode);
    EXPECT_FALSE(pic->errorDetail.what.empty());
    int32_t height = 0;
    pic->GetFrameHeight(0, 0, height);  // never divides by zero
    // Frame 1 and picture 1 do not exist in a one-entry package, so both must give null.
    EXPECT_EQ(pic->LoadPicture(0, 1), nullptr);
    EXPECT_EQ(pic->LoadPicture(1, 0), nullptr);
  }

  // A short "Palet.e2" is no palette either.
  zt_files files;
  files.Add("/game/face.e2", RawPackage({Bytes(64, 0)}));
  // 767 bytes, one short of the 768 a palette takes.
  files.Add("/game/Palet.e2", Bytes(767, 0x77));
  const Bytes support = testkit::WriteRaw8Records({{8, 0}});
  EXPECT_EQ(OpenRawSource<CLSPicRaw8_KouMei>(files, "face.e2", &support)->errorCode, kPicPaletteFailed);
}

}  // namespace
}  // namespace zentrova
