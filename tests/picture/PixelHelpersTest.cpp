// The pixel helpers of the frame image: strides, palette sizes, header
// validation, flipping, compositing and the 16-bit expansions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Limits.h"
#include "picture/FrameHeader.h"

namespace zentrova {
namespace {

// Sets only the six given fields; the rest keep the default-constructed state, which the reset
// test shows has biSize 40 and one plane.
FrameHeader MakeHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression = BI_RGB,
                       uint32_t sizeImage = 0, uint32_t clrUsed = 0) {
  FrameHeader h;
  h.bmiHeader.biWidth = width;
  h.bmiHeader.biHeight = height;
  h.bmiHeader.biBitCount = bits;
  h.bmiHeader.biCompression = compression;
  h.bmiHeader.biSizeImage = sizeImage;
  h.bmiHeader.biClrUsed = clrUsed;
  return h;
}

// The stride is width times bits, rounded up to whole 32-bit words, times 4. So 33 one-bit pixels
// need 2 words (8 bytes), 13 eight-bit pixels take 104 bits or 4 words (16 bytes), and 5 pixels at
// 24 bits take 120 bits (16 bytes). A negative width counts by its size, and zero bits give 0.
TEST(PicturePixelHelpers, RowStridePadsToFourBytes) {
  struct Case {
    int64_t width;
    uint32_t bits;
    uint32_t stride;
  } cases[] = {
      {1, 1, 4},  {32, 1, 4},  {33, 1, 8},  {3, 4, 4},  {9, 4, 8},  {13, 8, 16}, {16, 8, 16}, {1, 16, 4},
      {3, 16, 8}, {3, 24, 12}, {5, 24, 16}, {1, 32, 4}, {-4, 8, 4}, {0, 8, 0},   {7, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowStride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
  }
  // An absurd width saturates instead of wrapping round to a small stride.
  EXPECT_EQ(RowStride(std::numeric_limits<int64_t>::max(), 32), std::numeric_limits<uint32_t>::max());
  // The most negative width saturates as well.
  EXPECT_EQ(RowStride(std::numeric_limits<int64_t>::min(), 32), std::numeric_limits<uint32_t>::max());
}

// The header size is 40 plus 4 bytes per palette entry: 256 entries give 1064, 10 give 80, 16 give
// 104 and 2 give 48. Bit fields at 16 bits add 12 mask bytes for 52, and a 0-bit stream adds
// nothing.
TEST(PicturePixelHelpers, PaletteCountAndHeaderSize) {
  struct Case {
    FrameHeader header;
    uint32_t entries;
    uint32_t headerSize;
  } cases[] = {
      {MakeHeader(4, 4, 8), 256, 1064},
      {MakeHeader(4, 4, 8, BI_RGB, 0, 10), 10, 80},
      {MakeHeader(4, 4, 4), 16, 104},
      {MakeHeader(4, 4, 1), 2, 48},
      {MakeHeader(4, 4, 24), 0, 40},
      {MakeHeader(4, 4, 24, BI_RGB, 0, 3), 3, 52},
      {MakeHeader(4, 4, 16, BI_BITFIELDS, 32), 0, 52},
      {MakeHeader(4, 4, 0, BI_PNG, 100), 0, 40},
      // A lying count never reaches beyond the 256 entries the header holds.
      {MakeHeader(4, 4, 32, BI_RGB, 0, 5000), 256, 1064},
      {MakeHeader(4, 4, 8, BI_RGB, 0, 0xFFFFFFFF), 256, 1064},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteCount(c.header), c.entries) << c.header.bmiHeader.biBitCount;
    EXPECT_EQ(HeaderSize(c.header), c.headerSize) << c.header.bmiHeader.biBitCount;
  }
}

TEST(PicturePixelHelpers, IsValidHeaderFollowsTheLayoutRulesAndLimits) {
  // Copies a header and applies one change to its info header, so each invalid case differs from a
  // valid one in a single field.
  auto with = [](FrameHeader h, auto change) {
    change(h.bmiHeader);
    return h;
  };
  const FrameHeader base = MakeHeader(4, 4, 8);
  struct Case {
    const char* name;
    FrameHeader header;
    bool valid;
  } cases[] = {
      {"8-bit", base, true},
      {"1-bit", MakeHeader(9, 2, 1), true},
      {"24-bit top-down", MakeHeader(3, -3, 24), true},
      {"32-bit bit fields top-down", MakeHeader(3, -3, 32, BI_BITFIELDS, 36), true},
      {"16-bit bit fields", MakeHeader(3, 3, 16, BI_BITFIELDS, 24), true},
      {"JPEG stream", MakeHeader(3, 3, 0, BI_JPEG, 100), true},
      {"PNG stream", MakeHeader(3, 3, 0, BI_PNG, 100), true},
      {"RLE8 with size", MakeHeader(3, 3, 8, BI_RLE8, 50), true},
      {"largest width", MakeHeader(int32_t(limits::kMaxDimension), 1, 32), true},
      {"palette of 256 at 8 bits", MakeHeader(4, 4, 8, BI_RGB, 0, 256), true},
      {"biSize 41", with(base, [](BITMAPINFOHEADER& h) { h.biSize = 41; }), false},
      {"two planes", with(base, [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }), false},
      {"2 bits", MakeHeader(4, 4, 2), false},
      {"0 bits plain", MakeHeader(4, 4, 0), false},
      {"0 bits RLE8", MakeHeader(4, 4, 0, BI_RLE8, 10), false},
      {"bit fields at 24", MakeHeader(4, 4, 24, BI_BITFIELDS, 48), false},
      {"bit fields at 8", MakeHeader(4, 4, 8, BI_BITFIELDS, 16), false},
      {"RLE8 without size", MakeHeader(4, 4, 8, BI_RLE8, 0), false},
      {"width 0", MakeHeader(0, 4, 8), false},
      {"negative width", MakeHeader(-4, 4, 8), false},
      {"height 0", MakeHeader(4, 0, 8), false},
      {"top-down RLE8", MakeHeader(4, -4, 8, BI_RLE8, 16), false},
      {"top-down JPEG", MakeHeader(4, -4, 0, BI_JPEG, 16), false},
      {"257 colours at 8 bits", MakeHeader(4, 4, 8, BI_RGB, 0, 257), false},
      {"17 colours at 4 bits", MakeHeader(4, 4, 4, BI_RGB, 0, 17), false},
      {"2 colours for a stream", MakeHeader(4, 4, 0, BI_PNG, 16, 2), false},
      {"width beyond limit", MakeHeader(int32_t(limits::kMaxDimension) + 1, 1, 8), false},
      {"height beyond limit", MakeHeader(1, -int32_t(limits::kMaxDimension) - 1, 8), false},
      {"most negative height", MakeHeader(1, std::numeric_limits<int32_t>::min(), 8), false},
      {"image beyond frame limit", MakeHeader(65536, 65536, 32), false},
  };
  // The cases pin down these rules. Bit fields pass at 16 and 32 bits but not at 8 or 24. RLE8
  // needs a stored size. Top-down RLE8 and JPEG are refused. Palettes may hold no more entries
  // than the bit count allows, and streams may hold none. Each side is limited to kMaxDimension.
  // The last case is 65536 x 65536 x 4 bytes.
  for (const Case& c : cases) EXPECT_EQ(IsValidHeader(c.header), c.valid) << c.name;
}

TEST(PicturePixelHelpers, ComputeImageSizeStoresPlainSizesOnly) {
  FrameHeader h = MakeHeader(13, -7, 8);
  // Thirteen eight-bit pixels take 16 bytes a row and the height counts as 7, giving 112 bytes,
  // which are also stored in biSizeImage.
  EXPECT_EQ(ComputeImageSize(h), 16u * 7);
  EXPECT_EQ(h.bmiHeader.biSizeImage, 16u * 7);

  FrameHeader fields = MakeHeader(3, 2, 16, BI_BITFIELDS, 999);
  // Bit fields are sized like plain rows: 3 x 16 bits rounds up to 8 bytes, times 2 rows gives 16,
  // which replaces the stored 999.
  EXPECT_EQ(ComputeImageSize(fields), 16u);
  EXPECT_EQ(fields.bmiHeader.biSizeImage, 16u);

  FrameHeader jpeg = MakeHeader(100, 100, 0, BI_JPEG, 1234);
  // A JPEG size is not derived from the dimensions, so the stored 1234 is both returned and kept.
  EXPECT_EQ(ComputeImageSize(jpeg), 1234u);
  EXPECT_EQ(jpeg.bmiHeader.biSizeImage, 1234u);

  // A lying header: the 64-bit size is exact, the stored one saturates.
  FrameHeader huge = MakeHeader(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 32);
  // The stride is 2147483647 x 4 = 8589934588 bytes and the height counts as 2147483648. The
  // product still fits in 64 bits, but biSizeImage saturates at 0xFFFFFFFF.
  EXPECT_EQ(ComputeImageSize(huge), 8589934588ull * 2147483648ull);
  EXPECT_EQ(huge.bmiHeader.biSizeImage, 0xFFFFFFFFu);
  EXPECT_EQ(ImageSize(huge), 8589934588ull * 2147483648ull);
}

TEST(PicturePixelHelpers, ResetHeaderClearsEverythingButSizeAndPlanes) {
  FrameHeader h = MakeHeader(5, 5, 8, BI_RLE8, 9, 3);
  h.bmiHeader.biSize = 7;
  h.bmiColors[200].rgbRed = 9;
  ResetHeader(h);
  FrameHeader expected;
  // The whole structure, palette included, must match a default-constructed header.
  EXPECT_EQ(std::memcmp(&h, &expected, sizeof h), 0);
  EXPECT_EQ(h.bmiHeader.biSize, 40u);
  EXPECT_EQ(h.bmiHeader.biPlanes, 1);
}

TEST(PicturePixelHelpers, HasAlpha) {
  FrameHeader paletted = MakeHeader(4, 4, 8);
  // For a paletted frame, a nonzero reserved byte in a counted entry means alpha.
  EXPECT_FALSE(HasAlpha(paletted));
  paletted.bmiColors[255].rgbReserved = 1;
  EXPECT_TRUE(HasAlpha(paletted));

  // Only the entries the palette counts matter.
  FrameHeader short_palette = MakeHeader(4, 4, 8, BI_RGB, 0, 2);
  short_palette.bmiColors[5].rgbReserved = 255;
  EXPECT_FALSE(HasAlpha(short_palette));

  // Plain 32-bit rows carry alpha. Bit fields, 24-bit rows and 16-bit frames with palette bytes
  // set do not.
  EXPECT_TRUE(HasAlpha(MakeHeader(4, 4, 32)));
  EXPECT_FALSE(HasAlpha(MakeHeader(4, 4, 32, BI_BITFIELDS, 64)));
  EXPECT_FALSE(HasAlpha(MakeHeader(4, 4, 24)));
  FrameHeader highColour = MakeHeader(4, 4, 16);
  highColour.bmiColors[0].rgbReserved = 255;
  EXPECT_FALSE(HasAlpha(highColour));
}

TEST(PicturePixelHelpers, FlipRowsReversesRowOrderIncludingPadding) {
  // Odd heights put one row in the middle that stays put. A height of -5 shows that a top-down
  // frame is flipped the same way, over 5 rows.
  for (int32_t height : {1, 2, 3, 4, -5}) {
    // 3 pixels of 8 bits: stride 4, one padding byte per row.
    FrameHeader h = MakeHeader(3, height, 8);
    const uint32_t rows = static_cast<uint32_t>(AbsHeight(height));
    std::vector<uint8_t> pixels(4 * rows);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> flipped = pixels;
    FlipRows(h, flipped.data());
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(flipped[r * 4 + k], pixels[(rows - 1 - r) * 4 + k]) << "height " << height << " row " << r;
      }
    }
  }
  FlipRows(MakeHeader(3, 3, 8), nullptr);  // nothing to do, no crash
}

TEST(PicturePixelHelpers, CompositeThirtyTwoBitUsesExactRoundedForm) {
  // Pixels B,G,R,A.
  std::vector<uint8_t> pixels = {
      200, 100, 0,   0,    // transparent: becomes the background
      200, 100, 0,   255,  // opaque: unchanged
      200, 0,   255, 128,  // half
  };
  FrameHeader h = MakeHeader(3, 1, 32);
  const uint32_t white = 0xFFFFFF;
  // Each channel becomes (c x a + bg x (255 - a) + 127) / 255 and the alpha byte is kept. The
  // result is 1 once compositing took place.
  ASSERT_EQ(CompositeOnBackground(h, pixels.data(), white), 1);
  const std::vector<uint8_t> expected = {
      255,
      255,
      255,
      0,  // background, alpha byte kept
      200,
      100,
      0,
      255,  // 200 stays 200
      // (200*128 + 255*127 + 127) / 255 = 227, (0 + 32385 + 127)/255 = 127,
      // (255*128 + 32385 + 127)/255 = 255
      227,
      127,
      255,
      128,
  };
  EXPECT_EQ(pixels, expected);
}

TEST(PicturePixelHelpers, CompositeTakesTheBackgroundChannelsInColourOrder) {
  // Colour value: red in bits 0-7, green 8-15, blue 16-23.
  std::vector<uint8_t> pixel = {0, 0, 0, 0};
  FrameHeader h = MakeHeader(1, -1, 32);
  // The background 0x00302010 means red 0x10, green 0x20 and blue 0x30. These are written back in
  // B, G, R order as 0x30, 0x20, 0x10, and alpha 0 is kept.
  ASSERT_EQ(CompositeOnBackground(h, pixel.data(), 0x00302010), 1);
  EXPECT_EQ(pixel, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0}));
}

TEST(PicturePixelHelpers, CompositePalettedBlendsEveryEntryByItsOwnAlpha) {
  // Only the 4 counted entries are blended. Alpha 0 takes the background outright, alpha 255
  // leaves the entry as it is, and entry 4 stays as set.
  FrameHeader h = MakeHeader(2, 2, 8, BI_RGB, 0, 4);
  h.bmiColors[0] = RGBQUAD{10, 20, 30, 0};
  h.bmiColors[1] = RGBQUAD{10, 20, 30, 255};
  h.bmiColors[2] = RGBQUAD{0, 0, 200, 128};
  h.bmiColors[3] = RGBQUAD{50, 60, 70, 0};
  h.bmiColors[4] = RGBQUAD{1, 2, 3, 0};  // beyond the 4 counted entries
  std::vector<uint8_t> pixels = {0, 1, 0, 0, 2, 3, 0, 0};
  const std::vector<uint8_t> before = pixels;

  // Background red 0, green 0, blue 255.
  ASSERT_EQ(CompositeOnBackground(h, pixels.data(), 0xFF0000), 1);
  EXPECT_EQ(pixels, before);  // the pixels stay, the palette changes
  auto rgba = [](const RGBQUAD& q) { return std::vector<int>{q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved}; };
  EXPECT_EQ(rgba(h.bmiColors[0]), (std::vector<int>{255, 0, 0, 0}));
  EXPECT_EQ(rgba(h.bmiColors[1]), (std::vector<int>{10, 20, 30, 255}));
  // blue (0*128 + 255*127 + 127)/255 = 127, red (200*128 + 127)/255 = 100
  EXPECT_EQ(rgba(h.bmiColors[2]), (std::vector<int>{127, 0, 100, 128}));
  EXPECT_EQ(rgba(h.bmiColors[3]), (std::vector<int>{255, 0, 0, 0}));
  EXPECT_EQ(rgba(h.bmiColors[4]), (std::vector<int>{1, 2, 3, 0}));
}

TEST(PicturePixelHelpers, CompositeLeavesFramesWithoutAlphaAlone) {
  std::vector<uint8_t> pixels(16, 7);
  FrameHeader opaquePalette = MakeHeader(2, 2, 8);
  for (int i = 0; i < 256; ++i) opaquePalette.bmiColors[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  const FrameHeader before = opaquePalette;
  // When every reserved byte is 0 the palette has no alpha at all, so, unlike the blended palette
  // above, nothing changes and the result is 0.
  EXPECT_EQ(CompositeOnBackground(opaquePalette, pixels.data(), 0xFFFFFF), 0);
  EXPECT_EQ(std::memcmp(&opaquePalette, &before, sizeof before), 0);

  FrameHeader trueColour = MakeHeader(2, 2, 24);
  // 24-bit rows, null pixels and an invalid header also return 0, and the pixel bytes stay 7.
  EXPECT_EQ(CompositeOnBackground(trueColour, pixels.data(), 0xFFFFFF), 0);
  FrameHeader withAlpha = MakeHeader(2, 2, 32);
  EXPECT_EQ(CompositeOnBackground(withAlpha, nullptr, 0xFFFFFF), 0);
  FrameHeader invalid = MakeHeader(0, 2, 32);
  EXPECT_EQ(CompositeOnBackground(invalid, pixels.data(), 0xFFFFFF), 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(16, 7));
}

TEST(PicturePixelHelpers, SixteenBitExpansions) {
  struct Case {
    uint16_t pixel;
    uint32_t from555;
    uint32_t from565;
  } cases[] = {
      {0x0000, 0xFF000000, 0xFF000000},  // black
      {0xFFFF, 0xFFFFFFFF, 0xFFFFFCFF},  // 565 green 63 x 4 = 252
      {0x7FFF, 0xFFFFFFFF, 0xFF7BFCFF},  // 565: red 15 -> 123, green 252
      {0x001F, 0xFF0000FF, 0xFF0000FF},  // blue only
      {0x0001, 0xFF000008, 0xFF000008},  // 1 x 255 / 31 = 8
      {0x0020, 0xFF000800, 0xFF000400},  // lowest green: 8 (5 bits), 4 (6 bits)
      {0x8000, 0xFF000000, 0xFF830000},  // 555 ignores bit 15; 565 red 16 -> 131
      {0x7C00, 0xFFFF0000, 0xFF7B8000},  // 555 red; 565 red 15, green 32 x 4 = 128
      {0x07E0, 0xFF08FF00, 0xFF00FC00},  // 565 green only: 252, never 255 (555: red 1, green 31)
  };
  // Expand555 scales each 5-bit channel by 255 / 31 and ignores bit 15. Expand565 does the same
  // for red and blue but multiplies the 6-bit green by 4, so 0x7FFF reads as red 15 (123), green
  // 63 (252) and blue 31 (255). Alpha is 0xFF in every case.
  for (const Case& c : cases) {
    EXPECT_EQ(Expand555(c.pixel), c.from555) << std::hex << c.pixel;
    EXPECT_EQ(Expand565(c.pixel), c.from565) << std::hex << c.pixel;
  }
}

// Premultiplied 5-6-5 colours with a transparency level: components are
// divided back by the opacity and land in the top bits of their byte.
TEST(PicturePixelHelpers, UnpremultipliedColours) {
  struct Case {
    uint16_t pixel;
    uint32_t transparency;
    uint32_t expected;
  } cases[] = {
      {0xF800, 0, 0xFFF80000},   // red 31 x 8 = 248, opaque
      {0xF800, 31, 0},           // invisible: the pixel is 0
      {0xFFFF, 31, 0},           //   whatever its colour
      {0xFFFF, 0, 0xFFF8FCF8},   // white: 31 x 8, 63 x 4, 31 x 8
      {0x0000, 0, 0xFF000000},   // opaque black
      {0x0000, 30, 0x08000000},  // d = 1: alpha 255 / 31 = 8
      // d = 16: red 8 x 31 / 16 = 15, green 16 x 31 / 16 = 31, blue 4 x 31 / 16 = 7
      {static_cast<uint16_t>(8 << 11 | 16 << 5 | 4), 15, 0x83787C38},
      // Levels above 31 count as 31 (no division by a negative number).
      {0xF800, 32, 0},
      {0xFFFF, 255, 0},
      {0xFFFF, 0xFFFFFFFF, 0},
  };
  // The opacity d is 31 minus the level, with levels above 31 taken as 31. When d is 0 the result
  // is 0. Otherwise alpha is d x 255 / 31, so level 15 gives 16 x 255 / 31 = 131 (0x83), and level
  // 30 gives 8.
  for (const Case& c : cases) {
    EXPECT_EQ(Unpremultiply565(c.pixel, c.transparency), c.expected)
        << std::hex << c.pixel << " t " << std::dec << c.transparency;
  }
  // Data that is not premultiplied overflows its component; each is held
  // to 255 and the result stays a plain or of the parts.
  EXPECT_EQ(Unpremultiply565(0xFFFF, 30), (8u << 24) | (255u << 19) | (255u << 10) | (255u << 3));
}

TEST(PicturePixelHelpers, MasksSitInTheFirstTwelveBytesAfterTheHeader) {
  FrameHeader h;
  // Mask(i) reads the i-th little-endian 32-bit word of the palette bytes; indexes outside 0 to 2
  // give 0.
  h.SetMasks(0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(h.Mask(0), 0xF800u);
  EXPECT_EQ(h.Mask(1), 0x07E0u);
  EXPECT_EQ(h.Mask(2), 0x001Fu);
  EXPECT_EQ(h.Mask(3), 0u);
  EXPECT_EQ(h.Mask(-1), 0u);
  uint8_t bytes[12];
  std::memcpy(bytes, h.bmiColors, 12);
  const uint8_t expected[12] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);
}

TEST(PicturePixelHelpers, AllocatePixelsIsZeroedAndCapped) {
  // Buffers come back zeroed. A request past kMaxFrameBytes, up to the largest 64-bit size, gives
  // null.
  PixelBuffer small = AllocatePixels(64);
  ASSERT_NE(small, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(small[i], 0);
  EXPECT_EQ(AllocatePixels(limits::kMaxFrameBytes + 1), nullptr);
  EXPECT_EQ(AllocatePixels(std::numeric_limits<uint64_t>::max()), nullptr);
}

}  // namespace
}  // namespace zentrova
