// Every standalone decoder, cut short inside its header: a table of tiny
// valid samples (one per codec row), each cut at a point inside the header,
// with the byte offset the failure must name. The decoders are called as
// the picture model calls them, through CallDecoder: whether a decoder
// fails by result or by a DataError from its reads, the failure is named
// after its codec row and carries the offset.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "picture/DecoderCall.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;

// 24-bit BMP, 2 x 1: file header, 40-byte info header, one padded row.
Bytes TinyBmp() {
  Bytes b(14 + 40 + 8, 0);
  StoreU16le(&b[0], 0x4D42);
  StoreU32le(&b[2], static_cast<uint32_t>(b.size()));
  StoreU32le(&b[10], 54);
  StoreU32le(&b[14], 40);
  StoreU32le(&b[18], 2);
  StoreU32le(&b[22], 1);
  StoreU16le(&b[26], 1);
  StoreU16le(&b[28], 24);
  for (size_t i = 54; i < 60; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

Bytes TinyDib() {
  const Bytes bmp = TinyBmp();
  return Bytes(bmp.begin() + 14, bmp.end());
}

// 24-bit PCX, 2 x 1: three planes of two literal bytes.
Bytes TinyPcx() {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  StoreU16le(&b[8], 1);  // Xmax
  b[65] = 3;
  StoreU16le(&b[66], 2);
  for (uint8_t v : {10, 20, 30, 40, 50, 60}) b.push_back(v);
  return b;
}

// 24-bit uncompressed TGA, 2 x 1.
Bytes TinyTga() {
  Bytes b(18, 0);
  b[2] = 2;
  StoreU16le(&b[12], 2);
  StoreU16le(&b[14], 1);
  b[16] = 24;
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) b.push_back(v);
  return b;
}

// GIF89a, 1 x 1, a two-entry global table; LZW codes clear, 0, end.
Bytes TinyGif() {
  const uint8_t b[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 255, 255,
                       255, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
  return Bytes(std::begin(b), std::end(b));
}

Bytes TinyPpm() {
  const std::string text = "P6\n2 1\n255\n";
  Bytes b(text.begin(), text.end());
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) b.push_back(v);
  return b;
}

// DXT1, 4 x 4: the 128-byte header and one block.
Bytes TinyDds() {
  Bytes b(128 + 8, 0);
  std::memcpy(b.data(), "DDS ", 4);
  StoreU32le(&b[4], 124);
  StoreU32le(&b[8], 0x1007);
  StoreU32le(&b[12], 4);
  StoreU32le(&b[16], 4);
  StoreU32le(&b[76], 32);
  StoreU32le(&b[80], 0x4);
  std::memcpy(&b[84], "DXT1", 4);
  StoreU32le(&b[108], 0x1000);
  StoreU16le(&b[128], 0xF800);
  return b;
}

// A small 24-bit frame written by the codec table's own encoder.
Bytes Encoded(int32_t formatId) {
  FrameHeader header;
  ResetHeader(header);
  header.bmiHeader.biWidth = 8;
  header.bmiHeader.biHeight = 8;
  header.bmiHeader.biBitCount = 24;
  std::vector<uint8_t> pixels(ComputeImageSize(header));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  CMemoryFile out;
  if (FindEncoder(formatId)(out, 0, pixels.data(), header, nullptr) == 0) return {};
  return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize32());
}

struct Case {
  const char* name;
  int32_t formatId;
  std::function<Bytes()> sample;
  size_t cut;              // bytes kept
  uint64_t failureOffset;  // where the failure must point
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"BMP file header", kFormatBmp, TinyBmp, 8, 0},
    {"BMP info header", kFormatBmp, TinyBmp, 30, 14},
    {"DIB info header", kFormatDib, TinyDib, 20, 0},
    {"PCX header", kFormatPcx, TinyPcx, 100, 0},
    {"TGA header", kFormatTga, TinyTga, 10, 0},
    {"GIF screen height", kFormatGif, TinyGif, 9, 8},
    {"PPM maximum", kFormatPpm, TinyPpm, 9, 7},
    {"DDS pixel format bit count", kFormatDds, TinyDds, 90, 88},
    {"PNG signature", kFormatPng, [] { return Encoded(kFormatPng); }, 5, 0},
    {"PNG image header", kFormatPng, [] { return Encoded(kFormatPng); }, 20, 16},
    {"JPEG markers", kFormatJpeg, [] { return Encoded(kFormatJpeg); }, 10, 10},
};

class CodecTruncatedHeader : public ::testing::TestWithParam<Case> {};

struct Outcome {
  int result = 0;
  bool pixels = false;
  FailureDetail detail;
};

Outcome Decode(int32_t formatId, const Bytes& bytes, bool headerOnly) {
  CReadOnlyMemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
  FrameHeader header;
  FrameRecord record;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  uint32_t frameCount = 0;
  Outcome outcome;
  outcome.result = CallDecoder(FindDecoder(formatId), formatId, file, 0, static_cast<uint32_t>(bytes.size()), pixels,
                               header, 0, &frameCount, &record, outcome.detail);
  outcome.pixels = pixels.buffer != nullptr;
  return outcome;
}

TEST_P(CodecTruncatedHeader, FailsWithTheOffsetOfTheCut) {
  const Case& c = GetParam();
  ASSERT_NE(FindDecoder(c.formatId), nullptr);
  const Bytes whole = c.sample();
  ASSERT_GT(whole.size(), c.cut);
  const Outcome good = Decode(c.formatId, whole, false);
  ASSERT_EQ(good.result, 1) << "the sample itself: " << good.detail.ToString();
  ASSERT_TRUE(good.pixels);

  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut));
  for (const bool headerOnly : {true, false}) {
    SCOPED_TRACE(headerOnly ? "header only" : "full decode");
    const Outcome bad = Decode(c.formatId, cut, headerOnly);
    EXPECT_EQ(bad.result, 0);
    EXPECT_FALSE(bad.pixels);
    EXPECT_EQ(bad.detail.format, DecoderName(c.formatId)) << bad.detail.ToString();
    EXPECT_FALSE(bad.detail.what.empty());
    EXPECT_TRUE(bad.detail.hasOffset) << bad.detail.ToString();
    EXPECT_EQ(bad.detail.offset, c.failureOffset) << bad.detail.ToString();
  }
}

INSTANTIATE_TEST_SUITE_P(Decoders, CodecTruncatedHeader, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zentrova
