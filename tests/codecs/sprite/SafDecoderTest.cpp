// SAF tiled sprites (format 30): the 16-bit and 8-bit tile codes, the grid,
// frames, the palette of version 6 and the checks on hostile tables.
#include "codecs/sprite/SafDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/sprite/SpriteTestSupport.h"
#include "core/ByteReader.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"
#include "support/SpriteWriters.h"

namespace zentrova {
namespace {

using test::AllPixels;
using test::DecodeBytes;
using test::DecodeResult;
using test::DecodeWithPalette;
using test::PixelAt;
using testkit::EncodeTile16;
using testkit::TiledSprite;
using testkit::TiledSpriteFrame;
using testkit::WriteSaf;
using Bytes = std::vector<uint8_t>;

// Expected 32-bit pixels of the two 5-5-5 test colours, with alpha in the top byte, then red,
// green and blue. Tile codes store a colour little-endian, so 0x7C00 appears as the bytes 0x00,
// 0x7C.
constexpr uint32_t kRed = 0xFFFF0000;   // Expand555(0x7C00)
constexpr uint32_t kBlue = 0xFF0000FF;  // Expand555(0x001F)

// Takes the frame before headerOnly, the reverse of DecodeBytes, so most calls pass only the
// bytes, or the bytes and a frame number.
DecodeResult Decode(const Bytes& bytes, int32_t frame = 0, bool headerOnly = false) {
  return DecodeBytes(DecodeSaf, bytes, headerOnly, frame);
}

// One tile of the given codes filling a one-tile frame.
Bytes OneTile(uint16_t width, uint16_t height, const Bytes& codes) {
  TiledSprite s;
  s.tileWidth = width;
  s.tileHeight = height;
  s.tiles = {codes};
  // Frame fields are the grid's columns and rows, a pixel width and height, then the tile numbers
  // row by row. SAF frames here leave width and height at 0 and take their size from the grid
  // times the tile size.
  s.frames = {TiledSpriteFrame{1, 1, 0, 0, {0}}};
  return WriteSaf(s);
}

TEST(CodecSaf, GridOfTilesFillsItsBlocks) {
  TiledSprite s;
  s.tileWidth = 2;
  s.tileHeight = 2;
  // EncodeTile16 takes a tile's pixels row by row, with -1 for transparent. Tile 1 has blue then
  // red in each row, and tile 2 has only its top-right pixel.
  s.tiles = {EncodeTile16({0x7C00, 0x7C00, 0x7C00, 0x7C00}), EncodeTile16({0x001F, 0x7C00, 0x001F, 0x7C00}),
             EncodeTile16({-1, 0x001F, -1, -1})};
  s.frames = {TiledSpriteFrame{3, 1, 0, 0, {0, 1, 2}}};
  const DecodeResult d = Decode(WriteSaf(s));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 6);
  // A negative height marks a top-down frame, the layout PixelAt reads. The 6 x 2 size is three
  // 2-pixel columns of tiles by one 2-pixel row.
  EXPECT_EQ(d.header.bmiHeader.biHeight, -2);
  // Columns 0-1 come from tile 0, columns 2-3 from tile 1, and columns 4-5 from tile 2, whose
  // transparent pixels stay 0.
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{kRed, kRed, kBlue, kRed, 0, kBlue,  //
                                                 kRed, kRed, kBlue, kRed, 0, 0}));
}

TEST(CodecSaf, SixteenBitTileCodes) {
  struct Case {
    const char* name;
    Bytes codes;
    std::vector<std::pair<int, uint32_t>> set;  // pixel index in the 8 x 8 tile, value; all others 0
  };
  std::vector<std::pair<int, uint32_t>> all64;
  for (int i = 0; i < 64; ++i) all64.emplace_back(i, kBlue);
  // In these cases a code's top two bits choose the action, and its low six bits plus one give the
  // count. 0x40-0x7F skip pixels, 0x80-0xBF copy that many colours, and 0xC0-0xFF repeat the
  // colour that follows. Both 0x00 and 0x3F end the tile, and whatever follows them is ignored.
  const Case cases[] = {
      {"0x3F ends the tile at once", {0xC1, 0x00, 0x7C, 0x3F, 0xC1, 0x1F, 0x00}, {{0, kRed}, {1, kRed}}},
      {"0x00 ends the tile", {0xC0, 0x00, 0x7C, 0x00, 0xC0, 0x1F, 0x00}, {{0, kRed}}},
      {"0xC0 with 0x7FFF is one white pixel", {0xC0, 0xFF, 0x7F}, {{0, 0xFFFFFFFF}}},
      {"0xFF gives 64 pixels", {0xFF, 0x1F, 0x00}, all64},
      {"0x41 skips two, 0x80 one literal", {0x41, 0x80, 0x00, 0x7C, 0x80, 0x1F, 0x00}, {{2, kRed}, {3, kBlue}}},
      {"0xBF takes 64 literal colours, cut by the tile's bytes",
       {0x40, 0xBF, 0x00, 0x7C, 0x1F, 0x00},
       {{1, kRed}, {2, kBlue}}},
      {"a colour cut by the tile's end", {0xC5, 0x00}, {}},
      {"no end code: the bytes end the tile", {0x40, 0x80, 0x1F, 0x00}, {{1, kBlue}}},
      {"skips past the tile end it", {0x7F, 0x7F, 0x80, 0x1F, 0x00}, {}},
  };
  for (const Case& c : cases) {
    // Each case decodes alone as the single 8 x 8 tile of a one-tile frame, so every pixel it does
    // not name must stay 0.
    const DecodeResult d = Decode(OneTile(8, 8, c.codes));
    ASSERT_EQ(d.result, 1) << c.name << ": " << d.failure.ToString();
    std::vector<uint32_t> expected(64, 0);
    for (const auto& [at, value] : c.set) expected[static_cast<size_t>(at)] = value;
    EXPECT_EQ(AllPixels(d), expected) << c.name;
  }
}

// Runs that pass the end of a tile are cut there; a tile that covers only
// part of its block leaves the rest transparent, whatever the tile before
// it drew.
TEST(CodecSaf, RunsStopAtTheTileAndEachTileStartsClear) {
  TiledSprite s;
  s.tileWidth = 4;
  s.tileHeight = 4;
  // Tile 0 asks for 64 red pixels in a 16-pixel tile, so its run must stop at its own block. Tile
  // 1 draws one blue pixel and sits between two red blocks, so none of that red may leak into the
  // rest of its block.
  s.tiles = {{0xFF, 0x00, 0x7C}, {0xC0, 0x1F, 0x00}};
  s.frames = {TiledSpriteFrame{3, 1, 0, 0, {0, 1, 0}}};
  const DecodeResult d = Decode(WriteSaf(s));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Blocks start at x = 0, 4 and 8, and only the middle block's top-left pixel is blue.
      const uint32_t expected = x < 4 || x >= 8 ? kRed : (x == 4 && y == 0 ? kBlue : 0);
      EXPECT_EQ(PixelAt(d, x, y), expected) << x << "," << y;
    }
  }
}

std::vector<RGBQUAD> TestPalette() {
  // Each entry's fields come from its index, so a wrong index shows: blue i, green 255 - i and red
  // i / 2, in RGBQUAD's blue, green, red order. Only entry 9 has a fourth byte other than 255.
  std::vector<RGBQUAD> palette(256);
  for (int i = 0; i < 256; ++i) {
    palette[static_cast<size_t>(i)] =
        RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), uint8_t(i == 9 ? 128 : 255)};
  }
  return palette;
}

uint32_t Entry(const std::vector<RGBQUAD>& palette, int i) {
  // Packs an entry the way PixelAt reads it: blue in bits 0-7, green in 8-15, red in 16-23 and the
  // fourth byte as alpha. For example, entry 5 gives 0xFF02FA05.
  const RGBQUAD& q = palette[static_cast<size_t>(i)];
  return uint32_t{q.rgbBlue} | uint32_t{q.rgbGreen} << 8 | uint32_t{q.rgbRed} << 16 | uint32_t{q.rgbReserved} << 24;
}

TEST(CodecSaf, VersionSixNeedsThePaletteOfTheFrameRecord) {
  TiledSprite s;
  s.version = 6;
  s.tileWidth = 4;
  s.tileHeight = 3;
  // kind 0: 3 x index 5; kind 1: 2 pairs of (transparent, 9); kind 2: indices 1, 2;
  // kind 3: 2 transparent; then index 7 once (kind 2).
  s.tiles = {{0x02, 5, 0x41, 9, 0x81, 1, 2, 0xC1, 0x80, 7}};
  s.frames = {TiledSpriteFrame{1, 1, 0, 0, {0}}};
  const Bytes bytes = WriteSaf(s);

  // Without a palette the full decode fails. A header-only decode still succeeds and reports the
  // one tile's 4 x 3 size.
  const DecodeResult without = Decode(bytes);
  EXPECT_EQ(without.result, 0);
  EXPECT_NE(without.failure.what.find("needs a palette"), std::string::npos) << without.failure.ToString();
  const DecodeResult header = Decode(bytes, 0, true);
  EXPECT_EQ(header.result, 1) << header.failure.ToString();
  EXPECT_EQ(header.header.bmiHeader.biWidth, 4);
  EXPECT_EQ(header.header.bmiHeader.biHeight, -3);

  const std::vector<RGBQUAD> palette = TestPalette();
  // DecodeWithPalette hands the 256 entries over through the frame record.
  const DecodeResult d = DecodeWithPalette(DecodeSaf, bytes, palette.data());
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint32_t e5 = Entry(palette, 5);
  const uint32_t e9 = Entry(palette, 9);  // alpha 128 from its fourth byte
  EXPECT_EQ(e9 >> 24, 128u);
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{e5, e5, e5, 0,                 //
                                                 e9, 0, e9, Entry(palette, 1),  //
                                                 Entry(palette, 2), 0, 0, Entry(palette, 7)}));
}

TEST(CodecSaf, VersionSixOpenedAsAPlainFileFails) {
  TiledSprite s;
  s.version = 6;
  s.tileWidth = 2;
  s.tileHeight = 2;
  s.tiles = {testkit::EncodeTile8({1, 1, 2, -1})};
  s.frames = {TiledSpriteFrame{1, 1, 0, 0, {0}}};
  const Bytes bytes = WriteSaf(s);
  platform::testing::ScratchFolder scratch;
  const std::string path = scratch.WriteFile("v6.saf", std::string(bytes.begin(), bytes.end()));
  // Opened from a file through a picture source with Init(nullptr), the sprite still counts as one
  // picture. Loading that picture returns null and sets error code 20.
  std::unique_ptr<CGamePic> source = CreatePictureSource(80);
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->OpenFile(path.c_str()) != 0 && source->Init(nullptr) != 0) << source->errorCode;
  ASSERT_EQ(source->GetPictureCount(), 1u);
  EXPECT_EQ(source->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(source->errorCode, 20);
}

TEST(CodecSaf, FramesComeFromTheFrameTable) {
  TiledSprite s;
  s.tileWidth = 1;
  s.tileHeight = 1;
  s.tiles = {{0xC0, 0x00, 0x7C}, {0xC0, 0x1F, 0x00}};
  // Frame 1 is one column of three rows, so its tile numbers 1, 1, 0 read from the top: blue,
  // blue, red.
  s.frames = {TiledSpriteFrame{2, 1, 0, 0, {0, 1}}, TiledSpriteFrame{1, 3, 0, 0, {1, 1, 0}}};
  const Bytes bytes = WriteSaf(s);
  const DecodeResult first = Decode(bytes, 0);
  ASSERT_EQ(first.result, 1) << first.failure.ToString();
  EXPECT_EQ(first.frameCount, 2u);
  EXPECT_EQ(AllPixels(first), (std::vector<uint32_t>{kRed, kBlue}));
  const DecodeResult second = Decode(bytes, 1);
  ASSERT_EQ(second.result, 1) << second.failure.ToString();
  EXPECT_EQ(AllPixels(second), (std::vector<uint32_t>{kBlue, kBlue, kRed}));
  // A frame past the end, or a negative one, fails. The call for frame 2 still reports the count
  // of 2.
  EXPECT_EQ(Decode(bytes, 2).result, 0);
  EXPECT_EQ(Decode(bytes, 2).frameCount, 2u);
  EXPECT_EQ(Decode(bytes, -1).result, 0);
}

// A tile number at or beyond the tile count names no tile: its block stays
// transparent and nothing outside the tile table is read.
TEST(CodecSaf, TileNumbersBeyondTheTileCountLeaveTheirBlockTransparent) {
  TiledSprite s;
  s.tileWidth = 1;
  s.tileHeight = 1;
  s.tiles = {{0xC0, 0x00, 0x7C}};
  // Both 1 and 0xFFFF are at or beyond the single tile.
  s.frames = {TiledSpriteFrame{3, 1, 0, 0, {0, 1, 0xFFFF}}};
  const DecodeResult d = Decode(WriteSaf(s));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{kRed, 0, 0}));
}

TEST(CodecSaf, HostileTablesFailBeforeUse) {
  TiledSprite s;
  s.tileWidth = 2;
  s.tileHeight = 1;
  s.tiles = {{0xC1, 0x00, 0x7C}, {0xC1, 0x1F, 0x00}};
  s.frames = {TiledSpriteFrame{2, 1, 0, 0, {0, 1}}};
  const Bytes good = WriteSaf(s);
  ASSERT_EQ(Decode(good).result, 1);
  // The frame table offset, the first frame record it points to and the tile table offset locate
  // the fields that the cases patch.
  const uint32_t frameTable = LoadU32le(good, testkit::kSafFrameTableField);
  const uint32_t record = LoadU32le(good, frameTable);
  const uint32_t tileTable = LoadU32le(good, testkit::kSafTileTableField);

  struct Case {
    const char* name;
    uint32_t at;  // a u16 (size 2) or u32 (size 4) field
    uint32_t size;
    uint32_t value;
    const char* reason;
  };
  // Each case patches one field of the good file, writing 2 or 4 bytes according to its size. The
  // u16 at a frame record's start is the column count, so the u32 write of 4000 << 16 | 4000 sets
  // 4000 columns and 4000 rows.
  const Case cases[] = {
      {"frame table beyond the data", testkit::kSafFrameTableField, 4, 0xFFFFFFF0, "frame table entry"},
      {"frame record beyond the data", frameTable, 4, 0x7FFFFFFF, "frame record"},
      {"tile table beyond the data", testkit::kSafTileTableField, 4, 0xFFFFFFFE, "tile table"},
      {"tile count past the data", 32, 2, 0xFFFF, "tile table"},
      {"tile data beyond the data", tileTable + 4, 4, 0x00FFFFFF, "lies outside the data"},
      {"tile data ending before it begins", tileTable, 4, tileTable + 100, "ends before it begins"},
      {"end offset beyond the data", 44, 4, 0xFFFFFFFF, "lies outside the data"},
      {"4000 x 4000 tiles in a few bytes", record, 4, 4000u << 16 | 4000u, "tile numbers beyond the end"},
      {"65535 columns of 2 pixels", record, 2, 0xFFFF, "frame too large"},
      {"no columns", record, 2, 0, "frame without pixels"},
      {"tiles 0 pixels high", 9, 2, 0, "frame without pixels"},
      {"frame count 0", 22, 2, 0, "frame 0 of 0"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    if (c.size == 2) {
      StoreU16le(&bad[c.at], static_cast<uint16_t>(c.value));
    } else {
      StoreU32le(&bad[c.at], c.value);
    }
    const DecodeResult d = Decode(bad);
    // Every failure must come with no pixel buffer and a message that holds the case's reason.
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.pixels, nullptr) << c.name;
    EXPECT_NE(d.failure.what.find(c.reason), std::string::npos) << c.name << ": " << d.failure.ToString();
  }
}

TEST(CodecSaf, SignatureAndVersion) {
  const Bytes good = OneTile(1, 1, {0xC0, 0x00, 0x7C});
  // Byte 3 holds the version. Versions 0, 4, 7 and 255 are rejected even in a header-only decode,
  // while version 6 decodes in the tests above.
  for (uint8_t version : {0, 4, 7, 0xFF}) {
    Bytes bad = good;
    bad[3] = version;
    EXPECT_EQ(Decode(bad, 0, true).result, 0) << int{version};
  }
  Bytes bad = good;
  // Changing byte 1 of the signature, or keeping only the first 51 bytes, fails the header-only
  // decode.
  bad[1] = 'B';
  EXPECT_EQ(Decode(bad, 0, true).result, 0);
  EXPECT_EQ(Decode(Bytes(good.begin(), good.begin() + 51), 0, true).result, 0) << "header cut short";
}

}  // namespace
}  // namespace zentrova
