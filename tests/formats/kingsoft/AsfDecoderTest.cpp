// ASF sprites through codec row 52: the run example, frames written by the
// test-side writer, tables whose first offset is 0, and hostile files
// (colour counts past 256, runs past the row, tables and offsets past the
// data, sizes past the limits).
#include "formats/kingsoft/AsfDecoder.h"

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

// Identity alpha mapping for ExpectedKingSoftBgra, so each expected pixel keeps the alpha the
// frame was written with.
uint8_t SameAlpha(uint8_t alpha) { return alpha; }

// Copies ImageSize(header) bytes out of the decoded buffer so whole images compare with ==. A null
// buffer, as after a header-only or failed decode, gives an empty vector and is never read.
Bytes Pixels(const DecodeResult& decoded) {
  if (!decoded.pixels) return {};
  return Bytes(decoded.pixels.get(), decoded.pixels.get() + ImageSize(decoded.header));
}

// A one-frame ASF of width x height whose frame data are `runs`.
Bytes AsfWithRuns(uint32_t width, uint32_t height, const std::vector<KingSoftColour>& palette, const Bytes& runs) {
  // Writes a real one-frame file, then keeps only the 64-byte header, 4 bytes per colour and the
  // single 8-byte frame-table entry, so the writer's frame data are dropped and `runs` take their
  // place. With 8 colours that is 64 + 32 + 8 = 104 bytes kept.
  Bytes file = testkit::WriteAsf(width, height, palette, {KingSoftFrame(width, height)});
  file.resize(64 + 4 * palette.size() + 8);
  file.insert(file.end(), runs.begin(), runs.end());
  return file;
}

// B, G, R, A of one pixel.
Bytes Bgra(const KingSoftColour& c, uint8_t alpha) { return {c.blue, c.green, c.red, alpha}; }

// Joins the parts in the order given, so an expected image can be spelled as stretches of
// transparent and coloured pixels.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(AsfDecoder, IsRow52) { EXPECT_EQ(FindDecoder(kFormatAsf), &DecodeASF); }

TEST(AsfDecoder, TheRunExample) {
  // 03 00 02 80 05 07 on a row of width 5: three transparent pixels, then
  // colours 5 and 7 with alpha 0x80.
  const auto palette = testkit::PatternKingSoftPalette(8);
  const Bytes file = AsfWithRuns(5, 1, palette, {0x03, 0x00, 0x02, 0x80, 0x05, 0x07});
  const DecodeResult decoded = DecodeBytes(DecodeASF, file);
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(decoded.frameCount, 1u);
  EXPECT_EQ(decoded.header.bmiHeader.biWidth, 5);
  // A negative height marks top-down rows, one row here.
  EXPECT_EQ(decoded.header.bmiHeader.biHeight, -1);
  EXPECT_EQ(decoded.header.bmiHeader.biBitCount, 32);
  // 5 pixels x 4 bytes (B, G, R, A) = 20.
  EXPECT_EQ(decoded.header.bmiHeader.biSizeImage, 20u);
  // The three transparent pixels are 12 zero bytes, followed by palette colours 5 and 7 with the
  // run's alpha.
  EXPECT_EQ(Pixels(decoded), Concat({Bytes(12, 0), Bgra(palette[5], 0x80), Bgra(palette[7], 0x80)}));
}

// Four 300 x 7 frames are written once per frame-table form, and each is decoded by index and
// compared with what the writer encoded.
TEST(AsfDecoder, WrittenFramesDecodeAsWritten) {
  const auto palette = testkit::PatternKingSoftPalette(40);
  std::vector<KingSoftFrame> frames;
  for (uint32_t i = 0; i < 4; ++i) frames.push_back(testkit::PatternKingSoftFrame(300, 7, i, 40));
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "offsets from the end of the frame table" : "offsets from the start");
    const Bytes file = testkit::WriteAsf(300, 7, palette, frames, relative);
    for (int32_t f = 0; f < 4; ++f) {
      // After the file come header-only off and the frame index f.
      const DecodeResult decoded = DecodeBytes(DecodeASF, file, false, f);
      ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
      EXPECT_EQ(decoded.frameCount, 4u);
      EXPECT_EQ(decoded.header.bmiHeader.biWidth, 300);
      EXPECT_EQ(decoded.header.bmiHeader.biHeight, -7);
      EXPECT_TRUE(Pixels(decoded) == testkit::ExpectedKingSoftBgra(frames[f], palette, false, SameAlpha)) << f;
    }
    // A header-only request for the last frame reports its size, 300 x 7 x 4 = 8,400 bytes, but
    // returns no pixels.
    const DecodeResult header = DecodeBytes(DecodeASF, file, true, 3);
    EXPECT_EQ(header.result, 1);
    EXPECT_EQ(header.pixels, nullptr);
    EXPECT_EQ(header.header.bmiHeader.biSizeImage, 300u * 7 * 4);
  }
}

TEST(AsfDecoder, ColourCountsPast256KeepTheirTableAndNumbersPastTheCountAreBlack) {
  // 300 colours: the palette keeps 256, the frame table still follows all
  // 300 of them.
  const auto many = testkit::PatternKingSoftPalette(300);
  KingSoftFrame frame(4, 1);
  // Set takes x, y, colour number and alpha. Pixel 0 uses colour 255, the last one the palette
  // keeps, and pixel 1 uses colour 0. Pixels 2 and 3 stay transparent, the 8 zero bytes in the
  // expectation. The writer stores all 300 colours, so the table sits 64 + 1,200 bytes in.
  frame.Set(0, 0, 255, 200);
  frame.Set(1, 0, 0, 200);
  const DecodeResult wide = DecodeBytes(DecodeASF, testkit::WriteAsf(4, 1, many, {frame}));
  ASSERT_EQ(wide.result, 1) << wide.failure.ToString();
  EXPECT_EQ(Pixels(wide), Concat({Bgra(many[255], 200), Bgra(many[0], 200), Bytes(8, 0)}));

  // 3 colours: numbers 3 and 200 read as black, with the run's alpha.
  const auto few = testkit::PatternKingSoftPalette(3);
  // Run 03 40 is followed by colour numbers 02, 03 and C8. All three pixels get alpha 0x40, and
  // only number 2 is below the count of 3.
  const DecodeResult narrow = DecodeBytes(DecodeASF, AsfWithRuns(3, 1, few, {0x03, 0x40, 0x02, 0x03, 0xC8}));
  ASSERT_EQ(narrow.result, 1) << narrow.failure.ToString();
  EXPECT_EQ(Pixels(narrow), Concat({Bgra(few[2], 0x40), Bgra({}, 0x40), Bgra({}, 0x40)}));
}

TEST(AsfDecoder, RunsPastTheRowAreCutAtTheRow) {
  const auto palette = testkit::PatternKingSoftPalette(8);
  const KingSoftColour c1 = palette[1], c2 = palette[2], c3 = palette[3], c4 = palette[4];
  // Every case is a row of width 3. In the first case, 05 FF places colours 1, 2 and 3 and skips
  // both 4s, then 01 FF 4 and 02 00 make row 1. In the second, C8 00 blanks row 0 and 03 10 1 2 3
  // fills row 1. In the third, FF 80 stops after three colours because the one-row buffer is full.
  // In the fourth, 03 20 finds one colour, 2, and leaves two pixels transparent. In the fifth, 00
  // 00 and 00 30 place nothing before 03 00 blanks the row.
  const struct {
    const char* label;
    uint32_t height;
    Bytes runs;
    Bytes expected;
  } cases[] = {
      {"an opaque run of 5 on a row of 3: its last two colours are read and dropped",
       2,
       {0x05, 0xFF, 1, 2, 3, 4, 4, 0x01, 0xFF, 4, 0x02, 0x00},
       Concat({Bgra(c1, 255), Bgra(c2, 255), Bgra(c3, 255), Bgra(c4, 255), Bytes(8, 0)})},
      {"a transparent run of 200 ends its row only",
       2,
       {0xC8, 0x00, 0x03, 0x10, 1, 2, 3},
       Concat({Bytes(12, 0), Bgra(c1, 0x10), Bgra(c2, 0x10), Bgra(c3, 0x10)})},
      {"the last row's run stops at the end of the buffer",
       1,
       {0xFF, 0x80, 1, 2, 3, 4},
       Concat({Bgra(c1, 0x80), Bgra(c2, 0x80), Bgra(c3, 0x80)})},
      {"data that end inside a run leave the rest transparent",
       2,
       {0x01, 0xFF, 4, 0x02, 0x00, 0x03, 0x20, 2},
       Concat({Bgra(c4, 255), Bytes(8, 0), Bgra(c2, 0x20), Bytes(8, 0)})},
      {"empty runs take bytes but no pixels", 1, {0x00, 0x00, 0x00, 0x30, 0x03, 0x00}, Bytes(12, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case must still decode, so only the pixels tell right handling from wrong.
    const DecodeResult decoded = DecodeBytes(DecodeASF, AsfWithRuns(3, c.height, palette, c.runs));
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(Pixels(decoded), c.expected);
  }
}

TEST(AsfDecoder, HostileFilesFailWithAReason) {
  const auto palette = testkit::PatternKingSoftPalette(4);
  const std::vector<KingSoftFrame> frames = {testkit::PatternKingSoftFrame(6, 3, 0, 4),
                                             testkit::PatternKingSoftFrame(6, 3, 1, 4)};
  const Bytes good = testkit::WriteAsf(6, 3, palette, frames);
  // The frame table follows the 64-byte header and the 4-byte colours, which puts it 80 bytes in
  // here. Its entries are 8 bytes with the offset first, so tableAt + 8 is frame 1's offset.
  const size_t tableAt = 64 + 4 * palette.size();
  // Copies the good file and stores one or two little-endian values in it, where a second position
  // of 0 skips the second store. The header fields used below are width at 16, height at 20, frame
  // count at 24 and colour count at 32.
  auto with = [&](size_t at, uint32_t value, size_t at2 = 0, uint32_t value2 = 0) {
    Bytes bytes = good;
    StoreU32le(&bytes[at], value);
    if (at2 != 0) StoreU32le(&bytes[at2], value2);
    return bytes;
  };
  // good.size() / 4 colours alone fill as many bytes as the whole file, so after the 64-byte
  // header the table starts past the end. 0x20000000 frame entries of 8 bytes make a 4 GiB table.
  const struct {
    const char* label;
    Bytes file;
    int32_t frame;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 47), 0},
      {"wrong signature", with(0, 0x21465341), 0},
      {"frame 2 of 2", good, 2},
      {"frame -1", good, -1},
      {"zero width", with(16, 0), 0},
      {"zero height", with(20, 0), 0},
      {"wider than any frame", with(16, 0x10001), 0},
      {"65,536 x 65,536 pixels pass the frame size limit", with(16, 0x10000, 20, 0x10000), 0},
      {"the largest width", with(16, 0xFFFFFFFF), 0},
      {"a colour count that puts the table past the data", with(32, 0xFFFFFFFF), 0},
      {"a colour count just past the data", with(32, static_cast<uint32_t>(good.size() / 4)), 0},
      {"a frame count whose table passes the data", with(24, 0x20000000), 1},
      {"the largest frame count", with(24, 0xFFFFFFFF), 1},
      {"a frame offset at the end of the data", with(tableAt + 8, static_cast<uint32_t>(good.size())), 1},
      {"a frame offset far past the data", with(tableAt + 8, 0xFFFFFFF0), 1},
  };
  // Each file is tried in both modes, and each attempt must return no pixels and a non-empty
  // reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool headerOnly : {false, true}) {
      const DecodeResult decoded = DecodeBytes(DecodeASF, c.file, headerOnly, c.frame);
      EXPECT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.pixels, nullptr);
      EXPECT_FALSE(decoded.failure.what.empty());
    }
  }
  // The frame count is reported before a frame is refused.
  EXPECT_EQ(DecodeBytes(DecodeASF, good, false, 5).frameCount, 2u);
  // A first table entry of 0 counts from the end of the table: an offset
  // there past the data is refused as well.
  Bytes relative = testkit::WriteAsf(6, 3, palette, frames, true);
  // Frame 1's offset becomes the file size, and counted from the table's end it lands further out
  // still. Frame 1 is therefore refused, while the untouched frame 0 decodes.
  StoreU32le(&relative[tableAt + 8], static_cast<uint32_t>(relative.size()));
  EXPECT_EQ(DecodeBytes(DecodeASF, relative, false, 1).result, 0);
  EXPECT_EQ(DecodeBytes(DecodeASF, relative, false, 0).result, 1);
}

}  // namespace
}  // namespace zentrova
