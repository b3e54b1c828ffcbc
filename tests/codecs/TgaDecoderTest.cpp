// TGA (format 2) decoding: Pillow-written pictures of every type, origin
// and compression compared with Pillow's own reading; right-to-left
// pictures (which no tool writes) from the test kit's writer, compared
// with Pillow's and ImageMagick's reading; colour maps, 16-bit pixels,
// grey with alpha, run-length limits and the failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/TgaDecoder.h"
#include "core/ByteReader.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"
#include "support/ImageVariantWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::Compare;
using test::DecodeBytes;
using test::DecodeResult;

// Fields of one TGA file as BuildTga lays it out; the defaults give an uncompressed 24-bit
// true-colour picture (type 2) with no colour map, so each test sets only what it varies.
struct TgaImage {
  std::vector<uint8_t> id;
  uint8_t mapType = 0;
  uint8_t imageType = 2;
  uint16_t mapFirst = 0;
  uint16_t mapLength = 0;
  uint8_t mapBits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depth = 24;
  uint8_t descriptor = 0;
  std::vector<uint8_t> map;
  std::vector<uint8_t> data;
};

// Writes the 18-byte header, then the identification, the colour map and the pixel data in that
// order; bytes 8 to 11 stay zero, and byte 0 holds the identification length taken from id.size().
std::vector<uint8_t> BuildTga(const TgaImage& image) {
  std::vector<uint8_t> out(18, 0);
  out[0] = static_cast<uint8_t>(image.id.size());
  out[1] = image.mapType;
  out[2] = image.imageType;
  StoreU16le(&out[3], image.mapFirst);
  StoreU16le(&out[5], image.mapLength);
  out[7] = image.mapBits;
  StoreU16le(&out[12], image.width);
  StoreU16le(&out[14], image.height);
  out[16] = image.depth;
  out[17] = image.descriptor;
  test::AppendBytes(out, image.id);
  test::AppendBytes(out, image.map);
  test::AppendBytes(out, image.data);
  return out;
}

// Runs DecodeTga over the bytes through the shared DecodeBytes helper with its default arguments.
DecodeResult Decode(const std::vector<uint8_t>& bytes) { return DecodeBytes(DecodeTga, bytes); }

// mode and options go to Pillow's writer; expectedBits is the bit count the decoder must report,
// and topDown says whether the written rows start at the top, which makes biHeight negative.
struct FixtureCase {
  const char* name;
  const char* mode;
  const char* options;
  int width;
  int height;
  uint16_t expectedBits;
  bool topDown;
  Compare compare;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class CodecTgaFixture : public ::testing::TestWithParam<FixtureCase> {};

// Skipped when Pillow is missing; otherwise Pillow writes a pattern, the decoder reads it back,
// and the frame is compared pixel by pixel with Pillow's own reading of the same file.
TEST_P(CodecTgaFixture, DecodesLikePillow) {
  const FixtureCase& c = GetParam();
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  ScratchFolder scratch;
  const std::string path = scratch.Path("image.tga");
  std::string error;
  ASSERT_TRUE(test::WritePatternWithPillow(path, c.mode, c.width, c.height, c.options, &error)) << error;
  const DecodeResult d = Decode(test::ReadBytes(path));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, c.expectedBits);
  // The frame keeps the file's row order; the sign of the height says which.
  EXPECT_EQ(d.header.bmiHeader.biHeight, c.topDown ? -c.height : c.height);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, ImageSize(d.header));
  const auto expected = test::ReadWithPillow(path, &error);
  ASSERT_TRUE(expected) << error;
  EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d), c.compare));
}

// Orientation 1 marks the top-down cases; grey with alpha comes out as 32 bits, and the odd widths
// leave rows that need padding, e.g. 13 pixels of 24 bits make 39 bytes, padded to 40.
INSTANTIATE_TEST_SUITE_P(
    Files, CodecTgaFixture,
    ::testing::Values(
        FixtureCase{"ColourMapped", "P", "{}", 13, 7, 8, false, Compare::Rgb},
        FixtureCase{"ColourMappedRle", "P", R"({"compression": "tga_rle"})", 13, 7, 8, false, Compare::Rgb},
        FixtureCase{"ColourMappedTopLeft", "P", R"({"orientation": 1})", 13, 7, 8, true, Compare::Rgb},
        FixtureCase{"Grey", "L", "{}", 10, 5, 8, false, Compare::Rgb},
        FixtureCase{"GreyRleTopLeft", "L", R"({"compression": "tga_rle", "orientation": 1})", 10, 5, 8, true,
                    Compare::Rgb},
        FixtureCase{"Colour24Bit", "RGB", "{}", 13, 7, 24, false, Compare::Rgb},
        FixtureCase{"Colour24BitTopLeft", "RGB", R"({"orientation": 1})", 13, 7, 24, true, Compare::Rgb},
        FixtureCase{"Colour24BitRle", "RGB", R"({"compression": "tga_rle"})", 40, 9, 24, false, Compare::Rgb},
        FixtureCase{"Colour24BitRleTopLeft", "RGB", R"({"compression": "tga_rle", "orientation": 1})", 40, 9, 24, true,
                    Compare::Rgb},
        FixtureCase{"Colour32Bit", "RGBA", "{}", 9, 5, 32, false, Compare::Rgba},
        FixtureCase{"Colour32BitRleTopLeft", "RGBA", R"({"compression": "tga_rle", "orientation": 1})", 9, 5, 32, true,
                    Compare::Rgba},
        FixtureCase{"GreyAlpha", "LA", "{}", 10, 5, 32, false, Compare::Rgba},
        FixtureCase{"GreyAlphaOddWidth", "LA", "{}", 7, 3, 32, false, Compare::Rgba},
        FixtureCase{"GreyAlphaRleTopLeft", "LA", R"({"compression": "tga_rle", "orientation": 1})", 40, 6, 32, true,
                    Compare::Rgba}),
    [](const ::testing::TestParamInfo<FixtureCase>& p) { return std::string(p.param.name); });

// A picture of distinct pixels, alpha varying, with a run at the left of
// every row for the run-length packets.
testkit::RgbaCanvas Pattern(int width, int height) {
  testkit::RgbaCanvas canvas(width, height, {});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The first three pixels of a row share v = y and alpha 255, so they form a run; further
      // right v = x * 13 + y * 41 wraps to eight bits, e.g. x = 10, y = 3 gives 253, with alpha 40
      // + 90 + 3 = 133.
      const int v = x < 3 ? y : x * 13 + y * 41;
      canvas.At(x, y) = {static_cast<uint8_t>(v), static_cast<uint8_t>(v * 3 + 7), static_cast<uint8_t>(v * 5 + x),
                         static_cast<uint8_t>(x < 3 ? 255 : 40 + x * 9 + y)};
    }
  }
  return canvas;
}

// ImageMagick's reading of a picture, turned upright by its orientation
// (without it, ImageMagick keeps right-to-left rows as stored).
std::optional<test::RgbaImage> ReadUprightWithImageMagick(const std::string& path) {
  // Asks convert for raw 8-bit RGBA on standard output, turned upright, and identify for the width
  // and height, since the raw bytes carry no size.
  const auto pixels = platform::RunProcess({"convert", path, "-auto-orient", "-depth", "8", "rgba:-"});
  const auto size = platform::RunProcess({"identify", "-format", "%w %h", path});
  // Either tool failing or exiting non-zero gives no image, which the caller asserts against.
  if (!pixels || pixels->exitCode != 0 || !size || size->exitCode != 0) return std::nullopt;
  test::RgbaImage image;
  if (std::sscanf(size->out.c_str(), "%d %d", &image.width, &image.height) != 2) return std::nullopt;
  image.rgba.assign(pixels->out.begin(), pixels->out.end());
  // The raw bytes must fill exactly width × height × 4; for the 11 × 4 pattern that is 176.
  if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) return std::nullopt;
  return image;
}

// One right-to-left variant written by the test kit; expectedBits is the bit count the decoder
// must report for it.
struct MirrorCase {
  const char* name;
  testkit::TgaVariant variant;
  uint16_t expectedBits;
  Compare compare;
  bool magickReads = true;  // ImageMagick reads 16-bit grey as colour
};

void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.name; }

class CodecTgaRightToLeft : public ::testing::TestWithParam<MirrorCase> {};

// Right-to-left pictures come out left to right: the same frame as the
// picture stored left to right, and what Pillow and ImageMagick show.
TEST_P(CodecTgaRightToLeft, IsMirroredLikePillowAndImageMagickShowIt) {
  const MirrorCase& c = GetParam();
  const testkit::RgbaCanvas canvas = Pattern(11, 4);
  const auto bytes = testkit::WriteTga(canvas, c.variant);
  // Byte 17 is the descriptor; bit 0x10 set shows the writer really stored the rows right to left,
  // else the comparison below would pass trivially.
  ASSERT_NE(bytes[17] & 0x10, 0);
  const DecodeResult d = Decode(bytes);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, c.expectedBits);
  EXPECT_EQ(d.header.bmiHeader.biHeight, c.variant.topDown ? -4 : 4);
  // The same canvas written left to right is the reference: both decodes must have the same size
  // and byte-identical pixels, padding included.
  testkit::TgaVariant leftToRight = c.variant;
  leftToRight.rightToLeft = false;
  const DecodeResult plain = Decode(testkit::WriteTga(canvas, leftToRight));
  ASSERT_EQ(plain.result, 1) << plain.failure.ToString();
  ASSERT_EQ(d.header.bmiHeader.biSizeImage, plain.header.bmiHeader.biSizeImage);
  EXPECT_EQ(std::memcmp(d.pixels.get(), plain.pixels.get(), plain.header.bmiHeader.biSizeImage), 0);

  // The file goes on disk for the outside readers; each check runs only when its tool is present,
  // and the ImageMagick one only when magickReads is set.
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("mirrored.tga", std::string(bytes.begin(), bytes.end()));
  std::string error;
  if (test::HavePillow()) {
    const auto pillow = test::ReadWithPillow(path, &error);
    ASSERT_TRUE(pillow) << error;
    EXPECT_TRUE(test::SamePixels(*pillow, test::FrameToRgba(d), c.compare)) << "Pillow";
  }
  if (c.magickReads && test::HaveImageMagick()) {
    const auto magick = ReadUprightWithImageMagick(path);
    ASSERT_TRUE(magick);
    EXPECT_TRUE(test::SamePixels(*magick, test::FrameToRgba(d), c.compare)) << "ImageMagick";
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, CodecTgaRightToLeft,
                         ::testing::Values(MirrorCase{"Colour24Bit", {2, 24, false, true}, 24, Compare::Rgb},
                                           MirrorCase{"Colour24BitTopLeft", {2, 24, true, true}, 24, Compare::Rgb},
                                           MirrorCase{"Colour32BitRle", {10, 32, false, true}, 32, Compare::Rgba},
                                           MirrorCase{"Colour32BitRleTopLeft", {10, 32, true, true}, 32, Compare::Rgba},
                                           MirrorCase{"Grey", {3, 8, false, true}, 8, Compare::Rgb},
                                           MirrorCase{
                                               "GreyAlphaRleTopLeft", {11, 16, true, true}, 32, Compare::Rgba, false}),
                         [](const ::testing::TestParamInfo<MirrorCase>& p) { return std::string(p.param.name); });

TEST(CodecTga, RightToLeftMirrorsPaddedRowsOfEveryDepth) {
  // Three pixels a row: 8-bit rows padded from 3 to 4 bytes, 16-bit from 6
  // to 8; the padding stays where it is.
  TgaImage image;
  image.width = 3;
  image.height = 2;
  image.descriptor = 0x10;
  image.imageType = 3;
  image.depth = 8;
  // Each stored row, 1, 2, 3 and 4, 5, 6, is reversed in place to 3, 2, 1 and 6, 5, 4, each
  // followed by its zero padding byte.
  image.data = {1, 2, 3, 4, 5, 6};
  DecodeResult d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint8_t grey[8] = {3, 2, 1, 0, 6, 5, 4, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), grey, 8), 0);
  image.imageType = 2;
  image.depth = 16;
  image.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // Pixels move as two-byte units that keep their byte order: the pair 1, 2 ends up last in its
  // row as 1, 2, not 2, 1.
  const uint8_t colour[16] = {5, 6, 3, 4, 1, 2, 0, 0, 11, 12, 9, 10, 7, 8, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), colour, 16), 0);
  // One pixel a row: nothing to swap.
  image.width = 1;
  image.data = {1, 2, 3, 4};
  d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // With one 16-bit pixel a row the stride is 4, so the second row starts at byte 4 and holds the
  // stored 3, 4.
  EXPECT_EQ(d.pixels[0], 1);
  EXPECT_EQ(d.pixels[4], 3);
}

TEST(CodecTga, GreyAlphaBecomesThirtyTwoBitsUnlessAlphaIsAllZero) {
  TgaImage image;
  image.imageType = 3;
  image.width = 3;
  image.height = 1;
  image.depth = 16;
  // Grey and alpha pairs 10 with 200, 20 with 0, 30 with 255: each grey is copied to blue, green
  // and red, and its alpha is kept as the fourth byte, even where one alpha is zero.
  image.data = {10, 200, 20, 0, 30, 255};
  DecodeResult d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  const uint8_t expected[12] = {10, 10, 10, 200, 20, 20, 20, 0, 30, 30, 30, 255};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 12), 0);
  // With every alpha zero, alpha is treated as absent and each fourth byte becomes 255.
  image.data = {10, 0, 20, 0, 30, 0};
  d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels[3], 255);
  EXPECT_EQ(d.pixels[11], 255);
  // Short uncompressed data fails; a short run-length stream leaves zeros.
  image.data.pop_back();
  // Five of the six bytes: uncompressed data that falls short fails the decode.
  EXPECT_EQ(Decode(BuildTga(image)).result, 0);
  image.imageType = 11;
  // Packet byte 0x80 has the high bit set, so it is a run whose length is the low seven bits plus
  // one: one pixel of grey 40, alpha 90, leaving the other two pixels zero.
  image.data = {0x80, 40, 90};  // one pixel of three
  d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint8_t partial[12] = {40, 40, 40, 90, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), partial, 12), 0);
}

TEST(CodecTga, SixteenBitPixelsStayFiveFiveFiveAndRowsArePadded) {
  TgaImage image;
  image.width = 3;
  image.height = 2;
  image.depth = 16;
  // Little-endian 16-bit words; 0x8001 checks that the top bit is passed through rather than
  // stripped.
  for (uint16_t v : {0x7C00, 0x03E0, 0x001F, 0x8001, 0x7FFF, 0x0000}) {
    image.data.push_back(static_cast<uint8_t>(v));
    image.data.push_back(static_cast<uint8_t>(v >> 8));
  }
  const DecodeResult d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
  // Three 16-bit pixels are 6 bytes, padded to 8, so the second row starts at byte 8.
  EXPECT_EQ(RowStride(3, 16), 8u);
  const uint8_t expected[16] = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0x01, 0x80, 0xFF, 0x7F, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 16), 0);
  // Fifteen bits are read as sixteen.
  image.depth = 15;
  const DecodeResult fifteen = Decode(BuildTga(image));
  ASSERT_EQ(fifteen.result, 1);
  EXPECT_EQ(std::memcmp(fifteen.pixels.get(), expected, 16), 0);
}

TEST(CodecTga, ColourMapEntriesOfTwoThreeAndFourBytes) {
  struct Case {
    uint8_t bits;
    std::vector<uint8_t> entry;  // the one entry, stored
    RGBQUAD expected;
  };
  // Expected values are RGBQUAD in blue, green, red, reserved order; 16- and 15-bit entries scale
  // each 5-bit channel to 0..255 and get alpha 255, 24-bit entries get 0, and 32-bit entries keep
  // their fourth byte.
  const Case cases[] = {
      {16, {0x1F, 0x7C}, RGBQUAD{255, 0, 255, 255}},  // 5-5-5: red 31, blue 31
      {15, {0x10, 0x02}, RGBQUAD{131, 131, 0, 255}},  // green 16, blue 16 -> 16 x 255 / 31
      {24, {1, 2, 3}, RGBQUAD{1, 2, 3, 0}},
      {32, {1, 2, 3, 4}, RGBQUAD{1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.bits));
    TgaImage image;
    image.imageType = 1;
    image.mapType = 1;
    // mapFirst 7 places the single entry at palette index 7, which pixel value 7 selects; index 6,
    // below the map, must stay zero.
    image.mapFirst = 7;
    image.mapLength = 1;
    image.mapBits = c.bits;
    image.map = c.entry;
    image.width = 1;
    image.height = 1;
    image.depth = 8;
    image.data = {7};
    const DecodeResult d = Decode(BuildTga(image));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    const RGBQUAD& q = d.header.bmiColors[7];
    EXPECT_EQ(q.rgbBlue, c.expected.rgbBlue);
    EXPECT_EQ(q.rgbGreen, c.expected.rgbGreen);
    EXPECT_EQ(q.rgbRed, c.expected.rgbRed);
    EXPECT_EQ(q.rgbReserved, c.expected.rgbReserved);
    EXPECT_EQ(d.header.bmiColors[6].rgbRed, 0);
    EXPECT_EQ(d.pixels[0], 7);
  }
}

TEST(CodecTga, ColourMapMayReachEntry255ButNotBeyond) {
  // First entry 10 plus 246 entries ends at index 255, the last one a byte can select; 247 entries
  // would reach 256 and must fail.
  for (uint16_t length : {uint16_t{246}, uint16_t{247}}) {
    TgaImage image;
    image.imageType = 1;
    image.mapType = 1;
    image.mapFirst = 10;
    image.mapLength = length;
    image.mapBits = 24;
    image.map.assign(size_t{length} * 3, 0x55);
    image.width = 2;
    image.height = 1;
    image.depth = 8;
    image.data = {10, 255};
    const DecodeResult d = Decode(BuildTga(image));
    if (length == 246) {
      ASSERT_EQ(d.result, 1) << d.failure.ToString();
      EXPECT_EQ(d.header.bmiColors[255].rgbRed, 0x55);
      EXPECT_EQ(d.header.bmiColors[9].rgbRed, 0);
    } else {
      EXPECT_EQ(d.result, 0);
      // The failure points at byte 3, where BuildTga stores the map's first-entry field.
      EXPECT_EQ(d.failure.offset, 3u);
    }
  }
}

TEST(CodecTga, TrueColourPictureSkipsItsColourMap) {
  TgaImage image;
  // A true-colour picture with a two-entry map: the six map bytes must be skipped so the pixels
  // are read from after them, and no palette is reported (biClrUsed 0).
  image.mapType = 1;
  image.mapLength = 2;
  image.mapBits = 24;
  image.map = {9, 9, 9, 9, 9, 9};
  image.width = 1;
  image.height = 1;
  image.data = {1, 2, 3};
  const DecodeResult d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.pixels[0], 1);
  EXPECT_EQ(d.pixels[2], 3);
  EXPECT_EQ(d.header.bmiHeader.biClrUsed, 0u);
}

TEST(CodecTga, RunLengthPacketsCrossRowsAndAreCutAtTheEnd) {
  TgaImage image;
  image.imageType = 10;
  image.width = 3;
  image.height = 2;
  // A run of 4 over both rows, then 3 literals of which only 2 fit.
  image.data = {0x83, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const DecodeResult d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint8_t expected[24] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 24), 0);

  // A run longer than the picture is cut.
  image.data = {0xFF, 5, 6, 7};
  const DecodeResult cut = Decode(BuildTga(image));
  ASSERT_EQ(cut.result, 1);
  EXPECT_EQ(cut.pixels[18], 5);
  EXPECT_EQ(cut.pixels[20], 7);
  EXPECT_EQ(cut.pixels[21], 0);  // row padding
}

TEST(CodecTga, RunLengthStreamEndingEarlyLeavesZeros) {
  TgaImage image;
  image.imageType = 11;
  image.width = 4;
  image.height = 1;
  image.depth = 8;
  // 0x01 has the high bit clear, so it means literals, and the low bits plus one give two of them.
  image.data = {0x01, 9};  // two literals promised, one present
  const DecodeResult d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint8_t expected[4] = {9, 0, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 4), 0);
  // An 8-bit grey picture gets a ramp palette where entry i has value i and reserved byte 0.
  EXPECT_EQ(d.header.bmiColors[200].rgbGreen, 200);  // grey ramp
  EXPECT_EQ(d.header.bmiColors[200].rgbReserved, 0);
}

TEST(CodecTga, ThirtyTwoBitAlphaIsKeptUnlessAllZero) {
  TgaImage image;
  image.width = 2;
  image.height = 1;
  image.depth = 32;
  // Pixel one has alpha 0 and pixel two alpha 7; one non-zero alpha keeps every alpha as stored.
  image.data = {1, 2, 3, 0, 4, 5, 6, 7};
  DecodeResult d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels[3], 0);
  EXPECT_EQ(d.pixels[7], 7);
  // With both alphas zero, alpha is taken as absent and each becomes 255.
  image.data[7] = 0;
  d = Decode(BuildTga(image));
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels[3], 255);
  EXPECT_EQ(d.pixels[7], 255);
}

TEST(CodecTga, UnsupportedOrLyingHeadersFail) {
  TgaImage base;
  base.width = 2;
  base.height = 2;
  // base is a valid 2 × 2 24-bit picture of 12 data bytes; each case overwrites one header byte.
  base.data.assign(12, 1);
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // An identification length of 200 runs past the end of the 30-byte file; the type 1 and type 3
  // cases keep base's depth of 24, which neither type accepts.
  const Case cases[] = {
      {"image type 0", 2, 0},      {"image type 32", 2, 32}, {"colour-mapped with 24 bits", 2, 1},
      {"grey with 24 bits", 2, 3}, {"depth 7", 16, 7},       {"depth 64", 16, 64},
      {"width 0", 12, 0},          {"height 0", 14, 0},      {"identification past the end", 0, 200},
  };
  for (const Case& c : cases) {
    auto bytes = BuildTga(base);
    bytes[c.offset] = c.value;
    // Width and height are two bytes each; clearing the high byte too makes the whole field zero.
    if (c.offset == 12 || c.offset == 14) bytes[c.offset + 1] = 0;
    const DecodeResult d = Decode(bytes);
    EXPECT_EQ(d.result, 0) << c.what;
    EXPECT_EQ(d.pixels, nullptr) << c.what;
    EXPECT_EQ(d.failure.format, "TGA") << c.what;
  }
  // True colour needs 15, 16, 24 or 32 bits; a colour map needs 2 to 4-byte entries.
  TgaImage eightBitColour = base;
  eightBitColour.depth = 8;
  EXPECT_EQ(Decode(BuildTga(eightBitColour)).result, 0);
  // Grey takes 8 bits, or 16 with alpha; colour maps 8.
  for (const auto& [type, depth] : {std::pair<uint8_t, uint8_t>{3, 15}, {3, 24}, {3, 32}, {11, 15}, {1, 16}, {9, 16}}) {
    TgaImage wrongDepth = base;
    wrongDepth.imageType = type;
    wrongDepth.depth = depth;
    const DecodeResult d = Decode(BuildTga(wrongDepth));
    EXPECT_EQ(d.result, 0) << int(type) << " with " << int(depth) << " bits";
    // Each wrong depth is reported at byte 16, the depth field.
    EXPECT_EQ(d.failure.offset, 16u) << int(type) << " with " << int(depth) << " bits";
  }
  TgaImage oddMap = base;
  oddMap.imageType = 1;
  oddMap.depth = 8;
  oddMap.mapType = 1;
  oddMap.mapLength = 1;
  oddMap.mapBits = 8;
  oddMap.map = {1};
  EXPECT_EQ(Decode(BuildTga(oddMap)).result, 0);
  // Absurd size: 65535 x 65535 x 4 bytes is beyond any frame.
  TgaImage huge = base;
  huge.width = 65535;
  huge.height = 65535;
  huge.depth = 32;
  EXPECT_EQ(Decode(BuildTga(huge)).result, 0);
}

TEST(CodecTga, TruncatedHeaderMapOrPixelsFail) {
  TgaImage image;
  image.id = {'a', 'b'};
  image.imageType = 1;
  image.mapType = 1;
  image.mapLength = 4;
  image.mapBits = 24;
  image.map.assign(12, 3);
  image.width = 3;
  image.height = 2;
  image.depth = 8;
  image.data = {0, 1, 2, 3, 0, 1};
  const auto bytes = BuildTga(image);
  ASSERT_EQ(Decode(bytes).result, 1);
  // The whole file is 18 header + 2 identification + 12 map + 6 pixel bytes = 38; cuts 0 to 17 end
  // in the header, 18 and 19 in the identification, 20 to 31 in the map and 32 to 37 in the
  // pixels.
  for (size_t cut : {0, 1, 2, 3, 5, 7, 8, 12, 14, 16, 17, 18, 19, 20, 25, 32, 37}) {
    const DecodeResult d = Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(d.result, 0) << "cut at " << cut;
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_FALSE(d.failure.empty()) << "cut at " << cut;
  }
}

TEST(CodecTga, HeaderOnlyAndFrameRules) {
  TgaImage image;
  image.width = 5;
  image.height = 4;
  image.descriptor = 0x20;
  // Descriptor 0x20 makes the rows top-down; header-only decoding succeeds without pixel data,
  // giving a negative height and 4 rows of 16 bytes (15 rounded up).
  const auto bytes = BuildTga(image);  // no pixel data at all
  DecodeResult d = DecodeBytes(DecodeTga, bytes, /*headerOnly=*/true);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -4);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 4u * 16u);
  // A full decode fails for both values of the last argument because the pixel data is missing;
  // with 2, one frame is still counted.
  d = DecodeBytes(DecodeTga, bytes, false, 0);
  EXPECT_EQ(d.result, 0);  // the pixels are missing
  d = DecodeBytes(DecodeTga, bytes, false, 2);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.frameCount, 1u);
}

}  // namespace
}  // namespace zentrova
