// The pieces of the DOS game's pictures: RLE sprites (codec row 11),
// sprite-set and chunk tables, delta programs, map cells and rendering,
// palette numbers and file kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file/MemoryFile.h"
#include "formats/mkf/MkfChunkTable.h"
#include "formats/mkf/MkfDeltaProgram.h"
#include "formats/mkf/MkfFileKind.h"
#include "formats/mkf/MkfMap.h"
#include "formats/mkf/MkfPalette.h"
#include "formats/mkf/MkfRleSprite.h"
#include "formats/mkf/MkfSpriteSet.h"
#include "formats/mkf/MkfSubfile.h"
#include "formats/mkf/MkfTestSupport.h"
#include "picture/CodecTable.h"
#include "support/SampleData.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using mkftest::Bytes;
using mkftest::IndexImage;

// ---------------------------------------------------------------------------
// RLE sprites through the codec table.

struct Sprite {
  // The decoder's return value, where 1 means success; pixels stays empty unless it is 1.
  int result = 0;
  FrameHeader header;
  Bytes pixels;
};

// Decodes through row 11 with a grey palette in the header (entry i is
// (i, i, i), fourth byte 0), as the picture source leaves it.
Sprite DecodeSprite(const Bytes& data, int32_t frame = 0, FrameRecord* record = nullptr) {
  Sprite out;
  // A grey palette (entry i is i, i, i) makes each decoded colour byte equal its index, so
  // expected pixels can be written as plain indices.
  for (int i = 0; i < 256; ++i) {
    out.header.bmiColors[i] = RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  }
  const DecoderFn decoder = FindDecoder(11);
  // Row 11 of the codec table must be the MKF RLE sprite decoder itself.
  EXPECT_EQ(decoder, &DecodeMkfRleSprite);
  CReadOnlyMemoryFile file(data.data(), static_cast<uint32_t>(data.size()), false);
  DecodedPixels pixels;
  uint32_t frames = 0;
  out.result = decoder(file, 0, static_cast<uint32_t>(data.size()), pixels, out.header, frame, &frames, record);
  // The frame count is checked even for sprites the decoder refuses.
  EXPECT_EQ(frames, 1u);
  // Pixels are copied only on success with a buffer; a header-only decode leaves pixels empty.
  if (out.result == 1 && pixels.buffer) {
    out.pixels.assign(pixels.buffer.get(), pixels.buffer.get() + ImageSize(out.header));
  }
  return out;
}

TEST(MkfRleSprite, TheFormatExample) {
  // 3 x 1: two transparent pixels, then palette entry 7.
  const Sprite s = DecodeSprite({0x03, 0x00, 0x01, 0x00, 0x82, 0x01, 0x07});
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.header.bmiHeader.biWidth, 3);
  EXPECT_EQ(s.header.bmiHeader.biHeight, -1);
  EXPECT_EQ(s.header.bmiHeader.biBitCount, 32);
  EXPECT_EQ(s.pixels, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 255}));
}

TEST(MkfRleSprite, RunsAcrossRowsShortDataAndSkippedBytes) {
  // Pixels given as indices, 256 meaning transparent.
  auto pixelsOf = [](std::initializer_list<int> indices) {
    Bytes out;
    for (int i : indices) {
      if (i == 256) {
        out.insert(out.end(), {0, 0, 0, 0});
      } else {
        out.insert(out.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 255});
      }
    }
    return out;
  };
  const struct {
    const char* label;
    Bytes data;
    Bytes expected;
  } cases[] = {
      {"a run goes on in the next row", {2, 0, 2, 0, 0x03, 9, 8, 7, 0x81}, pixelsOf({9, 8, 7, 256})},
      {"zero control bytes are skipped", {2, 0, 1, 0, 0x00, 0x00, 0x01, 5, 0x00, 0x01, 6}, pixelsOf({5, 6})},
      {"data end early: the rest stays transparent", {2, 0, 2, 0, 0x02, 1, 2, 0x01}, pixelsOf({1, 2, 256, 256})},
      {"an opaque run cut by the data", {3, 0, 1, 0, 0x03, 4}, pixelsOf({4, 256, 256})},
      {"runs past the last pixel are ignored", {1, 0, 1, 0, 0x05, 1, 2, 3, 4, 5}, pixelsOf({1})},
      {"header only, no runs", {2, 0, 1, 0}, pixelsOf({256, 256})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Sprite s = DecodeSprite(c.data);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.pixels, c.expected);
  }
}

TEST(MkfRleSprite, RoundTripsEncodedImages) {
  const mkftest::Palette6 palette = mkftest::RandomPalette(5);
  FrameRecord record;
  RGBQUAD quads[256];
  for (int i = 0; i < 256; ++i) {
    const mkftest::Rgb c = mkftest::ShownColour(palette, i);
    quads[i] = RGBQUAD{c.b, c.g, c.r, 0};
  }
  // The RGBQUAD entries are stored blue, green, red. Because the header still carries the grey
  // palette, a match proves the record's palette was used.
  record.externalPalette = quads;  // preferred over the header's palette
  for (const IndexImage& image : {mkftest::PatternImage(1, 1, 1), mkftest::PatternImage(300, 9, 2),
                                  mkftest::PatternImage(33, 77, 3), mkftest::DiamondTile(4)}) {
    SCOPED_TRACE(image.width);
    const Sprite s = DecodeSprite(mkftest::EncodeRleSprite(image), 0, &record);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.header.bmiHeader.biWidth, static_cast<int32_t>(image.width));
    EXPECT_EQ(s.header.bmiHeader.biHeight, -static_cast<int32_t>(image.height));
    EXPECT_TRUE(s.pixels == mkftest::ExpectedSpritePixels(image, palette));
  }
}

TEST(MkfRleSprite, RefusedSprites) {
  struct Case {
    const char* label;
    Bytes data;
    int32_t frame;
  };
  const Case cases[] = {
      {"shorter than the header", {1, 0, 1}, 0},
      {"zero width", {0, 0, 1, 0, 0x01, 3}, 0},
      {"zero height", {1, 0, 0, 0, 0x01, 3}, 0},
      {"a second frame", {1, 0, 1, 0, 0x01, 3}, 1},
      {"larger than any frame", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {"larger than 20 MiB (2,400 x 2,200 x 4 bytes)", {0x60, 0x09, 0x98, 0x08}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DecodeSprite(c.data, c.frame).result, 0);
  }
  FrameRecord headerOnly;
  headerOnly.headerOnly = true;
  // A 5 x 4 header with headerOnly set succeeds and reports 5 * 4 * 4 = 80 bytes, but produces no
  // pixel buffer.
  const Sprite s = DecodeSprite({5, 0, 4, 0}, 0, &headerOnly);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.header.bmiHeader.biSizeImage, 80u);
  EXPECT_TRUE(s.pixels.empty());
}

// ---------------------------------------------------------------------------
// Tables.

TEST(MkfTables, SpriteSetRanges) {
  // w = {4, 6, 8, 0}: three sprites at bytes 8, 12 and 16 (the last one to
  // the end of the data).
  Bytes set = {4, 0, 6, 0, 8, 0, 0, 0};
  // The table holds u16 words: sprite i runs from byte 2 * w[i] to byte 2 * w[i + 1], and the last
  // sprite runs to the end of the data. In every case here the count is w[0] - 1; for example,
  // w[0] = 4 gives 3.
  set.resize(20, 0x11);
  const auto parsed = MkfSpriteSet::Parse(set.data(), static_cast<uint32_t>(set.size()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Count(), 3u);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(parsed->Range(0, start, end));
  EXPECT_EQ(start, 8u);
  EXPECT_EQ(end, 12u);
  ASSERT_TRUE(parsed->Range(2, start, end));
  EXPECT_EQ(start, 16u);
  EXPECT_EQ(end, 20u);
  EXPECT_FALSE(parsed->Range(3, start, end));

  struct Case {
    const char* label;
    Bytes data;
    bool parses;
    uint32_t count;
    int badFrame;  // a frame whose range is refused, or -1
  };
  // Traced cases: "reversed" has w = {3, 2, 0}, so sprite 0 spans bytes 6 to 4; "empty" spans 6 to
  // 6; "past" spans 6 to 18 in 8 bytes; the last one starts at byte 4 of 4. "table larger" needs
  // 18 bytes of table in 4.
  const Case cases[] = {
      {"table larger than the data", {9, 0, 1, 0}, false, 0, -1},
      {"one byte", {1}, false, 0, -1},
      {"w[0] = 0: no sprites", {0, 0, 1, 2}, true, 0, -1},
      {"w[0] = 1: no sprites", {1, 0, 1, 2}, true, 0, -1},
      {"reversed range", {3, 0, 2, 0, 0, 0, 1, 2, 3, 4}, true, 2, 0},
      {"empty range", {3, 0, 3, 0, 3, 0, 1, 2}, true, 2, 0},
      {"range past the data", {3, 0, 9, 0, 0, 0, 1, 2}, true, 2, 0},
      {"last sprite starts at the end", {2, 0, 2, 0}, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto table = MkfSpriteSet::Parse(c.data.data(), static_cast<uint32_t>(c.data.size()));
    ASSERT_EQ(table.has_value(), c.parses);
    if (!table) continue;
    EXPECT_EQ(table->Count(), c.count);
    if (c.badFrame >= 0) {
      EXPECT_FALSE(table->Range(static_cast<uint32_t>(c.badFrame), start, end));
    }
  }
}

TEST(MkfTables, ChunkTableRanges) {
  // d = {16, 16, 20, 23}: three chunks, the first empty.
  Bytes table = {16, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0, 23, 0, 0, 0};
  table.resize(23, 0x22);
  const auto parsed = MkfChunkTable::Parse(table.data(), static_cast<uint32_t>(table.size()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Count(), 3u);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(parsed->Range(0, start, end));
  // Unlike a sprite, an empty chunk is accepted: its range exists, with start equal to end.
  EXPECT_EQ(start, end);
  ASSERT_TRUE(parsed->Range(2, start, end));
  EXPECT_EQ(start, 20u);
  EXPECT_EQ(end, 23u);
  EXPECT_FALSE(parsed->Range(3, start, end));

  // Three bytes cannot hold even d[0], so no table is parsed.
  EXPECT_FALSE(MkfChunkTable::Parse(table.data(), 3));
  Bytes beyond = table;
  beyond[0] = 40;  // a table of 40 bytes in 23
  EXPECT_FALSE(MkfChunkTable::Parse(beyond.data(), static_cast<uint32_t>(beyond.size())));
  Bytes reversed = table;
  reversed[8] = 12;  // d[2] = 12 < d[1] = 16
  const auto r = MkfChunkTable::Parse(reversed.data(), static_cast<uint32_t>(reversed.size()));
  ASSERT_TRUE(r);
  // d[2] = 12 makes chunk 1 run from 16 back to 12, and only that range is refused.
  EXPECT_FALSE(r->Range(1, start, end));
  Bytes past = table;
  past[12] = 99;  // d[3] beyond the entry
  const auto p = MkfChunkTable::Parse(past.data(), static_cast<uint32_t>(past.size()));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Range(2, start, end));
  const Bytes tiny = {4, 0, 0, 0};
  // d[0] = 4 is a table with one entry and no chunks.
  ASSERT_TRUE(MkfChunkTable::Parse(tiny.data(), 4));
  EXPECT_EQ(MkfChunkTable::Parse(tiny.data(), 4)->Count(), 0u);
}

// ---------------------------------------------------------------------------
// Delta programs.

Bytes Apply(const Bytes& program, uint8_t fill = 0xEE) {
  Bytes canvas(kMkfScreenBytes, fill);
  // The pointer form gets no canvas size; the canvas must hold kMkfScreenBytes, which is where the
  // program stops.
  ApplyMkfDeltaProgram(program.data(), static_cast<uint32_t>(program.size()), canvas.data());
  return canvas;
}

TEST(MkfDeltaProgram, EveryOperation) {
  struct Case {
    const char* label;
    Bytes program;
    Bytes start;  // the canvas's first bytes afterwards
  };
  const uint8_t E = 0xEE;
  // Opcodes as the cases expect them: 0x0D to 0x10 repeat one word 2 to 5 times, 0x06 to 0x0A copy
  // 1 to 5 literal words, and 0x0B and 0x0C copy n + 1 words with a u8 or u16 n. 0x00 and 0x13 end
  // the program. An operation whose operands run past the program ("0x0B 0x05" needs 12 bytes,
  // only 2 follow) writes nothing.
  const Case cases[] = {
      {"write v into n + 1 words", {0x11, 0x01, 0x34, 0x12, 0x06, 0xAA, 0xBB}, {0x34, 0x12, 0x34, 0x12, 0xAA, 0xBB, E}},
      {"write, u16 count", {0x12, 0x02, 0x00, 0x01, 0x02}, {1, 2, 1, 2, 1, 2, E}},
      {"write 2 to 5 words", {0x0D, 1, 2, 0x0E, 3, 4, 0x0F, 5, 6, 0x10, 7, 8},
       {1, 2, 1, 2, 3, 4, 3, 4, 3, 4, 5, 6, 5, 6, 5, 6, 5, 6, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, E}},
      {"copy 1 to 5 words", {0x06, 1, 2, 0x07, 3, 4, 5, 6, 0x0A, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, E}},
      {"copy 3 and 4 words", {0x08, 1, 2, 3, 4, 5, 6, 0x09, 7, 8, 9, 10, 11, 12, 13, 14},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, E}},
      {"copy n + 1 words", {0x0B, 0x01, 9, 8, 7, 6, 0x0C, 0x00, 0x00, 5, 4}, {9, 8, 7, 6, 5, 4, E}},
      {"skips", {0x02, 0x06, 1, 1, 0x03, 0x01, 0x06, 2, 2, 0x04, 0x00, 0x00, 0x06, 3, 3},
       {E, E, 1, 1, E, E, E, E, 2, 2, E, E, 3, 3, E}},
      {"operations that do nothing", {0x01, 0x05, 0x14, 0x80, 0xFF, 0x06, 7, 7}, {7, 7, E}},
      {"end at 00", {0x06, 1, 1, 0x00, 0x06, 2, 2}, {1, 1, E, E}},
      {"end at 13", {0x06, 1, 1, 0x13, 0x06, 2, 2}, {1, 1, E, E}},
      {"operands cut short", {0x06, 1, 1, 0x0B, 0x05, 9, 9}, {1, 1, E, E, E}},
      {"u16 count cut short", {0x12, 0x01}, {E, E}},
      {"no program", {}, {E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes canvas = Apply(c.program);
    EXPECT_EQ(Bytes(canvas.begin(), canvas.begin() + static_cast<ptrdiff_t>(c.start.size())), c.start);
    // Nothing beyond the bytes named above changes.
    EXPECT_EQ(std::count(canvas.begin() + static_cast<ptrdiff_t>(c.start.size()), canvas.end(), E),
              static_cast<ptrdiff_t>(kMkfScreenBytes - c.start.size()));
  }
}

TEST(MkfDeltaProgram, StopsAtTheCanvasEnd) {
  // Skip to 4 bytes before the end, then fill 100 words and copy: only the
  // 4 bytes inside the canvas change, and the program ends there.
  const uint32_t words = kMkfScreenBytes / 2 - 2;
  // Skipping words - 1 passes words words, leaving 4 bytes. The 100-word fill of 0x4321 stops
  // after two words and ends the program before the 0x06 copy.
  const Bytes program = {0x04, static_cast<uint8_t>((words - 1) & 0xFF), static_cast<uint8_t>((words - 1) >> 8),
             0x11, 99, 0x21, 0x43, 0x06, 1, 1};
  const Bytes canvas = Apply(program, 0);
  EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), static_cast<ptrdiff_t>(kMkfScreenBytes - 4));
  EXPECT_EQ(Bytes(canvas.end() - 4, canvas.end()), (Bytes{0x21, 0x43, 0x21, 0x43}));

  // A copy that straddles the end is clipped.
  const uint32_t nearEnd = kMkfScreenBytes / 2 - 1;
  // Leaves room for one word; of the two words 0x07 copies, only bytes 1 and 2 are written.
  const Bytes straddle = Apply({0x04, static_cast<uint8_t>((nearEnd - 1) & 0xFF),
                                static_cast<uint8_t>((nearEnd - 1) >> 8), 0x07, 1, 2, 3, 4},
                               0);
  EXPECT_EQ(Bytes(straddle.end() - 2, straddle.end()), (Bytes{1, 2}));
  // A skip far past the end ends the program.
  const Bytes far = Apply({0x04, 0xFF, 0xFF, 0x04, 0xFF, 0xFF, 0x06, 5, 5}, 0);
  EXPECT_EQ(std::count(far.begin(), far.end(), 0), static_cast<ptrdiff_t>(kMkfScreenBytes));
}

TEST(MkfDeltaProgram, ProgramsTurnOneCanvasIntoAnother) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes from = test::Runs(kMkfScreenBytes, 40, seed);
    Bytes to = from;
    test::SampleRandom random(seed);
    // Random single-byte changes plus a 600-byte run of 0x5A give the test encoder scattered edits
    // and a long repeated value to express.
    for (int k = 0; k < 3000; ++k) to[random.Below(kMkfScreenBytes)] = static_cast<uint8_t>(random.Below(256));
    for (uint32_t k = 1000; k < 1600; ++k) to[k] = 0x5A;
    Bytes canvas = from;
    const Bytes program = mkftest::DeltaProgram(from, to);
    ApplyMkfDeltaProgram(program.data(), static_cast<uint32_t>(program.size()), canvas.data());
    EXPECT_TRUE(canvas == to);
  }
}

// ---------------------------------------------------------------------------
// Maps.

TEST(MkfMap, CellTileNumbers) {
  struct Case {
    uint16_t cell;
    uint32_t layer;
    int32_t tile;
  };
  // The cases fit this rule: the tile is the low byte plus 256 when bit 12 is set, so 0x1005 gives
  // 261 and 0x2A07 gives 7. Layer 1 takes one less, so a value of 0 there gives -1, meaning no
  // tile.
  const Case cases[] = {
      {0x1005, 0, 261}, {0x1005, 1, 260}, {0x0000, 1, -1}, {0x0000, 0, 0},  {0x0001, 1, 0},
      {0xEEFF, 0, 255}, {0xFFFF, 0, 511}, {0x1000, 1, 255}, {0x0F00, 1, -1}, {0x2A07, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MkfCellTile(c.cell, c.layer), c.tile) << std::hex << c.cell << " layer " << c.layer;
  }
}

TEST(MkfMap, DrawsTheTilesOfEveryCell) {
  std::vector<IndexImage> tiles;
  std::vector<Bytes> sprites;
  for (uint32_t t = 0; t < 5; ++t) {
    tiles.push_back(mkftest::DiamondTile(t));
    sprites.push_back(mkftest::EncodeRleSprite(tiles.back()));
  }
  const Bytes set = mkftest::BuildSpriteSet(sprites);
  const Bytes map = mkftest::RandomMap(5, 77);
  // One index byte per map pixel, zeroed so that untouched pixels can be seen.
  Bytes canvas(size_t{kMkfMapWidth} * kMkfMapHeight, 0);
  ASSERT_TRUE(RenderMkfMap(map.data(), static_cast<uint32_t>(map.size()), set.data(),
                           static_cast<uint32_t>(set.size()), canvas.data()));
  EXPECT_TRUE(canvas == mkftest::ExpectedMap(map, tiles));

  // Map data cut short: only whole cells are drawn; the missing ones are as
  // cells that name no tile.
  const uint32_t keep = 10001;  // ends in the middle of a cell
  Bytes cutMap(map.begin(), map.begin() + keep);
  Bytes padded = map;
  for (size_t at = keep - keep % 2; at < padded.size(); at += 2) {
    // Alternate cells belong to layers 0 and 1. Layer 0 gets 0x00FF, tile 255, which the five-tile
    // set lacks; layer 1 gets 0, tile -1. Neither draws anything.
    const bool layer1 = (at / 2) % 2 == 1;
    padded[at] = layer1 ? 0 : 0xFF;
    padded[at + 1] = 0;
  }
  std::fill(canvas.begin(), canvas.end(), 0);
  ASSERT_TRUE(RenderMkfMap(cutMap.data(), keep, set.data(), static_cast<uint32_t>(set.size()), canvas.data()));
  EXPECT_TRUE(canvas == mkftest::ExpectedMap(padded, tiles));

  // A tile set whose table does not fit draws nothing.
  const Bytes broken = {0xFF, 0x7F, 0, 0};
  std::fill(canvas.begin(), canvas.end(), 0);
  EXPECT_FALSE(RenderMkfMap(map.data(), static_cast<uint32_t>(map.size()), broken.data(), 4, canvas.data()));
  EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), static_cast<ptrdiff_t>(canvas.size()));
}

// ---------------------------------------------------------------------------
// Palettes, file kinds and sub-files.

TEST(MkfPalette, NumbersByArchiveAndPicture) {
  struct Case {
    MkfFileKind kind;
    uint32_t picture;
    uint32_t palette;
  };
  // Only animation pictures 3 and 6 and full screens 3, 4 and 75 have their own palette number;
  // the other cases get 0.
  const Case cases[] = {
      {kMkfAnimation, 3, 3},     {kMkfAnimation, 6, 4},     {kMkfAnimation, 0, 0},  {kMkfAnimation, 4, 0},
      {kMkfFullScreens, 3, 2},   {kMkfFullScreens, 4, 2},   {kMkfFullScreens, 75, 10},
      {kMkfFullScreens, 6, 0},   {kMkfFullScreens, 74, 0},  {kMkfMap, 3, 0},        {kMkfSpriteSets, 75, 0},
      {kMkfSingleSprites, 6, 0}, {kMkfTiles, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MkfPaletteNumber(c.kind, c.picture), c.palette) << c.kind << " picture " << c.picture;
  }
}

TEST(MkfPalette, ReadsSixBitEntriesAtTheirOffsets) {
  const std::vector<mkftest::Palette6> palettes = {mkftest::RandomPalette(1), mkftest::RandomPalette(2),
                                                   mkftest::RandomPalette(3)};
  test::MemoryFileSystem files;
  files.Add("PAT.MKF", mkftest::BuildPaletteFile(palettes));
  for (uint32_t p = 0; p < 3; ++p) {
    RGBQUAD quads[256];
    // The file was added as "PAT.MKF", so this lookup also shows the name is matched without
    // regard to case.
    ASSERT_EQ(LoadMkfPalette(files, "pat.mkf", p, quads), MkfPaletteResult::kOk);
    for (int i = 0; i < 256; ++i) {
      const mkftest::Rgb c = mkftest::ShownColour(palettes[p], i);
      ASSERT_EQ(quads[i].rgbRed, c.r) << i;
      ASSERT_EQ(quads[i].rgbGreen, c.g) << i;
      ASSERT_EQ(quads[i].rgbBlue, c.b) << i;
      ASSERT_EQ(quads[i].rgbReserved, 0) << i;
    }
  }
  RGBQUAD quads[256];
  // Three stored palettes make palette 3 a short read; a missing file is reported separately.
  EXPECT_EQ(LoadMkfPalette(files, "PAT.MKF", 3, quads), MkfPaletteResult::kShortFile);
  EXPECT_EQ(LoadMkfPalette(files, "NONE.MKF", 0, quads), MkfPaletteResult::kMissingFile);
}

TEST(MkfFileKinds, DecidedByNameAlone) {
  struct Case {
    const char* name;
    MkfFileKind kind;
    bool packed;
  };
  // Matching ignores case but takes the whole name, so "MAP.MKF.BAK" and "XMAP.MKF" are nothing.
  // Only maps, sprite sets and full screens are packed.
  const Case cases[] = {
      {"MAP.MKF", kMkfMap, true},           {"rng.mkf", kMkfAnimation, false},   {"Gop.Mkf", kMkfTiles, false},
      {"F.MKF", kMkfSpriteSets, true},      {"fire.mkf", kMkfSpriteSets, true},  {"ABC.MKF", kMkfSpriteSets, true},
      {"MGO.MKF", kMkfSpriteSets, true},    {"BALL.MKF", kMkfSingleSprites, false},
      {"RGM.mkf", kMkfSingleSprites, false}, {"FBP.MKF", kMkfFullScreens, true}, {"PAT.MKF", kMkfNothing, false},
      {"SSS.MKF", kMkfNothing, false},      {"MAP.MKF.BAK", kMkfNothing, false}, {"XMAP.MKF", kMkfNothing, false},
      {"", kMkfNothing, false},
  };
  for (const Case& c : cases) {
    const MkfFileClass fileClass = ClassifyMkfFile(c.name);
    EXPECT_EQ(fileClass.kind, c.kind) << c.name;
    EXPECT_EQ(fileClass.packedEntries, c.packed) << c.name;
  }
}

TEST(MkfSubfile, RefusesBeforeAllocating) {
  struct Case {
    const char* label;
    Bytes data;
  };
  Bytes yj1 = mkftest::Pack(Bytes(100, 7), mkftest::Packing::kYj1);
  Bytes yj1Long = yj1;
  // Byte 8 of the YJ_1 header holds the low byte of the compressed size here; one more than the
  // data makes the stream appear cut short.
  yj1Long[8] = static_cast<uint8_t>(yj1Long[8] + 1);  // compressed size one byte beyond the data
  Bytes yj1Huge = yj1;
  // Bytes 4 to 7 are the unpacked size, little-endian: 01 00 40 01 is 0x01400001, one byte over 20
  // MiB.
  yj1Huge[4] = 0x01;  // 20 MiB + 1
  yj1Huge[5] = 0x00;
  yj1Huge[6] = 0x40;
  yj1Huge[7] = 0x01;
  Bytes yj1Zero = yj1;
  std::memset(yj1Zero.data() + 4, 0, 4);
  Bytes dos = mkftest::Pack(Bytes(100, 7), mkftest::Packing::kDos);
  Bytes dosZero = dos;
  // The DOS form keeps its unpacked size little-endian in bytes 0 to 3.
  std::memset(dosZero.data(), 0, 4);
  Bytes dosHuge = dos;
  dosHuge[0] = 0x01;
  dosHuge[1] = 0x00;
  dosHuge[2] = 0x40;
  dosHuge[3] = 0x01;
  Bytes dosOneMore = dos;
  // The stream unpacks to 100 bytes, so a stated size of 101 or 99 must both be refused.
  dosOneMore[0] = 101;  // the stream ends after 100 bytes
  Bytes dosOneLess = dos;
  dosOneLess[0] = 99;  // the stream asks for more room

  const Case cases[] = {
      {"no data", {}},
      {"three bytes", {1, 2, 3}},
      {"YJ_1 header cut short", Bytes(yj1.begin(), yj1.begin() + 12)},
      {"YJ_1 compressed size beyond the data", yj1Long},
      {"YJ_1 size beyond 20 MiB", yj1Huge},
      {"YJ_1 size 0", yj1Zero},
      {"size beyond 20 MiB", dosHuge},
      {"size 0", dosZero},
      {"stream shorter than its size", dosOneMore},
      {"stream longer than its size", dosOneLess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<uint8_t[]> out;
    // 12345 marks the size as untouched. On refusal, neither out nor size may be changed.
    uint32_t size = 12345;
    EXPECT_FALSE(UnpackMkfSubfile(c.data.data(), static_cast<uint32_t>(c.data.size()), out, size));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 12345u);
  }
  for (const Bytes& good : {yj1, dos}) {
    std::unique_ptr<uint8_t[]> out;
    uint32_t size = 0;
    // Both packings of 100 bytes of 7 unpack to exactly those 100 bytes.
    ASSERT_TRUE(UnpackMkfSubfile(good.data(), static_cast<uint32_t>(good.size()), out, size));
    ASSERT_EQ(size, 100u);
    EXPECT_TRUE(std::all_of(out.get(), out.get() + 100, [](uint8_t b) { return b == 7; }));
  }
}

}  // namespace
}  // namespace zentrova
