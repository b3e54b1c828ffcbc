// The DOS game's RLE sprites through codec row 11: runs across rows, short
// data, skipped bytes, round trips of encoded images and refused sprites.
#include "formats/mkf/MkfRleSprite.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "file/MemoryFile.h"
#include "formats/mkf/MkfTestSupport.h"
#include "picture/CodecTable.h"

namespace zentrova {
namespace {

using mkftest::Bytes;
using mkftest::IndexImage;

// Holds one decode: the decoder's return value (1 when accepted, 0 when refused), the header it
// filled in, and the pixel bytes, which are copied only when the decode returned 1 with a buffer.
struct Sprite {
  int result = 0;
  FrameHeader header;
  Bytes pixels;
};

// Decodes through row 11 with a grey palette in the header (entry i is
// (i, i, i), fourth byte 0), as the picture source leaves it.
Sprite DecodeSprite(const Bytes& data, int32_t frame = 0, FrameRecord* record = nullptr) {
  Sprite out;
  for (int i = 0; i < 256; ++i) {
    out.header.bmiColors[i] = RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  }
  // Row 11 of the codec table must resolve to the RLE sprite decoder itself, so each test checks
  // the lookup as well as the decoder.
  const DecoderFn decoder = FindDecoder(11);
  EXPECT_EQ(decoder, &DecodeMkfRleSprite);
  CReadOnlyMemoryFile file(data.data(), static_cast<uint32_t>(data.size()), false);
  DecodedPixels pixels;
  uint32_t frames = 0;
  out.result = decoder(file, 0, static_cast<uint32_t>(data.size()), pixels, out.header, frame, &frames, record);
  // This is checked on every call, refused sprites included, so the decoder must report one frame
  // even when it returns 0.
  EXPECT_EQ(frames, 1u);
  if (out.result == 1 && pixels.buffer) {
    // ImageSize(header) gives the byte count of the decoded image; a header-only decode brings
    // back no buffer and leaves `pixels` empty.
    out.pixels.assign(pixels.buffer.get(), pixels.buffer.get() + ImageSize(out.header));
  }
  return out;
}

// Bytes 03 00 and 01 00 give width 3 and height 1. 0x82 has its top bit set, so its low bits (2)
// become transparent pixels of four zero bytes each. 0x01 copies one index, 7, which the grey
// palette shows as 7, 7, 7 with alpha 255.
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
  // Traces: 0x03 copies 9, 8, 7, which fills row 0 and runs on into row 1, and then 0x81 makes the
  // last pixel transparent. Any pixel that short data never reaches stays zero. A 1 x 1 sprite
  // keeps only the first of five indices.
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
  record.externalPalette = quads;  // preferred over the header's palette
  // Each image is encoded by the helper and must decode to the colours derived from `palette`,
  // which reaches the decoder only through the record, not through the grey header.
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
  // 0x0960 is 2,400 and 0x0898 is 2,200, so the image needs 2,400 x 2,200 x 4 = 21,120,000 bytes,
  // which is above 20,971,520. A sprite holds only frame 0, so frame 1 is refused.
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
  // With headerOnly set, the 5 x 4 sprite is accepted without pixels. biSizeImage is still 5 x 4 x
  // 4 = 80 bytes of 32-bit pixels.
  headerOnly.headerOnly = true;
  const Sprite s = DecodeSprite({5, 0, 4, 0}, 0, &headerOnly);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.header.bmiHeader.biSizeImage, 80u);
  EXPECT_TRUE(s.pixels.empty());
}

}  // namespace
}  // namespace zentrova
