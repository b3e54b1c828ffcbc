// Netpbm (format 8) decoding: Pillow- and ImageMagick-written grey and
// pixel maps, plain and binary, 8 and 16 bits, and the test kit's files of
// any maximum, compared with Pillow's reading; the scaling rule, the header
// and sample grammar, and the failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/PpmDecoder.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"
#include "support/ImageVariantWriters.h"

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
      {"P6#comment\n2 1\n255\n", true},            // a comment right after the magic
      {"P6\n2 1\n254\n", true},                    // any maximum up to 255 takes a byte a sample
      {"P6\n2 1\n1\n", true},
      {"P3\n2 1\n255\n", false},    // plain samples: the bytes 1 to 6 are no digits
      {"P5\n2 1\n255\n", false},    // grey: 2 bytes expected, 6 present
      {"P6\n2 1\n65535\n", false},  // 2 bytes a sample: 12 expected
      {"P6\n2 1\n0\n", false},
      {"P6\n2 1\n65536\n", false},
      {"P1\n2 1\n", false},  // bitmaps
      {"P4\n2 1\n", false},
      {"P7\n2 1\n255\n", false},
      {"Q6\n2 1\n255\n", false},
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

// Samples of a pattern: every value of a small maximum, spread values of a
// large one.
std::vector<uint16_t> Samples(size_t count, uint32_t maxValue, uint32_t seed) {
  std::vector<uint16_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint16_t>((i * 2654435761u + seed * 40503u + i * i) % (maxValue + 1));
  }
  if (count > 1) {
    out[0] = 0;
    out[1] = static_cast<uint16_t>(maxValue);
  }
  return out;
}

// Grey samples written as a pixel map (each one three times), for Pillow,
// which reads grey maps of more than 8 bits as 32-bit integers instead of
// scaling them.
std::vector<uint16_t> AsColour(const std::vector<uint16_t>& grey) {
  std::vector<uint16_t> out;
  for (uint16_t v : grey) out.insert(out.end(), {v, v, v});
  return out;
}

DecodeResult DecodeFile(ScratchFolder& scratch, const std::string& name, const std::vector<uint8_t>& bytes,
                        std::string& path) {
  path = scratch.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  return Decode(bytes);
}

// The test kit's grey and pixel maps, plain and binary, with maxima of
// every kind (odd ones: Pillow's rounding has no halves to break then),
// against Pillow's reading.
TEST(CodecPpm, AnyMaximumScalesLikePillow) {
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  ScratchFolder scratch;
  const int width = 9, height = 4;
  for (const uint32_t maxValue : {1u, 3u, 15u, 101u, 255u, 257u, 1023u, 4095u, 65535u}) {
    for (const int channels : {1, 3}) {
      for (const bool plain : {true, false}) {
        const std::string what = std::string(plain ? "plain" : "binary") + (channels == 1 ? " grey" : " colour") +
                                 " maximum " + std::to_string(maxValue);
        SCOPED_TRACE(what);
        const auto samples = Samples(size_t(width) * height * size_t(channels), maxValue, maxValue + channels);
        std::string path;
        const DecodeResult d = DecodeFile(
            scratch, "image.pnm", testkit::WritePnm(channels, plain, width, height, int(maxValue), samples), path);
        ASSERT_EQ(d.result, 1) << d.failure.ToString();
        EXPECT_EQ(d.header.bmiHeader.biBitCount, 8 * channels);
        EXPECT_EQ(d.header.bmiHeader.biHeight, height);
        EXPECT_EQ(d.header.bmiHeader.biSizeImage, ImageSize(d.header));
        std::string reference = path;
        if (channels == 1 && maxValue > 255) {
          reference = scratch.Path("colour.ppm");
          const auto colour = testkit::WritePnm(3, plain, width, height, int(maxValue), AsColour(samples));
          scratch.WriteFile("colour.ppm", std::string(colour.begin(), colour.end()));
        }
        std::string error;
        const auto expected = test::ReadWithPillow(reference, &error);
        ASSERT_TRUE(expected) << error;
        EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d), test::Compare::Rgb));
      }
    }
  }
}

// Files ImageMagick writes: plain and binary, 8 and 16 bits a sample.
TEST(CodecPpm, ImageMagickFilesDecodeLikePillowReadsThem) {
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  if (!test::HaveImageMagick()) GTEST_SKIP() << test::kNoImageMagick;
  ScratchFolder scratch;
  std::string error;
  const std::string png = scratch.Path("pattern.png");
  ASSERT_TRUE(test::WritePatternWithPillow(png, "RGB", 11, 6, "{}", &error)) << error;
  struct Written {
    std::string name;
    std::vector<std::string> options;
    std::string magic;
  };
  const Written files[] = {
      {"plain8.ppm", {"-compress", "none"}, "P3"},
      {"plain16.ppm", {"-depth", "16", "-compress", "none"}, "P3"},
      {"binary16.ppm", {"-depth", "16"}, "P6"},
      {"grey-plain8.pgm", {"-colorspace", "gray", "-compress", "none"}, "P2"},
      {"grey-binary8.pgm", {"-colorspace", "gray"}, "P5"},
      {"grey-binary16.pgm", {"-colorspace", "gray", "-depth", "16"}, "P5"},
      {"grey-plain16.pgm", {"-colorspace", "gray", "-depth", "16", "-compress", "none"}, "P2"},
      // The grey picture as a 16-bit pixel map, Pillow's reference for the
      // 16-bit grey maps.
      {"grey-colour16.ppm", {"-colorspace", "gray", "-depth", "16", "-type", "truecolor"}, "P6"},
  };
  for (const Written& file : files) {
    std::vector<std::string> args{png};
    args.insert(args.end(), file.options.begin(), file.options.end());
    args.push_back(scratch.Path(file.name));
    ASSERT_TRUE(test::RunConvert(args, &error)) << file.name << ": " << error;
  }
  for (const Written& file : files) {
    SCOPED_TRACE(file.name);
    const auto bytes = test::ReadBytes(scratch.Path(file.name));
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 2), file.magic);
    const DecodeResult d = Decode(bytes);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    const bool grey16 = file.name == "grey-binary16.pgm" || file.name == "grey-plain16.pgm";
    const auto expected = test::ReadWithPillow(scratch.Path(grey16 ? "grey-colour16.ppm" : file.name), &error);
    ASSERT_TRUE(expected) << error;
    EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d), test::Compare::Rgb));
  }
}

TEST(CodecPpm, SamplesScaleToNearestWithHalvesUp) {
  struct Case {
    const char* text;
    std::vector<uint8_t> expected;  // grey values, left to right
  };
  const Case cases[] = {
      {"P2 6 1 10 0 1 3 5 10 11", {0, 26, 77, 128, 255, 255}},  // 25.5, 76.5 and 127.5 go up; 11 counts as 10
      {"P2 3 1 2 0 1 2\n", {0, 128, 255}},
      {"P2 2 1 65535 32767 32768", {127, 128}},  // 127.498 and 127.502
      {"P2 2 1 1 # comment\n1 0 # comment at the end", {255, 0}},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const DecodeResult d = Decode(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(d.result, 1) << c.text << ": " << d.failure.ToString();
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(d.pixels[i], c.expected[i]) << c.text << " sample " << i;
  }
  // Binary 16-bit samples are big-endian; a value above the maximum counts
  // as the maximum.
  std::vector<uint8_t> binary = {'P', '5', ' ', '3', ' ', '1', ' ', '1', '0', '0', '0', '\n'};
  binary.insert(binary.end(), {0x01, 0xF4, 0x03, 0xE8, 0xFF, 0xFF});  // 500, 1000, 65535
  const DecodeResult d = Decode(binary);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.pixels[0], 128);
  EXPECT_EQ(d.pixels[1], 255);
  EXPECT_EQ(d.pixels[2], 255);
  EXPECT_EQ(d.header.bmiColors[128].rgbGreen, 128);  // grey ramp
}

TEST(CodecPpm, PlainSampleGrammar) {
  struct Case {
    const char* text;
    bool decodes;
  };
  const Case cases[] = {
      {"P3 2 1 255 1 2 3 4 5 6", true},
      {"P3 2 1 255\n1 2 3\n4 5 6\n\n", true},
      {"P3 2 1 255 1#a\n2 3 # b\n4 5 6 # the end", true},
      {"P3 2 1 255 1\t2\r3\v4\f5 6", true},
      {"P3 2 1 255 001 2 3 4 5 0000000000000000000006", true},
      {"P3 2 1 255 1 2 3 4 5", false},      // a sample short
      {"P3 2 1 255 1 2 3 4 5 6 7", false},  // one too many
      {"P3 2 1 255 1 2 3 4 5 6 x", false},  // something after the samples
      {"P3 2 1 255 1 2 3 4 5 6#", true},    // a comment after them
      {"P3 2 1 255 1 2 3 4 -5 6", false},
      {"P3 2 1 255 1 2 3 4 5a 6", false},
      {"P3 2 1 255 1 2 3 4 5,6", false},
      {"P3 2 1 255 1 2 3 4 5 # 6", false},  // the last one is in a comment
      {"P2 2 2 255 1 2 3", false},
      {"P2 100 100 255 1 2 3", false},  // far too short for the picture
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const DecodeResult d = Decode(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(d.result, c.decodes ? 1 : 0) << c.text;
    if (!c.decodes) {
      EXPECT_EQ(d.pixels, nullptr) << c.text;
      EXPECT_EQ(d.failure.format, "PPM") << c.text;
    }
  }
  const std::string text = "P3 2 1 255 1 2 3 4 5 6";
  const DecodeResult d = Decode(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(d.result, 1);
  const uint8_t expected[8] = {3, 2, 1, 6, 5, 4, 0, 0};
  EXPECT_EQ(std::memcmp(d.pixels.get(), expected, 8), 0);
}

// Plain data is read in pieces: samples and comments across the piece
// boundaries decode as in one piece.
TEST(CodecPpm, LongPlainFilesDecodeAcrossReadPieces) {
  const int width = 150, height = 90;
  const auto samples = Samples(size_t(width) * height * 3, 65535, 7);
  std::string text = "P3\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  for (size_t i = 0; i < samples.size(); ++i) {
    text += std::to_string(samples[i]) + (i % 97 == 0 ? " # a comment that runs on for a while\n" : " ");
  }
  ASSERT_GT(text.size(), 3u * 64 * 1024);
  const DecodeResult plain = Decode(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(plain.result, 1) << plain.failure.ToString();
  const DecodeResult binary = Decode(testkit::WritePnm(3, false, width, height, 65535, samples));
  ASSERT_EQ(binary.result, 1) << binary.failure.ToString();
  ASSERT_EQ(plain.header.bmiHeader.biSizeImage, binary.header.bmiHeader.biSizeImage);
  EXPECT_EQ(std::memcmp(plain.pixels.get(), binary.pixels.get(), binary.header.bmiHeader.biSizeImage), 0);
}

TEST(CodecPpm, SixteenBitBinaryDataMustRunExactlyToTheEnd) {
  const auto good = testkit::WritePnm(3, false, 2, 1, 1000, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(good.size(), 12u + 12u);
  EXPECT_EQ(Decode(good).result, 1);
  auto longer = good;
  longer.push_back(0);
  EXPECT_EQ(Decode(longer).result, 0);
  EXPECT_EQ(Decode(std::vector<uint8_t>(good.begin(), good.end() - 1)).result, 0);
  EXPECT_EQ(DecodeBytes(DecodePpm, std::vector<uint8_t>(good.begin(), good.end() - 1), true).result, 0);
}

TEST(CodecPpm, TruncatedPlainFilesFail) {
  const auto bytes = testkit::WritePnm(1, true, 5, 3, 300, Samples(15, 300, 2));
  ASSERT_EQ(Decode(bytes).result, 1);
  for (size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
    // Cutting inside the last sample leaves a shorter number: still 15.
    if (cut >= bytes.size() - 3) continue;
    const DecodeResult d = Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)));
    EXPECT_EQ(d.result, 0) << "cut at " << cut;
    EXPECT_FALSE(d.failure.empty()) << "cut at " << cut;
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
