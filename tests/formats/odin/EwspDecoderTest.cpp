// EWSP containers through codec row 19: frames decoded with the
// container's palette, the frame count, the caller's palette put back,
// and hostile containers.
#include "formats/odin/EwspDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "support/ImageFixtures.h"
#include "support/OdinWriters.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using test::DecodeBytes;
using test::DecodeResult;
using testkit::ShpRun;
using testkit::ShpSprite;
using testkit::WriteEwsp;
using testkit::WriteShp;

// Builds a two-row sprite: row 0 is one run of `width` palette indices starting at column 0, and
// row 1 is one index, 200, starting at column 1. The indices follow 7*i+1, so width 3 gives 1, 8,
// 15. For pixel kind 4, each value also carries high bits (0x8000 in row 0, 0x2000 in row 1),
// which the decoding test expects in the top byte of the decoded pixel.
ShpSprite PaletteSprite(uint32_t bodyKind, uint32_t pixelKind, uint32_t width, int32_t x) {
  ShpSprite s;
  s.bodyKind = bodyKind;
  s.pixelKind = pixelKind;
  s.width = width;
  s.height = 2;
  s.x = x;
  s.rows = {{ShpRun{0, {}}}, {ShpRun{1, {}}}};
  for (uint32_t i = 0; i < width; ++i) s.rows[0][0].values.push_back((7 * i + 1) | (pixelKind == 4 ? 0x8000 : 0));
  s.rows[1][0].values.push_back(200 | (pixelKind == 4 ? 0x2000 : 0));
  return s;
}

// The container holds two frames that differ in body kind, pixel kind, width and x position, and
// both use the pattern palette. This lets one file check that each frame index decodes its own
// sprite.
Bytes TwoFrames() {
  return WriteEwsp({WriteShp(PaletteSprite(0x300, 2, 3, -4)), WriteShp(PaletteSprite(0x301, 4, 5, 9))},
                   testkit::PatternShpPalette());
}

// Reads one pixel as a little-endian 32-bit value, using a row stride of biWidth*4 bytes with no
// padding. The size_t cast keeps the offset product out of 32-bit arithmetic.
uint32_t PixelAt(const DecodeResult& decoded, uint32_t x, uint32_t y) {
  const uint8_t* p = decoded.pixels.get() + (size_t{y} * decoded.header.bmiHeader.biWidth + x) * 4;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A lookup of kFormatEwsp in the codec table must return DecodeEWSP itself.
TEST(EwspDecoder, IsRow19) { EXPECT_EQ(FindDecoder(kFormatEwsp), &DecodeEWSP); }

// Frame 0 has width 3, so its row 0 holds indices 1, 8 and 15, and pixel (2,0) shows palette[15].
// Frame 1 has width 5, so its last index is 7*4+1 = 29. Index 200 sits at column 1 of row 1, so
// column 0 of that row is never written and reads 0.
TEST(EwspDecoder, FramesUseTheContainersPalette) {
  const Bytes file = TwoFrames();
  const std::array<uint16_t, 256> palette = testkit::PatternShpPalette();
  const DecodeResult first = DecodeBytes(DecodeEWSP, file);
  ASSERT_EQ(first.result, 1) << first.failure.ToString();
  EXPECT_EQ(first.frameCount, 2u);
  EXPECT_EQ(first.header.bmiHeader.biWidth, 3);
  EXPECT_EQ(PixelAt(first, 2, 0), Expand565(palette[15]));
  EXPECT_EQ(PixelAt(first, 1, 1), Expand565(palette[200]));
  EXPECT_EQ(PixelAt(first, 0, 1), 0u);
  EXPECT_EQ(first.record.offsetX, -4);

  // The trailing 1 asks for the second frame, index 1. frameCount still reports both frames.
  const DecodeResult second = DecodeBytes(DecodeEWSP, file, false, 1);
  ASSERT_EQ(second.result, 1) << second.failure.ToString();
  EXPECT_EQ(second.frameCount, 2u);
  EXPECT_EQ(second.header.bmiHeader.biWidth, 5);
  // For pixel kind 4, the low 24 bits are the palette colour and the top byte comes from the
  // value's high bits: 0x8000 gives 0x80 and 0x2000 gives 0x20.
  EXPECT_EQ(PixelAt(second, 4, 0), (Expand565(palette[29]) & 0xFFFFFFu) | 0x80000000u);
  EXPECT_EQ(PixelAt(second, 1, 1), (Expand565(palette[200]) & 0xFFFFFFu) | 0x20000000u);
  EXPECT_EQ(second.record.offsetX, 9);
  EXPECT_FALSE(second.record.importable);
}

// While decoding, the decoder swaps in the container's palette. Afterwards, record.externalPalette
// must point at the caller's array again.
TEST(EwspDecoder, TheCallersPaletteIsPutBack) {
  const Bytes file = TwoFrames();
  CReadOnlyMemoryFile memory(file.data(), static_cast<uint32_t>(file.size()), false);
  std::array<RGBQUAD, 256> mine{};
  FrameRecord record;
  record.externalPalette = mine.data();
  DecodedPixels pixels;
  FrameHeader header;
  uint32_t frames = 0;
  // Asks for frame 1 directly, with the frame-count and record pointers supplied.
  ASSERT_EQ(DecodeEWSP(memory, 0, static_cast<uint32_t>(file.size()), pixels, header, 1, &frames, &record), 1);
  EXPECT_EQ(record.externalPalette, mine.data());
  EXPECT_EQ(frames, 2u);
  // Without a record the palette still reaches the frame.
  DecodedPixels again;
  // Null frame-count and record pointers must be accepted.
  ASSERT_EQ(DecodeEWSP(memory, 0, static_cast<uint32_t>(file.size()), again, header, 0, nullptr, nullptr), 1);
}

// Each case damages one field of a valid container. Decoding must then return 0 and leave no
// pixels, and the failure text must contain the case's reason.
TEST(EwspDecoder, HostileContainersFailWithAReason) {
  const Bytes file = TwoFrames();
  // Works on its own copy of the bytes, overwriting a little-endian 32-bit word at `at`.
  const auto patched = [](Bytes bytes, size_t at, uint32_t value) {
    StoreU32le(&bytes[at], value);
    return bytes;
  };
  // Within the frame table, word 4 holds a frame's position and word 8 holds a value whose huge
  // setting passes the end of the data.
  const uint32_t table = testkit::kEwspTableAt;
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t frame;
    const char* reason;
  };
  // The header offsets used here are: 0 the signature, 4 the version (0x300 expected), 8 the frame
  // count and 16 the palette position. Frame indices 2 and -1 fall outside the two frames. The
  // last case zeroes the first word of frame 0's data.
  const Case cases[] = {
      {"short header", Bytes(file.begin(), file.begin() + 79), 0, "80-byte header"},
      {"signature", patched(file, 0, 0x50535746), 0, "signature"},
      {"version", patched(file, 4, 0x301), 0, "not 0x300"},
      {"frame 2 of 2", file, 2, "not below the frame count"},
      {"frame -1", file, -1, "not below the frame count"},
      {"no frames", patched(file, 8, 0), 0, "not below the frame count"},
      {"frame table past the data", patched(file, 8, 0x40000000), 0, "passes the end"},
      {"palette past the data", patched(file, 16, static_cast<uint32_t>(file.size()) - 100), 0, "palette"},
      {"frame past the data", patched(file, table + 8, 0xFFFFFF00), 0, "passes the end"},
      {"frame position past the data", patched(file, table + 4, 0xFFFFFFF0), 0, "passes the end"},
      {"frame not an SHP", patched(file, LoadU32le(file, table + 4), 0), 0, "TLHS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeResult decoded = DecodeBytes(DecodeEWSP, c.bytes, false, c.frame);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.pixels, nullptr);
    EXPECT_NE(decoded.failure.what.find(c.reason), std::string::npos) << decoded.failure.ToString();
  }
}

}  // namespace
}  // namespace zentrova
