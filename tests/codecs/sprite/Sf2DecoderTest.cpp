// SF2 tiled sprites (format 31): frames cut from their tile grid, the
// zlib-packed region and the checks made before it is inflated, and tiles
// far larger than their frame.
#include "codecs/sprite/Sf2Decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/sprite/SpriteTestSupport.h"
#include "core/ByteReader.h"
#include "support/SpriteWriters.h"

namespace zentrova {
namespace {

using test::AllPixels;
using test::DecodeBytes;
using test::DecodeResult;
using test::PixelAt;
using testkit::TiledSprite;
using testkit::TiledSpriteFrame;
using testkit::WriteSf2;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRed = 0xFFFF0000;   // Expand555(0x7C00)
constexpr uint32_t kBlue = 0xFF0000FF;  // Expand555(0x001F)

// Takes the frame before headerOnly, the reverse of DecodeBytes.
DecodeResult Decode(const Bytes& bytes, int32_t frame = 0, bool headerOnly = false) {
  return DecodeBytes(DecodeSf2, bytes, headerOnly, frame);
}

// Tile codes filling `pixels` pixels with one 5-5-5 colour.
Bytes Solid(uint32_t pixels, uint16_t colour) {
  Bytes codes;
  // Whole 64-pixel runs use 0xFF. The remainder uses 0xBF + pixels, which is 0xC0 plus pixels - 1;
  // for example, 100 pixels give 0xFF for 64, then 0xE3 for 36, then 0x00 to end the tile.
  for (; pixels >= 64; pixels -= 64) codes.insert(codes.end(), {0xFF, uint8_t(colour), uint8_t(colour >> 8)});
  if (pixels > 0) codes.insert(codes.end(), {uint8_t(0xBF + pixels), uint8_t(colour), uint8_t(colour >> 8)});
  codes.push_back(0x00);
  return codes;
}

// A 100 x 50 frame over 64 x 64 tiles: a 2 x 1 grid, red then blue.
TiledSprite HundredByFifty(bool packed) {
  TiledSprite s;
  s.tileWidth = 64;
  s.tileHeight = 64;
  // Two solid 64 x 64 tiles make a 128 x 64 grid, which the 100 x 50 frame cuts on the right and
  // at the bottom.
  s.tiles = {Solid(64 * 64, 0x7C00), Solid(64 * 64, 0x001F)};
  s.frames = {TiledSpriteFrame{2, 1, 100, 50, {0, 1}}};
  s.packed = packed;
  return s;
}

// Runs each test twice: on the plain file and on the one whose region is zlib-packed.
class CodecSf2Packing : public ::testing::TestWithParam<bool> {};

TEST_P(CodecSf2Packing, FrameCutsTheLastColumnOfTiles) {
  const DecodeResult d = Decode(WriteSf2(HundredByFifty(GetParam())));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 100);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -50);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      // The second tile gives 36 columns, each tile 50 rows.
      ASSERT_EQ(PixelAt(d, x, y), x < 64 ? kRed : kBlue) << x << "," << y;
    }
  }
}

TEST_P(CodecSf2Packing, GridSmallerThanTheFrameLeavesTheRestTransparent) {
  TiledSprite s;
  s.tileWidth = 2;
  s.tileHeight = 1;
  s.tiles = {{0xC1, 0x00, 0x7C}};
  // Frame 0's 1 x 1 grid covers only the top-left 2 x 1 pixels of a 3 x 2 frame. Frame 1's 2 x 2
  // grid covers 4 x 2 pixels and is cut to 3 x 2, all red.
  s.frames = {TiledSpriteFrame{1, 1, 3, 2, {0}}, TiledSpriteFrame{2, 2, 3, 2, {0, 0, 0, 0}}};
  s.packed = GetParam();
  const Bytes bytes = WriteSf2(s);
  const DecodeResult d = Decode(bytes);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.frameCount, 2u);
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{kRed, kRed, 0, 0, 0, 0}));
  const DecodeResult second = Decode(bytes, 1);
  ASSERT_EQ(second.result, 1) << second.failure.ToString();
  EXPECT_EQ(AllPixels(second), (std::vector<uint32_t>{kRed, kRed, kRed, kRed, kRed, kRed}));
  EXPECT_EQ(Decode(bytes, 2).result, 0);
  EXPECT_EQ(Decode(bytes, -1).result, 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndPacked, CodecSf2Packing, ::testing::Bool());

TEST(CodecSf2, PackedRegionMustInflateToItsStatedLength) {
  TiledSprite s = HundredByFifty(true);
  // Five extra bytes after the last tile make the region's stated length differ from the length of
  // the tiles alone.
  s.extra = 5;
  const Bytes good = WriteSf2(s);
  ASSERT_EQ(Decode(good).result, 1) << "extra bytes after the last tile are part of the region";
  for (const int64_t delta : {1, -1}) {
    Bytes bad = good;
    StoreU32le(&bad[testkit::kSf2ExtraField], static_cast<uint32_t>(s.extra + delta));
    const DecodeResult d = Decode(bad);
    EXPECT_EQ(d.result, 0) << "stated length off by " << delta;
    EXPECT_NE(d.failure.what.find("does not inflate"), std::string::npos) << d.failure.ToString();
    EXPECT_EQ(Decode(bad, 0, true).result, 0) << "the region is inflated for the header too";
  }
  Bytes corrupt = good;
  // Flipping the single byte at offset 73 must also fail the decode.
  corrupt[60 + 8 + 5] ^= 0xFF;
  EXPECT_EQ(Decode(corrupt).result, 0);
}

// The inflated length is checked before anything is allocated.
TEST(CodecSf2, PackedRegionLengthIsCheckedFirst) {
  const Bytes good = WriteSf2(HundredByFifty(true));
  struct Case {
    const char* name;
    uint32_t at;
    uint32_t value;
    const char* reason;
  };
  // Each case must fail on its named check. 10 MiB stays under the 20 MiB cap, so it must be the
  // check against the stream's length that rejects it.
  const Case cases[] = {
      {"extra length of 4 GiB", testkit::kSf2ExtraField, 0xFFFFFFFF, "more than 20 MiB"},
      {"end offset before the region", 52, 10, "no bytes"},
      {"region start beyond the data", 22, 0x7FFFFFFF, "starts beyond the end"},
      {"10 MiB from a stream of a few bytes", testkit::kSf2ExtraField, 10u << 20, "longer than its stream"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    StoreU32le(&bad[c.at], c.value);
    const DecodeResult d = Decode(bad);
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_NE(d.failure.what.find(c.reason), std::string::npos) << c.name << ": " << d.failure.ToString();
  }
}

TEST(CodecSf2, OffsetsOutsideThePackedRegionFail) {
  const Bytes good = WriteSf2(HundredByFifty(true));
  struct Case {
    const char* name;
    uint32_t at;
    uint32_t value;
    const char* reason;
  };
  // The u32 at 32 locates the frame table and the one at 42 the tile table. Each must fall inside
  // the inflated region, neither in the header nor past the region's end.
  const Case cases[] = {
      {"frame table in the header", 32, 10, "frame table entry lies before the packed region"},
      {"frame table past the region", 32, 0x10000, "frame table entry lies beyond the end of the packed region"},
      {"tile table past the region", 42, 0x100000, "tile table lies beyond the end of the packed region"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    StoreU32le(&bad[c.at], c.value);
    const DecodeResult d = Decode(bad);
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_NE(d.failure.what.find(c.reason), std::string::npos) << c.name << ": " << d.failure.ToString();
  }
}

// Tiles 65,535 pixels wide over a frame one pixel wide: each tile's codes
// skip one pixel at a time to reach its second visible row. A few such
// tiles decode; thousands of them would take billions of steps and stop at
// the frame's budget instead.
TEST(CodecSf2, TilesFarWiderThanTheirFrameStopAtTheBudget) {
  // 65535 one-pixel skips pass the tile's whole first row, so the blue pixel lands at column 0 of
  // row 1. That is the only column a one-pixel-wide frame shows.
  Bytes codes(65535, 0x40);
  codes.insert(codes.end(), {0xC0, 0x1F, 0x00});
  const auto sprite = [&](uint16_t rows) {
    TiledSprite s;
    s.tileWidth = 65535;
    s.tileHeight = 2;
    s.tiles = {codes};
    // One column of `rows` copies of the tile makes a frame 1 pixel wide and 2 x rows high, so the
    // odd rows are blue.
    s.frames = {TiledSpriteFrame{1, rows, 1, 2u * rows, std::vector<uint16_t>(rows, 0)}};
    return WriteSf2(s);
  };
  const DecodeResult few = Decode(sprite(8));
  ASSERT_EQ(few.result, 1) << few.failure.ToString();
  for (int y = 0; y < 16; ++y) EXPECT_EQ(PixelAt(few, 0, y), y % 2 == 1 ? kBlue : 0u) << y;

  // 2000 tiles carry about 131 million codes (2000 x 65536) for a frame of 4000 pixels. That frame
  // must fail on the budget rather than run them all.
  const DecodeResult many = Decode(sprite(2000));
  EXPECT_EQ(many.result, 0);
  EXPECT_NE(many.failure.what.find("far more codes than the frame can use"), std::string::npos)
      << many.failure.ToString();
}

TEST(CodecSf2, HeaderFieldsAndSignature) {
  const Bytes good = WriteSf2(HundredByFifty(false));
  // A header-only decode gives the header but no pixel buffer.
  const DecodeResult header = Decode(good, 0, true);
  EXPECT_EQ(header.result, 1);
  EXPECT_EQ(header.pixels, nullptr);
  Bytes bad = good;
  // Version 6 in byte 3 fails, and so does a file cut to 59 bytes.
  bad[3] = 6;
  EXPECT_EQ(Decode(bad, 0, true).result, 0);
  EXPECT_EQ(Decode(Bytes(good.begin(), good.begin() + 59), 0, true).result, 0);
  Bytes tall = good;
  // In the plain file the u32 at 32 points straight at the frame record. Setting the record's u32
  // at +8 to 70000 must fail as too large, and setting its u32 at +4 to 0 must fail as zero width.
  const uint32_t record = LoadU32le(good, LoadU32le(good, 32));
  StoreU32le(&tall[record + 8], 70000);
  EXPECT_NE(Decode(tall).failure.what.find("frame too large"), std::string::npos);
  Bytes empty = good;
  StoreU32le(&empty[record + 4], 0);
  EXPECT_NE(Decode(empty).failure.what.find("zero width"), std::string::npos);
}

}  // namespace
}  // namespace zentrova
