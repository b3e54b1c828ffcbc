// The JPG writer: a three-component baseline JFIF for every accepted depth,
// the alpha channel dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/MemoryFile.h"
#include "output/JpegEncoder.h"
#include "output/OutputTestSupport.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using outtest::EncodeFrame;
using outtest::Expectation;
using outtest::ExpectedRgba;
using outtest::MakeFrame;
using outtest::ReadWithPillow;
using outtest::TestFrame;
using platform::testing::ScratchFolder;

// Returns a view over the vector's bytes without copying them, so the vector must outlive the
// view; at the call below the encoded result is still in scope while the file is written.
std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The start-of-frame markers of a JPEG stream, with the component count of
// each, walking the marker segments up to the first scan.
struct FrameMarkers {
  // Start-of-frame counts are kept apart so a test can show the stream has exactly one baseline
  // frame and no other kind.
  int baseline = 0;     // SOF0
  int progressive = 0;  // SOF2
  int otherSof = 0;
  // Stays -1 when no start-of-frame segment was long enough to hold a component count.
  int components = -1;
  bool jfif = false;
};

// Each segment after the start-of-image bytes is 0xFF, a marker byte and a big-endian length that
// counts its own two bytes but not the marker, so the next segment is 2 + length further on. If
// the stream does not begin with 0xFF 0xD8, the defaults come back: no JFIF and components -1.
FrameMarkers ScanMarkers(const std::vector<uint8_t>& jpeg) {
  FrameMarkers m;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return m;
  size_t at = 2;
  // Needs four readable bytes (marker and length), and stops at any byte that does not begin a
  // marker.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    // For example, length bytes 0x00 0x11 give 17, so the next marker is 19 bytes after this one.
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    // A segment claiming more bytes than remain ends the walk instead of reading past the buffer.
    if (marker == 0xDA || at + 2 + length > jpeg.size()) break;  // start of scan
    const uint8_t* data = &jpeg[at + 4];
    if (marker == 0xE0 && length >= 7 &&
        std::string(reinterpret_cast<const char*>(data), 5) == std::string("JFIF\0", 5)) {
      m.jfif = true;
    }
    // 0xC4, 0xC8 and 0xCC sit inside the start-of-frame range but are not frame headers, so they
    // are not counted.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (marker == 0xC0) {
        ++m.baseline;
      } else if (marker == 0xC2) {
        ++m.progressive;
      } else {
        ++m.otherSof;
      }
      // The payload holds precision (1 byte), height (2) and width (2), then the component count
      // at offset 5; a length of at least 8 guarantees that byte lies inside the segment.
      if (length >= 8) m.components = data[5];
    }
    at += 2 + length;
  }
  return m;
}

TEST(OutputJpeg, AcceptedDepthsGiveThreeComponentBaselineJfif) {
  ScratchFolder scratch;
  for (uint16_t bits : {8, 16, 24, 32}) {
    // A positive height is a bottom-up frame and a negative one is top-down; both must decode
    // upright to 24 rows.
    for (int32_t height : {24, -24}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " height " + std::to_string(height));
      TestFrame frame = MakeFrame(bits, 32, height, /*smooth=*/true);
      // Palette alpha and pixel alpha are dropped, never blended: give the
      // frames some to prove it.
      if (bits == 8) frame.header.bmiColors[3].rgbReserved = 255;
      const outtest::Encoded out = EncodeFrame(EncodeJpeg, frame);
      // 1 is success here; the refusal test below expects 0.
      ASSERT_EQ(out.result, 1);
      const FrameMarkers markers = ScanMarkers(out.bytes);
      EXPECT_TRUE(markers.jfif);
      EXPECT_EQ(markers.baseline, 1);
      EXPECT_EQ(markers.progressive, 0);
      EXPECT_EQ(markers.otherSof, 0);
      EXPECT_EQ(markers.components, 3);

      const outtest::PillowImage image = ReadWithPillow(scratch.WriteFile("frame.jpg", Text(out.bytes)));
      // When the Pillow reader cannot be run, the structural checks above still stand and the
      // pixel checks are skipped.
      if (image.unavailable) GTEST_SKIP() << image.error;
      ASSERT_TRUE(image.opened) << image.error;
      EXPECT_EQ(image.format, "JPEG");
      EXPECT_EQ(image.mode, "RGB");
      EXPECT_EQ(image.layers, 3);
      EXPECT_TRUE(image.jfif);
      EXPECT_FALSE(image.progressive);
      EXPECT_EQ(image.width, 32);
      EXPECT_EQ(image.height, 24);
      Expectation how;
      how.wide16 = Expectation::Wide16::Shift;
      how.paletteAlpha = false;
      how.pixelAlpha = false;
      const outtest::Difference d = outtest::Compare(image.rgba, ExpectedRgba(frame, how));
      // Smooth pictures survive quality 75 closely; a flipped or
      // channel-swapped picture would be off by far more.
      EXPECT_LE(d.max, 24);
      EXPECT_LE(d.mean, 2.5);
    }
  }
}

TEST(OutputJpeg, BottomUpAndTopDownFramesGiveTheSameFile) {
  const TestFrame up = MakeFrame(24, 16, 8, true);
  const TestFrame down = MakeFrame(24, 16, -8, true);
  const outtest::Encoded a = EncodeFrame(EncodeJpeg, up);
  const outtest::Encoded b = EncodeFrame(EncodeJpeg, down);
  ASSERT_EQ(a.result, 1);
  // Byte-identical output shows that row order is normalised before encoding, not just flipped
  // afterwards.
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST(OutputJpeg, RefusesOtherDepthsAndCompressedRows) {
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t compression;
  } cases[] = {{"1-bit", 1, BI_RGB}, {"4-bit", 4, BI_RGB}, {"run-length 8-bit", 8, BI_RLE8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame frame = MakeFrame(c.bits, 8, 8);
    frame.header.bmiHeader.biCompression = c.compression;
    const outtest::Encoded out = EncodeFrame(EncodeJpeg, frame);
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.bytes.empty());
  }
  TestFrame frame = MakeFrame(24, 8, 8);
  frame.pixels.clear();
  // A frame with no pixel data is refused as well.
  EXPECT_EQ(EncodeFrame(EncodeJpeg, frame).result, 0);
}

TEST(OutputJpeg, WritesFromTheStartPositionAndFailsOnAShortWrite) {
  TestFrame frame = MakeFrame(24, 40, 30);
  CMemoryFile file;
  ASSERT_TRUE(file.WriteExact("1234567", 7));
  // The second argument is the start position: seven bytes are already in the file, so the JPEG
  // start marker must land at offsets 7 and 8.
  ASSERT_EQ(EncodeJpeg(file, 7, frame.pixels.data(), frame.header, nullptr), 1);
  EXPECT_EQ(file.GetBuffer()[7], 0xFF);
  EXPECT_EQ(file.GetBuffer()[8], 0xD8);

  std::vector<uint8_t> block(64);
  CMemoryFile small(block.data(), static_cast<uint32_t>(block.size()), false);
  // The 64-byte fixed block cannot hold the encoded frame, so the short write makes the encoder
  // return 0.
  EXPECT_EQ(EncodeJpeg(small, 0, frame.pixels.data(), frame.header, nullptr), 0);
}

}  // namespace
}  // namespace zentrova
