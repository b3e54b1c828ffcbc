// The BMP writer: the frame goes into the file exactly as it is in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/MemoryFile.h"
#include "output/BmpEncoder.h"
#include "output/OutputTestSupport.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using outtest::EncodeFrame;
using outtest::Expectation;
using outtest::ExpectedRgba;
using outtest::LoadU32le;
using outtest::MakeFrame;
using outtest::ReadWithPillow;
using outtest::TestFrame;
using platform::testing::ScratchFolder;

// Views the bytes as text without copying, for WriteFile; the view is valid only while bytes
// lives.
std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(OutputBmp, EveryDepthIsWrittenAsItIsAndReadsBack) {
  ScratchFolder scratch;
  // Each bit depth, with a bottom-up (positive) and a top-down (negative) height.
  for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
    for (int32_t height : {5, -5}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " height " + std::to_string(height));
      const TestFrame frame = MakeFrame(bits, 7, height);
      const outtest::Encoded out = EncodeFrame(EncodeBmp, frame);
      ASSERT_EQ(out.result, 1);
      const uint32_t headerSize = HeaderSize(frame.header);
      // A 14-byte file header, the info header and palette as HeaderSize counts them, then the
      // pixels with nothing added or changed.
      ASSERT_EQ(out.bytes.size(), 14 + headerSize + frame.pixels.size());
      EXPECT_EQ(out.bytes[0], 'B');
      EXPECT_EQ(out.bytes[1], 'M');
      // File size at byte 2, a zero reserved word at 6 and the pixel offset at 10, all
      // little-endian.
      EXPECT_EQ(LoadU32le(&out.bytes[2]), out.bytes.size());
      EXPECT_EQ(LoadU32le(&out.bytes[6]), 0u);
      EXPECT_EQ(LoadU32le(&out.bytes[10]), 14 + headerSize);
      // The header as held in memory (this machine is little-endian, as the
      // file is), then the rows unchanged: a bottom-up frame stays bottom-up.
      EXPECT_EQ(std::memcmp(&out.bytes[14], &frame.header, headerSize), 0);
      EXPECT_EQ(std::memcmp(&out.bytes[14 + headerSize], frame.pixels.data(), frame.pixels.size()), 0);

      const std::string path = scratch.WriteFile("frame.bmp", Text(out.bytes));
      const outtest::PillowImage image = ReadWithPillow(path);
      // Without Pillow the rest is skipped rather than failed; the skip ends the whole test, not
      // just this pass of the loop.
      if (image.unavailable) GTEST_SKIP() << image.error;
      ASSERT_TRUE(image.opened) << image.error;
      EXPECT_EQ(image.format, "BMP");
      EXPECT_EQ(image.width, 7);
      // Both heights read back as 5 rows; the sign sets only the row order.
      EXPECT_EQ(image.height, 5);
      // Readers of BMP take no alpha from a 32-bit BI_RGB file or a palette,
      // and widen 5-bit components by c x 255 / 31.
      Expectation how;
      how.wide16 = Expectation::Wide16::Scale;
      how.paletteAlpha = false;
      how.pixelAlpha = false;
      EXPECT_EQ(image.rgba, ExpectedRgba(frame, how));
    }
  }
}

TEST(OutputBmp, BitFieldsAreWrittenWithTheirMasks) {
  TestFrame frame = MakeFrame(16, 6, 3);
  frame.header.bmiHeader.biCompression = BI_BITFIELDS;
  // 5-6-5 masks for red, green and blue.
  frame.header.SetMasks(0xF800, 0x07E0, 0x001F);
  const outtest::Encoded out = EncodeFrame(EncodeBmp, frame);
  ASSERT_EQ(out.result, 1);
  // 52 is the 40-byte info header plus three 4-byte masks, so the pixels start at 66.
  EXPECT_EQ(LoadU32le(&out.bytes[10]), 14u + 52u);
  // biCompression lies 16 bytes into the info header and the masks at 40, 44 and 48.
  EXPECT_EQ(LoadU32le(&out.bytes[14 + 16]), BI_BITFIELDS);
  EXPECT_EQ(LoadU32le(&out.bytes[14 + 40]), 0xF800u);
  EXPECT_EQ(LoadU32le(&out.bytes[14 + 44]), 0x07E0u);
  EXPECT_EQ(LoadU32le(&out.bytes[14 + 48]), 0x001Fu);
  EXPECT_EQ(std::memcmp(&out.bytes[66], frame.pixels.data(), frame.pixels.size()), 0);
}

TEST(OutputBmp, CompressedFramesWriteTheirStoredBytes) {
  ScratchFolder scratch;
  // RLE8 of a 4 x 2 picture: bottom row four of index 1, then end of line;
  // top row four of index 2, end of bitmap.
  TestFrame frame;
  ResetHeader(frame.header);
  frame.header.bmiHeader.biWidth = 4;
  frame.header.bmiHeader.biHeight = 2;
  frame.header.bmiHeader.biBitCount = 8;
  frame.header.bmiHeader.biCompression = BI_RLE8;
  frame.header.bmiHeader.biClrUsed = 4;
  frame.pixels = {4, 1, 0, 0, 4, 2, 0, 1};
  frame.header.bmiHeader.biSizeImage = static_cast<uint32_t>(frame.pixels.size());
  frame.header.bmiColors[1] = RGBQUAD{10, 20, 30, 0};
  frame.header.bmiColors[2] = RGBQUAD{200, 100, 50, 0};
  const outtest::Encoded out = EncodeFrame(EncodeBmp, frame);
  ASSERT_EQ(out.result, 1);
  // 14 + 40 + four palette entries of 4 bytes + the 8 stored bytes, which therefore start at 70.
  ASSERT_EQ(out.bytes.size(), 14u + 40u + 16u + 8u);
  EXPECT_EQ(std::memcmp(&out.bytes[70], frame.pixels.data(), 8), 0);

  const outtest::PillowImage image = ReadWithPillow(scratch.WriteFile("rle.bmp", Text(out.bytes)));
  if (image.unavailable) GTEST_SKIP() << image.error;
  ASSERT_TRUE(image.opened) << image.error;
  // RGBQUAD is blue, green, red: entry 2 gives 50, 100, 200 for the four top-row pixels first,
  // then entry 1 gives 30, 20, 10 for the bottom row.
  const std::vector<uint8_t> expected = {50, 100, 200, 255, 50, 100, 200, 255, 50, 100, 200, 255, 50, 100, 200, 255,
                                         30, 20,  10,  255, 30, 20,  10,  255, 30, 20,  10,  255, 30, 20,  10,  255};
  EXPECT_EQ(image.rgba, expected);
}

TEST(OutputBmp, WritesFromTheStartPosition) {
  const TestFrame frame = MakeFrame(24, 3, 2);
  TestFrame copy = frame;
  CMemoryFile file;
  // The file already holds 4 bytes, and EncodeBmp is given 4 as its start.
  ASSERT_TRUE(file.WriteExact("head", 4));
  ASSERT_EQ(EncodeBmp(file, 4, copy.pixels.data(), copy.header, nullptr), 1);
  EXPECT_EQ(std::memcmp(file.GetBuffer(), "headBM", 6), 0);
  // 54 = 14 + 40: a 24-bit frame has no palette.
  EXPECT_EQ(file.GetSize32(), 4u + 54u + frame.pixels.size());
}

TEST(OutputBmp, RefusesBadFramesWithoutWriting) {
  struct Case {
    const char* name;
    void (*spoil)(TestFrame&);
  } cases[] = {
      {"no pixels", [](TestFrame& f) { f.pixels.clear(); }},
      {"invalid bit count", [](TestFrame& f) { f.header.bmiHeader.biBitCount = 7; }},
      {"zero width", [](TestFrame& f) { f.header.bmiHeader.biWidth = 0; }},
      {"image size larger than the rows", [](TestFrame& f) { f.header.bmiHeader.biSizeImage += 4; }},
      {"image size smaller than the rows", [](TestFrame& f) { f.header.bmiHeader.biSizeImage -= 4; }},
      // 52 bytes of header and masks plus 256 entries would read past the
      // 1,064-byte frame header.
      {"bit fields with a full palette",
       [](TestFrame& f) {
         f.header.bmiHeader.biCompression = BI_BITFIELDS;
         f.header.bmiHeader.biClrUsed = 256;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils one thing of a fresh 4 x 4, 16-bit frame; the encoder must return 0 with no
    // byte written.
    TestFrame frame = MakeFrame(16, 4, 4);
    c.spoil(frame);
    const outtest::Encoded out = EncodeFrame(EncodeBmp, frame);
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.bytes.empty());
  }
}

}  // namespace
}  // namespace zentrova
