// PPM (format 8) decoding: Pillow-written P6 pictures compared with
// Pillow's own reading, the header grammar, and the failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/PpmDecoder.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::DecodeBytes;
using test::DecodeResult;

std::vector<uint8_t> Ppm(const std::string& header, size_t pixelBytes, uint8_t first = 1) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (size_t i = 0; i < pixelBytes; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

DecodeResult Decode(const std::vector<uint8_t>& bytes) { return DecodeBytes(DecodePpm, bytes); }

TEST(CodecPpm, DecodesLikePillow) {
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  for (auto [width, height] : {std::pair{7, 5}, std::pair{4, 1}, std::pair{1, 9}, std::pair{64, 3}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ScratchFolder scratch;
    const std::string path = scratch.Path("image.ppm");
    std::string error;
    ASSERT_TRUE(test::WritePatternWithPillow(path, "RGB", width, height, "{}", &error)) << error;
    const DecodeResult d = Decode(test::ReadBytes(path));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 24);
    EXPECT_EQ(d.header.bmiHeader.biHeight, height);  // bottom-up
    EXPECT_EQ(d.header.bmiHeader.biSizeImage, ImageSize(d.header));
    const auto expected = test::ReadWithPillow(path, &error);
    ASSERT_TRUE(expected) << error;
    EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d), test::Compare::Rgb));
  }
}

TEST(CodecPpm, RowsAreTurnedOverAndChannelsSwapped) {
  // 2 x 2: top row (1,2,3) (4,5,6), bottom row (7,8,9) (10,11,12).
  const DecodeResult d = Decode(Ppm("P6\n2 2\n255\n", 12));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const uint8_t expected[16] = {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 16), 0);
}

TEST(CodecPpm, HeaderGrammar) {
  struct Case {
    const char* header;
    bool decodes;
  };
  const Case cases[] = {
      {"P6\n2 1\n255\n", true},
      {"P6\n# made by hand\n2 1\n255\n", true},
      {"P6\n#\n# two comment lines\n2 1\n255\n", true},
      {"P6 2 1 255\n", true},                      // all on one line
      {"P6\r\n2 1\r\n255\r", true},                // carriage returns
      {"P6\n2 # width\n1 # height\n255\n", true},  // comments between fields
      {"P3\n2 1\n255\n", false},                   // ASCII pixels
      {"P5\n2 1\n255\n", false},                   // grey
      {"P6\n2 1\n65535\n", false},
      {"P6\n2 1\n254\n", false},
      {"P6\n2 1 255", false},      // no white space before the pixels
      {"P62 1\n255\n", false},     // no white space after the magic
      {"P6\n2 1\n255#\n", false},  // comment in place of the separator byte
      {"P6\n-2 1\n255\n", false},
      {"P6\n2 x\n255\n", false},
      {"P6\n0 1\n255\n", false},
      {"P6\n2 0\n255\n", false},
      {"P6\n1234567890 1\n255\n", false},  // more than 9 digits
      {"P6\n65537 1\n255\n", false},       // beyond the frame limits
  };
  for (const Case& c : cases) {
    const DecodeResult d = Decode(Ppm(c.header, 6));
    EXPECT_EQ(d.result, c.decodes ? 1 : 0) << c.header;
    if (!c.decodes) {
      EXPECT_EQ(d.pixels, nullptr);
      EXPECT_EQ(d.failure.format, "PPM") << c.header;
    }
  }
}

TEST(CodecPpm, PixelDataMustRunExactlyToTheEnd) {
  EXPECT_EQ(Decode(Ppm("P6\n2 1\n255\n", 6)).result, 1);
  EXPECT_EQ(Decode(Ppm("P6\n2 1\n255\n", 7)).result, 0);  // trailing byte
  EXPECT_EQ(Decode(Ppm("P6\n2 1\n255\n", 5)).result, 0);  // short
  EXPECT_EQ(Decode(Ppm("P6\n2 1\n255\n", 0)).result, 0);
  // Huge dimensions inside the limits but far beyond the data.
  EXPECT_EQ(Decode(Ppm("P6\n65536 65536\n255\n", 6)).result, 0);
  EXPECT_EQ(Decode(Ppm("P6\n4000 4000\n255\n", 6)).result, 0);
}

TEST(CodecPpm, TruncatedHeaderFails) {
  const auto bytes = Ppm("P6\n12 10\n255\n", 360);
  ASSERT_EQ(Decode(bytes).result, 1);
  for (size_t cut = 0; cut < 13; ++cut) {
    const DecodeResult d = Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(d.result, 0) << "cut at " << cut;
    EXPECT_FALSE(d.failure.empty()) << "cut at " << cut;
  }
}

TEST(CodecPpm, OverlongCommentsFail) {
  std::string header = "P6\n#";
  header.append(5000, 'x');
  header += "\n1 1\n255\n";
  EXPECT_EQ(Decode(Ppm(header, 3)).result, 0);
}

TEST(CodecPpm, HeaderOnlyAndFrameRules) {
  const auto bytes = Ppm("P6\n3 2\n255\n", 18);
  DecodeResult d = DecodeBytes(DecodePpm, bytes, /*headerOnly=*/true);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 3);
  EXPECT_EQ(d.header.bmiHeader.biHeight, 2);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 24u);
  d = DecodeBytes(DecodePpm, bytes, false, 1);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.frameCount, 1u);
}

}  // namespace
}  // namespace zentrova
