// PCX (format 1) decoding: Pillow-written pictures compared with Pillow's
// own reading, the run-length rules, and the failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/PcxDecoder.h"
#include "core/ByteReader.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"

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
                         ::testing::Values(FixtureCase{"Palette8Bit", "P", 13, 7, 8},
                                           FixtureCase{"Grey8Bit", "L", 10, 5, 8},
                                           FixtureCase{"Colour24BitOddWidth", "RGB", 13, 7, 24},
                                           FixtureCase{"Colour24BitFivePixels", "RGB", 5, 3, 24},
                                           FixtureCase{"Colour24BitWide", "RGB", 200, 4, 24}),
                         [](const ::testing::TestParamInfo<FixtureCase>& p) { return std::string(p.param.name); });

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
  cases.push_back({"4 bits per pixel", base});
  cases.back().image.bitsPerPlane = 4;
  cases.push_back({"1 bit per pixel", base});
  cases.back().image.bitsPerPlane = 1;
  cases.push_back({"2 planes", base});
  cases.back().image.planes = 2;
  cases.push_back({"4 planes", base});
  cases.back().image.planes = 4;
  cases.push_back({"not run-length", base});
  cases.back().image.encoding = 0;
  cases.push_back({"line shorter than the width", base});
  cases.back().image.bytesPerLine = 3;
  cases.push_back({"Xmax below Xmin", base});
  cases.back().image.xMin = 5;
  cases.push_back({"Ymax below Ymin", base});
  cases.back().image.yMin = 5;
  cases.push_back({"absurd size", base});
  cases.back().image.xMax = 65535;
  cases.back().image.yMax = 65535;
  cases.back().image.bytesPerLine = 65535;
  for (const Case& c : cases) {
    const DecodeResult d = Decode(BuildPcx(c.image));
    EXPECT_EQ(d.result, 0) << c.what;
    EXPECT_EQ(d.pixels, nullptr) << c.what;
    EXPECT_EQ(d.failure.format, "PCX") << c.what;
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
