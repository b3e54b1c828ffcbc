// DDS decoder tests: the S3TC, BC4/BC5 and BC6H/BC7 block rules on
// hand-made blocks (mode choice, rounding, transparency, signed values,
// reserved modes), whole surfaces of random blocks of every format and mode
// compared with Pillow's decoding (DXT1 to DXT5, BC4, BC5 and BC6H within
// 1: Pillow truncates the interpolations and BC6H's 8-bit form, the
// decoder rounds them; BC7 exactly), the extended DX10 header, files written by Pillow and by
// ImageMagick, the uncompressed RGB, luminance and alpha layouts with
// unpadded and padded rows, and malformed or truncated files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/Bptc.h"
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
  // Default header fields that a layout starts from: an 8 by 8 surface. The helpers below
  // overwrite the fields their format needs and leave the rest at these values.
  uint32_t width = 8, height = 8;
  // The standard DDS header flags for caps, height, width and pixel format (0x1, 0x2, 0x4 and
  // 0x1000). 0x8 marks pitchOrLinearSize as a row pitch and 0x80000 marks it as a whole-surface
  // linear size. The malformed-file cases clear 0x1000 to check that the decoder insists on it.
  uint32_t flags = 0x1007;
  // Holds the row pitch when flag 0x8 is set and the surface's byte count when flag 0x80000 is
  // set. It stays 0 for uncompressed layouts, which then carry no size.
  uint32_t pitchOrLinearSize = 0;
  // 0x4 means the four-character code names the format. The other pixel flags used here are 0x40
  // for RGB masks, 0x1 for an alpha mask beside them, 0x2 for alpha only and 0x20000 for
  // luminance.
  uint32_t pixelFlags = 0x4;
  // DdsFile copies exactly four bytes of this at offset 84, so it must hold at least four
  // characters. "DX10" also makes DdsFile write the 20-byte extended header.
  std::string fourCc = "DXT1";
  // The bit count and channel masks, read only for mask-described (uncompressed) layouts. They are
  // zero for block formats.
  uint32_t bitCount = 0, red = 0, green = 0, blue = 0, alpha = 0;
  // The two structure sizes a valid header carries. The malformed cases set 123 and 31 to check
  // that the decoder rejects any other value.
  uint32_t headerSize = 124, formatSize = 32;
  uint32_t dxgiFormat = 0;  // with the code "DX10": the extended header's format
};

// Builds a block-compressed layout named by its four-character code, and sets the linear-size
// flag.
DdsLayout Compressed(const char* fourCc, uint32_t width, uint32_t height) {
  DdsLayout layout;
  layout.fourCc = fourCc;
  layout.width = width;
  layout.height = height;
  layout.flags |= 0x80000;
  // DXT1 stores 8 bytes per 4x4 block, which is half a byte a pixel; DXT3 and DXT5 store 16 bytes,
  // one byte a pixel. An 8x8 DXT1 surface gives 8*8/2 = 32 bytes, which is 4 blocks of 8. For
  // other codes the callers replace this value.
  layout.pitchOrLinearSize = width * height / (layout.fourCc == "DXT1" ? 2 : 1);
  return layout;
}

// A compressed surface named by the DX10 header's DXGI format, with blocks
// of `blockBytes`.
DdsLayout Dx10(uint32_t dxgiFormat, uint32_t blockBytes, uint32_t width, uint32_t height) {
  // Starts from the "DX10" code so that DdsFile writes the extended header. The linear size set by
  // Compressed is then replaced by the real block size.
  DdsLayout layout = Compressed("DX10", width, height);
  layout.dxgiFormat = dxgiFormat;
  // Counts whole 4x4 blocks. A 56x40 surface with 16-byte blocks gives 14 * 10 * 16 = 2240 bytes.
  // Integer division drops partial blocks, so callers use sizes that are multiples of 4.
  layout.pitchOrLinearSize = width / 4 * (height / 4) * blockBytes;
  return layout;
}

// A BC4 or BC5 surface named by its four-character code.
DdsLayout ChannelBlocks(const char* fourCc, uint32_t blockBytes, uint32_t width, uint32_t height) {
  DdsLayout layout = Compressed(fourCc, width, height);
  // A 12x8 ATI1 surface with 8-byte blocks gives 3 * 2 * 8 = 48 bytes. With 16-byte ATI2 blocks it
  // gives 96.
  layout.pitchOrLinearSize = width / 4 * (height / 4) * blockBytes;
  return layout;
}

// Builds a mask-described layout. Neither the pitch flag nor the linear-size flag is set and
// pitchOrLinearSize stays 0, so the decoder must take the rows as stored unpadded, as the later
// row-layout cases expect.
DdsLayout Uncompressed(uint32_t bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t width,
                       uint32_t height) {
  DdsLayout layout;
  // 0x40 says RGB masks are present. 0x1 is added only when an alpha mask is given, so that a
  // 5-6-5 layout carries no alpha flag.
  layout.pixelFlags = 0x40 | (alpha != 0 ? 0x1 : 0);
  // Four zero bytes, so that DdsFile still copies four characters and the code never equals
  // "DX10".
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

// Lays out a DDS file: the "DDS " signature, the 124-byte header at offset 4, the 20-byte extended
// header at 128 when the code is "DX10", then the data unchanged. Header fields that no layout
// sets, such as depth, mipmap count and the reserved words, stay zero because the buffer starts
// zeroed.
std::vector<uint8_t> DdsFile(const DdsLayout& layout, const std::vector<uint8_t>& data) {
  // 128 is the signature plus the header; 148 adds the extended header's 20 bytes.
  const size_t dataStart = layout.fourCc == "DX10" ? 148 : 128;
  std::vector<uint8_t> out(dataStart + data.size(), 0);
  // Copies the four signature characters without the literal's terminating NUL.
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
  if (dataStart == 148) {
    // The DXGI format code, followed by resource dimension 3, a zero miscellaneous flag at 136,
    // array size 1 and a zero word at 144 that the initial fill leaves.
    StoreU32le(&out[128], layout.dxgiFormat);
    StoreU32le(&out[132], 3);  // two-dimensional texture
    StoreU32le(&out[140], 1);  // array size
  }
  // The data starts right after the last header. Nothing else is written, so short data means a
  // short file.
  std::copy(data.begin(), data.end(), out.begin() + static_cast<ptrdiff_t>(dataStart));
  return out;
}

// Deterministic filler: the same seed always gives the same bytes, and each byte is the low 8 bits
// of one mt19937 draw. The legacy-versus-DX10 cases depend on this to feed both headers identical
// data.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// ---------------------------------------------------------------------------
// Running the decoder.

struct Decoded {
  // 1 when the decoder succeeds and 0 when it fails, as every check here reads it.
  int result = 0;
  // The frame's bitmap header: width, height (negative for top-down rows), bit count, compression,
  // image size and palette.
  FrameHeader header;
  PixelBuffer pixels;
  // Filled through CallDecoder's frame-count pointer.
  uint32_t frameCount = 0;
  FailureDetail failure;
};

// Decodes `bytes` placed after noise and followed by more noise, handing
// the decoder only the first `size` bytes of the image data.
Decoded Decode(const std::vector<uint8_t>& bytes, int32_t frame = 0, bool headerOnly = false, size_t size = SIZE_MAX) {
  // Places the file 9 bytes into a buffer of 0x5A noise with 4096 bytes of noise after it. A
  // decoder that ignored the start offset, or that read past the length it is given, would meet
  // noise bytes instead of the file and could not match the expected pixels or failures.
  std::vector<uint8_t> data(9 + bytes.size() + 4096, 0x5A);
  std::copy(bytes.begin(), bytes.end(), data.begin() + 9);
  CReadOnlyMemoryFile file(data.data(), static_cast<uint32_t>(data.size()), false);
  Decoded d;
  FrameRecord record;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  // The length passed is the smaller of `size` and the file's length. The default SIZE_MAX hands
  // over the whole file, while a smaller `size` simulates a file cut at that byte.
  d.result = CallDecoder(DecodeDds, kFormatDds, file, 9, static_cast<uint32_t>(std::min(size, bytes.size())), pixels,
                         d.header, frame, &d.frameCount, &record, d.failure);
  // The buffer stays null after a failure and after a header-only call.
  d.pixels = std::move(pixels.buffer);
  return d;
}

// A failed decode must return 0, produce no pixels and leave a non-empty failure detail. `why`
// labels each expectation so that a table row can be identified.
void ExpectFails(const Decoded& d, const std::string& why) {
  EXPECT_EQ(d.result, 0) << why;
  EXPECT_EQ(d.pixels, nullptr) << why;
  EXPECT_FALSE(d.failure.empty()) << why;
}

// Returns the largest absolute per-byte difference over the common prefix of the two vectors.
// Callers check the lengths separately. The bytes are promoted to int before subtracting, so
// negative differences do not wrap.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// ---------------------------------------------------------------------------
// Pillow as the reference reader.

const std::string& PillowPython() {
  // Probed once per process and cached. The value is the first interpreter that can import PIL, or
  // an empty string, which the tests treat as Pillow being absent and skip.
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

// Each test gets its own scratch folder. Files written here are read back by Pillow, ImageMagick
// and the decoder alike.
class CodecDds : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return scratch_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = scratch_.ReadFile(path);
    return {text.begin(), text.end()};
  }
  // Runs one Python process for all paths. For each path the script writes path + ".rgba", holding
  // little-endian width and height followed by RGBA bytes. A failed process is only recorded as a
  // failure, and the output files are still read afterwards.
  std::vector<std::vector<uint8_t>> PillowRead(const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {PillowPython(), "-c", kReadScript};
    for (const std::string& path : paths) argv.push_back(path + "|" + path + ".rgba");
    auto r = platform::RunProcess(argv);
    EXPECT_TRUE(r && r->exitCode == 0) << (r ? r->err : "no process");
    std::vector<std::vector<uint8_t>> out;
    for (const std::string& path : paths) out.push_back(ReadBytes(path + ".rgba"));
    return out;
  }
  // Decodes each file and compares it with Pillow's reading: colour and,
  // for 32-bit frames, alpha.
  void ExpectSameAsPillow(const std::vector<std::string>& paths, int tolerance, uint16_t bits = 32) {
    // Pillow reads all files in one process before any decode runs.
    const auto pillow = PillowRead(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      const Decoded d = Decode(ReadBytes(paths[i]));
      ASSERT_EQ(d.result, 1) << d.failure.ToString();
      ASSERT_EQ(d.header.bmiHeader.biBitCount, bits);
      ASSERT_GE(pillow[i].size(), 8u);
      ByteReader r(pillow[i].data(), 8);
      EXPECT_EQ(d.header.bmiHeader.biWidth, r.i32le());
      // The decoder delivers rows top-down and marks this with a negative height, while Pillow
      // reports a positive one.
      EXPECT_EQ(d.header.bmiHeader.biHeight, -r.i32le());
      std::vector<uint8_t> expected(pillow[i].begin() + 8, pillow[i].end());
      // FrameToRgba converts the frame, whatever its bit count or palette, into RGBA bytes in the
      // same order as Pillow's output.
      std::vector<uint8_t> rgba = test::FrameToRgba(d.header, d.pixels.get()).rgba;
      ASSERT_EQ(rgba.size(), expected.size());
      if (bits != 32) {
        // Frames without alpha are compared on colour only. Zeroing the alpha byte on both sides
        // removes Pillow's opaque alpha from the comparison.
        for (size_t k = 3; k < rgba.size(); k += 4) rgba[k] = expected[k] = 0;
      }
      EXPECT_LE(MaxDifference(rgba, expected), tolerance);
    }
  }

  ScratchFolder scratch_;
};

// ---------------------------------------------------------------------------
// Block rules.

// B,G,R,A of pixel i of a decoded block.
std::vector<int> Pixel(const uint8_t* block, int i) {
  // A decoded S3TC or BC7 block is 16 pixels of 4 bytes each (64 bytes) in blue, green, red, alpha
  // order.
  return {block[4 * i], block[4 * i + 1], block[4 * i + 2], block[4 * i + 3]};
}

// Block colours are little-endian 5-6-5 words. Indices use 2 bits a pixel, lowest bits first, so
// 0xE4 (binary 11 10 01 00) gives pixels 0 to 3 the indices 0 to 3.
TEST(CodecDdsBlocks, Dxt1PicksFourOrThreeColoursByTheEndpointOrder) {
  // Pixels 0 to 3 use indices 0 to 3, the rest index 0.
  const uint8_t indices[4] = {0xE4, 0, 0, 0};
  // 16 pixels times 4 bytes.
  uint8_t out[64];
  // Red (0xF800) > blue (0x001F): four colours, thirds rounded to nearest.
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, indices[0], indices[1], indices[2], indices[3]};
  // Endpoint 0 is 0xF800 (pure red) and endpoint 1 is 0x001F (pure blue). Index 2 is (2*red +
  // blue) / 3, giving red 170 and blue 85, which shows in blue, green, red order as {85, 0, 170}.
  s3tc::DecodeBlock(BlockFormat::Dxt1, four, out);
  EXPECT_EQ(Pixel(out, 0), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(out, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(out, 2), (std::vector<int>{85, 0, 170, 255}));
  EXPECT_EQ(Pixel(out, 3), (std::vector<int>{170, 0, 85, 255}));
  EXPECT_EQ(Pixel(out, 15), Pixel(out, 0));
  // Blue <= red: three colours, the half rounded, index 3 transparent black.
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, indices[0], indices[1], indices[2], indices[3]};
  s3tc::DecodeBlock(BlockFormat::Dxt1, three, out);
  // (blue + red) / 2 is 127.5 in each channel, rounded up to 128.
  EXPECT_EQ(Pixel(out, 2), (std::vector<int>{128, 0, 128, 255}));
  EXPECT_EQ(Pixel(out, 3), (std::vector<int>{0, 0, 0, 0}));
  // Equal endpoints count as three colours too; green widens 6 to 8 bits.
  const uint8_t equal[8] = {0x20, 0x00, 0x20, 0x00, indices[0], indices[1], indices[2], indices[3]};
  s3tc::DecodeBlock(BlockFormat::Dxt1, equal, out);
  // Green 0x0020 has the 6-bit value 1. Widening repeats the top bits, (1 << 2) | (1 >> 4), which
  // gives 4.
  EXPECT_EQ(Pixel(out, 0), (std::vector<int>{0, 4, 0, 255}));
  EXPECT_EQ(Pixel(out, 3), (std::vector<int>{0, 0, 0, 0}));
}

// The first 8 bytes hold 4-bit alpha values, low nibble first. The next 8 bytes hold a DXT1-style
// colour block whose endpoints are ordered blue then red.
TEST(CodecDdsBlocks, Dxt3HasExplicitAlphaAndAlwaysFourColours) {
  uint8_t block[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,   // alpha 0, 1, 2 ... 15
                       0x1F, 0x00, 0x00, 0xF8, 0xFF, 0x00, 0x00, 0x00};  // blue <= red, indices 3,3,3,3
  uint8_t out[64];
  s3tc::DecodeBlock(BlockFormat::Dxt3, block, out);
  // Each 4-bit alpha is widened by multiplying by 17, so 0 becomes 0 and 15 becomes 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], i * 17) << i;
  // Index 3 is a colour here, not transparent black.
  EXPECT_EQ(Pixel(out, 0), (std::vector<int>{85, 0, 170, 0}));
  // From pixel 4 on, index 0 selects endpoint 0, which is blue 0x001F; pixel 4's alpha nibble is
  // 4, times 17 gives 68.
  EXPECT_EQ(Pixel(out, 4), (std::vector<int>{255, 0, 0, 68}));
}

// Bytes 0 and 1 are the alpha endpoints and bytes 2 to 7 hold sixteen 3-bit indices. When endpoint
// 0 exceeds endpoint 1 there are six interpolated steps, for example (6*200 + 100) / 7 = 185.7,
// rounded to 186. Otherwise there are four steps, plus 0 at index 6 and 255 at index 7.
TEST(CodecDdsBlocks, Dxt5InterpolatesAlphaInSixOrFourSteps) {
  // Pixel i uses alpha index i % 8: indices 0..7 twice, 3 bits each.
  uint64_t bits = 0;
  // Packs index i % 8 into bits 3i to 3i+2 of a 48-bit field.
  for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
  uint8_t block[16] = {200, 100};
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  // Colour endpoint 0 is 0xFFFF. Endpoint 1 and all colour indices stay 0, so endpoint 0 >
  // endpoint 1, four colours apply, and every pixel takes index 0, which is white.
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
  // The four-step case at 100 and 200: (4*100 + 200) / 5 = 120, then 140, 160 and 180.
  const int four[8] = {100, 200, 120, 140, 160, 180, 0, 255};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], four[i % 8]) << i;
}

// Pixel i of a decoded surface of `pixelBytes` bytes a pixel.
std::vector<int> Values(const uint8_t* out, int i, int pixelBytes) {
  std::vector<int> v;
  for (int k = 0; k < pixelBytes; ++k) v.push_back(out[pixelBytes * i + k]);
  return v;
}

// BC4 is one DXT5 alpha block decoded as one byte a pixel. BC5 is two such blocks: the first is
// shown as red and the second as green, with blue 0, three bytes a pixel in blue, green, red
// order.
TEST(CodecDdsBlocks, Bc4AndBc5UseTheDxt5AlphaRules) {
  // Pixel i uses index i % 8.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
  uint8_t block[16] = {200, 100};
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  // Because 10 <= 20, this half uses the four-step rule: 12, 14, 16, 18, then 0 and 255.
  block[8] = 10;  // green part: four steps from 10 to 20, then 0 and 255
  block[9] = 20;
  for (int i = 0; i < 6; ++i) block[10 + i] = static_cast<uint8_t>(bits >> (8 * i));
  // 16 pixels times 3 bytes, which is enough for BC5 and more than BC4 needs.
  uint8_t out[48];
  s3tc::DecodeBlock(s3tc::ChannelFormat::Bc4, block, out);
  const int six[8] = {200, 100, 186, 171, 157, 143, 129, 114};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], six[i % 8]) << i;
  s3tc::DecodeBlock(s3tc::ChannelFormat::Bc5, block, out);
  const int four[8] = {10, 20, 12, 14, 16, 18, 0, 255};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Values(out, i, 3), (std::vector<int>{0, four[i % 8], six[i % 8]})) << i;
  EXPECT_EQ(s3tc::BlockBytes(s3tc::ChannelFormat::Bc4), 8u);
  EXPECT_EQ(s3tc::BlockBytes(s3tc::ChannelFormat::Bc5Signed), 16u);
  EXPECT_EQ(s3tc::PixelBytes(s3tc::ChannelFormat::Bc4Signed), 1u);
  EXPECT_EQ(s3tc::PixelBytes(s3tc::ChannelFormat::Bc5), 3u);
}

TEST(CodecDdsBlocks, SignedChannelsAreShownAroundMidGrey) {
  // Endpoints 127 and -127 (six steps), then -128 (read as -127) and 0
  // (four steps, then -127 and 127); values v show as v + 128.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(i % 8) << (3 * i);
  // 0x81 read as a signed byte is -127.
  uint8_t block[16] = {127, 0x81};
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  block[8] = 0x80;
  block[9] = 0;
  for (int i = 0; i < 6; ++i) block[10 + i] = static_cast<uint8_t>(bits >> (8 * i));
  uint8_t out[48];
  // Index 2 gives 127 - 254/7 = 90.71, rounded to 91, plus 128 = 219. Index 1 is the endpoint
  // -127, which shows as 1.
  s3tc::DecodeBlock(s3tc::ChannelFormat::Bc4Signed, block, out);
  // 127 - k x 254 / 7, rounded, plus 128.
  const int six[8] = {255, 1, 219, 182, 146, 110, 74, 37};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], six[i % 8]) << i;
  s3tc::DecodeBlock(s3tc::ChannelFormat::Bc5Signed, block, out);
  // The four-step half runs from -127 to 0: index 2 is (4 * -127 + 0) / 5 = -101.6, rounded to
  // -102, plus 128 = 26. Index 6 is -127, which shows as 1, and index 7 is 127, which shows as
  // 255.
  const int four[8] = {1, 128, 26, 52, 77, 103, 1, 255};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Values(out, i, 3), (std::vector<int>{0, four[i % 8], six[i % 8]})) << i;
}

// A BC7 block of mode 6 (one subset, 7-bit colour and alpha, per-endpoint
// p-bits, 4-bit indices) built field by field.
TEST(CodecDdsBlocks, Bc7ModeSixBlockBuiltByHand) {
  // Packs `n` bits of `value` lowest bit first, starting at bit `at` of the 16-byte block,
  // counting bits from bit 0 of byte 0. The bytes start at zero, so OR-ing each bit in is enough.
  struct Writer {
    uint8_t bytes[16] = {};
    uint32_t at = 0;
    void Put(uint32_t value, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i, ++at) bytes[at / 8] |= static_cast<uint8_t>(((value >> i) & 1) << (at % 8));
    }
  } w;
  // A BC7 mode is given by the position of the first set bit. Mode 6 is six zeros followed by a
  // one, which is the 7-bit value 1 << 6 written lowest bit first.
  w.Put(1u << 6, 7);  // mode 6
  // Endpoints: red 10 / 100, green 20 / 110, blue 30 / 120, alpha 127 / 64.
  for (const auto& [e0, e1] : {std::pair{10u, 100u}, {20u, 110u}, {30u, 120u}, {127u, 64u}}) {
    w.Put(e0, 7);
    w.Put(e1, 7);
  }
  // The p-bit becomes the lowest bit of each 8-bit endpoint value. Endpoint 0 with p-bit 1 gives
  // 10 -> 21, 20 -> 41, 30 -> 61 and 127 -> 255.
  w.Put(1, 1);  // p-bit of endpoint 0
  w.Put(0, 1);  // p-bit of endpoint 1
  // The anchor pixel's index has one bit fewer because its top bit is implied zero. This makes the
  // total 7 + 56 + 2 + 3 + 60 = 128 bits.
  w.Put(0, 3);  // pixel 0: index 0 (anchor, 3 bits)
  // Pixel i gets index i, so the 16 pixels cover all 16 weights.
  for (uint32_t i = 1; i < 16; ++i) w.Put(i, 4);
  ASSERT_EQ(w.at, 128u);
  uint8_t out[64];
  bptc::DecodeBc7Block(w.bytes, out);
  // Endpoint 0: (21, 41, 61, 255); endpoint 1: (200, 220, 240, 128).
  auto interpolate = [](int a, int b, int weight) { return (a * (64 - weight) + b * weight + 32) >> 6; };
  // The fixed weight table for 4-bit indices: index 0 gives endpoint 0 alone and index 15 gives
  // endpoint 1 alone.
  const int weights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  for (int i = 0; i < 16; ++i) {
    const int wt = weights[i];
    // The output order is blue, green, red, alpha, so blue is interpolated from 61 to 240 and red
    // from 21 to 200.
    EXPECT_EQ(Values(out, i, 4), (std::vector<int>{interpolate(61, 240, wt), interpolate(41, 220, wt),
                                                   interpolate(21, 200, wt), interpolate(255, 128, wt)}))
        << i;
  }
  // The reserved mode: transparent black.
  const uint8_t reserved[16] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  bptc::DecodeBc7Block(reserved, out);
  EXPECT_TRUE(std::all_of(out, out + 64, [](uint8_t b) { return b == 0; }));
}

// A BC6H block of mode 3 (one region, 10-bit endpoints stored whole, 4-bit
// indices): endpoint values unquantize to 0, (v << 16 + 0x8000) >> 10 and
// 0xFFFF, then scale by 31/64 into half floats.
TEST(CodecDdsBlocks, Bc6hModeThreeBlockBuiltByHand) {
  struct Writer {
    uint8_t bytes[16] = {};
    uint32_t at = 0;
    void Put(uint32_t value, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i, ++at) bytes[at / 8] |= static_cast<uint8_t>(((value >> i) & 1) << (at % 8));
    }
  } w;
  // Codes whose low two bits are 10 or 11 are 5 bits long. 00011 is mode 3.
  w.Put(3, 5);                                          // mode 3
  // Endpoint 0 holds red 0, green 512 and blue 1023.
  for (uint32_t v : {0u, 512u, 1023u}) w.Put(v, 10);    // endpoint 0: red, green, blue
  for (uint32_t v : {1023u, 512u, 100u}) w.Put(v, 10);  // endpoint 1
  w.Put(0, 3);                                          // pixel 0: index 0
  // Index 15 has weight 64, so pixels 1 to 15 take endpoint 1 exactly.
  for (uint32_t i = 1; i < 16; ++i) w.Put(15, 4);       // the rest: endpoint 1
  ASSERT_EQ(w.at, 128u);
  // 16 pixels of 3 halves, in red, green, blue order: halves[0] to [2] belong to pixel 0 and
  // halves[3] to [5] to pixel 1.
  uint16_t halves[48];
  bptc::DecodeBc6hHalves(w.bytes, false, halves);
  const auto unq = [](uint32_t v) { return v == 0 ? 0u : v == 1023 ? 0xFFFFu : ((v << 16) + 0x8000) >> 10; };
  EXPECT_EQ(halves[0], 0);
  // unq(512) = ((512 << 16) + 0x8000) >> 10 = 32800, and 32800 * 31 >> 6 = 15887.
  EXPECT_EQ(halves[1], (unq(512) * 31) >> 6);
  // 0xFFFF * 31 >> 6 = 31743, which is 0x7BFF.
  EXPECT_EQ(halves[2], (0xFFFFu * 31) >> 6);  // 0x7BFF, the largest half
  EXPECT_EQ(halves[3], 0x7BFF);
  EXPECT_EQ(halves[5], (unq(100) * 31) >> 6);
  uint8_t out[48];
  bptc::DecodeBc6hBlock(w.bytes, false, out);
  // This output is 3 bytes a pixel in blue, green, red order. Blue 0x7BFF clamps to 255 and red 0
  // stays 0.
  EXPECT_EQ(Values(out, 0, 3), (std::vector<int>{255, bptc::HalfToByte(halves[1]), 0}));  // B, G, R
  // A reserved mode (19): black.
  uint8_t reserved[16];
  // The low two bits of 0xFF are 11, so the mode code is 5 bits long. Setting byte 0 to 19 makes
  // those bits 10011.
  std::fill_n(reserved, 16, uint8_t{0xFF});
  reserved[0] = 19;
  bptc::DecodeBc6hBlock(reserved, true, out);
  EXPECT_TRUE(std::all_of(out, out + 48, [](uint8_t b) { return b == 0; }));
}

// HalfToByte clamps a half float to the range 0 to 1, scales it by 255 and rounds halves up. Zero,
// negative values and values from 1 upward land on 0 or 255.
TEST(CodecDdsBlocks, HalfFloatsClampToZeroAndOneAndRound) {
  EXPECT_EQ(bptc::HalfToByte(0x0000), 0);
  EXPECT_EQ(bptc::HalfToByte(0x8000), 0);    // -0
  EXPECT_EQ(bptc::HalfToByte(0xBC00), 0);    // -1
  EXPECT_EQ(bptc::HalfToByte(0x3C00), 255);  // 1
  EXPECT_EQ(bptc::HalfToByte(0x7BFF), 255);  // 65504
  EXPECT_EQ(bptc::HalfToByte(0x3800), 128);  // 0.5 -> 127.5, up
  EXPECT_EQ(bptc::HalfToByte(0x3BFF), 255);  // 0.99951 -> 254.875
  EXPECT_EQ(bptc::HalfToByte(0x2C00), 16);   // 0.0625 -> 15.94
  EXPECT_EQ(bptc::HalfToByte(0x1C00), 1);    // 2^-8 -> 0.996
  EXPECT_EQ(bptc::HalfToByte(0x0001), 0);    // the smallest subnormal
  // Every positive half below 1 against the value computed in doubles.
  for (uint32_t h = 0; h < 0x3C00; ++h) {
    const uint32_t exponent = h >> 10, mantissa = h & 0x3FF;
    const double value =
        exponent == 0 ? std::ldexp(double(mantissa), -24) : std::ldexp(double(1024 + mantissa), int(exponent) - 25);
    ASSERT_EQ(bptc::HalfToByte(static_cast<uint16_t>(h)), static_cast<int>(std::floor(value * 255 + 0.5))) << h;
  }
}

// ---------------------------------------------------------------------------
// Whole files.

TEST_F(CodecDds, RandomBlocksDecodeAsPillowDoes) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  std::vector<std::string> paths;
  // Increments per file, so no two surfaces share their block data.
  uint32_t seed = 1;
  for (const char* fourCc : {"DXT1", "DXT3", "DXT5"}) {
    // Every size is a multiple of 4. 4x4 is a single block, and 64x36 gives 144 blocks.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{4, 4}, {12, 8}, {64, 36}}) {
      const DdsLayout layout = Compressed(fourCc, size.first, size.second);
      // Fully random blocks reach both DXT1 endpoint orders, and both DXT5 alpha orders, in
      // roughly equal numbers.
      const auto dds = DdsFile(layout, RandomBytes(layout.pitchOrLinearSize, seed++));
      paths.push_back(Write(std::string(fourCc) + "-" + std::to_string(size.first) + ".dds", dds));
    }
  }
  ExpectSameAsPillow(paths, 1);
}

// Random 16-byte blocks whose first byte picks BC7 mode i % 8 (never the
// reserved first byte 0).
std::vector<uint8_t> Bc7Blocks(size_t blocks, uint32_t seed) {
  // Clears bits 0 to `mode` of the first byte and sets bit `mode`, so the first set bit names the
  // mode. For mode 2 the mask is (2 << 2) - 1 = 7, giving first bytes of the form xxxxx100. For
  // mode 7 the mask is 255, giving 0x80.
  auto bytes = RandomBytes(16 * blocks, seed);
  for (size_t i = 0; i < blocks; ++i) {
    const uint32_t mode = i % 8;
    uint8_t& first = bytes[16 * i];
    first = static_cast<uint8_t>((first & ~((2u << mode) - 1)) | (1u << mode));
  }
  return bytes;
}

// Random 16-byte blocks of the given BC6H mode codes, in turn.
std::vector<uint8_t> Bc6hBlocks(size_t blocks, uint32_t seed, const std::vector<uint8_t>& codes) {
  // Codes 0 and 1 are 2-bit BC6H mode codes, so only the two low bits are replaced. Every other
  // code here is 5 bits long and replaces the low five bits. Blocks take the codes in turn, so
  // each code recurs every codes.size() blocks.
  auto bytes = RandomBytes(16 * blocks, seed);
  for (size_t i = 0; i < blocks; ++i) {
    const uint8_t code = codes[i % codes.size()];
    uint8_t& first = bytes[16 * i];
    first = static_cast<uint8_t>(code < 2 ? (first & ~3u) | code : (first & ~31u) | code);
  }
  return bytes;
}

TEST_F(CodecDds, RandomBc4AndBc5BlocksDecodeAsPillowDoes) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  // `bits` is the frame depth the decoder must give. BC4 gives an 8-bit frame with a grey palette,
  // and BC5 gives 24 bits.
  struct Case {
    std::string name;
    DdsLayout layout;
    uint16_t bits;
  };
  // The signed forms are left out: the Pillow of Debian 12 shows a signed
  // value v as (v + 255) / 2, half the contrast of the v + 128 of later
  // Pillow versions and of this decoder (their rule is checked on
  // hand-made blocks above).
  const std::vector<Case> cases = {
      {"ati1", ChannelBlocks("ATI1", 8, 12, 8), 8},
      {"ati2", ChannelBlocks("ATI2", 16, 12, 8), 24},
      {"dx10-bc5-typeless", Dx10(82, 16, 16, 4), 24},
      {"dx10-bc5-unorm", Dx10(83, 16, 4, 16), 24},
  };
  // Separate from the other tests' seeds, so these surfaces hold their own data.
  uint32_t seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = Write(c.name + ".dds", DdsFile(c.layout, RandomBytes(c.layout.pitchOrLinearSize, seed++)));
    ExpectSameAsPillow({path}, 1, c.bits);
  }
}

// DXGI formats 97, 98 and 99 are BC7 typeless, unorm and sRGB. All three must decode to the same
// exact pixels as Pillow's.
TEST_F(CodecDds, RandomBc7BlocksOfEveryModeDecodeExactlyAsPillowDoes) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  std::vector<std::string> paths;
  uint32_t seed = 40;
  for (const uint32_t format : {97u, 98u, 99u}) {
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{4, 4}, {32, 16}, {64, 64}}) {
      const DdsLayout layout = Dx10(format, 16, w, h);
      // pitchOrLinearSize / 16 is the block count. Modes cycle with the block index, so even the
      // single-block 4x4 file has mode 0 and a 64x64 file has every mode 32 times.
      paths.push_back(Write("bc7-" + std::to_string(format) + "-" + std::to_string(w) + ".dds",
                            DdsFile(layout, Bc7Blocks(layout.pitchOrLinearSize / 16, seed++))));
    }
  }
  ExpectSameAsPillow(paths, 0, 32);
}

// BC6H: every mode in unsigned files; in signed files the modes without
// deltas (Pillow does not sign-extend the sum of a delta and its base).
// Pillow truncates where the decoder rounds (the interpolation, the 8-bit
// form), which leaves up to 1 step between them.
TEST_F(CodecDds, RandomBc6hBlocksDecodeAsPillowDoes) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  // The 14 BC6H mode codes: the 2-bit codes 0 and 1 and the 5-bit codes 2 to 30 and 3 to 15 as
  // listed.
  const std::vector<uint8_t> allModes = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};
  std::vector<std::string> paths;
  uint32_t seed = 60;
  for (const uint32_t format : {95u, 96u}) {  // Pillow does not take the typeless 94
    // Format 96 (the signed form) cycles only codes 3 and 30; format 95 cycles every code.
    const std::vector<uint8_t> codes = format == 96 ? std::vector<uint8_t>{3, 30} : allModes;
    // 56x40 is 14 x 10 = 140 blocks, so each of the 14 codes appears 10 times in the unsigned
    // file.
    const DdsLayout layout = Dx10(format, 16, 56, 40);
    const auto blocks = Bc6hBlocks(layout.pitchOrLinearSize / 16, seed++, codes);
    paths.push_back(Write("bc6h-" + std::to_string(format) + ".dds", DdsFile(layout, blocks)));
  }
  ExpectSameAsPillow(paths, 1, 24);
}

// The DX10 header names the older formats too: the same pixels as the
// four-character code or the bit masks give.
TEST_F(CodecDds, Dx10NamesOfTheOlderFormatsDecodeTheSame) {
  // `legacy` is the layout that names the same format without the extended header. `dataBytes` is
  // the surface's exact data size.
  struct Case {
    uint32_t dxgiFormat;
    DdsLayout legacy;
    size_t dataBytes;
  };
  DdsLayout dxt1 = Compressed("DXT1", 8, 8), dxt3 = Compressed("DXT3", 8, 8), dxt5 = Compressed("DXT5", 8, 8);
  DdsLayout bc4 = ChannelBlocks("ATI1", 8, 8, 8), bc5 = ChannelBlocks("ATI2", 16, 8, 8);
  DdsLayout bc4s = ChannelBlocks("BC4S", 8, 8, 8), bc5s = ChannelBlocks("BC5S", 16, 8, 8);
  const DdsLayout argb = Uncompressed(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 5, 3);
  const DdsLayout rgb565 = Uncompressed(16, 0xF800, 0x7E0, 0x1F, 0, 5, 3);
  const DdsLayout argb1555 = Uncompressed(16, 0x7C00, 0x3E0, 0x1F, 0x8000, 5, 3);
  // Built with an alpha mask, then its flags are replaced by 0x2 alone, which marks an alpha-only
  // layout.
  DdsLayout alpha8 = Uncompressed(8, 0, 0, 0, 0xFF, 5, 3);
  alpha8.pixelFlags = 0x2;
  // Sizes come from the dimensions: 8x8 DXT1 and BC4 are 4 blocks of 8 bytes (32), the 16-byte
  // formats are 64, and the 5x3 surfaces are 15 pixels times 4, 2 or 1 bytes. The typeless codes
  // 94 and 97 and the sRGB code 99 are compared with the DX10 files of 95 and 98.
  const Case cases[] = {
      {65, alpha8, 15},
      {94, Dx10(95, 16, 8, 8), 64},
      {97, Dx10(98, 16, 8, 8), 64},
      {99, Dx10(98, 16, 8, 8), 64},
      {70, dxt1, 32},
      {71, dxt1, 32},
      {72, dxt1, 32},
      {73, dxt3, 64},
      {74, dxt3, 64},
      {75, dxt3, 64},
      {76, dxt5, 64},
      {77, dxt5, 64},
      {78, dxt5, 64},
      {79, bc4, 32},
      {80, bc4, 32},
      {81, bc4s, 32},
      {82, bc5, 64},
      {83, bc5, 64},
      {84, bc5s, 64},
      {87, argb, 60},
      {90, argb, 60},
      {91, argb, 60},
      {85, rgb565, 30},
      {86, argb1555, 30},
  };
  uint32_t seed = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dxgiFormat);
    const auto data = RandomBytes(c.dataBytes, seed++);
    const Decoded legacy = Decode(DdsFile(c.legacy, data));
    ASSERT_EQ(legacy.result, 1) << legacy.failure.ToString();
    // Keeps the size, flags and linear size, and moves only the format name into the extended
    // header.
    DdsLayout dx10 = c.legacy;
    dx10.pixelFlags = 0x4;
    dx10.fourCc = "DX10";
    dx10.dxgiFormat = c.dxgiFormat;
    // Clears the masks and bit count, so that only the DXGI code can tell the decoder how to read
    // the data.
    dx10.bitCount = dx10.red = dx10.green = dx10.blue = dx10.alpha = 0;
    const Decoded d = Decode(DdsFile(dx10, data));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, legacy.header.bmiHeader.biBitCount);
    // Asserted rather than expected, because memcmp below reads biSizeImage bytes from both
    // buffers.
    ASSERT_EQ(d.header.bmiHeader.biSizeImage, legacy.header.bmiHeader.biSizeImage);
    EXPECT_EQ(std::memcmp(d.pixels.get(), legacy.pixels.get(), d.header.bmiHeader.biSizeImage), 0);
  }
}

// Luminance (L8), luminance and alpha (A8L8) and alpha (A8) surfaces, with
// unpadded and padded rows. Pillow reads the first two; A8 becomes black
// with its alpha.
TEST_F(CodecDds, LuminanceAndAlphaSurfaces) {
  struct Case {
    const char* name;
    // pixelFlags 0x20000 is luminance, with 0x1 added for A8L8; 0x2 alone is alpha only. `red` is
    // the luminance mask.
    uint32_t pixelFlags, bitCount, red, alpha;
    uint16_t frameBits;
    bool pillowReads;
  };
  // L8 gives an 8-bit frame. A8L8 and A8 carry alpha and so give 32-bit frames.
  const Case cases[] = {
      {"l8", 0x20000, 8, 0xFF, 0, 8, true},
      {"a8l8", 0x20001, 16, 0xFF, 0xFF00, 32, true},
      {"a8", 0x2, 8, 0, 0xFF, 32, false},
  };
  for (const Case& c : cases) {
    // With width 7 the rows (7 and 14 bytes) are not multiples of 4. With width 8 they are.
    for (const uint32_t width : {7u, 8u}) {
      const std::string name = std::string(c.name) + "-" + std::to_string(width);
      SCOPED_TRACE(name);
      DdsLayout layout = Uncompressed(c.bitCount, c.red, 0, 0, c.alpha, width, 5);
      layout.pixelFlags = c.pixelFlags;
      const uint32_t rowBytes = width * c.bitCount / 8;
      // The seed varies with width and depth, so each combination holds different pixels.
      const auto data = RandomBytes(size_t{rowBytes} * 5, width + c.bitCount);
      const auto bytes = DdsFile(layout, data);
      const Decoded d = Decode(bytes);
      ASSERT_EQ(d.result, 1) << d.failure.ToString();
      EXPECT_EQ(d.header.bmiHeader.biBitCount, c.frameBits);
      EXPECT_EQ(d.header.bmiHeader.biHeight, -5);
      const auto rgba = test::FrameToRgba(d.header, d.pixels.get());
      for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* stored = &data[y * rowBytes + x * c.bitCount / 8];
          const uint8_t* p = rgba.Pixel(int32_t(x), int32_t(y));
          // Luminance is the first byte of the stored pixel; A8 has no luminance and shows black.
          const uint8_t grey = c.red != 0 ? stored[0] : 0;
          // A8L8 stores alpha in its second byte and A8 in its only byte. L8 has no alpha, and its
          // 8-bit frame skips the alpha check.
          const uint8_t alpha = c.alpha == 0xFF00 ? stored[1] : c.alpha == 0xFF ? stored[0] : 0;
          ASSERT_TRUE(p[0] == grey && p[1] == grey && p[2] == grey) << x << "," << y;
          if (c.frameBits == 32) {
            ASSERT_EQ(p[3], alpha) << x << "," << y;
          }
        }
      }
      // Rows padded to 4 bytes, named by the pitch, decode the same.
      DdsLayout padded = layout;
      // Sets the pitch flag with the row size rounded up to 4, so 7 becomes 8, 14 becomes 16 and 8
      // stays 8.
      padded.flags |= 0x8;
      padded.pitchOrLinearSize = (rowBytes + 3) & ~3u;
      std::vector<uint8_t> paddedData;
      for (uint32_t y = 0; y < 5; ++y) {
        paddedData.insert(paddedData.end(), data.begin() + y * rowBytes, data.begin() + (y + 1) * rowBytes);
        // Fills each row's tail up to the pitch with 0xEE, which the decoder must skip and never
        // show.
        paddedData.resize(size_t{padded.pitchOrLinearSize} * (y + 1), 0xEE);
      }
      const Decoded p = Decode(DdsFile(padded, paddedData));
      ASSERT_EQ(p.result, 1) << p.failure.ToString();
      EXPECT_EQ(std::memcmp(p.pixels.get(), d.pixels.get(), d.header.bmiHeader.biSizeImage), 0);
      // Pillow gets the unpadded file. The padded one was already shown to decode to the same
      // pixels.
      if (c.pillowReads && !PillowPython().empty()) ExpectSameAsPillow({Write(name + ".dds", bytes)}, 0, c.frameBits);
    }
  }
  // ImageMagick reads L8 too.
  if (test::HaveImageMagick()) {
    // 6x3 L8 takes 18 bytes, one a pixel, unpadded.
    DdsLayout layout = Uncompressed(8, 0xFF, 0, 0, 0, 6, 3);
    layout.pixelFlags = 0x20000;
    const auto bytes = DdsFile(layout, RandomBytes(18, 5));
    std::string error;
    const auto expected = test::ReadWithImageMagick(Write("l8-magick.dds", bytes), &error);
    ASSERT_TRUE(expected) << error;
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d.header, d.pixels.get()), test::Compare::Rgb));
  }
}

TEST_F(CodecDds, NewFormatsHeaderOnlyAndPalettes) {
  // An 8x4 BC4 surface is two 8-byte blocks, 16 bytes. The third argument asks for the header
  // only.
  const Decoded bc4 = Decode(DdsFile(ChannelBlocks("BC4U", 8, 8, 4), RandomBytes(16, 1)), 0, true);
  ASSERT_EQ(bc4.result, 1) << bc4.failure.ToString();
  EXPECT_EQ(bc4.pixels, nullptr);
  EXPECT_EQ(bc4.header.bmiHeader.biBitCount, 8);
  // 8-bit rows of 8 pixels need no padding: 8 * 4 rows = 32 bytes.
  EXPECT_EQ(bc4.header.bmiHeader.biSizeImage, 32u);
  // The grey palette maps entry i to red, green and blue all equal to i.
  EXPECT_EQ(bc4.header.bmiColors[77].rgbRed, 77);
  EXPECT_EQ(bc4.header.bmiColors[77].rgbBlue, 77);
  const Decoded bc6h = Decode(DdsFile(Dx10(95, 16, 8, 4), RandomBytes(32, 1)), 0, true);
  ASSERT_EQ(bc6h.result, 1) << bc6h.failure.ToString();
  EXPECT_EQ(bc6h.header.bmiHeader.biBitCount, 24);
  // 24-bit rows of 8 pixels are 24 bytes, already a multiple of 4: 24 * 4 rows = 96.
  EXPECT_EQ(bc6h.header.bmiHeader.biSizeImage, 96u);
  const Decoded bc7 = Decode(DdsFile(Dx10(98, 16, 4, 8), RandomBytes(32, 1)), 0, true);
  ASSERT_EQ(bc7.result, 1) << bc7.failure.ToString();
  EXPECT_EQ(bc7.header.bmiHeader.biBitCount, 32);
  EXPECT_EQ(bc7.header.bmiHeader.biHeight, -8);
}

TEST_F(CodecDds, ImageMagickDxtFilesDecodeAsPillowReadsThem) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  std::vector<std::string> paths;
  for (const char* compression : {"dxt1", "dxt3", "dxt5"}) {
    const std::string path = scratch_.Path(std::string(compression) + ".dds");
    // Writes a 20x12 fractal with alpha set to 60% and no mipmaps, in each DXT form. The fixed
    // seed makes the image repeatable.
    auto r = platform::RunProcess({"convert", "-size", "20x12", "plasma:fractal", "-seed", "4", "-alpha", "set",
                                   "-channel", "A", "-evaluate", "set", "60%", "+channel", "-define",
                                   std::string("dds:compression=") + compression, "-define", "dds:mipmaps=0", path});
    // Skipping from inside the loop ends the whole test, so no partial set of files is compared.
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
  // The script saves rgba.dds and rgb.dds into the scratch root given as its argument, from a
  // fixed random seed.
  auto r = platform::RunProcess({PillowPython(), "-c", script, scratch_.root()});
  ASSERT_TRUE(r && r->exitCode == 0) << (r ? r->err : "");
  // Decodes rgba.dds exactly, alpha included, as a 32-bit frame.
  ExpectSameAsPillow({scratch_.Path("rgba.dds")}, 0);

  const auto pillow = PillowRead({scratch_.Path("rgb.dds")});
  const Decoded d = Decode(ReadBytes(scratch_.Path("rgb.dds")));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  ASSERT_EQ(d.header.bmiHeader.biBitCount, 24);
  // Pillow's output: 8 header bytes plus 8 * 5 pixels of RGBA.
  ASSERT_EQ(pillow[0].size(), 8u + 8 * 5 * 4);
  for (size_t i = 0; i < 8 * 5; ++i) {
    // 24-bit rows of 8 pixels are 24 bytes with no padding, so pixel i starts at byte 3i in blue,
    // green, red order. Pillow's copy is red, green, blue, alpha, hence the swapped indices.
    const uint8_t* p = d.pixels.get() + 3 * i;
    const uint8_t* q = pillow[0].data() + 8 + 4 * i;
    ASSERT_TRUE(p[0] == q[2] && p[1] == q[1] && p[2] == q[0]) << i;
  }
}

TEST_F(CodecDds, UncompressedLayoutsKeepTheirDepth) {
  // 5-6-5 becomes 5-5-5: red moves down a bit, green drops its lowest bit.
  {
    // The conversion keeps red's 5 bits, drops the lowest of green's 6 bits and keeps blue. For
    // 0x1234: red 2, green 17 becomes 8, blue 20, so (2 << 10) | (8 << 5) | 20 = 0x0914. For
    // 0x0020 the green value 1 loses its only bit and gives 0.
    const uint16_t in[] = {0xFFFF, 0xF800, 0x07E0, 0x0020, 0x001F, 0x0841, 0x1234, 0x0000};
    const uint16_t out[] = {0x7FFF, 0x7C00, 0x03E0, 0x0000, 0x001F, 0x0421, 0x0914, 0x0000};
    std::vector<uint8_t> data(sizeof in);
    for (size_t i = 0; i < 8; ++i) StoreU16le(&data[2 * i], in[i]);
    DdsLayout layout = Uncompressed(16, 0xF800, 0x7E0, 0x1F, 0, 4, 2);
    layout.flags |= 0x8;
    // 4 pixels of 2 bytes make an 8-byte row, which matches the frame's stride.
    layout.pitchOrLinearSize = 8;
    const Decoded d = Decode(DdsFile(layout, data));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
    // A 16-bit BI_RGB frame is 5-5-5 by the bitmap convention, which is why 5-6-5 input is
    // converted.
    EXPECT_EQ(d.header.bmiHeader.biCompression, BI_RGB);
    EXPECT_EQ(d.header.bmiHeader.biHeight, -2);
    for (size_t i = 0; i < 8; ++i) {
      // Each word is read back little-endian from the 8-byte rows, with pixel i at byte 2i.
      EXPECT_EQ(d.pixels[2 * i] | d.pixels[2 * i + 1] << 8, out[i]) << std::hex << in[i];
    }
  }
  // 1-5-5-5 and 32-bit are kept as stored. Without a pitch the rows are
  // stored unpadded (a 24-bit row of 5 pixels is 15 bytes in the file, 16
  // in the frame); a pitch or a linear size may name either row form.
  struct Case {
    const char* name;
    DdsLayout layout;
    // `rowBytes` is the unpadded row in the file and `stride` is the frame's row rounded up to 4
    // bytes.
    uint32_t rowBytes;
    uint32_t stride;
  };
  const Case cases[] = {
      {"1-5-5-5", Uncompressed(16, 0x7C00, 0x3E0, 0x1F, 0x8000, 3, 3), 6, 8},
      {"32-bit", Uncompressed(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 3, 2), 12, 12},
      {"24-bit", Uncompressed(24, 0xFF0000, 0xFF00, 0xFF, 0, 5, 3), 15, 16},
  };
  for (const Case& c : cases) {
    // Each case is stored once with unpadded rows and once with rows padded to the stride. For
    // 32-bit both values are 12, so that case runs twice.
    for (const uint32_t pitch : {c.rowBytes, c.stride}) {
      const auto data = RandomBytes(size_t{pitch} * c.layout.height, 42);
      DdsLayout withPitch = c.layout;
      withPitch.flags |= 0x8;
      withPitch.pitchOrLinearSize = pitch;
      DdsLayout linear = c.layout;
      linear.flags |= 0x80000;
      // The linear size is the row form times the height: for 24-bit, 15 * 3 = 45 or 16 * 3 = 48.
      // The decoder must tell the row form from which product matches.
      linear.pitchOrLinearSize = pitch * c.layout.height;
      std::vector<DdsLayout> layouts = {withPitch, linear};
      // A layout with no size is tried only with unpadded data, the only form it can name.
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
          // Only the first rowBytes bytes of each stored row must match. With padded rows, the
          // file's padding bytes are random and are copied into the frame as stored.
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
  // Widths 5 and 7 give RGB rows of 15 and 21 bytes, so Pillow's unpadded rows differ from the
  // padded frame rows.
  for (const auto& [mode, width, height] : {std::tuple{"RGB", 5, 3}, {"RGB", 7, 2}, {"RGBA", 5, 3}}) {
    const std::string path = scratch_.Path(std::string("pillow-") + mode + std::to_string(width) + ".dds");
    ASSERT_TRUE(test::WritePatternWithPillow(path, mode, width, height, "{}", &error)) << error;
    // RGB files must give 24-bit frames and RGBA files 32-bit frames.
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
    // Offset 8 is the header flags. The files must carry the pitch flag, or the pass without it
    // would repeat the first pass.
    ASSERT_NE(LoadU32le(bytes, 8) & 0x8, 0u) << "the writer gives a pitch";
    const auto expected = test::ReadWithPillow(file.path, &error);
    ASSERT_TRUE(expected) << error;
    for (const bool withPitch : {true, false}) {
      // Clears the pitch flag in place. The loop runs true then false, so the cleared bytes are
      // used only in the last pass.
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
  // Nine words fill a 3x3 surface, with rows of 6 bytes in the file.
  const uint16_t pixels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x1234, 0x8421, 0x7BEF, 0xA5A5};
  std::vector<uint8_t> data(sizeof pixels);
  for (size_t i = 0; i < 9; ++i) StoreU16le(&data[2 * i], pixels[i]);
  // The same words are read once as 5-6-5 and once as 1-5-5-5 with an alpha mask.
  const DdsLayout layouts[] = {Uncompressed(16, 0xF800, 0x7E0, 0x1F, 0, 3, 3),
                               Uncompressed(16, 0x7C00, 0x3E0, 0x1F, 0x8000, 3, 3)};
  for (const DdsLayout& layout : layouts) {
    const auto bytes = DdsFile(layout, data);
    // The green masks 0x7E0 and 0x3E0 differ, so the two files get distinct names.
    const std::string path = Write("rgb16-" + std::to_string(layout.green) + ".dds", bytes);
    SCOPED_TRACE(path);
    std::string error;
    const auto expected = test::ReadWithImageMagick(path, &error);
    ASSERT_TRUE(expected) << error;
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
    // Rows of 3 pixels * 2 bytes = 6 bytes, padded to 8 in the frame, times 3 rows.
    EXPECT_EQ(d.header.bmiHeader.biSizeImage, 8u * 3u);
    EXPECT_TRUE(test::SamePixels(*expected, test::FrameToRgba(d.header, d.pixels.get()), test::Compare::Rgb, 5));
  }
}

TEST_F(CodecDds, HeaderOnlyGivesTheSizeWithoutPixels) {
  // 16x8 DXT5 is 8 blocks of 16 bytes, which matches the 128 random bytes below.
  const DdsLayout layout = Compressed("DXT5", 16, 8);
  const Decoded d = Decode(DdsFile(layout, RandomBytes(128, 3)), 0, true);
  EXPECT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 16);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -8);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  // The frame is 32-bit: 16 * 8 * 4 = 512 bytes, with no padding needed.
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 16u * 8u * 4u);
}

TEST_F(CodecDds, MalformedFilesFail) {
  // Drops the linear-size flag that Compressed sets, leaving a DXT1 layout whose only oddity is a
  // dimension that is not a multiple of 4.
  auto dxt1 = [](uint32_t w, uint32_t h) {
    DdsLayout layout = Compressed("DXT1", w, h);
    layout.flags &= ~0x80000u;
    return layout;
  };
  // Copies a layout, applies the mutating lambda to the copy and returns it, so that each row of
  // the table starts from an unchanged base.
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
  // `dataBytes` is what follows the header. 64 matches the 8x8 DXT5 base, so most rows fail on
  // their header change alone.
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
              // 65536 x 65536 exceeds the decoder's frame limit. Dropping the linear-size flag
              // means the 64-byte linear size no longer accompanies the layout.
              s.width = s.height = 65536;
              s.flags &= ~0x80000u;
            }),
       64},
      {"width beyond 2^31",
       with(good,
            [](DdsLayout& s) {
              // The width is a multiple of 4 but beyond the largest signed 32-bit value.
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
              // The 4-pixel 32-bit rows are 16 bytes, so a pitch of 20 names neither row form.
              s.pitchOrLinearSize = 20;
            }),
       64},
      {"24-bit pitch neither the row size nor the stride",
       with(rgb24,
            [](DdsLayout& s) {
              s.flags |= 0x8;
              // 5-pixel 24-bit rows are 15 bytes unpadded or 16 padded, so a pitch of 17 names
              // neither.
              s.pitchOrLinearSize = 17;
            }),
       68},
      {"24-bit linear size of neither row form",
       with(rgb24,
            [](DdsLayout& s) {
              s.flags |= 0x80000;
              // The two possible linear sizes are 15 * 4 = 60 and 16 * 4 = 64, so 62 matches
              // neither.
              s.pitchOrLinearSize = 62;
            }),
       68},
      {"24-bit unpadded data short by one byte", rgb24, 59},
      {"RGB linear size wrong",
       with(rgb,
            [](DdsLayout& s) {
              s.flags |= 0x80000;
              // A 4x4 surface of 16-byte rows is 64 bytes, so a linear size of 60 is wrong.
              s.pitchOrLinearSize = 60;
            }),
       64},
      {"RGB data short by one byte", rgb, 63},
      {"DX10 float format", Dx10(2, 16, 4, 4), 64},
      {"DX10 R8G8B8A8", Dx10(28, 16, 4, 4), 64},
      {"DX10 B8G8R8X8", Dx10(88, 16, 4, 4), 64},
      {"DX10 format 0", Dx10(0, 16, 4, 4), 64},
      {"DX10 format beyond BC7", Dx10(100, 16, 4, 4), 64},
      {"DX10 BC7 6 pixels wide", with(Dx10(98, 16, 4, 4), [](DdsLayout& s) { s.width = 6; }), 64},
      {"DX10 BC7 linear size wrong", with(Dx10(98, 16, 4, 4), [](DdsLayout& s) { s.pitchOrLinearSize = 32; }), 64},
      {"DX10 BC6H data short by one byte", Dx10(95, 16, 8, 4), 31},
      {"DX10 BC4 data short by one byte", Dx10(80, 8, 8, 4), 15},
      {"BC5 data short by one byte", ChannelBlocks("ATI2", 16, 4, 8), 31},
      {"BC4 8 pixels wide, 2 high", with(ChannelBlocks("ATI1", 8, 8, 4), [](DdsLayout& s) { s.height = 2; }), 16},
      {"BC7 code without the DX10 header", with(good, [](DdsLayout& s) { s.fourCc = "BC7 "; }), 64},
      {"luminance of 16 bits",
       with(rgb,
            [](DdsLayout& s) {
              s.pixelFlags = 0x20000;
              s.bitCount = 16;
              s.red = 0xFFFF;
              s.green = s.blue = s.alpha = 0;
            }),
       64},
      {"A4L4",
       with(rgb,
            [](DdsLayout& s) {
              s.pixelFlags = 0x20001;
              s.bitCount = 8;
              s.red = 0xF;
              s.green = s.blue = 0;
              s.alpha = 0xF0;
            }),
       64},
      {"luminance with a 24-bit count",
       with(rgb,
            [](DdsLayout& s) {
              s.pixelFlags = 0x20000;
              s.bitCount = 24;
              s.red = 0xFF0000;
              s.green = 0xFF00;
              s.blue = 0xFF;
              s.alpha = 0;
            }),
       64},
      {"alpha of 16 bits",
       with(rgb,
            [](DdsLayout& s) {
              s.pixelFlags = 0x2;
              s.bitCount = 16;
              s.red = s.green = s.blue = 0;
              s.alpha = 0xFFFF;
            }),
       64},
      {"L8 data short by one byte",
       with(rgb,
            [](DdsLayout& s) {
              s.pixelFlags = 0x20000;
              s.bitCount = 8;
              s.red = 0xFF;
              s.green = s.blue = s.alpha = 0;
            }),
       15},
  };
  // Every case must fail in the header-only call too, so header validation alone has to catch it.
  for (const Bad& c : cases) {
    const auto dds = DdsFile(c.layout, RandomBytes(c.dataBytes, 8));
    ExpectFails(Decode(dds), c.why);
    ExpectFails(Decode(dds, 0, true), std::string("header only: ") + c.why);
  }
  // The extended header cut short.
  const auto dx10 = DdsFile(Dx10(98, 16, 4, 4), RandomBytes(16, 8));
  // 128 leaves no extended header, 131 leaves part of the format word, and 147 is one byte short
  // of the full extended header.
  for (size_t cut : {size_t{128}, size_t{131}, size_t{147}}) {
    ExpectFails(Decode(std::vector<uint8_t>(dx10.begin(), dx10.begin() + static_cast<ptrdiff_t>(cut))),
                "DX10 header cut at " + std::to_string(cut));
  }
  auto notDds = DdsFile(good, RandomBytes(64, 8));
  // Turns the signature "DDS " into "DDSX".
  notDds[3] = 'X';
  ExpectFails(Decode(notDds), "signature");
  // These files hold a single frame, so asking for frame 1 must fail.
  ExpectFails(Decode(DdsFile(good, RandomBytes(64, 8)), 1), "frame 1");
}

TEST_F(CodecDds, TruncatedFilesFail) {
  const DdsLayout rgb = Uncompressed(24, 0xFF0000, 0xFF00, 0xFF, 0, 5, 3);
  // Covers a block format of each block size, a 24-bit layout with unpadded rows, and both DX10
  // block formats.
  for (const DdsLayout& layout : {Compressed("DXT1", 8, 8), Compressed("DXT5", 12, 4), rgb, Dx10(98, 16, 8, 8),
                                  Dx10(96, 16, 8, 4), ChannelBlocks("ATI1", 8, 8, 8)}) {
    // Uncompressed layouts carry no size, so their data size is given directly: 5 * 3 pixels * 3
    // bytes = 45.
    const size_t dataBytes = layout.pixelFlags & 0x40 ? 45 : layout.pitchOrLinearSize;  // 24-bit: unpadded rows
    const auto dds = DdsFile(layout, RandomBytes(dataBytes, 4));
    // The whole file must decode first, so that each failure below comes from the cut alone.
    ASSERT_EQ(Decode(dds).result, 1);
    for (size_t cut :
         {size_t{0}, size_t{3}, size_t{4}, size_t{80}, size_t{127}, size_t{128}, dds.size() / 2 + 64, dds.size() - 1}) {
      ExpectFails(Decode(dds, 0, false, cut), layout.fourCc + " cut at " + std::to_string(cut));
    }
  }
}

}  // namespace
}  // namespace zentrova
