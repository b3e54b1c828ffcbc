// The Soft-World palettes: 6-bit scaling, the grey ramp, the transparent
// twin search.
#include "formats/softworld/SoftWorldPalette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "support/SoftWorldWriters.h"

namespace zentrova {
namespace {

using testkit::Bytes;

TEST(SoftWorldPalette, SixBitValuesScaleRoundedDownAndAbove63Saturate) {
  Bytes rgb(768, 0);
  rgb[0] = 63;
  rgb[1] = 32;
  rgb[2] = 1;
  rgb[3] = 64;
  rgb[4] = 255;
  FrameHeader header;
  SetSixBitPalette(std::span<const uint8_t, kMmapColBytes>(rgb.data(), kMmapColBytes), header.bmiColors);
  // Each 6-bit value v becomes v × 255 / 63 rounded down: 32 gives 8160 / 63 = 129, and 1 gives 4.
  // Values 64 and 255 both saturate at 255.
  EXPECT_EQ(header.bmiColors[0].rgbRed, 255);
  EXPECT_EQ(header.bmiColors[0].rgbGreen, 129);
  EXPECT_EQ(header.bmiColors[0].rgbBlue, 4);
  EXPECT_EQ(header.bmiColors[0].rgbReserved, 0);
  EXPECT_EQ(header.bmiColors[1].rgbRed, 255);
  EXPECT_EQ(header.bmiColors[1].rgbGreen, 255);
}

TEST(SoftWorldPalette, TheFirstRepeatedColourBecomesTransparent) {
  FrameHeader header;
  const Bytes col = testkit::SampleMmapCol(3, 200);
  SetSixBitPalette(std::span<const uint8_t, kMmapColBytes>(col.data(), kMmapColBytes), header.bmiColors);
  uint8_t o = 0;
  uint8_t t = 0;
  // The sample repeats entry 3's colour at entry 200. The earlier entry is reported as o and the
  // later one as t.
  ASSERT_TRUE(FindTransparentTwin(header, o, t));
  EXPECT_EQ(o, 3);
  EXPECT_EQ(t, 200);
  // After a match, every entry's rgbReserved becomes 255 except the transparent twin's, which
  // stays 0.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(header.bmiColors[k].rgbReserved, k == 200 ? 0 : 255) << k;

  // A second repeat earlier in entry order wins: entry 100 repeats 5.
  FrameHeader other;
  Bytes twice = testkit::SampleMmapCol(3, 200);
  // Bytes 15 to 17 are entry 5. Copying them to 300 to 302 (entry 100) makes a repeat that ends
  // before 200, so it is found first.
  std::copy_n(twice.begin() + 15, 3, twice.begin() + 300);
  SetSixBitPalette(std::span<const uint8_t, kMmapColBytes>(twice.data(), kMmapColBytes), other.bmiColors);
  ASSERT_TRUE(FindTransparentTwin(other, o, t));
  EXPECT_EQ(o, 5);
  EXPECT_EQ(t, 100);
}

TEST(SoftWorldPalette, WithoutARepeatThePaletteStaysAsItIs) {
  FrameHeader header;
  const Bytes col = testkit::SampleMmapCol();
  SetSixBitPalette(std::span<const uint8_t, kMmapColBytes>(col.data(), kMmapColBytes), header.bmiColors);
  const FrameHeader before = header;
  uint8_t o = 7;
  uint8_t t = 9;
  // Without a repeat the call returns false and leaves the outputs at their sentinels 7 and 9 and
  // the palette byte for byte as it was.
  EXPECT_FALSE(FindTransparentTwin(header, o, t));
  EXPECT_EQ(o, 7);
  EXPECT_EQ(t, 9);
  EXPECT_EQ(std::memcmp(before.bmiColors, header.bmiColors, sizeof header.bmiColors), 0);
}

TEST(SoftWorldPalette, GreyRamp) {
  FrameHeader header;
  // Entry k gets k on all three channels and rgbReserved 0.
  SetGreyRamp(header.bmiColors);
  EXPECT_EQ(header.bmiColors[0].rgbRed, 0);
  EXPECT_EQ(header.bmiColors[77].rgbGreen, 77);
  EXPECT_EQ(header.bmiColors[255].rgbBlue, 255);
  EXPECT_EQ(header.bmiColors[255].rgbReserved, 0);
}

}  // namespace
}  // namespace zentrova
