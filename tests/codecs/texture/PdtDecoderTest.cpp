// PDT decoder tests: the three LZ streams on hand-made items (overlapping
// copies, the index copy that reaches before the start and writes zeros,
// copies and literals that would pass either end), whole pictures of both
// versions with and without a mask written by the test-side encoders, and
// damaged files that must fail with a reason.
#include "codecs/texture/PdtDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "support/ImageFixtures.h"
#include "support/TextureWriters.h"

namespace zentrova {
namespace {

using test::DecodeBytes;
using test::DecodeResult;
using Bytes = std::vector<uint8_t>;

// B,G,R,A pixels with runs, repeats and a gradient, so that every kind of
// item occurs.
Bytes Picture(uint32_t width, uint32_t height) {
  Bytes bgra(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &bgra[(size_t{y} * width + x) * 4];
      const bool band = (y / 3) % 2 == 0;
      p[0] = band ? 200 : static_cast<uint8_t>(x * 9);
      p[1] = band ? 40 : static_cast<uint8_t>(y * 17);
      p[2] = static_cast<uint8_t>((x / 4) * 30);
      p[3] = static_cast<uint8_t>(x < width / 2 ? 255 : x * 5);
    }
  }
  return bgra;
}

Bytes Palette() {
  Bytes palette(1024);
  for (size_t i = 0; i < 256; ++i) {
    palette[4 * i] = static_cast<uint8_t>(i);
    palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
    palette[4 * i + 2] = static_cast<uint8_t>(i * 7);
    palette[4 * i + 3] = static_cast<uint8_t>(i % 3 == 0 ? 0x80 : 0);
  }
  return palette;
}

Bytes Indices(uint32_t width, uint32_t height) {
  Bytes indices(size_t{width} * height);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i / 5) % 3 == 0 ? 7 : i * 11);
  return indices;
}

void ExpectFails(const Bytes& bytes, const std::string& why, bool headerOnlyToo = true) {
  for (const bool headerOnly : {false, true}) {
    if (headerOnly && !headerOnlyToo) continue;
    const DecodeResult d = DecodeBytes(DecodePdt, bytes, headerOnly);
    EXPECT_EQ(d.result, 0) << why << (headerOnly ? " (header only)" : "");
    EXPECT_EQ(d.pixels, nullptr) << why;
    EXPECT_FALSE(d.failure.empty()) << why;
  }
}

// ---------------------------------------------------------------------------
// The streams.

TEST(CodecPdtStreams, ALiteralAndACopyOfOnePixelGiveTwoEqualPixels) {
  const Bytes stream = {0x80, 1, 2, 3, 0x00, 0x00};
  Bytes out(8, 0x55);
  const LzOutcome outcome = PdtDecodeColours(stream, out);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.written, 8u);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 255, 1, 2, 3, 255}));

  // The same stream as a 2 x 1 file.
  test::PdtParts parts;
  parts.width = 2;
  parts.height = 1;
  parts.stream = stream;
  const DecodeResult d = DecodeBytes(DecodePdt, test::WritePdt(parts));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  EXPECT_EQ(Bytes(d.pixels.get(), d.pixels.get() + 8), (Bytes{1, 2, 3, 255, 1, 2, 3, 255}));
}

TEST(CodecPdtStreams, ColourCopiesOverlapTheirOwnOutput) {
  // One literal, then 16 pixels from 1 back, then 3 pixels from 17 back.
  // Copy words 0x000F (16 from 1 back) and 0x0102 (3 from 17 back).
  const Bytes stream = {0x80, 9, 8, 7, 0x0F, 0x00, 0x02, 0x01};
  Bytes out(20 * 4, 0);
  const LzOutcome outcome = PdtDecodeColours(stream, out);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.written, 80u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(Bytes(&out[4 * i], &out[4 * i] + 4), (Bytes{9, 8, 7, 255})) << i;
}

TEST(CodecPdtStreams, AnIndexCopyBeforeTheStartWritesZeros) {
  std::array<uint32_t, 16> table{};
  table[0] = 4;
  table[1] = 100;  // cut to what is left
  // Copy 4 from 2 back (nothing written yet), literal 5, literal 6, copy 4
  // from 2 back, copy 100 from 2 back.
  const Bytes stream = {0x60, 0x00, 5, 6, 0x00, 0x01};
  Bytes out(16, 0x77);
  const LzOutcome outcome = PdtDecodeIndices(stream, table, out);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.written, 16u);
  EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6}));
  // A copy reaching partly before the start: the first byte is 0, the
  // second the literal copied.
  table[0] = 3;
  const Bytes partly = {0x80, 42, 0x00};
  Bytes three(4, 0x77);
  ASSERT_TRUE(PdtDecodeIndices(partly, table, three).ok());
  EXPECT_EQ(three, (Bytes{42, 0, 42, 0}));
}

TEST(CodecPdtStreams, MaskCopiesReachUpTo257BytesFrom256Back) {
  Bytes out(2 + 257, 0);
  // Two literals, then 257 bytes from 2 back.
  const Bytes stream = {0xC0, 10, 20, 0xFF, 0x01};
  const LzOutcome outcome = PdtDecodeMask(stream, out);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.written, out.size());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 2 == 0 ? 10 : 20) << i;
}

TEST(CodecPdtStreams, StreamsThatPassAnEndAreRefused) {
  struct Case {
    const char* name;
    int stream;  // 0 colours, 1 indices, 2 mask
    Bytes bytes;
    size_t outBytes;
  };
  const Case cases[] = {
      {"colour copy before the start", 0, {0x00, 0x10, 0x00}, 16},
      {"colour copy after one pixel, two back", 0, {0x80, 1, 2, 3, 0x10, 0x00}, 16},
      {"colour copy past the end", 0, {0x80, 1, 2, 3, 0x02, 0x00}, 8},
      {"colour literal past the end", 0, {0xC0, 1, 2, 3, 4, 5, 6}, 4},
      {"colour literal cut off", 0, {0x80, 1, 2}, 16},
      {"colour copy cut off", 0, {0x80, 1, 2, 3, 0x00}, 16},
      {"index literal past the end", 1, {0xE0, 1, 2, 3}, 2},
      {"mask copy before the start", 2, {0x00, 0x00, 0x00}, 16},
      {"mask copy past the end", 2, {0x80, 1, 0x05, 0x00}, 4},
      {"mask literal past the end", 2, {0xC0, 1, 2}, 1},
      {"mask copy cut off", 2, {0x80, 1, 0x00}, 16},
  };
  std::array<uint32_t, 16> table{};
  table.fill(2);
  for (const Case& c : cases) {
    Bytes out(c.outBytes, 0);
    const LzOutcome outcome = c.stream == 0   ? PdtDecodeColours(c.bytes, out)
                              : c.stream == 1 ? PdtDecodeIndices(c.bytes, table, out)
                                              : PdtDecodeMask(c.bytes, out);
    EXPECT_FALSE(outcome.ok()) << c.name;
  }
  // A stream that ends before the output is full is not refused; what it
  // did not reach stays as it was.
  Bytes out(12, 0x33);
  const LzOutcome partial = PdtDecodeColours(Bytes{0x80, 1, 2, 3}, out);
  EXPECT_TRUE(partial.ok());
  EXPECT_EQ(partial.written, 4u);
  EXPECT_EQ(out[4], 0x33);
}

// ---------------------------------------------------------------------------
// Whole pictures.

TEST(CodecPdt, VersionTenPicturesDecodeAsDrawnWithAndWithoutAMask) {
  const uint32_t width = 37;
  const uint32_t height = 11;
  const Bytes bgra = Picture(width, height);
  for (const bool withMask : {false, true}) {
    SCOPED_TRACE(withMask ? "mask" : "no mask");
    const Bytes file = test::WritePdt10(width, height, bgra, withMask);
    EXPECT_LT(file.size(), 32 + bgra.size() * 3 / 4) << "the encoder compresses";
    const DecodeResult d = DecodeBytes(DecodePdt, file);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.frameCount, 1u);
    EXPECT_EQ(d.header.bmiHeader.biWidth, 37);
    EXPECT_EQ(d.header.bmiHeader.biHeight, -11);
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
      const uint8_t* p = d.pixels.get() + 4 * i;
      const uint8_t* e = &bgra[4 * i];
      ASSERT_TRUE(p[0] == e[0] && p[1] == e[1] && p[2] == e[2]) << i;
      ASSERT_EQ(p[3], withMask ? e[3] : 255) << i;
    }
  }
}

TEST(CodecPdt, VersionElevenWithoutAMaskIsEightBitWithPaddedRows) {
  const uint32_t width = 13;
  const uint32_t height = 6;
  const Bytes indices = Indices(width, height);
  const Bytes palette = Palette();
  const Bytes file = test::WritePdt11(width, height, indices, palette);
  EXPECT_LT(file.size(), 1120 + indices.size());
  const DecodeResult d = DecodeBytes(DecodePdt, file);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 8);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -6);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 16u * 6);
  // The palette as it stands, fourth bytes included.
  EXPECT_EQ(std::memcmp(d.header.bmiColors, palette.data(), 1024), 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = d.pixels.get() + 16 * y;
    EXPECT_TRUE(std::equal(row, row + width, indices.begin() + y * width)) << y;
    EXPECT_TRUE(row[13] == 0 && row[14] == 0 && row[15] == 0) << "padding of row " << y;
  }
}

TEST(CodecPdt, VersionElevenWithAMaskLooksItsColoursUp) {
  const uint32_t width = 9;
  const uint32_t height = 5;
  const Bytes indices = Indices(width, height);
  const Bytes palette = Palette();
  Bytes mask(indices.size());
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i < 20 ? 255 : i * 3);
  const DecodeResult d = DecodeBytes(DecodePdt, test::WritePdt11(width, height, indices, palette, mask));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  for (size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* p = d.pixels.get() + 4 * i;
    const uint8_t* colour = &palette[4 * indices[i]];
    ASSERT_TRUE(p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2] && p[3] == mask[i]) << i;
  }
  for (const RGBQUAD& entry : d.header.bmiColors) EXPECT_EQ(entry.rgbReserved, 0);
}

TEST(CodecPdt, DamagedFilesFailWithAReason) {
  const Bytes good = test::WritePdt10(6, 4, Picture(6, 4), true);
  ASSERT_EQ(DecodeBytes(DecodePdt, good).result, 1);
  auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes damaged = good;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<ptrdiff_t>(offset));
    return damaged;
  };
  ExpectFails(with(0, {'P', 'D', 'T', '2'}), "signature");
  ExpectFails(with(4, {'2'}), "version 12");
  ExpectFails(with(5, {1}), "byte 5 not 0");
  ExpectFails(Bytes(good.begin(), good.begin() + 31), "header cut short");
  ExpectFails(with(8, {0xFF, 0xFF, 0xFF, 0x7F}), "total size beyond the data");
  ExpectFails(with(8, {31, 0, 0, 0}), "total size inside the header");
  ExpectFails(with(28, {0xFF, 0xFF, 0, 0}), "mask beyond the total size");
  ExpectFails(with(28, {8, 0, 0, 0}), "mask inside the header");
  ExpectFails(with(12, {0, 0, 0, 0}), "width 0");
  ExpectFails(with(12, {0xFF, 0xFF, 0xFF, 0xFF}), "width 2^32 - 1");
  // 65,536 x 65,536 x 4 bytes is far beyond a frame: refused unallocated.
  ExpectFails(with(12, {0, 0, 1, 0, 0, 0, 1, 0}), "65,536 x 65,536");
  // The colour stream's first item turned into a copy that reaches before
  // the start.
  ExpectFails(with(32, {0x00, 0x10, 0x00}), "first item a copy", false);
  // Version 11 with its palette cut short.
  const Bytes indexed = test::WritePdt11(4, 4, Indices(4, 4), Palette());
  ExpectFails(Bytes(indexed.begin(), indexed.begin() + 600), "palette cut short");
  EXPECT_EQ(DecodeBytes(DecodePdt, good, false, 1).result, 0) << "frame 1";
}

TEST(CodecPdt, AStreamLongerThanThePictureCanTakeIsRefusedUnread) {
  test::PdtParts parts;
  parts.width = 2;
  parts.height = 2;
  parts.stream.assign(4 * 4 * 4 + 65, 0xFF);  // literals only: more than 4 pixels
  const DecodeResult d = DecodeBytes(DecodePdt, test::WritePdt(parts));
  EXPECT_EQ(d.result, 0);
  EXPECT_NE(d.failure.what.find("longer"), std::string::npos) << d.failure.ToString();
}

}  // namespace
}  // namespace zentrova
