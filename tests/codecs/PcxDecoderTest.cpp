// PCX (format 1) decoding: Pillow- and ImageMagick-written pictures
// compared with the tools' own reading; the old layouts no tool writes
// (EGA planes, CGA and 16-colour packed pixels) from the test kit's writer,
// compared with ImageMagick's and, where it reads them, Pillow's reading;
// the run-length rules, and the failures.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/PcxDecoder.h"
#include "core/ByteReader.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"
#include "support/ImageVariantWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::Compare;
using test::DecodeBytes;
using test::DecodeResult;

struct PcxImage {
  uint8_t bitsPerPlane = 8;
  uint8_t planes = 1;
  uint8_t encoding = 1;
  uint16_t xMin = 0;
  uint16_t yMin = 0;
  uint16_t xMax = 0;
  uint16_t yMax = 0;
  uint16_t bytesPerLine = 0;
  std::vector<uint8_t> stream;  // run-length data
  bool palette = true;          // marker and 768 palette bytes (entry i = i, 2i, 3i)
};

std::vector<uint8_t> BuildPcx(const PcxImage& image) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;
  out[1] = 5;
  out[2] = image.encoding;
  out[3] = image.bitsPerPlane;
  StoreU16le(&out[4], image.xMin);
  StoreU16le(&out[6], image.yMin);
  StoreU16le(&out[8], image.xMax);
  StoreU16le(&out[10], image.yMax);
  out[65] = image.planes;
  StoreU16le(&out[66], image.bytesPerLine);
  test::AppendBytes(out, image.stream);
  if (image.palette) {
    out.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      out.push_back(static_cast<uint8_t>(i));
      out.push_back(static_cast<uint8_t>(2 * i));
      out.push_back(static_cast<uint8_t>(3 * i));
    }
  }
  return out;
}

// Run-length encodes bytes: runs of two or more, and bytes >= 0xC0, as
// counted runs (at most 63), other bytes as themselves.
std::vector<uint8_t> EncodePcx(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < raw.size();) {
    size_t run = 1;
    while (i + run < raw.size() && run < 63 && raw[i + run] == raw[i]) ++run;
    if (run >= 2 || raw[i] >= 0xC0) {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(raw[i]);
    } else {
      out.push_back(raw[i]);
    }
    i += run;
  }
  return out;
}

DecodeResult Decode(const std::vector<uint8_t>& bytes) { return DecodeBytes(DecodePcx, bytes); }

struct FixtureCase {
  const char* name;
  const char* mode;
  int width;
  int height;
  uint16_t expectedBits;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class CodecPcxFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(CodecPcxFixture, DecodesLikePillow) {
  const FixtureCase& c = GetParam();
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  ScratchFolder scratch;
  const std::string path = scratch.Path("image.pcx");
  std::string error;
  ASSERT_TRUE(test::WritePatternWithPillow(path, c.mode, c.width, c.height, "{}", &error)) << error;
  const DecodeResult d = Decode(test::ReadBytes(path));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, c.expectedBits);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -c.height);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, ImageSize(d.header));
  const auto expected = test::ReadWithPillow(path, &error);
  ASSERT_TRUE(expected) << error;
  EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d), Compare::Rgb));
}

INSTANTIATE_TEST_SUITE_P(Files, CodecPcxFixture,
                         ::testing::Values(FixtureCase{"Mono1Bit", "1", 13, 7, 1},
                                           FixtureCase{"Mono1BitWide", "1", 70, 3, 1},
                                           FixtureCase{"Palette8Bit", "P", 13, 7, 8},
                                           FixtureCase{"Grey8Bit", "L", 10, 5, 8},
                                           FixtureCase{"Colour24BitOddWidth", "RGB", 13, 7, 24},
                                           FixtureCase{"Colour24BitFivePixels", "RGB", 5, 3, 24},
                                           FixtureCase{"Colour24BitWide", "RGB", 200, 4, 24}),
                         [](const ::testing::TestParamInfo<FixtureCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// The layouts of up to 16 colours.

std::array<testkit::Rgba, 16> HeaderPalette() {
  std::array<testkit::Rgba, 16> palette;
  for (int i = 0; i < 16; ++i) {
    palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 16 + 3), static_cast<uint8_t>(250 - i * 13),
                                       static_cast<uint8_t>((i * 77) & 255), 255};
  }
  return palette;
}

// Indices below `colours`, a different one for (nearly) every pixel, with
// runs at the left for the run-length coder.
testkit::IndexCanvas IndexPattern(int width, int height, int colours) {
  testkit::IndexCanvas image(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.Set(x, y, x < 5 ? y % colours : (x * 7 + y * 3 + x * y) % colours);
  }
  return image;
}

struct IndexedCase {
  const char* name;
  int bits;
  int planes;
  bool pillowReads;
};

void PrintTo(const IndexedCase& c, std::ostream* os) { *os << c.name; }

class CodecPcxIndexed : public ::testing::TestWithParam<IndexedCase> {};

// EGA (1 bit x 4 planes) and the other small layouts, 13 and 24 pixels
// wide (lines of 2 bytes, and of 3 bytes padded to 4), against
// ImageMagick's reading and, for the planes it reads, Pillow's.
TEST_P(CodecPcxIndexed, DecodesLikeImageMagickAndPillow) {
  const IndexedCase& c = GetParam();
  if (!test::HaveImageMagick()) GTEST_SKIP() << test::kNoImageMagick;
  const int colours = 1 << (c.bits * c.planes);
  for (const int width : {13, 24}) {
    SCOPED_TRACE(width);
    ScratchFolder scratch;
    const std::string path = scratch.Path("image.pcx");
    const auto bytes = testkit::WritePcxIndexed(IndexPattern(width, 5, colours), c.bits, c.planes, HeaderPalette());
    scratch.WriteFile("image.pcx", std::string(bytes.begin(), bytes.end()));
    const DecodeResult d = Decode(bytes);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 4);
    EXPECT_EQ(d.header.bmiHeader.biHeight, -5);
    EXPECT_EQ(d.header.bmiHeader.biSizeImage, ImageSize(d.header));
    // The indices themselves, first pixel in the high nibble.
    const uint32_t stride = RowStride(width, 4);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t packed = d.pixels[size_t(y) * stride + size_t(x) / 2];
        ASSERT_EQ(x % 2 == 0 ? packed >> 4 : packed & 15, IndexPattern(width, 5, colours).At(x, y)) << x << "," << y;
      }
    }
    std::string error;
    const auto magick = test::ReadWithImageMagick(path, &error);
    ASSERT_TRUE(magick) << error;
    EXPECT_TRUE(test::SamePixels(*magick, test::FrameToRgba(d), Compare::Rgb)) << "ImageMagick";
    // Pillow reads each plane as (width + 7) / 8 bytes, ignoring the
    // bytes per line: it reads only lines without padding.
    if (c.pillowReads && test::HavePillow() && (width + 7) / 8 % 2 == 0) {
      const auto pillow = test::ReadWithPillow(path, &error);
      ASSERT_TRUE(pillow) << error;
      EXPECT_TRUE(test::SamePixels(*pillow, test::FrameToRgba(d), Compare::Rgb)) << "Pillow";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CodecPcxIndexed,
                         ::testing::Values(IndexedCase{"Ega1BitFourPlanes", 1, 4, true},
                                           IndexedCase{"OneBitTwoPlanes", 1, 2, true},
                                           IndexedCase{"OneBitThreePlanes", 1, 3, false},
                                           IndexedCase{"Cga2BitsOnePlane", 2, 1, false},
                                           IndexedCase{"FourBitsOnePlane", 4, 1, false}),
                         [](const ::testing::TestParamInfo<IndexedCase>& p) { return std::string(p.param.name); });

// Monochrome pictures are black and white whatever the header palette
// holds (writers leave it empty, or fill it as Pillow does, entry 1 black);
// the bits past the width are cleared.
TEST(CodecPcx, MonochromeIsBlackAndWhite) {
  PcxImage image;
  image.bitsPerPlane = 1;
  image.xMax = 9;  // 10 pixels: 2 bytes, 6 bits past the width
  image.yMax = 1;
  image.bytesPerLine = 2;
  image.palette = false;
  image.stream = {0xA5, 0xC1, 0xFF, 0x0F, 0xC1, 0xC0};  // A5 FF, then 0F C0
  auto bytes = BuildPcx(image);
  for (int i = 0; i < 48; ++i) bytes[16 + size_t(i)] = static_cast<uint8_t>(i < 3 ? 0xFF : 0x40);
  const DecodeResult d = Decode(bytes);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 1);
  const RGBQUAD& black = d.header.bmiColors[0];
  const RGBQUAD& white = d.header.bmiColors[1];
  EXPECT_TRUE(black.rgbRed == 0 && black.rgbGreen == 0 && black.rgbBlue == 0);
  EXPECT_TRUE(white.rgbRed == 255 && white.rgbGreen == 255 && white.rgbBlue == 255);
  const uint8_t expected[8] = {0xA5, 0xC0, 0, 0, 0x0F, 0xC0, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 8), 0);
}

// Four planes of 8 bits: red, green, blue and alpha.
TEST(CodecPcx, ThirtyTwoBitsDecodeLikeImageMagick) {
  if (!test::HaveImageMagick()) GTEST_SKIP() << test::kNoImageMagick;
  ScratchFolder scratch;
  std::string error;
  // ImageMagick writes pictures with alpha in four planes.
  const std::string png = scratch.Path("pattern.png");
  ASSERT_TRUE(test::WritePatternWithPillow(png, "RGBA", 13, 6, "{}", &error)) << error;
  const std::string magickPcx = scratch.Path("magick.pcx");
  ASSERT_TRUE(test::RunConvert({png, magickPcx}, &error)) << error;
  // And the test kit's writer, with alpha varying over the picture.
  testkit::RgbaCanvas canvas(10, 4, {});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) {
      canvas.At(x, y) = {static_cast<uint8_t>(x * 25), static_cast<uint8_t>(y * 60), static_cast<uint8_t>(x * y * 7),
                         static_cast<uint8_t>(x < 3 ? 255 : x * 20 + y)};
    }
  }
  const auto own = testkit::WritePcxTrueColour(canvas, 4);
  const std::string ownPcx = scratch.WriteFile("own.pcx", std::string(own.begin(), own.end()));
  for (const std::string& path : {magickPcx, ownPcx}) {
    SCOPED_TRACE(path);
    const auto bytes = test::ReadBytes(path);
    ASSERT_EQ(bytes.at(65), 4);
    const DecodeResult d = Decode(bytes);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
    const auto expected = test::ReadWithImageMagick(path, &error);
    ASSERT_TRUE(expected) << error;
    EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d), Compare::Rgba));
  }
}

TEST(CodecPcx, ThirtyTwoBitsWithAlphaZeroEverywhereAreOpaque) {
  testkit::RgbaCanvas canvas(3, 2, {10, 20, 30, 0});
  canvas.At(1, 1) = {40, 50, 60, 0};
  DecodeResult d = Decode(testkit::WritePcxTrueColour(canvas, 4));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.pixels[4 * size_t(i) + 3], 255) << i;
  EXPECT_EQ(d.pixels[4 * 4], 60);  // (1, 1) blue
  canvas.At(2, 1).a = 1;
  d = Decode(testkit::WritePcxTrueColour(canvas, 4));
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels[3], 0);
  EXPECT_EQ(d.pixels[4 * 5 + 3], 1);
}

// A planar picture whose stream ends early: the planes it does not reach
// read as 0, like any short stream.
TEST(CodecPcx, PlanarStreamThatEndsEarlyLeavesZeros) {
  PcxImage image;
  image.bitsPerPlane = 1;
  image.planes = 4;
  image.xMax = 7;
  image.yMax = 1;
  image.bytesPerLine = 2;  // one byte of pixels, one of padding
  image.palette = false;
  // Line 1: planes 0 to 3 all set (index 15). Line 2: planes 0 and 1 set.
  image.stream = {0xC8, 0xFF, 0xC4, 0xFF, 0xC4, 0x00};
  DecodeResult d = Decode(BuildPcx(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.pixels[0], 0xFF);
  EXPECT_EQ(d.pixels[4], 0x33);
  // Without the second plane of line 2 (and the rest): index 1.
  image.stream = {0xC8, 0xFF, 0xC2, 0xFF};
  d = Decode(BuildPcx(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  for (size_t x = 0; x < 4; ++x) {
    EXPECT_EQ(d.pixels[x], 0xFF) << x;
    EXPECT_EQ(d.pixels[4 + x], 0x11) << x;
  }
}

TEST(CodecPcx, TwentyFourBitsFivePixelsWideGivesPaddedTopDownRows) {
  // Planes per line: red 1..5, green 11..15, blue 21..25 (one padding byte
  // each, bytes per line 6); two lines.
  std::vector<uint8_t> raw;
  for (int y = 0; y < 2; ++y) {
    for (int plane = 0; plane < 3; ++plane) {
      for (int x = 0; x < 6; ++x) raw.push_back(static_cast<uint8_t>(x < 5 ? 10 * plane + x + 1 + 100 * y : 0));
    }
  }
  PcxImage image;
  image.planes = 3;
  image.xMax = 4;
  image.yMax = 1;
  image.bytesPerLine = 6;
  image.palette = false;
  image.stream = EncodePcx(raw);
  const DecodeResult d = Decode(BuildPcx(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biWidth, 5);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -2);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 24);
  EXPECT_EQ(RowStride(5, 24), 16u);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 32u);
  const uint8_t* p = d.pixels.get();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(p[16 * y + 3 * x], 21 + x + 100 * y);      // blue
      EXPECT_EQ(p[16 * y + 3 * x + 1], 11 + x + 100 * y);  // green
      EXPECT_EQ(p[16 * y + 3 * x + 2], 1 + x + 100 * y);   // red
    }
    EXPECT_EQ(p[16 * y + 15], 0);  // row padding
  }
}

TEST(CodecPcx, EightBitPaletteComesFromTheLast768Bytes) {
  PcxImage image;
  image.xMin = 10;
  image.xMax = 12;  // width 3
  image.yMax = 0;
  image.bytesPerLine = 4;
  image.stream = EncodePcx({7, 200, 9, 0});
  const DecodeResult d = Decode(BuildPcx(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biWidth, 3);
  EXPECT_EQ(d.pixels[0], 7);
  EXPECT_EQ(d.pixels[1], 200);
  EXPECT_EQ(d.pixels[2], 9);
  EXPECT_EQ(d.pixels[3], 0);
  EXPECT_EQ(d.header.bmiColors[200].rgbRed, 200);
  EXPECT_EQ(d.header.bmiColors[200].rgbGreen, uint8_t(400));
  EXPECT_EQ(d.header.bmiColors[200].rgbBlue, uint8_t(600));
  EXPECT_EQ(d.header.bmiColors[200].rgbReserved, 0);
}

TEST(CodecPcx, RunsCrossLinesAndAreCutAtTheEnd) {
  PcxImage image;
  image.xMax = 3;
  image.yMax = 1;
  image.bytesPerLine = 4;
  image.stream = {0xC0 | 6, 5, 0xC0 | 63, 9};  // 6 bytes of 5 over both lines, then far too many 9s
  const DecodeResult d = Decode(BuildPcx(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint8_t expected[8] = {5, 5, 5, 5, 5, 5, 9, 9};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 8), 0);
}

TEST(CodecPcx, StreamThatEndsEarlyLeavesZeros) {
  PcxImage image;
  image.xMax = 3;
  image.yMax = 2;
  image.bytesPerLine = 4;
  image.stream = {1, 2, 3, 0xC0 | 3};  // the last run lacks its value byte
  image.palette = false;               // no marker before the palette either
  auto bytes = BuildPcx(image);
  test::AppendBytes(bytes, std::vector<uint8_t>(768, 0x44));
  const DecodeResult d = Decode(bytes);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint8_t expected[12] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 12), 0);
}

TEST(CodecPcx, UnsupportedLayoutsFail) {
  struct Case {
    const char* what;
    PcxImage image;
  };
  PcxImage base;
  base.xMax = 3;
  base.yMax = 1;
  base.bytesPerLine = 4;
  base.stream = EncodePcx(std::vector<uint8_t>(8, 1));
  std::vector<Case> cases;
  auto layout = [&](const char* what, uint8_t bits, uint8_t planes) {
    cases.push_back({what, base});
    cases.back().image.bitsPerPlane = bits;
    cases.back().image.planes = planes;
  };
  layout("8 bits in 2 planes", 8, 2);
  layout("8 bits in 5 planes", 8, 5);
  layout("1 bit in 5 planes", 1, 5);
  layout("2 bits in 2 planes", 2, 2);
  layout("4 bits in 2 planes", 4, 2);
  layout("4 bits in 4 planes", 4, 4);
  layout("3 bits", 3, 1);
  layout("16 bits", 16, 1);
  layout("0 bits", 0, 1);
  layout("0 planes", 8, 0);
  layout("1 bit in 0 planes", 1, 0);
  cases.push_back({"not run-length", base});
  cases.back().image.encoding = 0;
  cases.push_back({"line shorter than the width", base});
  cases.back().image.bytesPerLine = 3;
  // 1 bit a pixel: 17 pixels need 3 bytes a line; 4 bits: 5 pixels 3 bytes.
  cases.push_back({"1-bit line shorter than the width", base});
  cases.back().image.bitsPerPlane = 1;
  cases.back().image.planes = 4;
  cases.back().image.xMax = 16;
  cases.back().image.bytesPerLine = 2;
  cases.push_back({"4-bit line shorter than the width", base});
  cases.back().image.bitsPerPlane = 4;
  cases.back().image.xMax = 4;
  cases.back().image.bytesPerLine = 2;
  cases.push_back({"Xmax below Xmin", base});
  cases.back().image.xMin = 5;
  cases.push_back({"Ymax below Ymin", base});
  cases.back().image.yMin = 5;
  cases.push_back({"absurd size", base});
  cases.back().image.xMax = 65535;
  cases.back().image.yMax = 65535;
  cases.back().image.bytesPerLine = 65535;
  for (const Case& c : cases) {
    for (const bool headerOnly : {false, true}) {
      const DecodeResult d = DecodeBytes(DecodePcx, BuildPcx(c.image), headerOnly);
      EXPECT_EQ(d.result, 0) << c.what;
      EXPECT_EQ(d.pixels, nullptr) << c.what;
      EXPECT_EQ(d.failure.format, "PCX") << c.what;
      EXPECT_FALSE(d.failure.what.empty()) << c.what;
    }
  }
  auto bytes = BuildPcx(base);
  bytes[0] = 9;
  EXPECT_EQ(Decode(bytes).result, 0) << "signature";
}

TEST(CodecPcx, TruncatedHeaderOrMissingPaletteFails) {
  PcxImage image;
  image.xMax = 3;
  image.yMax = 1;
  image.bytesPerLine = 4;
  image.stream = EncodePcx(std::vector<uint8_t>(8, 1));
  const auto bytes = BuildPcx(image);
  for (size_t cut : {0, 1, 3, 4, 8, 10, 12, 65, 66, 68, 127, 128, 129, 800}) {
    const DecodeResult d = Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(d.result, 0) << "cut at " << cut;
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_FALSE(d.failure.empty());
  }
  // A 24-bit picture needs no palette; its header alone decodes to zeros.
  image.planes = 3;
  image.palette = false;
  const auto colour = BuildPcx(image);
  EXPECT_EQ(Decode(std::vector<uint8_t>(colour.begin(), colour.begin() + 127)).result, 0);
  EXPECT_EQ(Decode(std::vector<uint8_t>(colour.begin(), colour.begin() + 128)).result, 1);
}

TEST(CodecPcx, HeaderOnlyAndFrameRules) {
  PcxImage image;
  image.xMax = 9;
  image.yMax = 4;
  image.bytesPerLine = 10;
  const auto bytes = BuildPcx(image);
  DecodeResult d = DecodeBytes(DecodePcx, bytes, /*headerOnly=*/true);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 10);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -5);
  EXPECT_EQ(d.header.bmiColors[3].rgbBlue, 9);
  d = DecodeBytes(DecodePcx, bytes, false, 1);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.frameCount, 1u);
}

}  // namespace
}  // namespace zentrova
