// DDS decoder tests: the S3TC block rules on hand-made blocks (mode
// choice, rounding, transparency), whole DXT1/DXT3/DXT5 surfaces of random
// blocks compared with Pillow's decoding (within 1: Pillow truncates the
// interpolations, the decoder rounds them), files written by Pillow and by
// ImageMagick, the uncompressed layouts with unpadded and padded rows, and
// malformed or truncated files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/DdsDecoder.h"
#include "codecs/S3tc.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "picture/DecoderCall.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using s3tc::BlockFormat;

// ---------------------------------------------------------------------------
// Test-side DDS writer.

struct DdsLayout {
  uint32_t width = 8, height = 8;
  uint32_t flags = 0x1007;
  uint32_t pitchOrLinearSize = 0;
  uint32_t pixelFlags = 0x4;
  std::string fourCc = "DXT1";
  uint32_t bitCount = 0, red = 0, green = 0, blue = 0, alpha = 0;
  uint32_t headerSize = 124, formatSize = 32;
};

DdsLayout Compressed(const char* fourCc, uint32_t width, uint32_t height) {
  DdsLayout layout;
  layout.fourCc = fourCc;
  layout.width = width;
  layout.height = height;
  layout.flags |= 0x80000;
  layout.pitchOrLinearSize = width * height / (layout.fourCc == "DXT1" ? 2 : 1);
  return layout;
}

DdsLayout Uncompressed(uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t width,
                       uint32_t height) {
  DdsLayout layout;
  layout.pixelFlags = 0x40 | (alpha != 0 ? 0x1 : 0);
  layout.fourCc = std::string(4, '\0');
  layout.bitCount = bitCount;
  layout.red = red;
  layout.green = green;
  layout.blue = blue;
  layout.alpha = alpha;
  layout.width = width;
  layout.height = height;
  return layout;
}

std::vector<uint8_t> DdsFile(const DdsLayout& layout, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(128 + data.size(), 0);
  std::copy_n("DDS ", 4, out.begin());
  StoreU32le(&out[4], layout.headerSize);
  StoreU32le(&out[8], layout.flags);
  StoreU32le(&out[12], layout.height);
  StoreU32le(&out[16], layout.width);
  StoreU32le(&out[20], layout.pitchOrLinearSize);
  StoreU32le(&out[76], layout.formatSize);
  StoreU32le(&out[80], layout.pixelFlags);
  std::copy_n(layout.fourCc.begin(), 4, out.begin() + 84);
  StoreU32le(&out[88], layout.bitCount);
  StoreU32le(&out[92], layout.red);
  StoreU32le(&out[96], layout.green);
  StoreU32le(&out[100], layout.blue);
  StoreU32le(&out[104], layout.alpha);
  StoreU32le(&out[108], 0x1000);  // texture
  std::copy(data.begin(), data.end(), out.begin() + 128);
  return out;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// ---------------------------------------------------------------------------
// Running the decoder.

struct Decoded {
  int result = 0;
  FrameHeader header;
  PixelBuffer pixels;
  uint32_t frameCount = 0;
  FailureDetail failure;
};

// Decodes `bytes` placed after noise and followed by more noise, handing
// the decoder only the first `size` bytes of the image data.
Decoded Decode(const std::vector<uint8_t>& bytes, int32_t frame = 0, bool headerOnly = false, size_t size = SIZE_MAX) {
  std::vector<uint8_t> data(9 + bytes.size() + 4096, 0x5A);
  std::copy(bytes.begin(), bytes.end(), data.begin() + 9);
  CReadOnlyMemoryFile file(data.data(), static_cast<uint32_t>(data.size()), false);
  Decoded d;
  FrameRecord record;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  d.result = CallDecoder(DecodeDds, kFormatDds, file, 9, static_cast<uint32_t>(std::min(size, bytes.size())), pixels,
                         d.header, frame, &d.frameCount, &record, d.failure);
  d.pixels = std::move(pixels.buffer);
  return d;
}

void ExpectFails(const Decoded& d, const std::string& why) {
  EXPECT_EQ(d.result, 0) << why;
  EXPECT_EQ(d.pixels, nullptr) << why;
  EXPECT_FALSE(d.failure.empty()) << why;
}

// R,G,B,A bytes of a decoded 32-bit frame, top row first.
std::vector<uint8_t> FrameRgba(const Decoded& d) {
  std::vector<uint8_t> out;
  const BITMAPINFOHEADER& h = d.header.bmiHeader;
  const size_t pixels = static_cast<size_t>(h.biWidth) * static_cast<size_t>(AbsHeight(h.biHeight));
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = d.pixels.get() + 4 * i;
    out.insert(out.end(), {p[2], p[1], p[0], p[3]});
  }
  return out;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// ---------------------------------------------------------------------------
// Pillow as the reference reader.

const std::string& PillowPython() {
  static const std::string python = [] {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
      auto r = platform::RunProcess({candidate, "-c", "import PIL.Image"});
      if (r && r->exitCode == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python;
}

// Each argument "in|out": out gets i32 width, i32 height and R,G,B,A bytes.
constexpr const char* kReadScript = R"(
import struct, sys
from PIL import Image
for layout in sys.argv[1:]:
    path, out = layout.split('|')
    im = Image.open(path)
    open(out, 'wb').write(struct.pack('<ii', *im.size) + im.convert('RGBA').tobytes())
)";

class CodecDds : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return scratch_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = scratch_.ReadFile(path);
    return {text.begin(), text.end()};
  }
  std::vector<std::vector<uint8_t>> PillowRead(const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {PillowPython(), "-c", kReadScript};
    for (const std::string& path : paths) argv.push_back(path + "|" + path + ".rgba");
    auto r = platform::RunProcess(argv);
    EXPECT_TRUE(r && r->exitCode == 0) << (r ? r->err : "no process");
    std::vector<std::vector<uint8_t>> out;
    for (const std::string& path : paths) out.push_back(ReadBytes(path + ".rgba"));
    return out;
  }
  // Decodes each file and compares it with Pillow's reading.
  void ExpectSameAsPillow(const std::vector<std::string>& paths, int tolerance) {
    const auto pillow = PillowRead(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      const Decoded d = Decode(ReadBytes(paths[i]));
      ASSERT_EQ(d.result, 1) << d.failure.ToString();
      ASSERT_EQ(d.header.bmiHeader.biBitCount, 32);
      ASSERT_GE(pillow[i].size(), 8u);
      ByteReader r(pillow[i].data(), 8);
      EXPECT_EQ(d.header.bmiHeader.biWidth, r.i32le());
      EXPECT_EQ(d.header.bmiHeader.biHeight, -r.i32le());
      const std::vector<uint8_t> expected(pillow[i].begin() + 8, pillow[i].end());
      const auto rgba = FrameRgba(d);
      ASSERT_EQ(rgba.size(), expected.size());
      EXPECT_LE(MaxDifference(rgba, expected), tolerance);
    }
  }

  ScratchFolder scratch_;
};

// ---------------------------------------------------------------------------
// Block rules.

// B,G,R,A of pixel i of a decoded block.
std::vector<int> Pixel(const uint8_t* block, int i) {
  return {block[4 * i], block[4 * i + 1], block[4 * i + 2], block[4 * i + 3]};
}

TEST(CodecDdsBlocks, Dxt1PicksFourOrThreeColoursByTheEndpointOrder) {
  // Pixels 0 to 3 use indices 0 to 3, the rest index 0.
  const uint8_t indices[4] = {0xE4, 0, 0, 0};
  uint8_t out[64];
  // Red (0xF800) > blue (0x001F): four colours, thirds rounded to nearest.
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, indices[0], indices[1], indices[2], indices[3]};
  s3tc::DecodeBlock(BlockFormat::Dxt1, four, out);
  EXPECT_EQ(Pixel(out, 0), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(out, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(out, 2), (std::vector<int>{85, 0, 170, 255}));
  EXPECT_EQ(Pixel(out, 3), (std::vector<int>{170, 0, 85, 255}));
  EXPECT_EQ(Pixel(out, 15), Pixel(out, 0));
  // Blue <= red: three colours, the half rounded, index 3 transparent black.
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, indices[0], indices[1], indices[2], indices[3]};
  s3tc::DecodeBlock(BlockFormat::Dxt1, three, out);
  EXPECT_EQ(Pixel(out, 2), (std::vector<int>{128, 0, 128, 255}));
  EXPECT_EQ(Pixel(out, 3), (std::vector<int>{0, 0, 0, 0}));
  // Equal endpoints count as three colours too; green widens 6 to 8 bits.
  const uint8_t equal[8] = {0x20, 0x00, 0x20, 0x00, indices[0], indices[1], indices[2], indices[3]};
  s3tc::DecodeBlock(BlockFormat::Dxt1, equal, out);
  EXPECT_EQ(Pixel(out, 0), (std::vector<int>{0, 4, 0, 255}));
  EXPECT_EQ(Pixel(out, 3), (std::vector<int>{0, 0, 0, 0}));
}

TEST(CodecDdsBlocks, Dxt3HasExplicitAlphaAndAlwaysFourColours) {
  uint8_t block[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,   // alpha 0, 1, 2 ... 15
                       0x1F, 0x00, 0x00, 0xF8, 0xFF, 0x00, 0x00, 0x00};  // blue <= red, indices 3,3,3,3
  uint8_t out[64];
  s3tc::DecodeBlock(BlockFormat::Dxt3, block, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], i * 17) << i;
  // Index 3 is a colour here, not transparent black.
  EXPECT_EQ(Pixel(out, 0), (std::vector<int>{85, 0, 170, 0}));
  EXPECT_EQ(Pixel(out, 4), (std::vector<int>{255, 0, 0, 68}));
}

TEST(CodecDdsBlocks, Dxt5InterpolatesAlphaInSixOrFourSteps) {
  // Pixel i uses alpha index i % 8: indices 0..7 twice, 3 bits each.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
  uint8_t block[16] = {200, 100};
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  block[8] = 0xFF;  // colour: white, indices 0
  block[9] = 0xFF;
  uint8_t out[64];
  s3tc::DecodeBlock(BlockFormat::Dxt5, block, out);
  const int six[8] = {200, 100, 186, 171, 157, 143, 129, 114};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], six[i % 8]) << i;
  EXPECT_EQ(Pixel(out, 0), (std::vector<int>{255, 255, 255, 200}));

  block[0] = 100;
  block[1] = 200;
  s3tc::DecodeBlock(BlockFormat::Dxt5, block, out);
  const int four[8] = {100, 200, 120, 140, 160, 180, 0, 255};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], four[i % 8]) << i;
}

// ---------------------------------------------------------------------------
// Whole files.

TEST_F(CodecDds, RandomBlocksDecodeAsPillowDoes) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  std::vector<std::string> paths;
  uint32_t seed = 1;
  for (const char* fourCc : {"DXT1", "DXT3", "DXT5"}) {
    for (const auto& size : {std::pair<uint32_t, uint32_t>{4, 4}, {12, 8}, {64, 36}}) {
      const DdsLayout layout = Compressed(fourCc, size.first, size.second);
      const auto dds = DdsFile(layout, RandomBytes(layout.pitchOrLinearSize, seed++));
      paths.push_back(Write(std::string(fourCc) + "-" + std::to_string(size.first) + ".dds", dds));
    }
  }
  ExpectSameAsPillow(paths, 1);
}

TEST_F(CodecDds, ImageMagickDxtFilesDecodeAsPillowReadsThem) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  std::vector<std::string> paths;
  for (const char* compression : {"dxt1", "dxt3", "dxt5"}) {
    const std::string path = scratch_.Path(std::string(compression) + ".dds");
    auto r = platform::RunProcess({"convert", "-size", "20x12", "plasma:fractal", "-seed", "4", "-alpha", "set",
                                   "-channel", "A", "-evaluate", "set", "60%", "+channel", "-define",
                                   std::string("dds:compression=") + compression, "-define", "dds:mipmaps=0", path});
    if (!r || r->exitCode != 0) GTEST_SKIP() << "ImageMagick cannot write DDS here";
    paths.push_back(path);
  }
  ExpectSameAsPillow(paths, 1);
}

TEST_F(CodecDds, PillowUncompressedFilesDecodeAsStored) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  const std::string script = R"(
import random, sys
from PIL import Image
random.seed(5)
folder = sys.argv[1]
Image.frombytes('RGBA', (13, 7), bytes(random.randrange(256) for _ in range(13 * 7 * 4))).save(folder + '/rgba.dds')
Image.frombytes('RGB', (8, 5), bytes(random.randrange(256) for _ in range(8 * 5 * 3))).save(folder + '/rgb.dds')
)";
  auto r = platform::RunProcess({PillowPython(), "-c", script, scratch_.root()});
  ASSERT_TRUE(r && r->exitCode == 0) << (r ? r->err : "");
  ExpectSameAsPillow({scratch_.Path("rgba.dds")}, 0);

  const auto pillow = PillowRead({scratch_.Path("rgb.dds")});
  const Decoded d = Decode(ReadBytes(scratch_.Path("rgb.dds")));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  ASSERT_EQ(d.header.bmiHeader.biBitCount, 24);
  ASSERT_EQ(pillow[0].size(), 8u + 8 * 5 * 4);
  for (size_t i = 0; i < 8 * 5; ++i) {
    const uint8_t* p = d.pixels.get() + 3 * i;
    const uint8_t* q = pillow[0].data() + 8 + 4 * i;
    ASSERT_TRUE(p[0] == q[2] && p[1] == q[1] && p[2] == q[0]) << i;
  }
}

TEST_F(CodecDds, UncompressedLayoutsKeepTheirDepth) {
  // 5-6-5 becomes 5-5-5: red moves down a bit, green drops its lowest bit.
  {
    const uint16_t in[] = {0xFFFF, 0xF800, 0x07E0, 0x0020, 0x001F, 0x0841, 0x1234, 0x0000};
    const uint16_t out[] = {0x7FFF, 0x7C00, 0x03E0, 0x0000, 0x001F, 0x0421, 0x0914, 0x0000};
    std::vector<uint8_t> data(sizeof in);
    for (size_t i = 0; i < 8; ++i) StoreU16le(&data[2 * i], in[i]);
    DdsLayout layout = Uncompressed(16, 0xF800, 0x7E0, 0x1F, 0, 4, 2);
    layout.flags |= 0x8;
    layout.pitchOrLinearSize = 8;
    const Decoded d = Decode(DdsFile(layout, data));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
    EXPECT_EQ(d.header.bmiHeader.biCompression, BI_RGB);
    EXPECT_EQ(d.header.bmiHeader.biHeight, -2);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(d.pixels[2 * i] | d.pixels[2 * i + 1] << 8, out[i]) << std::hex << in[i];
    }
  }
  // 1-5-5-5 and 32-bit are kept as stored. Without a pitch the rows are
  // stored unpadded (a 24-bit row of 5 pixels is 15 bytes in the file, 16
  // in the frame); a pitch or a linear size may name either row form.
  struct Case {
    const char* name;
    DdsLayout layout;
    uint32_t rowBytes;
    uint32_t stride;
  };
  const Case cases[] = {
      {"1-5-5-5", Uncompressed(16, 0x7C00, 0x3E0, 0x1F, 0x8000, 3, 3), 6, 8},
      {"32-bit", Uncompressed(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 3, 2), 12, 12},
      {"24-bit", Uncompressed(24, 0xFF0000, 0xFF00, 0xFF, 0, 5, 3), 15, 16},
  };
  for (const Case& c : cases) {
    for (const uint32_t pitch : {c.rowBytes, c.stride}) {
      const auto data = RandomBytes(size_t{pitch} * c.layout.height, 42);
      DdsLayout withPitch = c.layout;
      withPitch.flags |= 0x8;
      withPitch.pitchOrLinearSize = pitch;
      DdsLayout linear = c.layout;
      linear.flags |= 0x80000;
      linear.pitchOrLinearSize = pitch * c.layout.height;
      std::vector<DdsLayout> layouts = {withPitch, linear};
      if (pitch == c.rowBytes) layouts.push_back(c.layout);
      for (const DdsLayout& layout : layouts) {
        const std::string what =
            std::string(c.name) + " pitch " + std::to_string(pitch) + " flags " + std::to_string(layout.flags);
        const Decoded d = Decode(DdsFile(layout, data));
        ASSERT_EQ(d.result, 1) << what << ": " << d.failure.ToString();
        EXPECT_EQ(d.header.bmiHeader.biBitCount, c.layout.bitCount) << what;
        EXPECT_EQ(d.header.bmiHeader.biHeight, -static_cast<int32_t>(c.layout.height)) << what;
        for (uint32_t y = 0; y < c.layout.height; ++y) {
          const uint8_t* row = d.pixels.get() + size_t{y} * c.stride;
          EXPECT_TRUE(std::equal(data.begin() + y * pitch, data.begin() + y * pitch + c.rowBytes, row))
              << what << " row " << y;
          // Padding the decoder adds is zero; padded rows come as stored.
          if (pitch == c.rowBytes) {
            EXPECT_TRUE(std::all_of(row + c.rowBytes, row + c.stride, [](uint8_t b) { return b == 0; }))
                << what << " padding of row " << y;
          }
        }
      }
    }
  }
}

// Pillow and ImageMagick store uncompressed rows unpadded and give that
// row size as the pitch; without the pitch flag the rows are the same.
TEST_F(CodecDds, UnpaddedRowsDecodeAsPillowAndImageMagickReadThem) {
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  struct Written {
    std::string path;
    uint16_t bits;
  };
  std::vector<Written> files;
  std::string error;
  for (const auto& [mode, width, height] : {std::tuple{"RGB", 5, 3}, {"RGB", 7, 2}, {"RGBA", 5, 3}}) {
    const std::string path = scratch_.Path(std::string("pillow-") + mode + std::to_string(width) + ".dds");
    ASSERT_TRUE(test::WritePatternWithPillow(path, mode, width, height, "{}", &error)) << error;
    files.push_back({path, static_cast<uint16_t>(std::string(mode) == "RGB" ? 24 : 32)});
  }
  if (test::HaveImageMagick()) {
    const std::string png = scratch_.Path("pattern.png");
    ASSERT_TRUE(test::WritePatternWithPillow(png, "RGB", 5, 3, "{}", &error)) << error;
    const std::string path = scratch_.Path("magick-rgb5.dds");
    ASSERT_TRUE(test::RunConvert({png, "-define", "dds:compression=none", "-define", "dds:mipmaps=0", path}, &error))
        << error;
    files.push_back({path, 24});
  }
  for (const Written& file : files) {
    SCOPED_TRACE(file.path);
    auto bytes = ReadBytes(file.path);
    ASSERT_GE(bytes.size(), 128u);
    ASSERT_NE(LoadU32le(bytes, 8) & 0x8, 0u) << "the writer gives a pitch";
    const auto expected = test::ReadWithPillow(file.path, &error);
    ASSERT_TRUE(expected) << error;
    for (const bool withPitch : {true, false}) {
      if (!withPitch) StoreU32le(&bytes[8], LoadU32le(bytes, 8) & ~0x8u);
      const Decoded d = Decode(bytes);
      ASSERT_EQ(d.result, 1) << "pitch flag " << withPitch << ": " << d.failure.ToString();
      EXPECT_EQ(d.header.bmiHeader.biBitCount, file.bits);
      EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d.header, d.pixels.get()), test::Compare::Rgba))
          << "pitch flag " << withPitch;
    }
  }
}

// 16-bit surfaces of an odd width: 6-byte rows in the file, 8-byte rows in
// the frame. ImageMagick reads both layouts; the frame keeps 5 bits a
// channel.
TEST_F(CodecDds, OddWidth16BitSurfacesDecodeAsImageMagickReadsThem) {
  if (!test::HaveImageMagick()) GTEST_SKIP() << test::kNoImageMagick;
  const uint16_t pixels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x1234, 0x8421, 0x7BEF, 0xA5A5};
  std::vector<uint8_t> data(sizeof pixels);
  for (size_t i = 0; i < 9; ++i) StoreU16le(&data[2 * i], pixels[i]);
  const DdsLayout layouts[] = {Uncompressed(16, 0xF800, 0x7E0, 0x1F, 0, 3, 3),
                               Uncompressed(16, 0x7C00, 0x3E0, 0x1F, 0x8000, 3, 3)};
  for (const DdsLayout& layout : layouts) {
    const auto bytes = DdsFile(layout, data);
    const std::string path = Write("rgb16-" + std::to_string(layout.green) + ".dds", bytes);
    SCOPED_TRACE(path);
    std::string error;
    const auto expected = test::ReadWithImageMagick(path, &error);
    ASSERT_TRUE(expected) << error;
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
    EXPECT_EQ(d.header.bmiHeader.biSizeImage, 8u * 3u);
    EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d.header, d.pixels.get()), test::Compare::Rgb, 5));
  }
}

TEST_F(CodecDds, HeaderOnlyGivesTheSizeWithoutPixels) {
  const DdsLayout layout = Compressed("DXT5", 16, 8);
  const Decoded d = Decode(DdsFile(layout, RandomBytes(128, 3)), 0, true);
  EXPECT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 16);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -8);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 16u * 8u * 4u);
}

TEST_F(CodecDds, MalformedFilesFail) {
  auto dxt1 = [](uint32_t w, uint32_t h) {
    DdsLayout layout = Compressed("DXT1", w, h);
    layout.flags &= ~0x80000u;
    return layout;
  };
  auto with = [](DdsLayout layout, auto change) {
    change(layout);
    return layout;
  };
  const DdsLayout good = Compressed("DXT5", 8, 8);
  const DdsLayout rgb = Uncompressed(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4, 4);
  const DdsLayout rgb24 = Uncompressed(24, 0xFF0000, 0xFF00, 0xFF, 0, 5, 4);  // 15-byte rows, 60 bytes
  struct Bad {
    const char* why;
    DdsLayout layout;
    size_t dataBytes;
  };
  const Bad cases[] = {
      {"DXT1 6 pixels wide", dxt1(6, 4), 64},
      {"DXT1 6 pixels high", dxt1(4, 6), 64},
      {"width 0", with(good, [](DdsLayout& s) { s.width = 0; }), 64},
      {"height 0",
       with(good,
            [](DdsLayout& s) {
              s.height = 0;
              s.pitchOrLinearSize = 0;
            }),
       64},
      {"size beyond the frame limit",
       with(good,
            [](DdsLayout& s) {
              s.width = s.height = 65536;
              s.flags &= ~0x80000u;
            }),
       64},
      {"width beyond 2^31",
       with(good,
            [](DdsLayout& s) {
              s.width = 0x80000004u;
              s.flags &= ~0x80000u;
            }),
       64},
      {"header size 123", with(good, [](DdsLayout& s) { s.headerSize = 123; }), 64},
      {"pixel format size 31", with(good, [](DdsLayout& s) { s.formatSize = 31; }), 64},
      {"flags without the pixel format", with(good, [](DdsLayout& s) { s.flags &= ~0x1000u; }), 64},
      {"DXT2", with(good, [](DdsLayout& s) { s.fourCc = "DXT2"; }), 64},
      {"neither RGB nor four-character code", with(good, [](DdsLayout& s) { s.pixelFlags = 0x1; }), 64},
      {"compressed linear size wrong", with(good, [](DdsLayout& s) { s.pitchOrLinearSize = 32; }), 64},
      {"compressed data short by one byte", good, 63},
      {"32-bit without an alpha mask", with(rgb, [](DdsLayout& s) { s.alpha = 0; }), 64},
      {"16-bit 4-4-4-4", Uncompressed(16, 0xF00, 0xF0, 0xF, 0xF000, 4, 4), 64},
      {"8-bit", Uncompressed(8, 0xE0, 0x1C, 0x3, 0, 4, 4), 64},
      {"pitch not the stride",
       with(rgb,
            [](DdsLayout& s) {
              s.flags |= 0x8;
              s.pitchOrLinearSize = 20;
            }),
       64},
      {"24-bit pitch neither the row size nor the stride",
       with(rgb24,
            [](DdsLayout& s) {
              s.flags |= 0x8;
              s.pitchOrLinearSize = 17;
            }),
       68},
      {"24-bit linear size of neither row form",
       with(rgb24,
            [](DdsLayout& s) {
              s.flags |= 0x80000;
              s.pitchOrLinearSize = 62;
            }),
       68},
      {"24-bit unpadded data short by one byte", rgb24, 59},
      {"RGB linear size wrong",
       with(rgb,
            [](DdsLayout& s) {
              s.flags |= 0x80000;
              s.pitchOrLinearSize = 60;
            }),
       64},
      {"RGB data short by one byte", rgb, 63},
  };
  for (const Bad& c : cases) {
    const auto dds = DdsFile(c.layout, RandomBytes(c.dataBytes, 8));
    ExpectFails(Decode(dds), c.why);
    ExpectFails(Decode(dds, 0, true), std::string("header only: ") + c.why);
  }
  auto notDds = DdsFile(good, RandomBytes(64, 8));
  notDds[3] = 'X';
  ExpectFails(Decode(notDds), "signature");
  ExpectFails(Decode(DdsFile(good, RandomBytes(64, 8)), 1), "frame 1");
}

TEST_F(CodecDds, TruncatedFilesFail) {
  const DdsLayout rgb = Uncompressed(24, 0xFF0000, 0xFF00, 0xFF, 0, 5, 3);
  for (const DdsLayout& layout : {Compressed("DXT1", 8, 8), Compressed("DXT5", 12, 4), rgb}) {
    const size_t dataBytes = layout.pixelFlags & 0x40 ? 45 : layout.pitchOrLinearSize;  // 24-bit: unpadded rows
    const auto dds = DdsFile(layout, RandomBytes(dataBytes, 4));
    ASSERT_EQ(Decode(dds).result, 1);
    for (size_t cut :
         {size_t{0}, size_t{3}, size_t{4}, size_t{80}, size_t{127}, size_t{128}, dds.size() / 2 + 64, dds.size() - 1}) {
      ExpectFails(Decode(dds, 0, false, cut), layout.fourCc + " cut at " + std::to_string(cut));
    }
  }
}

}  // namespace
}  // namespace zentrova
