// SPR sprites through codec row 54: the 16-bit run example, the colour
// depths, canvas and frame position in the frame record, runs across rows,
// frames written by the test-side writer, and hostile files (colour counts
// past 256, runs past the frame, frame tables and frames past the data).
#include "formats/kingsoft/SprDecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "picture/DecoderCall.h"
#include "support/ImageFixtures.h"
#include "support/KingSoftSpriteWriters.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using test::DecodeBytes;
using test::DecodeResult;
using testkit::KingSoftColour;
using testkit::KingSoftFrame;

// Identity alpha mapping handed to ExpectedKingSoftBgra, so the expected pixels keep each frame
// pixel's alpha exactly as written.
uint8_t SameAlpha(uint8_t alpha) { return alpha; }

// Copies ImageSize(header) bytes of the decoded buffer so results compare as Bytes. A failed or
// header-only decode has no buffer and gives an empty vector.
Bytes Pixels(const DecodeResult& decoded) {
  if (!decoded.pixels) return {};
  return Bytes(decoded.pixels.get(), decoded.pixels.get() + ImageSize(decoded.header));
}

// A decode that passes (and returns) a frame record.
struct Recorded {
  DecodeResult decoded;
  // Filled by the decoder through the pointer passed in DecodeRecorded. headerOnly is the one
  // field set before the call.
  FrameRecord record;
};
// Calls CallDecoder directly rather than DecodeBytes, because only this path hands the decoder a
// FrameRecord. The whole buffer is the source (offset 0, its full size), and the frame count lands
// in decoded.frameCount.
Recorded DecodeRecorded(const Bytes& bytes, int32_t frame, bool headerOnly) {
  Recorded out;
  // Set before the call so the decoder sees it: a header-only request still fills the record but,
  // as CanvasAndFramePositionReachTheFrameRecord checks, leaves no pixel buffer.
  out.record.headerOnly = headerOnly;
  CReadOnlyMemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
  DecodedPixels pixels;
  out.decoded.result =
      CallDecoder(DecodeSPR, kFormatSpr, file, 0, static_cast<uint32_t>(bytes.size()), pixels, out.decoded.header,
                  frame, &out.decoded.frameCount, &out.record, out.decoded.failure);
  // Moves the buffer out of the local DecodedPixels, so the pixels outlive it and Pixels() and the
  // null checks can see them.
  out.decoded.pixels = std::move(pixels.buffer);
  return out;
}

// A one-frame SPR of width x height at `depth` whose runs are `runs`.
Bytes SprWithRuns(uint16_t width, uint16_t height, const std::vector<KingSoftColour>& palette, uint16_t depth,
                  const Bytes& runs) {
  // The writer lays out the header, palette and frame table for one blank frame. The code then
  // keeps only the table entry and the frame's 8-byte header and puts `runs` in place of the
  // written pixel data.
  Bytes file = testkit::WriteSpr(width, height, palette, {KingSoftFrame(width, height)}, depth);
  // The frame table follows the 32-byte header and, except at depth 16, a palette of 3 bytes per
  // colour. Five colours at depth 8 put it at 32 + 15 = 47; depth 16 puts it at 32 whatever the
  // palette.
  const size_t tableAt = 32 + (depth == 16 ? 0 : 3 * palette.size());
  // Truncates after the single 8-byte table entry and the 8-byte frame header, dropping whatever
  // pixel data the writer encoded.
  file.resize(tableAt + 8 + 8);
  // The entry's size field, 4 bytes in, counts the frame header plus its runs: six run bytes give
  // 14.
  StoreU32le(&file[tableAt + 4], static_cast<uint32_t>(8 + runs.size()));
  file.insert(file.end(), runs.begin(), runs.end());
  return file;
}

// One pixel in the decoder's output order: blue, green, red, alpha.
Bytes Bgra(const KingSoftColour& c, uint8_t alpha) { return {c.blue, c.green, c.red, alpha}; }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Codec row 54 is what FindDecoder looks up for kFormatSpr, and it must hand back DecodeSPR
// itself.
TEST(SprDecoder, IsRow54) { EXPECT_EQ(FindDecoder(kFormatSpr), &DecodeSPR); }

TEST(SprDecoder, TheSixteenBitRunExample) {
  // 02 FF, then 0xF800 and 0x07E0: red (255, 0, 0) and green (0, 252, 0),
  // both with alpha 255.
  const DecodeResult decoded = DecodeBytes(DecodeSPR, SprWithRuns(2, 1, {}, 16, {0x02, 0xFF, 0x00, 0xF8, 0xE0, 0x07}));
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(decoded.header.bmiHeader.biBitCount, 32);
  // A height of -1 marks the one-row picture as top-down, as in a Windows bitmap header.
  EXPECT_EQ(decoded.header.bmiHeader.biHeight, -1);
  EXPECT_EQ(Pixels(decoded), (Bytes{0, 0, 255, 255, 0, 252, 0, 255}));
}

TEST(SprDecoder, ColourDepths) {
  const auto palette = testkit::PatternKingSoftPalette(5);
  // Each run is a count and an alpha. A run with alpha 0 carries no index bytes and leaves
  // transparent zeros; other runs carry one palette index per pixel. Here that is 1 clear pixel,
  // then 2 pixels of indices 4 and 1 at alpha 0x90.
  const Bytes runs = {0x01, 0x00, 0x02, 0x90, 0x04, 0x01};
  const Bytes expected = Concat({Bytes(4, 0), Bgra(palette[4], 0x90), Bgra(palette[1], 0x90)});
  // Depths 0 and 8 both decode as paletted data, with identical output.
  for (const uint16_t depth : {0, 8}) {
    SCOPED_TRACE(depth);
    const DecodeResult decoded = DecodeBytes(DecodeSPR, SprWithRuns(3, 1, palette, depth, runs));
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(Pixels(decoded), expected);
  }
  // Every other depth tried, including 15 and 24 on either side of 16, is refused with a reason
  // naming the colour depth.
  for (const uint16_t depth : {1, 15, 24, 32}) {
    SCOPED_TRACE(depth);
    const DecodeResult decoded = DecodeBytes(DecodeSPR, SprWithRuns(3, 1, palette, depth, runs));
    EXPECT_EQ(decoded.result, 0);
    EXPECT_NE(decoded.failure.what.find("colour depth"), std::string::npos) << decoded.failure.ToString();
  }
  // At depth 16 the colour count is taken as 0: no palette sits before the
  // frame table, whatever the field says.
  Bytes wide = SprWithRuns(1, 1, {}, 16, {0x01, 0xFF, 0x1F, 0x00});
  // Offset 14 holds the colour count. If depth 16 honoured 300 colours, a 900-byte palette would
  // sit before the table and the run would be read from the wrong place.
  StoreU16le(&wide[14], 300);
  const DecodeResult decoded = DecodeBytes(DecodeSPR, wide);
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  // 0x001F sets only the low five bits, which land in blue: output 255, 0, 0, 255.
  EXPECT_EQ(Pixels(decoded), (Bytes{255, 0, 0, 255}));
}

TEST(SprDecoder, CanvasAndFramePositionReachTheFrameRecord) {
  const auto palette = testkit::PatternKingSoftPalette(20);
  KingSoftFrame left = testkit::PatternKingSoftFrame(4, 3, 0, 20);
  // Offsets may be negative or put the frame outside the 64 x 48 canvas, and the record must carry
  // them unchanged.
  left.x = -10;
  left.y = 7;
  KingSoftFrame right = testkit::PatternKingSoftFrame(9, 2, 1, 20);
  right.x = 30;
  right.y = -2;
  const Bytes file = testkit::WriteSpr(64, 48, palette, {left, right});
  const struct {
    int32_t frame;
    int32_t x, y;
  } cases[] = {{0, -10, 7}, {1, 30, -2}};
  for (const auto& c : cases) {
    // A header-only decode must fill the same record as a full one, only without a pixel buffer.
    for (const bool headerOnly : {false, true}) {
      SCOPED_TRACE(std::to_string(c.frame) + (headerOnly ? " header only" : ""));
      const Recorded r = DecodeRecorded(file, c.frame, headerOnly);
      ASSERT_EQ(r.decoded.result, 1) << r.decoded.failure.ToString();
      // frameCount reports the whole table, whichever frame was asked for.
      EXPECT_EQ(r.decoded.frameCount, 2u);
      EXPECT_EQ(r.record.canvasWidth, 64);
      EXPECT_EQ(r.record.canvasHeight, 48);
      EXPECT_EQ(r.record.offsetX, c.x);
      EXPECT_EQ(r.record.offsetY, c.y);
      EXPECT_EQ(r.decoded.pixels == nullptr, headerOnly);
    }
  }
}

TEST(SprDecoder, WrittenFramesDecodeAsWritten) {
  const auto palette = testkit::PatternKingSoftPalette(60);
  // Widths of 260 and 300 pass 255. The last argument matches the palette size at depth 8 and
  // 65536 at depth 16.
  const std::vector<KingSoftFrame> paletted = {testkit::PatternKingSoftFrame(5, 3, 0, 60),
                                               testkit::PatternKingSoftFrame(260, 6, 1, 60)};
  const std::vector<KingSoftFrame> wide = {testkit::PatternKingSoftFrame(7, 7, 2, 65536),
                                           testkit::PatternKingSoftFrame(300, 2, 3, 65536)};
  const struct {
    uint16_t depth;
    const std::vector<KingSoftFrame>& frames;
  } cases[] = {{8, paletted}, {16, wide}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    // Both frame lists share a 320 x 10 canvas and the 60-colour palette. At depth 16 no palette
    // bytes precede the table.
    const Bytes file = testkit::WriteSpr(320, 10, palette, c.frames, c.depth);
    for (int32_t f = 0; f < 2; ++f) {
      const DecodeResult decoded = DecodeBytes(DecodeSPR, file, false, f);
      ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
      // Each decode's width is the selected frame's, not the canvas's 320.
      EXPECT_EQ(decoded.header.bmiHeader.biWidth, static_cast<int32_t>(c.frames[f].width));
      EXPECT_TRUE(Pixels(decoded) == testkit::ExpectedKingSoftBgra(c.frames[f], palette, c.depth == 16, SameAlpha))
          << f;
    }
  }
}

TEST(SprDecoder, ColourCountsPast256AndNumbersPastTheCount) {
  // A 400-colour palette is accepted. Index 255, the largest a run byte can hold, picks colour 255
  // from it.
  const auto many = testkit::PatternKingSoftPalette(400);
  KingSoftFrame frame(2, 1);
  frame.Set(0, 0, 255, 255);
  frame.Set(1, 0, 9, 77);
  const DecodeResult wide = DecodeBytes(DecodeSPR, testkit::WriteSpr(2, 1, many, {frame}));
  ASSERT_EQ(wide.result, 1) << wide.failure.ToString();
  EXPECT_EQ(Pixels(wide), Concat({Bgra(many[255], 255), Bgra(many[9], 77)}));

  const auto few = testkit::PatternKingSoftPalette(6);
  // Index 6 in a 6-colour palette is past the count and decodes as colour 0, 0, 0 while keeping
  // the run's alpha 0x33. Index 5, the last colour, decodes normally.
  const DecodeResult narrow = DecodeBytes(DecodeSPR, SprWithRuns(2, 1, few, 8, {0x02, 0x33, 0x06, 0x05}));
  ASSERT_EQ(narrow.result, 1) << narrow.failure.ToString();
  EXPECT_EQ(Pixels(narrow), Concat({Bgra({}, 0x33), Bgra(few[5], 0x33)}));
}

TEST(SprDecoder, RunsGoAcrossRowsAndStopAtTheEndOfTheFrame) {
  const auto palette = testkit::PatternKingSoftPalette(8);
  // Traces: case 1 has 1 clear pixel, a run of 2 spanning the end of row 0 and start of row 1,
  // then 1 clear pixel. Case 2 gives 5 indices to a 2-pixel frame; only two are used and the
  // second run is never applied. Case 3's second run is transparent and clears the last pixel
  // though it claims 255. Case 4 has a run of 3 with one index byte; the two pixels without data
  // stay zero and the decode still succeeds.
  const struct {
    const char* label;
    uint16_t width, height;
    Bytes runs;
    Bytes expected;
  } cases[] = {
      {"a run goes on in the next row",
       2,
       2,
       {0x01, 0x00, 0x02, 0xFF, 3, 4, 0x01, 0x00},
       Concat({Bytes(4, 0), Bgra(palette[3], 255), Bgra(palette[4], 255), Bytes(4, 0)})},
      {"a run past the last pixel is cut there",
       2,
       1,
       {0x05, 0xFF, 1, 2, 3, 4, 5, 0x02, 0xFF, 6, 7},
       Concat({Bgra(palette[1], 255), Bgra(palette[2], 255)})},
      {"a transparent run past the last pixel",
       2,
       1,
       {0x01, 0x40, 2, 0xFF, 0x00, 0x01, 0xFF, 3},
       Concat({Bgra(palette[2], 0x40), Bytes(4, 0)})},
      {"a frame whose bytes end inside a run", 3, 1, {0x03, 0x20, 1}, Concat({Bgra(palette[1], 0x20), Bytes(8, 0)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const DecodeResult decoded = DecodeBytes(DecodeSPR, SprWithRuns(c.width, c.height, palette, 8, c.runs));
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(Pixels(decoded), c.expected);
  }
  // Runs stop at the frame's size even when more bytes follow in the file.
  Bytes file = SprWithRuns(3, 1, palette, 8, {0x01, 0xFF, 1});
  // The size field counts only the first run's 3 bytes, so this appended run lies outside the
  // frame and the two later pixels stay zero.
  file.insert(file.end(), {0x02, 0xFF, 2, 3});
  const DecodeResult decoded = DecodeBytes(DecodeSPR, file);
  ASSERT_EQ(decoded.result, 1);
  EXPECT_EQ(Pixels(decoded), Concat({Bgra(palette[1], 255), Bytes(8, 0)}));
}

TEST(SprDecoder, HostileFilesFailWithAReason) {
  const auto palette = testkit::PatternKingSoftPalette(4);
  const std::vector<KingSoftFrame> frames = {testkit::PatternKingSoftFrame(6, 3, 0, 4),
                                             testkit::PatternKingSoftFrame(5, 2, 1, 4)};
  const Bytes good = testkit::WriteSpr(16, 16, palette, frames);
  // With 4 colours the table sits at 32 + 12 = 44, and its two 8-byte entries put the first
  // frame's header at 60.
  const size_t tableAt = 32 + 3 * palette.size();
  const size_t firstFrame = tableAt + 16;
  // Patches one or two 16-bit fields in a copy of the good file. A second position of 0 means
  // none, so offset 0 can only be patched as the first field.
  auto with16 = [&](size_t at, uint16_t value, size_t at2 = 0, uint16_t value2 = 0) {
    Bytes bytes = good;
    StoreU16le(&bytes[at], value);
    if (at2 != 0) StoreU16le(&bytes[at2], value2);
    return bytes;
  };
  auto with32 = [&](size_t at, uint32_t value) {
    Bytes bytes = good;
    StoreU32le(&bytes[at], value);
    return bytes;
  };
  // Read from the good file so one case can move frame 1 a single byte later, leaving its last
  // byte outside the data.
  const uint32_t secondOffset = LoadU32le(good, tableAt + 8);
  // Offset 12 holds the frame count and 14 the colour count. 0xFFFF colours need 196,605 palette
  // bytes and 0xFFFF frames need a 524,280-byte table, both far past this file.
  const struct {
    const char* label;
    Bytes file;
    int32_t frame;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 31), 0},
      {"signature without its 0", with32(0, 0x21525053), 0},
      {"frame 2 of 2", good, 2},
      {"no frames", with16(12, 0), 0},
      {"a colour count whose palette passes the data", with16(14, 0xFFFF), 0},
      {"the largest frame count", with16(12, 0xFFFF), 1},
      {"a frame size below its header", with32(tableAt + 4, 7), 0},
      {"a frame size past the data", with32(tableAt + 12, static_cast<uint32_t>(good.size())), 1},
      {"the largest frame size", with32(tableAt + 4, 0xFFFFFFFF), 0},
      {"the largest frame offset", with32(tableAt + 8, 0xFFFFFFFF), 1},
      {"an offset that moves the frame past the end", with32(tableAt + 8, secondOffset + 1), 1},
      {"zero width", with16(firstFrame, 0), 0},
      {"zero height", with16(firstFrame + 2, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case must fail the same way whether or not pixels are wanted: no buffer, and a reason.
    for (const bool headerOnly : {false, true}) {
      const DecodeResult decoded = DecodeBytes(DecodeSPR, c.file, headerOnly, c.frame);
      EXPECT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.pixels, nullptr);
      EXPECT_FALSE(decoded.failure.what.empty());
    }
  }
  // Frame sizes are formed in 64 bits and held to the picture model's
  // limits: 65,535 x 65,535 is refused, 65,535 x 100 decodes.
  Bytes large = SprWithRuns(1, 1, palette, 8, {0x01, 0xFF, 3});
  // Reuses the 4-colour palette, so tableAt is 44 here too. With one table entry, the width sits
  // at tableAt + 8 and the height at tableAt + 10.
  StoreU16le(&large[tableAt + 8], 0xFFFF);
  // 65,535 x 65,535 x 4 is 17,179,344,900 bytes, past the 32-bit range, and is refused even for a
  // header-only decode.
  StoreU16le(&large[tableAt + 10], 0xFFFF);
  const DecodeResult header = DecodeBytes(DecodeSPR, large, true);
  EXPECT_EQ(header.result, 0) << "65,535 x 65,535 x 4 bytes pass the frame size limit";
  EXPECT_FALSE(header.failure.what.empty());
  // 65,535 x 100 x 4 is 26,214,000 bytes, within the limit. Only the first pixel has run data.
  StoreU16le(&large[tableAt + 10], 100);
  const DecodeResult wideFrame = DecodeBytes(DecodeSPR, large);
  ASSERT_EQ(wideFrame.result, 1) << wideFrame.failure.ToString();
  EXPECT_EQ(ImageSize(wideFrame.header), 65535u * 100 * 4);
  // Byte 2 of the first pixel is red, taken from palette index 3.
  EXPECT_EQ(wideFrame.pixels[2], palette[3].red);
}

}  // namespace
}  // namespace zentrova
