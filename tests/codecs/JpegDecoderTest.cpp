// JPEG decoder tests: grey, colour (three chroma subsamplings), progressive,
// CMYK (with and without the Adobe marker) and EXIF-first files written by
// Pillow, each decoded and compared with Pillow's reading of the same file
// (the same library defaults, so within 1 per channel; in practice equal).
// Then the frame layout, header-only decodes, and malformed or truncated
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/JpegDecoder.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "picture/DecoderCall.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;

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
  // The noise after the data ends the image, so reading beyond the range
  // would make a cut file decode.
  std::vector<uint8_t> data(3 + bytes.size() + 68, 0x00);
  std::fill_n(data.begin(), 3, 0xFF);
  std::copy(bytes.begin(), bytes.end(), data.begin() + 3);
  const uint8_t end[] = {0xFF, 0xD9, 0xFF, 0xD9};
  std::copy(end, end + 4, data.begin() + 3 + static_cast<ptrdiff_t>(bytes.size()));
  CReadOnlyMemoryFile file(data.data(), static_cast<uint32_t>(data.size()), false);
  Decoded d;
  FrameRecord record;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  d.result = CallDecoder(DecodeJpeg, kFormatJpeg, file, 3, static_cast<uint32_t>(std::min(size, bytes.size())), pixels,
                         d.header, frame, &d.frameCount, &record, d.failure);
  d.pixels = std::move(pixels.buffer);
  return d;
}

// R,G,B bytes of a decoded frame, top row first; alpha must be 255.
std::vector<uint8_t> FrameRgb(const Decoded& d) {
  const BITMAPINFOHEADER& h = d.header.bmiHeader;
  const uint32_t bytes = h.biBitCount / 8u;
  const uint32_t stride = RowStride(h.biWidth, h.biBitCount);
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < AbsHeight(h.biHeight); ++y) {
    const uint8_t* row = d.pixels.get() + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < h.biWidth; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bytes;
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (bytes == 4) {
        EXPECT_EQ(p[3], 255);
      }
    }
  }
  return out;
}

void ExpectFails(const Decoded& d, const std::string& why) {
  EXPECT_EQ(d.result, 0) << why;
  EXPECT_EQ(d.pixels, nullptr) << why;
  EXPECT_FALSE(d.failure.empty()) << why;
}

// Offset of the first segment with this marker, or 0.
size_t FindSegment(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    if (jpeg[pos + 1] == marker) return pos;
    if (jpeg[pos + 1] == 0xDA) break;
    pos += 2 + size_t{static_cast<uint16_t>(jpeg[pos + 2] << 8 | jpeg[pos + 3])};
  }
  return 0;
}

// A copy with the frame size in the SOF segment replaced.
std::vector<uint8_t> WithSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  size_t sof = FindSegment(jpeg, 0xC0);
  if (sof == 0) sof = FindSegment(jpeg, 0xC2);
  EXPECT_NE(sof, 0u);
  jpeg[sof + 5] = static_cast<uint8_t>(height >> 8);
  jpeg[sof + 6] = static_cast<uint8_t>(height);
  jpeg[sof + 7] = static_cast<uint8_t>(width >> 8);
  jpeg[sof + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

// ---------------------------------------------------------------------------
// Fixtures, written and read back by Pillow.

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

// Writes <name>.jpg for every fixture and <name>.ref with Pillow's reading
// of it (i32 width, i32 height, R,G,B bytes); cmyk.raw holds Pillow's CMYK
// samples of cmyk.jpg (Pillow reads Adobe CMYK inverted back, so these are
// 255 minus the stored values).
constexpr const char* kFixtureScript = R"(
import random, struct, sys
from PIL import Image
folder = sys.argv[1]
random.seed(11)

def pattern(mode, size):
    w, h = size
    data = bytearray()
    for y in range(h):
        for x in range(w):
            for b in range(len(mode)):
                v = (x * (3 + b) * 255 // max(w - 1, 1) + y * (5 + 2 * b) * 255 // max(h - 1, 1)) // 4
                data.append(max(0, min(255, v + random.randrange(-24, 25))))
    return Image.frombytes(mode, size, bytes(data))

def without(data, marker):
    pos = 2
    while data[pos] == 0xFF and data[pos + 1] != 0xDA:
        length = data[pos + 2] << 8 | data[pos + 3]
        if data[pos + 1] == marker:
            return data[:pos] + data[pos + 2 + length:]
        pos += 2 + length
    raise SystemExit('marker %x not found' % marker)

def path(name):
    return folder + '/' + name + '.jpg'

size = (45, 31)
pattern('L', size).save(path('grey'), quality=90)
colour = pattern('RGB', size)
colour.save(path('colour420'), quality=90)
colour.save(path('colour422'), quality=90, subsampling=1)
colour.save(path('colour444'), quality=90, subsampling=0)
colour.save(path('progressive'), quality=85, progressive=True)
pattern('RGB', (1, 1)).save(path('tiny'))
pattern('RGB', (16, 16)).save(path('block'), optimize=True)
cmyk = pattern('CMYK', size)
cmyk.save(path('cmyk'), quality=90)
data = open(path('cmyk'), 'rb').read()
open(path('cmyk-no-adobe'), 'wb').write(without(data, 0xEE))
exif = Image.Exif()
exif[0x010F] = 'Zentrova test'
colour.save(path('exif-with-jfif'), quality=90, exif=exif.tobytes())
data = without(open(path('exif-with-jfif'), 'rb').read(), 0xE0)
assert data[:4] == b'\xff\xd8\xff\xe1'
open(path('exif'), 'wb').write(data)

for name in ['grey', 'colour420', 'colour422', 'colour444', 'progressive', 'tiny', 'block', 'cmyk', 'exif']:
    im = Image.open(path(name))
    open(folder + '/' + name + '.ref', 'wb').write(struct.pack('<ii', *im.size) + im.convert('RGB').tobytes())
open(folder + '/cmyk.raw', 'wb').write(Image.open(path('cmyk')).tobytes())
)";

// The fixtures are written once for the suite.
class CodecJpeg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (PillowPython().empty()) return;
    scratch_ = new ScratchFolder;
    auto r = platform::RunProcess({PillowPython(), "-c", kFixtureScript, scratch_->root()});
    fixturesReady_ = r && r->exitCode == 0;
    if (!fixturesReady_) fixtureError_ = r ? r->err : "no process";
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
    ASSERT_TRUE(fixturesReady_) << fixtureError_;
  }
  static std::vector<uint8_t> Read(const std::string& name) {
    const std::string text = scratch_->ReadFile(scratch_->Path(name));
    return {text.begin(), text.end()};
  }

  static inline ScratchFolder* scratch_ = nullptr;
  static inline bool fixturesReady_ = false;
  static inline std::string fixtureError_;
};

// Largest difference between two byte images of the same size.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST_F(CodecJpeg, DecodesAsPillowDoes) {
  struct Case {
    const char* name;
    uint16_t bits;
  };
  const Case cases[] = {{"grey", 24}, {"colour420", 24}, {"colour422", 24}, {"colour444", 24}, {"progressive", 24},
                        {"tiny", 24}, {"block", 24},     {"cmyk", 32},      {"exif", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = Read(std::string(c.name) + ".jpg");
    const auto reference = Read(std::string(c.name) + ".ref");
    ASSERT_GE(reference.size(), 8u);
    ByteReader r(reference.data(), reference.size());
    const int32_t width = r.i32le();
    const int32_t height = r.i32le();
    const std::vector<uint8_t> expected(reference.begin() + 8, reference.end());

    const Decoded d = Decode(jpeg);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.frameCount, 1u);
    const BITMAPINFOHEADER& h = d.header.bmiHeader;
    EXPECT_EQ(h.biWidth, width);
    EXPECT_EQ(h.biHeight, -height);  // top-down
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biSizeImage, RowStride(width, c.bits) * static_cast<uint32_t>(height));
    const auto rgb = FrameRgb(d);
    ASSERT_EQ(rgb.size(), expected.size());
    EXPECT_LE(MaxDifference(rgb, expected), 1);
  }
}

TEST_F(CodecJpeg, CmykIsInvertedOnlyWithTheAdobeMarker) {
  // Pillow's CMYK samples are 255 minus the stored ones (both files hold
  // the same scan). With the marker the stored values are kept amounts, so
  // R = stored C x stored K / 255; without it they are ink amounts, so
  // R = (255 - stored C) x (255 - stored K) / 255.
  const auto raw = Read("cmyk.raw");
  const Decoded adobe = Decode(Read("cmyk.jpg"));
  const Decoded plain = Decode(Read("cmyk-no-adobe.jpg"));
  ASSERT_EQ(adobe.result, 1) << adobe.failure.ToString();
  ASSERT_EQ(plain.result, 1) << plain.failure.ToString();
  EXPECT_EQ(plain.header.bmiHeader.biBitCount, 32);
  const auto adobeRgb = FrameRgb(adobe);
  const auto plainRgb = FrameRgb(plain);
  ASSERT_EQ(raw.size() / 4 * 3, adobeRgb.size());
  int worst = 0;
  for (size_t p = 0; p < raw.size() / 4; ++p) {
    const uint32_t k = raw[4 * p + 3];
    for (size_t c = 0; c < 3; ++c) {
      const uint32_t ink = raw[4 * p + c];
      const int keptAmounts = static_cast<int>(((255 - ink) * (255 - k) + 127) / 255);
      const int inkAmounts = static_cast<int>((ink * k + 127) / 255);
      worst = std::max(worst, std::abs(adobeRgb[3 * p + c] - keptAmounts));
      worst = std::max(worst, std::abs(plainRgb[3 * p + c] - inkAmounts));
    }
  }
  EXPECT_EQ(worst, 0);
}

TEST_F(CodecJpeg, HeaderOnlyReadsOnlyTheHeader) {
  const auto jpeg = Read("progressive.jpg");
  const size_t sos = FindSegment(jpeg, 0xDA);
  ASSERT_NE(sos, 0u);
  const size_t cut = sos + 2 + size_t{static_cast<uint16_t>(jpeg[sos + 2] << 8 | jpeg[sos + 3])} + 4;
  const Decoded header = Decode(jpeg, 0, true, cut);
  EXPECT_EQ(header.result, 1) << header.failure.ToString();
  EXPECT_EQ(header.pixels, nullptr);
  EXPECT_EQ(header.header.bmiHeader.biWidth, 45);
  EXPECT_EQ(header.header.bmiHeader.biHeight, -31);
  EXPECT_EQ(header.header.bmiHeader.biBitCount, 24);
  EXPECT_EQ(header.header.bmiHeader.biSizeImage, 136u * 31u);
  ExpectFails(Decode(jpeg, 0, false, cut), "full decode of the cut file");

  const Decoded cmyk = Decode(Read("cmyk.jpg"), 0, true);
  EXPECT_EQ(cmyk.result, 1);
  EXPECT_EQ(cmyk.header.bmiHeader.biBitCount, 32);
}

TEST_F(CodecJpeg, MalformedFilesFail) {
  const auto good = Read("colour420.jpg");
  ASSERT_EQ(Decode(good).result, 1);
  auto notJpeg = good;
  notJpeg[1] = 0xD7;
  auto badTable = good;
  const size_t dqt = FindSegment(good, 0xDB);
  ASSERT_NE(dqt, 0u);
  badTable[dqt + 4] = 0x0F;  // quantisation table id 15
  struct Bad {
    const char* why;
    std::vector<uint8_t> jpeg;
  };
  const std::vector<Bad> cases = {
      {"not a JPEG", notJpeg},
      {"width 0", WithSize(good, 0, 31)},
      {"height 0", WithSize(good, 45, 0)},
      {"size beyond the frame limit", WithSize(good, 65500, 65500)},
      {"progressive size beyond the frame limit", WithSize(Read("progressive.jpg"), 60000, 40000)},
      {"bad table id", badTable},
      {"nothing", {}},
  };
  for (const Bad& c : cases) {
    ExpectFails(Decode(c.jpeg), c.why);
    ExpectFails(Decode(c.jpeg, 0, true), std::string("header only: ") + c.why);
  }
  ExpectFails(Decode(good, 1), "frame 1");
}

TEST_F(CodecJpeg, TruncatedFilesFail) {
  for (const char* name : {"colour420.jpg", "progressive.jpg", "cmyk.jpg", "exif.jpg", "grey.jpg"}) {
    const auto jpeg = Read(name);
    ASSERT_EQ(Decode(jpeg).result, 1) << name;
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{20}, size_t{150}, jpeg.size() / 2,
                       jpeg.size() - 40, jpeg.size() - 3, jpeg.size() - 2, jpeg.size() - 1}) {
      ExpectFails(Decode(jpeg, 0, false, cut), std::string(name) + " cut at " + std::to_string(cut));
    }
  }
}

}  // namespace
}  // namespace zentrova
