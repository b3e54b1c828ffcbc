// SHD shadow masks through codec row 53: the run example, the grey palette
// with its one opaque entry, padded rows, frames written by the test-side
// writer, and hostile files (runs past the row, offsets past the data).
#include "formats/kingsoft/ShdDecoder.h"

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
using testkit::KingSoftFrame;

// Includes each row's padding, since it copies ImageSize bytes.
Bytes Pixels(const DecodeResult& decoded) {
  if (!decoded.pixels) return {};
  return Bytes(decoded.pixels.get(), decoded.pixels.get() + ImageSize(decoded.header));
}

// The frame's rows without their padding.
Bytes Rows(const DecodeResult& decoded) {
  // The height is negated because the decoder writes top-down. RowStride pads 8-bit rows; a
  // 5-pixel row takes 8 bytes, as the run example checks.
  const uint32_t width = static_cast<uint32_t>(decoded.header.bmiHeader.biWidth);
  const uint32_t height = static_cast<uint32_t>(-decoded.header.bmiHeader.biHeight);
  const uint32_t stride = RowStride(width, 8);
  Bytes out;
  for (uint32_t y = 0; y < height; ++y) {
    out.insert(out.end(), decoded.pixels.get() + y * stride, decoded.pixels.get() + y * stride + width);
  }
  return out;
}

// A one-frame SHD of width x height whose runs are `runs`.
Bytes ShdWithRuns(uint32_t width, uint32_t height, const Bytes& runs) {
  // SHD has no palette, so the one-frame file is cut after the 128-byte header, the 4-byte offset
  // table and the 20-byte frame header. The given runs are then appended.
  Bytes file = testkit::WriteShd({KingSoftFrame(width, height)});
  file.resize(128 + 4 + 20);
  file.insert(file.end(), runs.begin(), runs.end());
  return file;
}

// 0 where the frame has a pixel (shadow), 255 elsewhere.
Bytes ExpectedMask(const KingSoftFrame& frame) {
  // Expected decoder output for a frame: pixels with any alpha become 0, and empty pixels become
  // 255.
  Bytes out;
  for (const uint8_t alpha : frame.alphas) out.push_back(alpha != 0 ? 0 : 255);
  return out;
}

TEST(ShdDecoder, IsRow53) { EXPECT_EQ(FindDecoder(kFormatShd), &DecodeSHD); }

// Row 0 gets three 255s from 0x83 and two 0s from 0x02, and the padding up to the 8-byte stride
// stays 0. The palette is a grey ramp in which only entry 0 has alpha 255, so shadow pixels are
// opaque black and everything else is clear.
TEST(ShdDecoder, TheRunExampleOnAPaddedRow) {
  // 0x83: three pixels of 255 (nothing); 0x02: two pixels of 0 (shadow).
  const DecodeResult decoded = DecodeBytes(DecodeSHD, ShdWithRuns(5, 1, {0x83, 0x02}));
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  const BITMAPINFOHEADER& h = decoded.header.bmiHeader;
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, -1);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biSizeImage, 8u);
  EXPECT_EQ(Pixels(decoded), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& q = decoded.header.bmiColors[i];
    EXPECT_EQ(q.rgbBlue, i);
    EXPECT_EQ(q.rgbGreen, i);
    EXPECT_EQ(q.rgbRed, i);
    EXPECT_EQ(q.rgbReserved, i == 0 ? 255 : 0) << i;
  }
  EXPECT_TRUE(HasAlpha(decoded.header));
}

// A 300-pixel row checks widths past 255, and a header-only decode of frame 1 still reports its
// size. 300 is a multiple of 4, so no padding is added and the size is 1200.
TEST(ShdDecoder, WrittenFramesDecodeAsWritten) {
  const std::vector<KingSoftFrame> frames = {testkit::PatternKingSoftFrame(7, 3, 0, 1),
                                             testkit::PatternKingSoftFrame(300, 4, 1, 1)};
  const Bytes file = testkit::WriteShd(frames);
  for (int32_t f = 0; f < 2; ++f) {
    const DecodeResult decoded = DecodeBytes(DecodeSHD, file, false, f);
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(decoded.frameCount, 2u);
    EXPECT_EQ(Rows(decoded), ExpectedMask(frames[f])) << f;
  }
  const DecodeResult header = DecodeBytes(DecodeSHD, file, true, 1);
  EXPECT_EQ(header.result, 1);
  EXPECT_EQ(header.pixels, nullptr);
  EXPECT_EQ(header.header.bmiHeader.biSizeImage, 300u * 4);
  EXPECT_EQ(header.header.bmiColors[0].rgbReserved, 255);
}

// All rows are 3 pixels wide. Any part of a run past its row is dropped, not carried into the next
// row. Runs of length 0 draw nothing. Pixels that no data reach stay 255 (nothing).
TEST(ShdDecoder, RunsPastTheRowAreCutAtTheRowAndUnreachedPixelsShowNothing) {
  const struct {
    const char* label;
    uint32_t height;
    Bytes runs;
    Bytes rows;
  } cases[] = {
      {"a shadow run of 5 on a row of 3", 2, {0x05, 0x81, 0x02}, {0, 0, 0, 255, 0, 0}},
      {"a run of nothing of 0x7F", 2, {0xFF, 0x01, 0x82}, {255, 255, 255, 0, 255, 255}},
      {"the last row's run stops at the end of the buffer", 1, {0x7F}, {0, 0, 0}},
      {"data that end early", 2, {0x01}, {0, 255, 255, 255, 255, 255}},
      {"empty runs", 1, {0x00, 0x80, 0x00, 0x01}, {0, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const DecodeResult decoded = DecodeBytes(DecodeSHD, ShdWithRuns(3, c.height, c.runs));
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(Rows(decoded), c.rows);
  }
}

TEST(ShdDecoder, HostileFilesFailWithAReason) {
  const Bytes good = testkit::WriteShd({testkit::PatternKingSoftFrame(6, 3, 0, 1)});
  // With one frame, the offset table is a single word, so the frame header starts at 132.
  const size_t frameAt = 128 + 4;
  auto with = [&](size_t at, uint32_t value, size_t at2 = 0, uint32_t value2 = 0) {
    Bytes bytes = good;
    StoreU32le(&bytes[at], value);
    if (at2 != 0) StoreU32le(&bytes[at2], value2);
    return bytes;
  };
  const struct {
    const char* label;
    Bytes file;
    int32_t frame;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 95), 0},
      {"no frame table", Bytes(good.begin(), good.begin() + 128), 0},
      {"wrong signature", with(0, 0x20444852), 0},
      {"frame 1 of 1", good, 1},
      {"zero width", with(frameAt + 4, 0), 0},
      {"65,536 x 65,536 pixels", with(frameAt + 4, 0x10000, frameAt + 8, 0x10000), 0},
      {"a negative width", with(frameAt + 4, 0x80000000), 0},
      {"the largest frame count", with(76, 0xFFFFFFFF), 0},
      {"a frame offset past the data", with(128, static_cast<uint32_t>(good.size())), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Full and header-only decodes must both fail, return no pixels and state a reason.
    for (const bool headerOnly : {false, true}) {
      const DecodeResult decoded = DecodeBytes(DecodeSHD, c.file, headerOnly, c.frame);
      EXPECT_EQ(decoded.result, 0);
      EXPECT_EQ(decoded.pixels, nullptr);
      EXPECT_FALSE(decoded.failure.what.empty());
    }
  }
}

}  // namespace
}  // namespace zentrova
