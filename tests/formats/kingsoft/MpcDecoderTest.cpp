// MPC sprites through codec row 51: the run examples of both variants,
// frames of different sizes written by the test-side writer, and hostile
// files (colour counts past 256, runs past the row, offsets past the data).
#include "formats/kingsoft/MpcDecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ByteReader.h"
#include "picture/CodecTable.h"
#include "support/ImageFixtures.h"
#include "support/KingSoftSpriteWriters.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using test::DecodeBytes;
using test::DecodeResult;
using testkit::KingSoftColour;
using testkit::KingSoftFrame;

// Copies ImageSize(header) bytes. Returns empty when no pixels came back, as for a failure or a
// header-only decode.
Bytes Pixels(const DecodeResult& decoded) {
  if (!decoded.pixels) return {};
  return Bytes(decoded.pixels.get(), decoded.pixels.get() + ImageSize(decoded.header));
}

// A one-frame MPC of width x height whose runs are `runs`.
Bytes MpcWithRuns(uint32_t width, uint32_t height, const std::vector<KingSoftColour>& palette, bool alphaRuns,
                  const Bytes& runs) {
  // Writes a real MPC with one blank frame and cuts it right after the 20-byte frame header. The
  // cut falls after the 128-byte header, the 4 bytes per colour and the 4-byte offset table; with
  // 4 colours that is 168. The given runs are then appended as that frame's data.
  Bytes file = testkit::WriteMpc(palette, {KingSoftFrame(width, height)}, alphaRuns);
  file.resize(128 + 4 * palette.size() + 4 + 20);
  file.insert(file.end(), runs.begin(), runs.end());
  return file;
}

// Pixels come out in blue, green, red, alpha order.
Bytes Bgra(const KingSoftColour& c, uint8_t alpha) { return {c.blue, c.green, c.red, alpha}; }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The alpha mapping for byte runs: every drawn pixel is fully opaque.
uint8_t Opaque(uint8_t) { return 255; }
// The writer stores level alpha x 31 / 255; the decoder shows level x 255 / 31.
uint8_t Levelled(uint8_t alpha) { return alpha == 255 ? 255 : static_cast<uint8_t>(alpha * 31 / 255 * 255 / 31); }

// The codec table must hand out DecodeMPC for the MPC format.
TEST(MpcDecoder, IsRow51) { EXPECT_EQ(FindDecoder(kFormatMpc), &DecodeMPC); }

TEST(MpcDecoder, TheRunExamples) {
  const auto palette = testkit::PatternKingSoftPalette(4);
  // Words: 0x8004 four transparent pixels; 0x4001 then 1F 02 colour 2 with
  // alpha 255; 0x4001 then 10 02 colour 2 with alpha 131.
  const DecodeResult words = DecodeBytes(
      DecodeMPC, MpcWithRuns(6, 1, palette, true, {0x04, 0x80, 0x01, 0x40, 0x1F, 0x02, 0x01, 0x40, 0x10, 0x02}));
  ASSERT_EQ(words.result, 1) << words.failure.ToString();
  // 32-bit output with a height of -1, so rows run top-down.
  EXPECT_EQ(words.header.bmiHeader.biBitCount, 32);
  EXPECT_EQ(words.header.bmiHeader.biHeight, -1);
  EXPECT_EQ(Pixels(words), Concat({Bytes(16, 0), Bgra(palette[2], 255), Bgra(palette[2], 131)}));

  // Bytes: 0x82 two transparent pixels, then 02 with colours 3 and 1,
  // opaque although the stored fourth bytes are not 255.
  const DecodeResult bytes = DecodeBytes(DecodeMPC, MpcWithRuns(4, 1, palette, false, {0x82, 0x02, 0x03, 0x01}));
  ASSERT_EQ(bytes.result, 1) << bytes.failure.ToString();
  // With byte runs, 0x82 has its top bit set and gives 2 transparent pixels (8 zero bytes). 0x02
  // is followed by two colour numbers.
  EXPECT_EQ(Pixels(bytes), Concat({Bytes(8, 0), Bgra(palette[3], 255), Bgra(palette[1], 255)}));

  // An opaque word run, and alpha levels above 31 shown as opaque.
  const DecodeResult levels =
      DecodeBytes(DecodeMPC, MpcWithRuns(3, 1, palette, true, {0x01, 0x00, 0x01, 0x02, 0x40, 0x00, 0x00, 0xFF, 0x03}));
  // The word 0x0001 draws one opaque pixel of colour 1. The word 0x4002 draws two pairs: (0, 0)
  // gives colour 0 with alpha 0, and (0xFF, 3) gives colour 3 as opaque because 0xFF is above
  // level 31.
  ASSERT_EQ(levels.result, 1) << levels.failure.ToString();
  EXPECT_EQ(Pixels(levels), Concat({Bgra(palette[1], 255), Bgra(palette[0], 0), Bgra(palette[3], 255)}));
}

// Widths 3, 200 and 17 and heights up to 40, checked in both run variants. Alpha runs compare
// against levelled alphas because the writer stores only 32 levels.
TEST(MpcDecoder, WrittenFramesOfDifferentSizesDecodeAsWritten) {
  const auto palette = testkit::PatternKingSoftPalette(100);
  const std::vector<KingSoftFrame> frames = {testkit::PatternKingSoftFrame(3, 2, 0, 100),
                                             testkit::PatternKingSoftFrame(200, 5, 1, 100),
                                             testkit::PatternKingSoftFrame(17, 40, 2, 100)};
  for (const bool alphaRuns : {false, true}) {
    SCOPED_TRACE(alphaRuns ? "alpha runs" : "byte runs");
    const Bytes file = testkit::WriteMpc(palette, frames, alphaRuns);
    for (int32_t f = 0; f < 3; ++f) {
      const DecodeResult decoded = DecodeBytes(DecodeMPC, file, false, f);
      ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
      EXPECT_EQ(decoded.frameCount, 3u);
      // biHeight is the negated frame height, so each frame decodes top-down.
      EXPECT_EQ(decoded.header.bmiHeader.biWidth, static_cast<int32_t>(frames[f].width));
      EXPECT_EQ(decoded.header.bmiHeader.biHeight, -static_cast<int32_t>(frames[f].height));
      EXPECT_TRUE(Pixels(decoded) ==
                  testkit::ExpectedKingSoftBgra(frames[f], palette, false, alphaRuns ? Levelled : Opaque))
          << f;
    }
  }
}

// With 700 colours, colour number 255 must still select entry 255. With only 2 colours, the
// numbers 2 and 0xFE are past the count and come out as a default colour, opaque.
TEST(MpcDecoder, ColourCountsPast256AndNumbersPastTheCount) {
  const auto many = testkit::PatternKingSoftPalette(700);
  KingSoftFrame frame(2, 1);
  frame.Set(0, 0, 255, 255);
  frame.Set(1, 0, 7, 255);
  const DecodeResult wide = DecodeBytes(DecodeMPC, testkit::WriteMpc(many, {frame}, false));
  ASSERT_EQ(wide.result, 1) << wide.failure.ToString();
  EXPECT_EQ(Pixels(wide), Concat({Bgra(many[255], 255), Bgra(many[7], 255)}));

  const auto few = testkit::PatternKingSoftPalette(2);
  const DecodeResult narrow = DecodeBytes(DecodeMPC, MpcWithRuns(3, 1, few, false, {0x03, 0x01, 0x02, 0xFE}));
  ASSERT_EQ(narrow.result, 1) << narrow.failure.ToString();
  EXPECT_EQ(Pixels(narrow), Concat({Bgra(few[1], 255), Bgra({}, 255), Bgra({}, 255)}));
}

// All cases decode on rows two pixels wide. A run longer than its row still consumes all its data
// bytes but draws only up to the row's end, and the next run starts the next row. In the first
// case, 3 and 4 are skipped and row 2 is colour 5 and then one transparent pixel. When the data
// stop inside a word or an alpha pair, the rest stays transparent.
TEST(MpcDecoder, RunsPastTheRowAreCutAtTheRow) {
  const auto palette = testkit::PatternKingSoftPalette(8);
  const struct {
    const char* label;
    bool alphaRuns;
    uint32_t height;
    Bytes runs;
    Bytes expected;
  } cases[] = {
      {"a byte run of 4 on a row of 2",
       false,
       2,
       {0x04, 1, 2, 3, 4, 0x01, 5, 0x81},
       Concat({Bgra(palette[1], 255), Bgra(palette[2], 255), Bgra(palette[5], 255), Bytes(4, 0)})},
      {"a transparent byte run of 0x7F ends its row only",
       false,
       2,
       {0xFF, 0x02, 6, 7},
       Concat({Bytes(8, 0), Bgra(palette[6], 255), Bgra(palette[7], 255)})},
      {"an alpha word run of 3 on a row of 2",
       true,
       2,
       {0x03, 0x40, 31, 1, 31, 2, 31, 3, 0x01, 0x80, 0x01, 0x00, 4},
       Concat({Bgra(palette[1], 255), Bgra(palette[2], 255), Bytes(4, 0), Bgra(palette[4], 255)})},
      {"a transparent word run of 0x3FFF in the last row", true, 1, {0xFF, 0xBF, 0x01, 0x00, 1}, Bytes(8, 0)},
      {"data that end inside a word", true, 1, {0x01, 0x00, 2, 0x01}, Concat({Bgra(palette[2], 255), Bytes(4, 0)})},
      {"data that end inside an alpha pair",
       true,
       1,
       {0x02, 0x40, 31, 3, 31},
       Concat({Bgra(palette[3], 255), Bytes(4, 0)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const DecodeResult decoded = DecodeBytes(DecodeMPC, MpcWithRuns(2, c.height, palette, c.alphaRuns, c.runs));
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(Pixels(decoded), c.expected);
  }
}

TEST(MpcDecoder, HostileFilesFailWithAReason) {
  const auto palette = testkit::PatternKingSoftPalette(4);
  const std::vector<KingSoftFrame> frames = {testkit::PatternKingSoftFrame(6, 3, 0, 4),
                                             testkit::PatternKingSoftFrame(5, 2, 1, 4)};
  const Bytes good = testkit::WriteMpc(palette, frames, true);
  // The frame offset table follows the header and 4 bytes per colour. It holds two entries, so the
  // first frame header starts 8 bytes later.
  const size_t tableAt = 128 + 4 * palette.size();
  const size_t firstFrame = tableAt + 8;
  // Patches one or two little-endian words into a copy of the good file. An `at2` of 0 means no
  // second patch; offset 0 is the signature, which is never a second target.
  auto with = [&](size_t at, uint32_t value, size_t at2 = 0, uint32_t value2 = 0) {
    Bytes bytes = good;
    StoreU32le(&bytes[at], value);
    if (at2 != 0) StoreU32le(&bytes[at2], value2);
    return bytes;
  };
  Bytes badVersion = good;
  // Byte 14 and byte 12 are the version characters that the labels call minor and major.
  badVersion[14] = '2';
  Bytes badMajor = good;
  badMajor[12] = '1';
  const struct {
    const char* label;
    Bytes file;
    int32_t frame;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 127), 0},
      {"wrong signature", with(0, 0x2043504E), 0},
      {"version 2.2", badVersion, 0},
      {"version 1.0", badMajor, 0},
      {"frame 2 of 2", good, 2},
      {"zero width", with(firstFrame + 4, 0), 0},
      {"zero height", with(firstFrame + 8, 0), 0},
      {"65,536 x 65,536 pixels", with(firstFrame + 4, 0x10000, firstFrame + 8, 0x10000), 0},
      {"the largest height", with(firstFrame + 8, 0xFFFFFFFF), 0},
      {"the largest colour count", with(84, 0xFFFFFFFF), 0},
      {"the largest frame count", with(76, 0xFFFFFFFF), 1},
      {"a frame offset whose header passes the data",
       with(tableAt + 4, static_cast<uint32_t>(good.size() - firstFrame - 19)), 1},
      {"the largest frame offset", with(tableAt, 0xFFFFFFFF), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Full and header-only decodes must both fail, return no pixels and state a reason.
    for (const bool headerOnly : {false, true}) {
      const DecodeResult decoded = DecodeBytes(DecodeMPC, c.file, headerOnly, c.frame);
      EXPECT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.pixels, nullptr);
      EXPECT_FALSE(decoded.failure.what.empty());
    }
  }
}

}  // namespace
}  // namespace zentrova
