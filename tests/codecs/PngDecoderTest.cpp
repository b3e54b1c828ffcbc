// PNG decoder tests: every colour type and depth, with and without tRNS,
// plain and interlaced, from a test-side encoder and from Pillow; each
// decoded frame is compared with the image the test meant to store and
// with Pillow's reading of the same file. Then the frame layout (bit count,
// palettes, row order) and malformed or truncated files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/PngDecoder.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "picture/DecoderCall.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;

// ---------------------------------------------------------------------------
// Test-side PNG encoder.

enum ColourType : uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

// Samples per pixel. Grey and palette, and any value not listed, give 1; a palette sample is an
// index.
uint32_t Channels(uint8_t colourType) {
  switch (colourType) {
    case kRgb:
      return 3;
    case kGreyAlpha:
      return 2;
    case kRgba:
      return 4;
    default:
      return 1;
  }
}

// Holds raw samples in 0..2^depth-1, not scaled to 8 bits. For palette images each sample indexes
// plte, three bytes per entry.
struct PngImage {
  uint32_t width = 0, height = 0;
  uint8_t depth = 8;
  uint8_t colourType = kGrey;
  bool interlaced = false;
  std::vector<uint16_t> samples;  // width x height x channels, top row first
  std::vector<uint8_t> plte;      // red, green, blue triples
  std::vector<uint8_t> trns;      // the tRNS chunk as stored, or empty

  uint16_t Sample(uint32_t x, uint32_t y, uint32_t c) const {
    // The index is computed in size_t. For example, (x 2, y 1, c 0) of a 13-wide RGB image gives
    // (13 + 2) × 3 = 45.
    return samples[(size_t{y} * width + x) * Channels(colourType) + c];
  }
};

void PutU32be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts only the data. The CRC is zlib's crc32 over type and data together, which is
// why both go into body first.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutU32be(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutU32be(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// One row of a (sub-)image: filter byte 0, then the samples packed most
// significant bits first (16-bit samples big-endian).
void PutRow(std::vector<uint8_t>& raw, const PngImage& image, uint32_t y, uint32_t x0, uint32_t dx) {
  // Filter type 0 stores the samples unchanged, but each row still starts with the filter byte the
  // decoder must step over.
  raw.push_back(0);
  const uint32_t channels = Channels(image.colourType);
  uint32_t bits = 0, acc = 0;
  for (uint32_t x = x0; x < image.width; x += dx) {
    for (uint32_t c = 0; c < channels; ++c) {
      const uint16_t v = image.Sample(x, y, c);
      if (image.depth == 16) {
        raw.push_back(static_cast<uint8_t>(v >> 8));
        raw.push_back(static_cast<uint8_t>(v));
      } else if (image.depth == 8) {
        raw.push_back(static_cast<uint8_t>(v));
      } else {
        // Samples smaller than a byte are appended most significant first. For example, depth 2
        // with the samples 3, 0, 1, 2 gives bits 11 00 01 10, the byte 0xC6.
        acc = acc << image.depth | (v & ((1u << image.depth) - 1));
        bits += image.depth;
        while (bits >= 8) {
          bits -= 8;
          raw.push_back(static_cast<uint8_t>(acc >> bits));
          acc &= (1u << bits) - 1;
        }
      }
    }
  }
  // Pads the last partial byte with zero low bits, so each row ends on a byte boundary. With depth
  // 1 and width 3, three bits remain and move up by 5.
  if (bits > 0) raw.push_back(static_cast<uint8_t>(acc << (8 - bits)));
}

// The 13 IHDR bytes are width, height, depth, colour type, compression 0, filter 0 and the
// interlace flag.
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, bool interlaced) {
  std::vector<uint8_t> ihdr;
  PutU32be(ihdr, width);
  PutU32be(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  return ihdr;
}

std::vector<uint8_t> EncodePng(const PngImage& image, bool withEnd = true) {
  std::vector<uint8_t> raw;
  if (!image.interlaced) {
    for (uint32_t y = 0; y < image.height; ++y) PutRow(raw, image, y, 0, 1);
  } else {
    // Adam7: (x start, y start, x step, y step) of the seven passes; a pass
    // without columns or rows has no bytes at all.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) {
      // Skips passes that would have no pixels. A 3x2 image keeps passes 1, 4, 6 and 7, and a 1x1
      // image keeps only pass 1.
      if (image.width <= p[0] || image.height <= p[1]) continue;
      for (uint32_t y = p[1]; y < image.height; y += p[3]) PutRow(raw, image, y, p[0], p[2]);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  // EXPECT rather than ASSERT, because the function returns a value; packedSize is updated to the
  // real compressed size.
  EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutChunk(png, "IHDR", IhdrData(image.width, image.height, image.depth, image.colourType, image.interlaced));
  // PLTE and tRNS are written only when present, and tRNS always follows PLTE.
  if (!image.plte.empty()) PutChunk(png, "PLTE", image.plte);
  if (!image.trns.empty()) PutChunk(png, "tRNS", image.trns);
  // A text chunk that the decoder must pass over to reach the image data.
  PutChunk(png, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
  // Two IDAT chunks, so that the data crosses a chunk boundary.
  const size_t half = packed.size() / 2;
  PutChunk(png, "IDAT", std::vector<uint8_t>(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(half)));
  PutChunk(png, "IDAT", std::vector<uint8_t>(packed.begin() + static_cast<ptrdiff_t>(half), packed.end()));
  // withEnd false drops IEND; the malformed-file test relies on that.
  if (withEnd) PutChunk(png, "IEND", {});
  return png;
}

// Replaces the IHDR fields (and its CRC) of an encoded file.
std::vector<uint8_t> WithIhdr(std::vector<uint8_t> png, uint32_t width, uint32_t height, uint8_t depth,
                              uint8_t colourType) {
  // The IHDR data starts at byte 16, after the 8-byte signature and the chunk's length and type.
  // The interlace flag is always written as 0.
  const auto data = IhdrData(width, height, depth, colourType, false);
  std::copy(data.begin(), data.end(), png.begin() + 16);
  // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and is stored
  // big-endian at bytes 29..32.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// ---------------------------------------------------------------------------
// The image the test means: R,G,B,A bytes, top row first.

std::vector<uint8_t> IntendedRgba(const PngImage& image) {
  // Scales samples to 8 bits as v × 255 / max, and 16-bit samples keep their high byte. For
  // example, depth 2 value 2 gives 170.
  const uint32_t maxValue = (1u << image.depth) - 1;
  auto to8 = [&](uint16_t v) -> uint8_t {
    if (image.depth == 16) return static_cast<uint8_t>(v >> 8);
    return static_cast<uint8_t>(v * 255 / maxValue);
  };
  auto trns16 = [&](size_t i) { return static_cast<uint16_t>(image.trns[2 * i] << 8 | image.trns[2 * i + 1]); };
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t r = 0, g = 0, b = 0, a = 255;
      switch (image.colourType) {
        case kGrey:
          r = g = b = to8(image.Sample(x, y, 0));
          // The test is on the raw sample, before scaling, so only an exact match with the stored
          // tRNS value makes a pixel transparent.
          if (!image.trns.empty() && image.Sample(x, y, 0) == trns16(0)) a = 0;
          break;
        case kGreyAlpha:
          r = g = b = to8(image.Sample(x, y, 0));
          a = to8(image.Sample(x, y, 1));
          break;
        case kRgb:
          r = to8(image.Sample(x, y, 0));
          g = to8(image.Sample(x, y, 1));
          b = to8(image.Sample(x, y, 2));
          if (!image.trns.empty() && image.Sample(x, y, 0) == trns16(0) && image.Sample(x, y, 1) == trns16(1) &&
              image.Sample(x, y, 2) == trns16(2)) {
            a = 0;
          }
          break;
        case kRgba:
          r = to8(image.Sample(x, y, 0));
          g = to8(image.Sample(x, y, 1));
          b = to8(image.Sample(x, y, 2));
          a = to8(image.Sample(x, y, 3));
          break;
        case kPalette: {
          const uint16_t i = image.Sample(x, y, 0);
          r = image.plte[3 * i];
          g = image.plte[3 * i + 1];
          b = image.plte[3 * i + 2];
          // Palette entries past the end of tRNS keep alpha 255.
          if (i < image.trns.size()) a = image.trns[i];
          break;
        }
        default:
          break;
      }
      out.insert(out.end(), {r, g, b, a});
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Running the decoder.

struct Decoded {
  // result is 1 on success, as the tests expect. failure holds the detail the decoder reported
  // through CallDecoder.
  int result = 0;
  FrameHeader header;
  PixelBuffer pixels;
  uint32_t frameCount = 0;
  FailureDetail failure;
};

// Decodes `bytes` placed after noise and followed by more noise, handing
// the decoder only the first `size` bytes of the image data.
Decoded Decode(const std::vector<uint8_t>& bytes, int32_t frame = 0, bool headerOnly = false, size_t size = SIZE_MAX) {
  // Seven bytes of noise before the file and 64 after it, so the decoder must honour both start 7
  // and the size. A cut file still has bytes behind it, and only the size marks its end.
  std::vector<uint8_t> data(7, 0x89);
  data.insert(data.end(), bytes.begin(), bytes.end());
  data.insert(data.end(), 64, 0xAE);
  CReadOnlyMemoryFile file(data.data(), static_cast<uint32_t>(data.size()), false);
  Decoded d;
  FrameRecord record;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  // Without a size argument the whole image is handed over; otherwise the size is clamped to the
  // image's length.
  d.result = CallDecoder(DecodePng, kFormatPng, file, 7, static_cast<uint32_t>(std::min(size, bytes.size())), pixels,
                         d.header, frame, &d.frameCount, &record, d.failure);
  d.pixels = std::move(pixels.buffer);
  return d;
}

// A decoded frame as R,G,B,A bytes, top row first; paletted frames whose
// palette carries no alpha are opaque.
std::vector<uint8_t> FrameRgba(const Decoded& d) {
  const BITMAPINFOHEADER& h = d.header.bmiHeader;
  const uint32_t stride = RowStride(h.biWidth, h.biBitCount);
  const bool paletteAlpha = HasAlpha(d.header);
  std::vector<uint8_t> out;
  const int32_t height = AbsHeight(h.biHeight);
  for (int32_t y = 0; y < height; ++y) {
    // A positive biHeight means the rows are stored bottom-up, so output row y is read from stored
    // row height-1-y.
    const uint8_t* row = d.pixels.get() + static_cast<size_t>(h.biHeight > 0 ? height - 1 - y : y) * stride;
    for (int32_t x = 0; x < h.biWidth; ++x) {
      if (h.biBitCount <= 8) {
        const uint32_t bits = h.biBitCount;
        const uint32_t bitPos = static_cast<uint32_t>(x) * bits;
        // Reads packed indices most significant first. For example, at 4 bits x = 3 lies at bit
        // 12: byte 1, shift 8-4-4 = 0, the low nibble.
        const uint32_t index = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
        const RGBQUAD& q = d.header.bmiColors[index];
        out.insert(out.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue, paletteAlpha ? q.rgbReserved : uint8_t{255}});
      } else if (h.biBitCount == 24) {
        const uint8_t* p = row + 3 * x;
        // Pixels are stored as blue, green, red and are read back reversed into R,G,B.
        out.insert(out.end(), {p[2], p[1], p[0], 255});
      } else {
        const uint8_t* p = row + 4 * x;
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
      }
    }
  }
  return out;
}

// A failure needs all three: result 0, no pixels and a non-empty failure detail.
void ExpectFails(const Decoded& d, const std::string& why) {
  EXPECT_EQ(d.result, 0) << why;
  EXPECT_EQ(d.pixels, nullptr) << why;
  EXPECT_FALSE(d.failure.empty()) << why;
}

// ---------------------------------------------------------------------------
// Pillow as the reference reader.

const std::string& PillowPython() {
  // Probed once per process. The first candidate that can import PIL is used, and an empty string
  // makes the tests that need Pillow skip.
  static const std::string python = [] {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
      auto r = platform::RunProcess({candidate, "-c", "import PIL.Image"});
      if (r && r->exitCode == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python;
}

// Each argument "in|out": out gets the width, height (i32 each) and the
// R,G,B,A bytes of the image. 16-bit grey keeps its high byte, as the
// decoder does.
constexpr const char* kReadScript = R"(
import struct, sys
from PIL import Image
for item in sys.argv[1:]:
    path, out = item.split('|')
    im = Image.open(path)
    im.load()
    if im.mode.startswith('I'):
        im = Image.frombytes('L', im.size, bytes((v >> 8) & 255 for v in im.getdata()))
    open(out, 'wb').write(struct.pack('<ii', *im.size) + im.convert('RGBA').tobytes())
)";

class CodecPng : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return scratch_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = scratch_.ReadFile(path);
    return {text.begin(), text.end()};
  }
  // Pillow's reading of each file: width, height and R,G,B,A bytes.
  std::vector<std::vector<uint8_t>> PillowRead(const std::vector<std::string>& paths) {
    // One Python run reads all the files. Each output goes next to its file as "<path>.rgba", and
    // the results come back in the order of paths.
    std::vector<std::string> argv = {PillowPython(), "-c", kReadScript};
    for (const std::string& path : paths) argv.push_back(path + "|" + path + ".rgba");
    auto r = platform::RunProcess(argv);
    EXPECT_TRUE(r && r->exitCode == 0) << (r ? r->err : "no process");
    std::vector<std::vector<uint8_t>> out;
    for (const std::string& path : paths) out.push_back(ReadBytes(path + ".rgba"));
    return out;
  }

  ScratchFolder scratch_;
};

std::vector<uint16_t> RandomSamples(size_t n, uint32_t maxValue, uint32_t seed) {
  // A fixed seed makes each run produce the same images, with values in 0..maxValue; for 16 bits,
  // maxValue + 1 = 65536 still fits in uint32_t.
  std::mt19937 random(seed);
  std::vector<uint16_t> out(n);
  for (auto& v : out) v = static_cast<uint16_t>(random() % (maxValue + 1));
  return out;
}

std::vector<uint8_t> RandomPalette(size_t entries, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(entries * 3);
  for (auto& v : out) v = static_cast<uint8_t>(random());
  return out;
}

enum class PaletteKind { None, GreyRamp, File };

struct Case {
  const char* name;
  uint8_t colourType;
  uint8_t depth;
  bool interlaced;
  bool withTrns;
  // expectedBits is the biBitCount the decoder must choose for this colour type and depth. palette
  // tells which colour table to check.
  uint16_t expectedBits;
  PaletteKind palette;
  bool pillowAgrees;  // Pillow scales tRNS of small grey depths wrongly
};

// Grey 1 and 4 keep their depth with a grey ramp, while grey 2 and 16 become 8-bit. Any tRNS on
// grey or RGB gives 32 bits. 2- and 4-bit palettes expand to 24 bits, or 32 with tRNS, and 1- and
// 8-bit palettes keep the file's palette.
const Case kCases[] = {
    {"grey1", kGrey, 1, false, false, 1, PaletteKind::GreyRamp, true},
    {"grey2", kGrey, 2, false, false, 8, PaletteKind::GreyRamp, true},
    {"grey4", kGrey, 4, false, false, 4, PaletteKind::GreyRamp, true},
    {"grey8", kGrey, 8, false, false, 8, PaletteKind::GreyRamp, true},
    {"grey16", kGrey, 16, false, false, 8, PaletteKind::GreyRamp, true},
    {"grey2-trns", kGrey, 2, false, true, 32, PaletteKind::None, false},
    {"grey8-trns", kGrey, 8, false, true, 32, PaletteKind::None, true},
    {"grey16-trns", kGrey, 16, false, true, 32, PaletteKind::None, false},
    {"grey-alpha8", kGreyAlpha, 8, false, false, 32, PaletteKind::None, true},
    {"grey-alpha16", kGreyAlpha, 16, false, false, 32, PaletteKind::None, true},
    {"rgb8", kRgb, 8, false, false, 24, PaletteKind::None, true},
    {"rgb16", kRgb, 16, false, false, 24, PaletteKind::None, true},
    {"rgb8-trns", kRgb, 8, false, true, 32, PaletteKind::None, true},
    {"rgba8", kRgba, 8, false, false, 32, PaletteKind::None, true},
    {"rgba16", kRgba, 16, false, false, 32, PaletteKind::None, true},
    {"palette1", kPalette, 1, false, false, 1, PaletteKind::File, true},
    {"palette2", kPalette, 2, false, false, 24, PaletteKind::None, true},
    {"palette4", kPalette, 4, false, false, 24, PaletteKind::None, true},
    {"palette8", kPalette, 8, false, false, 8, PaletteKind::File, true},
    {"palette1-trns", kPalette, 1, false, true, 1, PaletteKind::File, true},
    {"palette4-trns", kPalette, 4, false, true, 32, PaletteKind::None, true},
    {"palette8-trns", kPalette, 8, false, true, 8, PaletteKind::File, true},
    {"interlaced-grey1", kGrey, 1, true, false, 1, PaletteKind::GreyRamp, true},
    {"interlaced-palette4", kPalette, 4, true, false, 24, PaletteKind::None, true},
    {"interlaced-palette8-trns", kPalette, 8, true, true, 8, PaletteKind::File, true},
    {"interlaced-rgb16", kRgb, 16, true, false, 24, PaletteKind::None, true},
    {"interlaced-rgba8", kRgba, 8, true, false, 32, PaletteKind::None, true},
};

// Sizes with odd row lengths (padding), and small ones that leave some
// interlace passes empty.
const uint32_t kSizes[][2] = {{13, 11}, {3, 2}, {1, 1}, {33, 17}};

// An unknown name records a test failure and returns the first case, so the caller can go on.
const Case& CaseNamed(const std::string& name) {
  for (const Case& c : kCases) {
    if (name == c.name) return c;
  }
  ADD_FAILURE() << "no case " << name;
  return kCases[0];
}

PngImage MakeImage(const Case& c, uint32_t width, uint32_t height, uint32_t seed) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.depth = c.depth;
  image.colourType = c.colourType;
  image.interlaced = c.interlaced;
  const uint32_t maxValue = (1u << c.depth) - 1;
  image.samples = RandomSamples(size_t{width} * height * Channels(c.colourType), maxValue, seed);
  if (c.colourType == kPalette) {
    // A full palette of 2^depth entries, so any random sample is a valid index.
    const size_t entries = size_t{1} << c.depth;
    image.plte = RandomPalette(entries, seed + 1);
    // tRNS for the first entries only: the rest stay opaque.
    if (c.withTrns) {
      // tRNS covers (entries+1)/2 entries with alpha i × 37, cast to a byte so that it wraps.
      // Depth 1 gets one entry, with alpha 0.
      for (size_t i = 0; i < (entries + 1) / 2; ++i) image.trns.push_back(static_cast<uint8_t>(i * 37));
    }
  } else if (c.withTrns) {
    // A transparent colour that some pixels have.
    const uint32_t channels = Channels(c.colourType);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      // The transparent colour is the first pixel's channels, each stored as a big-endian 16-bit
      // value.
      image.trns.push_back(static_cast<uint8_t>(image.samples[ch] >> 8));
      image.trns.push_back(static_cast<uint8_t>(image.samples[ch]));
    }
    // Copies the first pixel onto pixels 3, 7, 11 and on, stopping before a partial pixel. A 1x1
    // image thus has only the first pixel matching.
    for (size_t i = channels * 3; i + channels <= image.samples.size(); i += channels * 4) {
      std::copy(image.samples.begin(), image.samples.begin() + channels,
                image.samples.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  return image;
}

TEST_F(CodecPng, EveryColourTypeAndDepthMatchesTheImageAndPillow) {
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> decodedRgba;
  std::vector<const Case*> caseOfPath;
  uint32_t seed = 1;
  // Every case is run at every size with its own seed. Files Pillow reads the same way are kept,
  // so that one Pillow run can check them all at the end.
  for (const Case& c : kCases) {
    for (const auto& size : kSizes) {
      const std::string name = std::string(c.name) + "-" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
      SCOPED_TRACE(name);
      const PngImage image = MakeImage(c, size[0], size[1], seed++);
      const auto png = EncodePng(image);
      const Decoded d = Decode(png);
      ASSERT_EQ(d.result, 1) << d.failure.ToString();
      EXPECT_EQ(d.frameCount, 1u);
      const BITMAPINFOHEADER& h = d.header.bmiHeader;
      EXPECT_EQ(h.biWidth, static_cast<int32_t>(size[0]));
      EXPECT_EQ(h.biHeight, static_cast<int32_t>(size[1]));  // bottom-up
      EXPECT_EQ(h.biBitCount, c.expectedBits);
      EXPECT_EQ(h.biCompression, BI_RGB);
      // The image size is the padded row stride times the height.
      EXPECT_EQ(h.biSizeImage, RowStride(h.biWidth, h.biBitCount) * size[1]);
      if (c.palette == PaletteKind::GreyRamp) {
        const uint32_t n = 1u << h.biBitCount;
        for (uint32_t i = 0; i < n; ++i) {
          // Ramp entry i is i × 255 / (n-1), so 16 entries step by 17. The reserved byte must be
          // 0.
          const uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
          const RGBQUAD& q = d.header.bmiColors[i];
          ASSERT_TRUE(q.rgbRed == v && q.rgbGreen == v && q.rgbBlue == v && q.rgbReserved == 0) << i;
        }
      } else if (c.palette == PaletteKind::File) {
        for (size_t i = 0; i < image.plte.size() / 3; ++i) {
          const RGBQUAD& q = d.header.bmiColors[i];
          EXPECT_EQ(q.rgbRed, image.plte[3 * i]);
          EXPECT_EQ(q.rgbGreen, image.plte[3 * i + 1]);
          EXPECT_EQ(q.rgbBlue, image.plte[3 * i + 2]);
          // Palette alpha is 0 throughout without tRNS. With tRNS it is the tRNS byte, and 255
          // past its end.
          const uint8_t alpha = !c.withTrns ? 0 : (i < image.trns.size() ? image.trns[i] : 255);
          EXPECT_EQ(q.rgbReserved, alpha) << "entry " << i;
        }
      }
      const auto rgba = FrameRgba(d);
      EXPECT_EQ(rgba, IntendedRgba(image));
      if (c.pillowAgrees) {
        paths.push_back(Write(name + ".png", png));
        decodedRgba.push_back(rgba);
        caseOfPath.push_back(&c);
      }
    }
  }

  // The skip comes only after every decoder check above, so those checks still run on machines
  // without Pillow.
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  const auto pillow = PillowRead(paths);
  for (size_t i = 0; i < paths.size(); ++i) {
    // The first 8 bytes of Pillow's output are width and height. The four-iterator std::equal also
    // demands equal lengths.
    ASSERT_GE(pillow[i].size(), 8u) << paths[i];
    EXPECT_TRUE(std::equal(decodedRgba[i].begin(), decodedRgba[i].end(), pillow[i].begin() + 8, pillow[i].end()))
        << paths[i];
  }
}

TEST_F(CodecPng, FilesWrittenByPillowDecodeAsPillowReadsThem) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  // The script writes nine files from seeded noise, including a palette with a 40-byte
  // transparency table and a 2-bit palette file.
  const std::string script = R"(
import random, sys
from PIL import Image
random.seed(3)
folder = sys.argv[1]
w, h = 37, 29
def noise(n, top): return [random.randrange(top) for _ in range(n)]
rgb = Image.frombytes('RGB', (w, h), bytes(noise(w * h * 3, 256)))
rgb.save(folder + '/rgb.png')
rgb.convert('RGBA').save(folder + '/rgba.png')
Image.frombytes('RGBA', (w, h), bytes(noise(w * h * 4, 256))).save(folder + '/rgba-noise.png')
Image.frombytes('LA', (w, h), bytes(noise(w * h * 2, 256))).save(folder + '/la.png')
Image.frombytes('L', (w, h), bytes(noise(w * h, 256))).save(folder + '/l.png')
Image.frombytes('L', (w, h), bytes(noise(w * h, 256))).convert('1').save(folder + '/one.png')
i16 = Image.new('I;16', (w, h))
i16.putdata(noise(w * h, 65536))
i16.save(folder + '/i16.png')
p = Image.new('P', (w, h))
p.putpalette(bytes(noise(768, 256)))
p.putdata(noise(w * h, 256))
p.save(folder + '/p.png', transparency=bytes(noise(40, 256)))
p.putdata(noise(w * h, 4))
p.save(folder + '/p-small.png', bits=2)
)";
  auto r = platform::RunProcess({PillowPython(), "-c", script, scratch_.root()});
  ASSERT_TRUE(r && r->exitCode == 0) << (r ? r->err : "");
  std::vector<std::string> paths;
  // The same order as the files the script writes, so the i-th Pillow result matches the i-th
  // path.
  for (const char* name : {"rgb", "rgba", "rgba-noise", "la", "l", "one", "i16", "p", "p-small"}) {
    paths.push_back(scratch_.Path(std::string(name) + ".png"));
  }
  const auto pillow = PillowRead(paths);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const Decoded d = Decode(ReadBytes(paths[i]));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    ASSERT_GE(pillow[i].size(), 8u);
    const auto rgba = FrameRgba(d);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), pillow[i].begin() + 8, pillow[i].end()));
  }
}

TEST_F(CodecPng, HeaderOnlyReadsNoFurtherThanTheImageData) {
  PngImage image = MakeImage(CaseNamed("palette1-trns"), 40, 30, 77);
  const auto png = EncodePng(image);
  // Cut inside the first IDAT: the header is all there.
  const size_t firstIdat = 8 + 25 + 12 + image.plte.size() + 12 + image.trns.size() + 12 + 10;
  ASSERT_EQ(std::string(png.begin() + static_cast<ptrdiff_t>(firstIdat) + 4,
                        png.begin() + static_cast<ptrdiff_t>(firstIdat) + 8),
            "IDAT");
  // Keeps the IDAT length, its type and 2 data bytes, so no row can be decoded.
  const size_t cut = firstIdat + 10;
  const Decoded header = Decode(png, 0, true, cut);
  EXPECT_EQ(header.result, 1) << header.failure.ToString();
  EXPECT_EQ(header.pixels, nullptr);
  EXPECT_EQ(header.header.bmiHeader.biWidth, 40);
  EXPECT_EQ(header.header.bmiHeader.biHeight, 30);
  EXPECT_EQ(header.header.bmiHeader.biBitCount, 1);
  // The single tRNS entry gives entry 0 alpha 0. Entry 1 has no tRNS byte and so stays opaque.
  EXPECT_EQ(header.header.bmiColors[0].rgbReserved, 0);
  EXPECT_EQ(header.header.bmiColors[1].rgbReserved, 255);
  ExpectFails(Decode(png, 0, false, cut), "the full decode of the same cut file");
}

TEST_F(CodecPng, MalformedFilesFail) {
  const Case& rgb = CaseNamed("rgb8");
  const auto good = EncodePng(MakeImage(rgb, 9, 7, 5));
  ASSERT_EQ(Decode(good).result, 1);
  auto badCrc = good;
  // Byte 20 belongs to the height field in IHDR, so the stored CRC no longer matches.
  badCrc[20] ^= 1;
  auto badSignature = good;
  badSignature[1] = 'p';
  auto badData = good;
  // Flips eight bytes just before the last 32, past the IEND chunk and the final IDAT CRC, so the
  // header stays intact.
  for (size_t i = 0; i < 8; ++i) badData[badData.size() - 40 + i] ^= 0x5A;
  PngImage paletteWithout = MakeImage(CaseNamed("palette8"), 9, 7, 6);
  paletteWithout.plte.clear();
  PngImage grey = MakeImage(CaseNamed("grey8"), 9, 7, 8);
  grey.depth = 3;  // not a depth of PNG

  // headerFails: the fault lies before the image data, so a header-only
  // decode finds it too.
  struct Bad {
    const char* why;
    std::vector<uint8_t> png;
    bool headerFails;
  };
  const std::vector<Bad> cases = {
      {"signature", badSignature, true},
      {"IHDR CRC", badCrc, true},
      {"width 0", WithIhdr(good, 0, 7, 8, kRgb), true},
      {"height 0", WithIhdr(good, 9, 0, 8, kRgb), true},
      {"width beyond the limit", WithIhdr(good, 70000, 7, 8, kRgb), true},
      {"size beyond the frame limit", WithIhdr(good, 65536, 65536, 8, kRgba), true},
      {"width above 2^31", WithIhdr(good, 0x80000001u, 7, 8, kRgb), true},
      {"palette image without PLTE", EncodePng(paletteWithout), true},
      {"bad depth", EncodePng(grey), true},
      {"nothing", {}, true},
      {"corrupt image data", badData, false},
      {"no IEND", EncodePng(MakeImage(rgb, 9, 7, 5), false), false},
  };
  // Every case must fail a full decode. A header-only decode fails only where the flaw lies before
  // the image data.
  for (const Bad& c : cases) {
    ExpectFails(Decode(c.png), c.why);
    const Decoded header = Decode(c.png, 0, true);
    if (c.headerFails) {
      ExpectFails(header, std::string("header only: ") + c.why);
    } else {
      EXPECT_EQ(header.result, 1) << c.why;
    }
  }
  // A PNG has one frame: frame 1 fails but still reports a frame count of 1.
  ExpectFails(Decode(good, 1), "frame 1");
  EXPECT_EQ(Decode(good, 1).frameCount, 1u);
}

TEST_F(CodecPng, TruncatedFilesFail) {
  for (const Case* c : {&CaseNamed("interlaced-palette8-trns"), &CaseNamed("rgba8"), &CaseNamed("palette8-trns")}) {
    const auto png = EncodePng(MakeImage(*c, 21, 19, 9));
    ASSERT_EQ(Decode(png).result, 1) << c->name;
    // Cuts fall inside the signature, right after it, inside IHDR and right after it, mid-file,
    // and in the last chunks. size-12 drops exactly IEND and size-1 its last CRC byte, and each
    // cut must fail.
    for (size_t cut : {size_t{0}, size_t{5}, size_t{8}, size_t{20}, size_t{33}, size_t{40}, png.size() / 2,
                       png.size() - 20, png.size() - 12, png.size() - 5, png.size() - 1}) {
      ExpectFails(Decode(png, 0, false, cut), std::string(c->name) + " cut at " + std::to_string(cut));
    }
  }
}

}  // namespace
}  // namespace zentrova
