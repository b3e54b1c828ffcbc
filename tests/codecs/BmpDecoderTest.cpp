// BMP (format 0) and headerless bitmap (format 10) decoding: pixels
// compared with Pillow or ImageMagick decoding the same file, run-length
// and bit-field conversions to plain frames, embedded PNG and JPEG streams
// decoded by their codecs, the header forms, and the failures on broken or
// lying headers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/BmpDecoder.h"
#include "codecs/JpegDecoder.h"
#include "codecs/PngDecoder.h"
#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "picture/DecoderCall.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::Compare;
using test::DecodeBytes;
using test::DecodeResult;
using test::FrameToRgba;
using test::RgbaImage;
using test::SamePixels;

// ---------------------------------------------------------------------------
// Test-side BMP writer

struct BmpImage {
  // Selects the layout BuildBmp writes. 12 gives the core header, with 16-bit width, height,
  // planes and bit count and 3-byte palette entries. Any other size gets the 32-bit fields,
  // compression, image size and colours used, and 4-byte palette entries.
  uint32_t headerSize = 40;  // 12 (core), 40, 52, 56, 108, 124
  int32_t width = 0;
  // Stored as is, so a negative value reaches the decoder as a top-down bitmap. After a core
  // header it is cut to 16 bits.
  int32_t height = 0;  // negative: top-down
  uint16_t bitCount = 8;
  // Besides being written at header offset 16, it decides in MasksAfterHeader whether a 40-byte
  // header is followed by 12 or 16 mask bytes.
  uint32_t compression = BI_RGB;
  // Written to the colours-used field independently of palette.size(), so a test can make the
  // count and the table disagree.
  uint32_t clrUsed = 0;
  // BuildBmp copies only the first three bytes of each entry after a 12-byte header, so the fourth
  // byte is lost there.
  std::vector<std::array<uint8_t, 4>> palette;  // B,G,R,x as written (3 bytes each after a core header)
  // Written from header offset 40 on: outside a 40-byte header, inside the longer ones. How many
  // are written depends on the header size.
  std::array<uint32_t, 4> masks{};              // red, green, blue, alpha
  // Copied verbatim after the palette. Its length also becomes the image-size field, so for
  // run-length or embedded streams that field is the stream length.
  std::vector<uint8_t> data;                    // pixel data as stored
  // Written as the first two bytes of the file header; the signature test overwrites it to see
  // which values the decoder accepts.
  uint16_t signature = 0x4D42;
};

// Masks follow a 40-byte header with bit fields (three, four with
// compression 6); the longer headers hold them.
uint32_t MasksAfterHeader(const BmpImage& image) {
  // Only the 40-byte header keeps its masks outside itself. The 52-, 56-, 108- and 124-byte
  // headers have room for them, so nothing extra is laid out.
  if (image.headerSize != 40) return 0;
  // Red, green and blue masks: 3 × 4 bytes.
  if (image.compression == BI_BITFIELDS) return 12;
  // Compression 6 adds an alpha mask, giving 16 bytes; any other compression has no masks after
  // the header.
  return image.compression == 6 ? 16 : 0;
}

// Lays out, in order, the 14-byte file header, the info header, masks after a 40-byte header, the
// palette and the pixel data. The pixel offset is the sum of the parts before the data. For
// Small8Bit that is 14 + 40 + 0 + 4 × 256 = 1078. Without the file header the same bytes are
// produced and the first 14 are then erased.
std::vector<uint8_t> BuildBmp(const BmpImage& image, bool withFileHeader = true) {
  // Core headers use 3-byte palette entries, every other header uses 4.
  const uint32_t entry = image.headerSize == 12 ? 3 : 4;
  // The pixel data starts right after the palette, so this is also where the decoder is told to
  // look for it.
  const uint32_t pixelOffset =
      14 + image.headerSize + MasksAfterHeader(image) + entry * static_cast<uint32_t>(image.palette.size());
  // Sized exactly and zero-filled, so fields never stored, such as the reserved bytes at offsets 6
  // to 9 and mask slots beyond maskBytes, stay 0.
  std::vector<uint8_t> out(pixelOffset + image.data.size());
  uint8_t* p = out.data();
  StoreU16le(p, image.signature);
  // File size field: the whole buffer, including the file header.
  StoreU32le(p + 2, static_cast<uint32_t>(out.size()));
  // Offset 10 holds the pixel offset; several tests patch this field afterwards.
  StoreU32le(p + 10, pixelOffset);
  uint8_t* h = p + 14;
  StoreU32le(h, image.headerSize);
  // Core header: the same fields as the longer headers but 16 bits wide, with nothing after the
  // bit count.
  if (image.headerSize == 12) {
    // Width and height are truncated to 16 bits here, so only small images fit a core header.
    StoreU16le(h + 4, static_cast<uint16_t>(image.width));
    StoreU16le(h + 6, static_cast<uint16_t>(image.height));
    StoreU16le(h + 8, 1);
    StoreU16le(h + 10, image.bitCount);
  } else {
    // Width at file offset 18 and height at 22; AbsurdOrLyingFieldsFail patches these positions.
    StoreU32le(h + 4, static_cast<uint32_t>(image.width));
    StoreU32le(h + 8, static_cast<uint32_t>(image.height));
    StoreU16le(h + 12, 1);
    StoreU16le(h + 14, image.bitCount);
    StoreU32le(h + 16, image.compression);
    // Image size is the length of the stored data, not a value derived from width, height and
    // depth; for compressed data this is the stream length.
    StoreU32le(h + 20, static_cast<uint32_t>(image.data.size()));
    // The two resolution fields hold the same fixed value in every built bitmap.
    StoreU32le(h + 24, 2835);
    StoreU32le(h + 28, 2835);
    // Colours used sits at header offset 32, file offset 46. This is the offset both the
    // palette-length failure and the colours-used patches expect.
    StoreU32le(h + 32, image.clrUsed);
    // Number of mask bytes. A 40-byte header uses MasksAfterHeader (0, 12 or 16). Longer headers
    // store as much as fits, up to four masks: 52 → 12, 56 → 16, 108 and 124 → 16.
    const uint32_t maskBytes = image.headerSize == 40 ? MasksAfterHeader(image) : std::min(image.headerSize - 40, 16u);
    // Masks always start at header offset 40. For a 40-byte header that is just past it, inside
    // the space MasksAfterHeader added to the pixel offset.
    for (uint32_t i = 0; i < maskBytes / 4; ++i) StoreU32le(h + 40 + 4 * i, image.masks[i]);
  }
  // Skips past the header and any masks outside it, to where the colour table begins.
  uint8_t* q = h + image.headerSize + MasksAfterHeader(image);
  for (const auto& e : image.palette) {
    // Copies 3 or 4 bytes of each B,G,R,x entry, matching the entry size used for the pixel
    // offset.
    std::memcpy(q, e.data(), entry);
    q += entry;
  }
  // The guard avoids calling memcpy with an empty vector's data pointer.
  if (!image.data.empty()) std::memcpy(q, image.data.data(), image.data.size());
  // Dropping the file header also drops the pixel offset, so a headerless reader must find the
  // pixels from the header, masks and table alone.
  if (!withFileHeader) out.erase(out.begin(), out.begin() + 14);
  return out;
}

// Distinct B,G,R,x entries with a zero fourth byte; the products wrap modulo 256. For example,
// entry 3 is {21, 246, 44, 0}, which is where the blue value 21 checked in
// PaletteCutByThePixelOffsetLeavesZeroEntries comes from.
std::vector<std::array<uint8_t, 4>> TestPalette(uint32_t count) {
  std::vector<std::array<uint8_t, 4>> palette(count);
  for (uint32_t i = 0; i < count; ++i) {
    palette[i] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i * 3), static_cast<uint8_t>(i * 13 + 5), 0};
  }
  return palette;
}

// Index pattern (row 0 is the bottom row): a run on the left, varied pixels
// on the right.
std::vector<std::vector<uint8_t>> IndexRows(int width, int height, uint8_t mask) {
  // rows[y][x], with y counting from the bottom row as stored in a bottom-up bitmap.
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The left third is one value per row, y × 3 + 1, so the encoder makes runs of it. The rest
      // varies with x and y. With width 37, x from 0 to 11 is the run; at y = 0, x = 12 gives 84.
      const int v = x < width / 3 ? y * 3 + 1 : x * 7 + y * 3 + (x * y) % 5;
      // The mask keeps 4-bit indices in 0..15; for example, 84 & 0x0F = 4.
      rows[size_t(y)][size_t(x)] = static_cast<uint8_t>(v & mask);
    }
  }
  return rows;
}

// Plain stored rows of 4 or 8-bit indices.
std::vector<uint8_t> PackRows(const std::vector<std::vector<uint8_t>>& rows, int width, uint16_t bits) {
  // Uses the same RowStride that FrameIndices reads with, so the packed rows line up byte for byte
  // with a decoded frame.
  const uint32_t stride = RowStride(width, bits);
  // Zero-filled, so row padding stays 0 and the nibble OR below starts from empty bytes.
  std::vector<uint8_t> data(stride * rows.size());
  for (size_t y = 0; y < rows.size(); ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* row = data.data() + y * stride;
      if (bits == 8) {
        row[x] = rows[y][size_t(x)];
      } else {
        // Even x goes to the high nibble, odd x to the low one. This relies on indices already
        // being masked to 4 bits.
        row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? rows[y][size_t(x)] << 4 : rows[y][size_t(x)]);
      }
    }
  }
  return data;
}

// A small run-length encoder: runs of two or more equal pixels as counted
// runs, three or more differing ones as literals (padded to 16 bits), an
// end of line after every row and an end of bitmap. `evenLiterals` keeps
// 4-bit literal runs to an even count (readers differ on odd ones).
std::vector<uint8_t> EncodeRunLength(const std::vector<std::vector<uint8_t>>& rows, bool rle4, bool evenLiterals) {
  // Each row is encoded independently and ends with an end-of-line escape, so no run or literal
  // ever crosses rows.
  std::vector<uint8_t> out;
  for (const auto& row : rows) {
    size_t x = 0;
    while (x < row.size()) {
      // Counts equal pixels from x, capped at 255 because the count is a single byte.
      size_t run = 1;
      while (x + run < row.size() && run < 255 && row[x + run] == row[x]) ++run;
      // A run of two or more becomes a count and a value. For RLE4, the value byte repeats the
      // index in both nibbles, so the alternating nibbles all give the same index.
      if (run >= 2) {
        out.push_back(static_cast<uint8_t>(run));
        out.push_back(rle4 ? static_cast<uint8_t>(row[x] << 4 | row[x]) : row[x]);
        x += run;
        continue;
      }
      // Extends the literal until two neighbours ahead are equal (a run starts there) or the row
      // ends. It is capped at 254, which fits the count byte.
      size_t literal = 1;
      while (x + literal < row.size() && literal < 254 &&
             !(x + literal + 1 < row.size() && row[x + literal] == row[x + literal + 1])) {
        ++literal;
      }
      // Trims an odd 4-bit literal by one, for example 5 to 4; the dropped pixel is encoded in the
      // next pass of the loop.
      if (rle4 && evenLiterals && literal % 2 == 1) --literal;
      // A literal needs at least 3 pixels, because escape counts 0, 1 and 2 mean end of line, end
      // of bitmap and delta. Shorter stretches go out one pixel at a time as runs of 1.
      if (literal < 3) {
        out.push_back(1);
        // For a 4-bit run of 1, only the high nibble is used, so the low nibble is left 0.
        out.push_back(rle4 ? static_cast<uint8_t>(row[x] << 4) : row[x]);
        ++x;
        continue;
      }
      // Escape 0 followed by the count starts an absolute (literal) block.
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(literal));
      // Marks where the literal's bytes begin, so their count can be padded to an even number.
      const size_t start = out.size();
      for (size_t i = 0; i < literal; ++i) {
        if (!rle4) {
          out.push_back(row[x + i]);
        } else if (i % 2 == 0) {
          // An even position opens a new byte with the index in its high nibble.
          out.push_back(static_cast<uint8_t>(row[x + i] << 4));
        } else {
          // An odd position fills the low nibble of the byte just opened.
          out.back() |= row[x + i];
        }
      }
      // Pads the literal to 16 bits. An RLE8 literal of 3 takes 3 bytes plus 1; an RLE4 literal of
      // 5 takes 3 bytes plus 1.
      if ((out.size() - start) % 2 == 1) out.push_back(0);
      x += literal;
    }
    // End of line (0, 0) after every row, the last one included.
    out.push_back(0);
    out.push_back(0);
  }
  // End of bitmap (0, 1) closes the stream.
  out.push_back(0);
  out.push_back(1);
  return out;
}

// Frame indices in stored order (row 0 = first row in memory).
std::vector<std::vector<uint8_t>> FrameIndices(const DecodeResult& decoded) {
  // Reads the decoded buffer row by row in memory order, using the frame's own width, depth and
  // stride. For bottom-up frames this matches IndexRows' order, so the two compare directly. Any
  // depth other than 8 is read as 4-bit nibbles.
  const BITMAPINFOHEADER& h = decoded.header.bmiHeader;
  const uint32_t stride = RowStride(h.biWidth, h.biBitCount);
  std::vector<std::vector<uint8_t>> rows;
  // AbsHeight lets top-down frames, which have a negative height, be read the same way.
  for (int32_t y = 0; y < AbsHeight(h.biHeight); ++y) {
    std::vector<uint8_t> row;
    const uint8_t* p = decoded.pixels.get() + size_t(y) * stride;
    for (int32_t x = 0; x < h.biWidth; ++x) {
      row.push_back(h.biBitCount == 8 ? p[x] : static_cast<uint8_t>(x % 2 == 0 ? p[x / 2] >> 4 : p[x / 2] & 0x0F));
    }
    rows.push_back(row);
  }
  return rows;
}

// Decodes bytes that begin with the 14-byte file header.
DecodeResult Decode(const std::vector<uint8_t>& bytes) { return DecodeBytes(DecodeBmp, bytes); }

// Only a view over the vector's bytes, valid while the vector lives, used to hand the binary
// bitmap to ScratchFolder::WriteFile.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---------------------------------------------------------------------------
// Files written by Pillow and ImageMagick, decoded by us and by Pillow.

enum class Tool { Pillow, Magick };

// One row of the fixture table: how to produce the file, its size, the depth the decoded frame
// must report, and how SamePixels compares it with Pillow's reading.
struct FixtureCase {
  const char* name;
  Tool tool;
  // Passed to WritePatternWithPillow; for ImageMagick cases it is the mode of the intermediate
  // PNG.
  const char* mode;                      // pattern mode ("P", "RGB", ...)
  // Inserted after the input PNG; empty for Pillow cases.
  std::vector<std::string> convertArgs;  // ImageMagick options between input and output
  // Prepended to the output path, so an empty string leaves the output format to the tool's
  // default.
  const char* output;                    // ImageMagick output name (with a coder prefix)
  int width;
  int height;
  // The bit count the decoded frame must have; for example, the RGB565 and RGB555 cases expect 16.
  uint16_t expectedBits;
  Compare compare;
  // Passed through to SamePixels; the 16-bit cases use 5 where all others use 8.
  int topBits;
};

// Lets gtest print a parameter by its name instead of by its raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class CodecBmpFixture : public ::testing::TestWithParam<FixtureCase> {};

// Whatever the source format, the decoded frame must be plain (compression BI_RGB) with a valid
// header and a recomputed image size, and must match Pillow's pixels.
TEST_P(CodecBmpFixture, DecodesLikePillow) {
  const FixtureCase& c = GetParam();
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  if (c.tool == Tool::Magick && !test::HaveImageMagick()) GTEST_SKIP() << test::kNoImageMagick;
  ScratchFolder scratch;
  std::string error;
  std::string path = scratch.Path("image.bmp");
  if (c.tool == Tool::Pillow) {
    // The Pillow cases write the pattern straight to the BMP path.
    ASSERT_TRUE(test::WritePatternWithPillow(path, c.mode, c.width, c.height, "{}", &error)) << error;
  } else {
    // ImageMagick cases go through a PNG of the pattern, which convert then turns into the BMP at
    // the same path the Pillow cases use.
    const std::string png = scratch.Path("pattern.png");
    ASSERT_TRUE(test::WritePatternWithPillow(png, c.mode, c.width, c.height, "{}", &error)) << error;
    std::vector<std::string> args{png};
    args.insert(args.end(), c.convertArgs.begin(), c.convertArgs.end());
    // The output name is the coder prefix (possibly empty) followed by the path.
    args.push_back(std::string(c.output) + scratch.Path("image.bmp"));
    ASSERT_TRUE(test::RunConvert(args, &error)) << error;
  }
  const auto bytes = test::ReadBytes(path);
  const DecodeResult decoded = Decode(bytes);
  // A result of 1 means success; every test in this file checks 1 against 0.
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(decoded.header.bmiHeader.biBitCount, c.expectedBits);
  // Run-length and bit-field inputs must come out as plain frames; nothing keeps the stored
  // compression.
  EXPECT_EQ(decoded.header.bmiHeader.biCompression, BI_RGB);
  EXPECT_EQ(decoded.header.bmiHeader.biSizeImage, ImageSize(decoded.header));
  EXPECT_TRUE(IsValidHeader(decoded.header));
  const auto expected = test::ReadWithPillow(path, &error);
  ASSERT_TRUE(expected) << error;
  EXPECT_TRUE(SamePixels(*expected, FrameToRgba(decoded), c.compare, c.topBits));

  // The same bitmap without its file header decodes to the same frame.
  const std::vector<uint8_t> dib(bytes.begin() + 14, bytes.end());
  // DecodeDib is given only the bytes after the 14-byte file header.
  const DecodeResult headerless = DecodeBytes(DecodeDib, dib);
  ASSERT_EQ(headerless.result, 1) << headerless.failure.ToString();
  // Compares the whole FrameHeader, palette included, so the two paths must agree on every field.
  EXPECT_EQ(std::memcmp(&headerless.header, &decoded.header, sizeof(FrameHeader)), 0);
  EXPECT_EQ(std::memcmp(headerless.pixels.get(), decoded.pixels.get(), ImageSize(decoded.header)), 0);
}

// The name lambda makes each case's name the test name, for example DecodesLikePillow/MagickRle8.
INSTANTIATE_TEST_SUITE_P(
    Files, CodecBmpFixture,
    ::testing::Values(
        FixtureCase{"Pillow1Bit", Tool::Pillow, "1", {}, "", 13, 7, 1, Compare::Rgb, 8},
        FixtureCase{"Pillow8BitPalette", Tool::Pillow, "P", {}, "", 13, 7, 8, Compare::Rgb, 8},
        FixtureCase{"Pillow8BitGrey", Tool::Pillow, "L", {}, "", 10, 6, 8, Compare::Rgb, 8},
        FixtureCase{"Pillow24Bit", Tool::Pillow, "RGB", {}, "", 13, 7, 24, Compare::Rgb, 8},
        FixtureCase{"Pillow32Bit", Tool::Pillow, "RGBA", {}, "", 9, 5, 32, Compare::Rgb, 8},
        FixtureCase{"Magick4Bit",
                    Tool::Magick,
                    "RGB",
                    {"-colors", "12", "-type", "Palette"},
                    "BMP3:",
                    11,
                    6,
                    4,
                    Compare::Rgb,
                    8},
        FixtureCase{"MagickRle8",
                    Tool::Magick,
                    "P",
                    {"-type", "Palette", "-compress", "RLE"},
                    "BMP3:",
                    23,
                    9,
                    8,
                    Compare::Rgb,
                    8},
        FixtureCase{
            "MagickV5Header24Bit", Tool::Magick, "RGB", {"-define", "bmp:format=bmp4"}, "", 11, 6, 24, Compare::Rgb, 8},
        FixtureCase{"MagickV5Header8Bit",
                    Tool::Magick,
                    "P",
                    {"-type", "Palette", "-define", "bmp:format=bmp4"},
                    "",
                    17,
                    5,
                    8,
                    Compare::Rgb,
                    8},
        FixtureCase{"MagickV5BitFields32BitAlpha", Tool::Magick, "RGBA", {}, "", 9, 5, 32, Compare::Rgba, 8},
        FixtureCase{"MagickBitFields565",
                    Tool::Magick,
                    "RGB",
                    {"-define", "bmp:subtype=RGB565"},
                    "",
                    11,
                    6,
                    16,
                    Compare::Rgb,
                    5},
        FixtureCase{"MagickBitFields555",
                    Tool::Magick,
                    "RGB",
                    {"-define", "bmp:subtype=RGB555"},
                    "",
                    11,
                    6,
                    16,
                    Compare::Rgb,
                    5},
        FixtureCase{"MagickCoreHeader24Bit", Tool::Magick, "RGB", {}, "BMP2:", 9, 5, 24, Compare::Rgb, 8},
        FixtureCase{"MagickCoreHeader4Bit",
                    Tool::Magick,
                    "RGB",
                    {"-colors", "12", "-type", "Palette"},
                    "BMP2:",
                    9,
                    5,
                    4,
                    Compare::Rgb,
                    8},
        FixtureCase{
            "MagickCoreHeader8Bit", Tool::Magick, "P", {"-type", "Palette"}, "BMP2:", 19, 4, 8, Compare::Rgb, 8}),
    [](const ::testing::TestParamInfo<FixtureCase>& p) { return std::string(p.param.name); });

// A Pillow file turned top-down (height negated, rows reversed) keeps its
// picture, and the frame keeps the top-down order.
TEST(CodecBmp, TopDownRowsDecodeLikePillow) {
  // Both Pillow's original and the flipped copy must read as the same picture as our decoding of
  // the flipped file.
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  for (const char* mode : {"P", "RGB", "RGBA"}) {
    SCOPED_TRACE(mode);
    ScratchFolder scratch;
    const std::string bottomUp = scratch.Path("up.bmp");
    ASSERT_TRUE(test::WritePatternWithPillow(bottomUp, mode, 7, 5));
    std::vector<uint8_t> bytes = test::ReadBytes(bottomUp);
    // The field offsets 10, 22 and 28 assume a header of 40 bytes or more, which is what Pillow
    // writes for these modes.
    const uint32_t pixelOffset = ByteReader(bytes.data(), bytes.size()).sub(10, 4).u32le();
    const int32_t height = ByteReader(bytes.data(), bytes.size()).sub(22, 4).i32le();
    const uint32_t bits = ByteReader(bytes.data(), bytes.size()).sub(28, 2).u16le();
    // Stride of the 7-pixel rows at the file's own depth.
    const uint32_t stride = RowStride(7, bits);
    // Keeps the headers and palette unchanged, everything up to the pixel offset.
    std::vector<uint8_t> flipped(bytes.begin(), bytes.begin() + pixelOffset);
    // Appends the stored rows from last to first, which reverses their order.
    for (int32_t y = height - 1; y >= 0; --y) {
      test::AppendBytes(flipped, std::span<const uint8_t>(bytes).subspan(pixelOffset + size_t(y) * stride, stride));
    }
    // A negated height marks the reversed rows as top-down, so the picture itself is unchanged.
    StoreU32le(flipped.data() + 22, static_cast<uint32_t>(-height));
    // Pillow reads from a file, so the flipped bytes are written out as well.
    const std::string topDown = scratch.WriteFile("down.bmp", AsText(flipped));

    const DecodeResult decoded = Decode(flipped);
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    // The frame keeps the negative height instead of being turned bottom-up.
    EXPECT_EQ(decoded.header.bmiHeader.biHeight, -height);
    const auto expected = test::ReadWithPillow(topDown);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SamePixels(*expected, FrameToRgba(decoded), Compare::Rgb));
    // The original bottom-up file must show the same picture as the decoded top-down frame.
    EXPECT_TRUE(SamePixels(*test::ReadWithPillow(bottomUp), FrameToRgba(decoded), Compare::Rgb));
  }
}

// ---------------------------------------------------------------------------
// Run-length bitmaps written by the encoder above.

struct RunLengthCase {
  const char* name;
  bool rle4;
  bool evenLiterals;
  // The reader that handles this stream as written; ImageMagick is used for the odd 4-bit literals
  // and the wide RLE8 rows.
  Tool reader;  // which tool reads this stream correctly
  int width;
  int height;
};

void PrintTo(const RunLengthCase& c, std::ostream* os) { *os << c.name; }

class CodecBmpRunLength : public ::testing::TestWithParam<RunLengthCase> {};

TEST_P(CodecBmpRunLength, ExpandsToPlainRowsLikeOtherReaders) {
  const RunLengthCase& c = GetParam();
  const uint16_t bits = c.rle4 ? 4 : 8;
  // A 0x0F mask keeps RLE4 indices within a nibble.
  const auto rows = IndexRows(c.width, c.height, c.rle4 ? 0x0F : 0xFF);
  BmpImage image;
  image.width = c.width;
  image.height = c.height;
  image.bitCount = bits;
  image.compression = c.rle4 ? BI_RLE4 : BI_RLE8;
  // A full table (16 or 256 entries), so every index is valid.
  image.palette = TestPalette(1u << bits);
  image.data = EncodeRunLength(rows, c.rle4, c.evenLiterals);
  // Note that the image-size field records the stream length here.
  const auto bytes = BuildBmp(image);

  const DecodeResult decoded = Decode(bytes);
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(decoded.header.bmiHeader.biCompression, BI_RGB);
  EXPECT_EQ(decoded.header.bmiHeader.biBitCount, bits);
  EXPECT_EQ(decoded.header.bmiHeader.biHeight, c.height);
  // The expanded indices must equal the source rows exactly, before any comparison of colours.
  EXPECT_EQ(FrameIndices(decoded), rows);
  // The frame is exactly the plain bitmap of the same indices.
  image.compression = BI_RGB;
  image.data = PackRows(rows, c.width, bits);
  const DecodeResult plain = Decode(BuildBmp(image));
  ASSERT_EQ(plain.result, 1);
  // The RLE frame must match the plain frame byte for byte, row padding included.
  EXPECT_EQ(std::memcmp(plain.pixels.get(), decoded.pixels.get(), ImageSize(plain.header)), 0);

  const bool pillow = c.reader == Tool::Pillow;
  // The checks against the decoder above still run when the external reader is missing; only the
  // comparison with that reader is skipped.
  if (pillow ? !test::HavePillow() : !test::HaveImageMagick()) GTEST_SKIP() << "reader tool missing";
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("rle.bmp", AsText(bytes));
  std::string error;
  const auto expected = pillow ? test::ReadWithPillow(path, &error) : test::ReadWithImageMagick(path, &error);
  ASSERT_TRUE(expected) << error;
  EXPECT_TRUE(SamePixels(*expected, FrameToRgba(decoded), Compare::Rgb));
}

// Rle8Wide has rows of 300 pixels, more than one count byte can cover.
INSTANTIATE_TEST_SUITE_P(Streams, CodecBmpRunLength,
                         ::testing::Values(RunLengthCase{"Rle8", false, false, Tool::Pillow, 37, 11},
                                           RunLengthCase{"Rle4EvenLiterals", true, true, Tool::Pillow, 37, 11},
                                           RunLengthCase{"Rle4OddLiterals", true, false, Tool::Magick, 37, 11},
                                           RunLengthCase{"Rle8Wide", false, false, Tool::Magick, 300, 3}),
                         [](const ::testing::TestParamInfo<RunLengthCase>& p) { return std::string(p.param.name); });

// Hand-made streams for the escapes and the limits, with the expected
// frame indices (row 0 = bottom row).
struct EscapeCase {
  const char* name;
  bool rle4;
  int width;
  int height;
  // The raw stream that becomes the pixel data, with no encoder involved.
  std::vector<uint8_t> stream;
  // Expected indices with row 0 being the bottom row, the same order FrameIndices produces for a
  // positive height.
  std::vector<std::vector<uint8_t>> expected;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class CodecBmpRunLengthEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(CodecBmpRunLengthEscapes, GiveTheExpectedIndices) {
  const EscapeCase& c = GetParam();
  BmpImage image;
  image.width = c.width;
  image.height = c.height;
  image.bitCount = c.rle4 ? 4 : 8;
  image.compression = c.rle4 ? BI_RLE4 : BI_RLE8;
  // A full palette, so any index the stream names is valid.
  image.palette = TestPalette(c.rle4 ? 16 : 256);
  image.data = c.stream;
  const DecodeResult decoded = Decode(BuildBmp(image));
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  // Compares indices only; positions the stream never writes must come out as 0.
  EXPECT_EQ(FrameIndices(decoded), c.expected);
}

// Trace of the first case, 4 × 3. {3, 5} writes 5 to x 0 to 2 of row 0. {0, 0} moves to the start
// of row 1. {0, 2, 1, 1} moves right 1 and up 1, to row 2 at x 1. {2, 7} writes 7 at x 1 and 2.
// {0, 1} ends. The result is {5, 5, 5, 0}, {0, 0, 0, 0}, {0, 7, 7, 0}.
INSTANTIATE_TEST_SUITE_P(
    Streams, CodecBmpRunLengthEscapes,
    ::testing::Values(
        // Run, end of line, delta (right 1, up 1), run, end of bitmap.
        EscapeCase{"Rle8DeltaLeavesZeros",
                   false,
                   4,
                   3,
                   {3, 5, 0, 0, 0, 2, 1, 1, 2, 7, 0, 1},
                   {{5, 5, 5, 0}, {0, 0, 0, 0}, {0, 7, 7, 0}}},
        // Odd literal count: three bytes and one padding byte.
        EscapeCase{
            "Rle8OddLiteralIsPadded", false, 4, 2, {0, 3, 9, 8, 7, 0, 1, 6, 0, 0, 4, 2}, {{9, 8, 7, 6}, {2, 2, 2, 2}}},
        // A run longer than the row is cut at the row's end, never wrapped.
        EscapeCase{"Rle8RunPastRowIsCut", false, 3, 2, {200, 4, 0, 0, 1, 1}, {{4, 4, 4}, {1, 0, 0}}},
        // No end of bitmap: the stream just stops, the rest stays 0.
        EscapeCase{"Rle8StreamEndsEarly", false, 3, 3, {3, 2, 0, 0, 1}, {{2, 2, 2}, {0, 0, 0}, {0, 0, 0}}},
        // A delta beyond the top and then more runs: nothing is written.
        EscapeCase{"Rle8DeltaBeyondImage", false, 2, 2, {1, 3, 0, 2, 0, 250, 255, 9, 255, 9}, {{3, 0}, {0, 0}}},
        // A truncated delta and a truncated literal stop cleanly.
        EscapeCase{"Rle8TruncatedDelta", false, 2, 1, {1, 3, 0, 2, 1}, {{3, 0}}},
        EscapeCase{"Rle8TruncatedLiteral", false, 4, 1, {0, 4, 1, 2}, {{1, 2, 0, 0}}},
        // RLE4 runs alternate the two nibbles.
        EscapeCase{"Rle4RunAlternatesNibbles", true, 5, 1, {5, 0x12}, {{1, 2, 1, 2, 1}}},
        // RLE4 literal of 5 nibbles: 3 bytes, padded to 4.
        EscapeCase{"Rle4OddLiteral",
                   true,
                   6,
                   2,
                   {0, 5, 0x34, 0x56, 0x70, 0, 1, 0xF0, 0, 0, 6, 0xAB},
                   {{3, 4, 5, 6, 7, 15}, {10, 11, 10, 11, 10, 11}}},
        EscapeCase{
            "Rle4DeltaAndEndOfBitmap", true, 3, 2, {0, 2, 2, 1, 1, 0x90, 0, 1, 3, 0x11}, {{0, 0, 0}, {0, 0, 9}}}),
    [](const ::testing::TestParamInfo<EscapeCase>& p) { return std::string(p.param.name); });

// A stream that would be valid (two rows of two index-1 pixels) is rejected when the bitmap is
// top-down or when the depth does not match the compression.
TEST(CodecBmp, RunLengthFailsTopDownAndWrongDepth) {
  BmpImage image;
  image.width = 2;
  // A negative height with run-length compression is expected to fail.
  image.height = -2;
  image.bitCount = 8;
  image.compression = BI_RLE8;
  image.palette = TestPalette(256);
  image.data = {2, 1, 0, 0, 2, 1, 0, 1};
  EXPECT_EQ(Decode(BuildBmp(image)).result, 0);
  image.height = 2;
  image.bitCount = 4;  // RLE8 with 4-bit pixels
  image.palette = TestPalette(16);
  EXPECT_EQ(Decode(BuildBmp(image)).result, 0);
  // RLE4 with 8-bit pixels fails as well.
  image.compression = BI_RLE4;
  image.bitCount = 8;
  image.palette = TestPalette(256);
  EXPECT_EQ(Decode(BuildBmp(image)).result, 0);
}

// ---------------------------------------------------------------------------
// Bit fields

uint32_t Pixel32(const DecodeResult& d, int x, int row) {
  // Assembles the four stored bytes little-endian, so bytes B, G, R, A read as 0xAARRGGBB.
  const uint8_t* p = d.pixels.get() + size_t(row) * RowStride(d.header.bmiHeader.biWidth, 32) + size_t(x) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Masks that are not 555 or 8-bit channels expand to 32 bits, with each component scaled to
// 0..255.
TEST(CodecBmp, ArbitraryMasksBecome32BitWithScaledComponents) {
  // 16-bit A4R4G4B4 with alpha, and 32-bit 10-10-10-2 without alpha mask.
  BmpImage argb4444;
  argb4444.width = 2;
  argb4444.height = 1;
  argb4444.bitCount = 16;
  argb4444.compression = BI_BITFIELDS;
  // A 56-byte header holds all four masks itself, so the alpha mask reaches the decoder.
  argb4444.headerSize = 56;
  argb4444.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
  argb4444.data = {0x5F, 0x8A, 0x00, 0xF0, 0, 0};  // 0x8A5F, 0xF000
  DecodeResult d = Decode(BuildBmp(argb4444));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  EXPECT_EQ(d.header.bmiHeader.biCompression, BI_RGB);
  // alpha 8 -> 136, red A -> 170, green 5 -> 85, blue F -> 255
  EXPECT_EQ(Pixel32(d, 0, 0), 0x88AA55FFu);
  // The second pixel, 0xF000, is fully opaque black.
  EXPECT_EQ(Pixel32(d, 1, 0), 0xFF000000u);

  BmpImage wide;
  wide.width = 1;
  wide.height = 1;
  wide.bitCount = 32;
  wide.compression = BI_BITFIELDS;
  // Without an alpha mask the decoded alpha is 0xFF.
  wide.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0};
  wide.data = {0xFF, 0x03, 0x00, 0x20};  // red 0x200 (512), green 0, blue 0x3FF
  d = Decode(BuildBmp(wide));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // Red scales as 512 × 255 / 1023 = 130560 / 1023, which truncates to 127; blue 0x3FF becomes
  // 255. The expected value is 0xFF7F00FF.
  EXPECT_EQ(Pixel32(d, 0, 0), 0xFF000000u | uint32_t(512 * 255 / 1023) << 16 | 0xFFu);
}

// A 565 bit-field bitmap stays 16-bit but is stored as plain 555.
TEST(CodecBmp, FiveSixFiveBecomesFiveFiveFive) {
  BmpImage image;
  image.width = 3;
  image.height = 1;
  image.bitCount = 16;
  image.compression = BI_BITFIELDS;
  // The data bytes little-endian are 0xFFFF, 0x07E0 and 0xF81F, followed by two row-padding bytes.
  image.masks = {0xF800, 0x07E0, 0x001F, 0};
  // White, pure green with its lowest bit set, red+blue.
  image.data = {0xFF, 0xFF, 0xE0, 0x07, 0x1F, 0xF8, 0, 0};
  const DecodeResult d = Decode(BuildBmp(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
  EXPECT_EQ(d.header.bmiHeader.biCompression, BI_RGB);
  const uint8_t* p = d.pixels.get();
  // White keeps all five bits of each component: 0x7FFF.
  EXPECT_EQ(p[0] | p[1] << 8, 0x7FFF);
  // Green 63 in six bits becomes 31 in five, so its lowest bit is lost: 0x03E0.
  EXPECT_EQ(p[2] | p[3] << 8, 0x03E0);
  // Red and blue move down to the 555 positions, 0xF81F → 0x7C1F.
  EXPECT_EQ(p[4] | p[5] << 8, 0x7C1F);
}

TEST(CodecBmp, BitFieldMasksAfterA40ByteHeaderAndInV4Header) {
  // 40 places the masks after the header; 52 holds three of them inside; 108 and 124 hold four,
  // with a zero alpha mask.
  for (uint32_t headerSize : {40u, 52u, 108u, 124u}) {
    SCOPED_TRACE(headerSize);
    BmpImage image;
    image.headerSize = headerSize;
    image.width = 1;
    image.height = 1;
    image.bitCount = 32;
    image.compression = BI_BITFIELDS;
    // Components stored in the order R,G,B,x from the low byte up.
    image.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0};
    image.data = {10, 20, 30, 0};
    const DecodeResult d = Decode(BuildBmp(image));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    // Red 10 (0x0A), green 20 (0x14), blue 30 (0x1E), and opaque alpha because there is no alpha
    // mask.
    EXPECT_EQ(Pixel32(d, 0, 0), 0xFF0A141Eu);
  }
}

TEST(CodecBmp, AlphaOf32BitPixelsIsKeptUnlessAllZero) {
  BmpImage image;
  image.width = 2;
  image.height = 1;
  image.bitCount = 32;
  // Pixel 0 has alpha 0 and pixel 1 has alpha 128 in its fourth byte.
  image.data = {1, 2, 3, 0, 4, 5, 6, 128};
  DecodeResult d = Decode(BuildBmp(image));
  ASSERT_EQ(d.result, 1);
  // Because some pixel has a nonzero alpha, a zero alpha is kept as 0 rather than made opaque.
  EXPECT_EQ(Pixel32(d, 0, 0), 0x00030201u);
  EXPECT_EQ(Pixel32(d, 1, 0), 0x80060504u);
  image.data[7] = 0;  // no pixel uses alpha: the bitmap is opaque
  d = Decode(BuildBmp(image));
  ASSERT_EQ(d.result, 1);
  // Once every fourth byte is 0, all pixels come out with alpha 0xFF.
  EXPECT_EQ(Pixel32(d, 0, 0), 0xFF030201u);
  EXPECT_EQ(Pixel32(d, 1, 0), 0xFF060504u);
}

// Bit fields with 24-bit pixels fail even though the masks themselves are valid.
TEST(CodecBmp, BitFieldsNeed16Or32Bits) {
  BmpImage image;
  image.width = 1;
  image.height = 1;
  image.bitCount = 24;
  image.compression = BI_BITFIELDS;
  image.masks = {0xFF0000, 0xFF00, 0xFF, 0};
  image.data = {1, 2, 3, 0};
  EXPECT_EQ(Decode(BuildBmp(image)).result, 0);
}

// ---------------------------------------------------------------------------
// Header rules

BmpImage Small8Bit() {
  // A 3 × 2 8-bit bitmap with a full palette, the base that the header tests patch.
  BmpImage image;
  image.width = 3;
  image.height = 2;
  image.bitCount = 8;
  image.palette = TestPalette(256);
  image.data = PackRows(IndexRows(3, 2, 0xFF), 3, 8);
  return image;
}

TEST(CodecBmp, PixelOffsetBeyond1078Fails) {
  auto bytes = BuildBmp(Small8Bit());
  // 1078 = 14 + 40 + 4 × 256, the pixel offset BuildBmp computes for Small8Bit.
  ASSERT_EQ(ByteReader(bytes.data(), bytes.size()).sub(10, 4).u32le(), 1078u);
  EXPECT_EQ(Decode(bytes).result, 1);
  // Inserts one byte before the pixels and moves the offset to match, so the pixels are still
  // complete. Only the offset beyond 1078 remains to fail on, and the failure points at its field,
  // offset 10.
  bytes.insert(bytes.begin() + 1078, 0);
  StoreU32le(bytes.data() + 10, 1079);
  const DecodeResult d = Decode(bytes);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.failure.format, "BMP");
  EXPECT_EQ(d.failure.offset, 10u);
}

TEST(CodecBmp, SignatureZeroAndAe08DecodeOthersFail) {
  BmpImage image = Small8Bit();
  // Signature values that must be accepted, alongside the usual one.
  for (uint16_t signature : {uint16_t{0}, uint16_t{0xAE08}, uint16_t{0x4D42}}) {
    image.signature = signature;
    EXPECT_EQ(Decode(BuildBmp(image)).result, 1) << signature;
  }
  // Any other value fails.
  image.signature = 0x4142;
  EXPECT_EQ(Decode(BuildBmp(image)).result, 0);
}

TEST(CodecBmp, PaletteLongerThanTheDepthAllowsFails) {
  BmpImage image;
  image.width = 2;
  image.height = 2;
  image.bitCount = 4;
  image.clrUsed = 20;
  image.palette = TestPalette(20);
  // Two 4-bit rows of 4 stored bytes each; only the first byte of each row holds pixels.
  image.data = {0x12, 0, 0, 0, 0x34, 0, 0, 0};
  const DecodeResult d = Decode(BuildBmp(image));
  EXPECT_EQ(d.result, 0);
  // The failure points at offset 46, the colours-used field (14 + 32), since 20 exceeds 16 entries
  // at 4 bits.
  EXPECT_EQ(d.failure.offset, 14u + 32u);
  image.clrUsed = 16;
  image.palette = TestPalette(16);
  EXPECT_EQ(Decode(BuildBmp(image)).result, 1);
}

TEST(CodecBmp, PaletteCutByThePixelOffsetLeavesZeroEntries) {
  BmpImage image;
  image.width = 1;
  image.height = 1;
  image.bitCount = 8;
  // With 4 entries written, the pixel offset is 14 + 40 + 16 = 70, so the table ends there.
  image.clrUsed = 0;  // 256 entries implied, only 4 written
  image.palette = TestPalette(4);
  image.data = {3, 0, 0, 0};
  const DecodeResult d = Decode(BuildBmp(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // Entry 3's blue is 3 × 7 = 21, from TestPalette.
  EXPECT_EQ(d.header.bmiColors[3].rgbBlue, 21);
  // Entries the file does not hold are 0 rather than read from the pixel bytes.
  EXPECT_EQ(d.header.bmiColors[4].rgbGreen, 0);
  EXPECT_EQ(d.header.bmiColors[255].rgbRed, 0);
}

TEST(CodecBmp, CoreHeaderPaletteHasThreeByteEntries) {
  BmpImage image;
  image.headerSize = 12;
  image.width = 2;
  image.height = 1;
  image.bitCount = 1;
  // BuildBmp writes only B, G, R of each entry after the 12-byte header.
  image.palette = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  // 0x40 sets the second pixel's bit, giving index 1 for pixel 1 and index 0 for pixel 0.
  image.data = {0x40, 0, 0, 0};
  const DecodeResult d = Decode(BuildBmp(image));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // The frame header is always the 40-byte form, even for a core-header source.
  EXPECT_EQ(d.header.bmiHeader.biSize, 40u);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 1);
  EXPECT_EQ(d.header.bmiColors[1].rgbBlue, 4);
  // The 3-byte entry {4, 5, 6} is read as blue 4, green 5, red 6.
  EXPECT_EQ(d.header.bmiColors[1].rgbRed, 6);
  EXPECT_EQ(d.header.bmiColors[1].rgbReserved, 0);
  // 1-bit pixels stay packed as stored.
  EXPECT_EQ(d.pixels[0], 0x40);
}

TEST(CodecBmp, HeaderOnlyGivesTheHeaderWithoutPixels) {
  BmpImage image;
  image.width = 2;
  image.height = 2;
  image.bitCount = 16;
  image.compression = BI_BITFIELDS;
  image.masks = {0xF800, 0x07E0, 0x001F, 0};
  // Two rows of 2 × 2 bytes, 8 bytes in all.
  image.data.assign(8, 0xAB);
  const auto bytes = BuildBmp(image);
  const DecodeResult d = DecodeBytes(DecodeBmp, bytes, /*headerOnly=*/true);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 2);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
  // A header-only decode already reports the converted frame, plain 16-bit, even though no pixels
  // were decoded.
  EXPECT_EQ(d.header.bmiHeader.biCompression, BI_RGB);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 8u);
}

TEST(CodecBmp, OnlyFrameZeroExists) {
  const auto bytes = BuildBmp(Small8Bit());
  // Asks for frame 1; the last argument is the frame index.
  const DecodeResult d = DecodeBytes(DecodeBmp, bytes, false, 1);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, nullptr);
  // A failed frame request still reports the bitmap's single frame.
  EXPECT_EQ(d.frameCount, 1u);
}

TEST(CodecBmp, DecodesFromAnOffsetInsideALargerFile) {
  const auto bmp = BuildBmp(Small8Bit());
  // 100 filler bytes before the bitmap and 50 after it, so reads in either direction would take
  // foreign bytes.
  std::vector<uint8_t> file(100, 0xEE);
  test::AppendBytes(file, bmp);
  test::AppendBytes(file, std::vector<uint8_t>(50, 0xEE));
  CReadOnlyMemoryFile source(file.data(), static_cast<uint32_t>(file.size()), false);
  DecodedPixels pixels;
  FrameHeader header;
  FailureDetail failure;
  // The decoder is given the offset 100 and the bitmap's length within the larger file.
  ASSERT_EQ(CallDecoder(DecodeBmp, kFormatBmp, source, 100, static_cast<uint32_t>(bmp.size()), pixels, header, 0,
                        nullptr, nullptr, failure),
            1)
      << failure.ToString();
  const DecodeResult direct = Decode(bmp);
  // The pixels must equal a decode of the bitmap on its own.
  EXPECT_EQ(std::memcmp(pixels.buffer.get(), direct.pixels.get(), ImageSize(header)), 0);

  // Cut one byte short inside the larger file: the bytes after it are not
  // the bitmap's, and the failure names the offset in the bitmap.
  ASSERT_EQ(CallDecoder(DecodeBmp, kFormatBmp, source, 100, static_cast<uint32_t>(bmp.size() - 1), pixels, header, 0,
                        nullptr, nullptr, failure),
            0);
  EXPECT_EQ(failure.format, "BMP");
  // 1078 is counted from the bitmap's start, where its pixel data begins, not from the start of
  // the file (which would be 1178).
  EXPECT_EQ(failure.offset, 1078u);
}

// Every way of cutting a header short, and absurd or lying sizes, fails
// without a buffer (and, under the sanitizers, without a stray read).
TEST(CodecBmp, TruncatedAtEveryHeaderFieldFails) {
  const auto bytes = BuildBmp(Small8Bit());
  // Cuts at the field boundaries of the file and info headers, inside the palette (100, 1077), at
  // the pixel start (1078) and inside the pixel rows (1080).
  const size_t cuts[] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 28, 30, 34, 38, 42, 46, 50, 54, 100, 1077, 1078, 1080};
  for (size_t cut : cuts) {
    // The min keeps cuts beyond the bitmap's size from reading past the vector.
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::min(cut, bytes.size()));
    const DecodeResult d = Decode(part);
    EXPECT_EQ(d.result, 0) << "cut at " << cut;
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_FALSE(d.failure.empty()) << "cut at " << cut;
    // The same truncation without the file header, for DecodeDib; a cut below 14 bytes leaves it
    // empty.
    const std::vector<uint8_t> dib(part.begin() + std::min<size_t>(14, part.size()), part.end());
    EXPECT_EQ(DecodeBytes(DecodeDib, dib).result, 0) << "cut at " << cut;
  }
}

TEST(CodecBmp, AbsurdOrLyingFieldsFail) {
  struct Patch {
    const char* what;
    size_t offset;
    uint32_t value;
    // 4 writes a 32-bit field, anything else a 16-bit one.
    int width;  // bytes written
  };
  // Offsets follow BuildBmp's layout: 10 is the pixel offset, 14 the header size, 18 the width, 22
  // the height, 26 the planes, 28 the bit count, 30 the compression and 46 the colours used.
  const Patch patches[] = {
      {"width 0", 18, 0, 4},
      {"negative width", 18, 0xFFFFFFFF, 4},
      {"huge width", 18, 0x7FFFFFFF, 4},
      {"width beyond the limit", 18, 65537, 4},
      {"height 0", 22, 0, 4},
      {"most negative height", 22, 0x80000000, 4},
      {"huge height", 22, 100000, 4},
      {"width and height within limits but too many bytes", 18, 65536, 4},
      {"planes 2", 26, 2, 2},
      {"bit count 7", 28, 7, 2},
      {"bit count 0", 28, 0, 2},
      {"compression 9", 30, 9, 4},
      {"header size 41", 14, 41, 4},
      {"header size huge", 14, 0xFFFFFFF0, 4},
      {"colours used beyond 256", 46, 257, 4},
      {"colours used huge", 46, 0xFFFFFFFF, 4},
      {"pixel offset inside header", 10, 20, 4},
      {"pixel offset huge", 10, 0xFFFFFFFF, 4},
  };
  for (const Patch& patch : patches) {
    // Each patch starts from a fresh bitmap, so patches never combine.
    auto bytes = BuildBmp(Small8Bit());
    if (patch.width == 4) {
      StoreU32le(bytes.data() + patch.offset, patch.value);
    } else {
      StoreU16le(bytes.data() + patch.offset, static_cast<uint16_t>(patch.value));
    }
    // This case also sets the height to 65536, so only the combined width and height can be what
    // fails.
    if (std::string(patch.what).find("too many bytes") != std::string::npos) StoreU32le(bytes.data() + 22, 65536);
    const DecodeResult d = Decode(bytes);
    EXPECT_EQ(d.result, 0) << patch.what;
    // A failure must leave no pixel buffer behind.
    EXPECT_EQ(d.pixels, nullptr) << patch.what;
    EXPECT_FALSE(d.failure.empty()) << patch.what;
  }
}

TEST(CodecBmp, PixelDataShorterThanTheImageFails) {
  for (uint16_t bits : {uint16_t{8}, uint16_t{24}, uint16_t{32}}) {
    BmpImage image;
    image.width = 5;
    image.height = 4;
    image.bitCount = bits;
    if (bits == 8) image.palette = TestPalette(256);
    // One byte less than the stride times four rows, that is, the last row cut by one byte.
    image.data.assign(RowStride(5, bits) * 4 - 1, 0x11);
    const DecodeResult d = Decode(BuildBmp(image));
    EXPECT_EQ(d.result, 0) << bits;
    EXPECT_EQ(d.pixels, nullptr);
    // With that byte restored the same bitmap decodes, so only the length made the difference.
    image.data.push_back(0x11);
    EXPECT_EQ(Decode(BuildBmp(image)).result, 1) << bits;
  }
}

// ---------------------------------------------------------------------------
// Bitmaps that embed a PNG or JPEG stream (compression 5 or 4)

struct EmbeddedStream {
  // The extension tells Pillow which format to write.
  const char* file;  // written by Pillow; the extension picks the format
  const char* mode;
  int width;
  int height;
  uint32_t compression;
  // Used to decode the stream alone, giving the reference frame the bitmap must reproduce.
  DecoderFn streamDecoder;
};

const EmbeddedStream kEmbeddedStreams[] = {
    {"rgb.png", "RGB", 7, 5, BI_PNG, DecodePng},
    {"rgba.png", "RGBA", 6, 4, BI_PNG, DecodePng},
    {"palette.png", "P", 5, 3, BI_PNG, DecodePng},
    {"rgb.jpg", "RGB", 9, 6, BI_JPEG, DecodeJpeg},
};

// Bit count 0, no palette and no masks; the whole PNG or JPEG file is the pixel data, and its
// length becomes the image-size field.
BmpImage WrapStream(const EmbeddedStream& stream, const std::vector<uint8_t>& bytes) {
  BmpImage image;
  image.width = stream.width;
  image.height = stream.height;
  image.bitCount = 0;
  image.compression = stream.compression;
  image.data = bytes;
  return image;
}

// The frame is the stream's own, as its codec decodes it alone, whether the
// bitmap has a file header or not; a header-only decode gives the same
// header, so what a listing reports is what an export writes.
TEST(CodecBmp, EmbeddedPngAndJpegStreamsDecodeAsTheStreamsDo) {
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  ScratchFolder scratch;
  for (const EmbeddedStream& stream : kEmbeddedStreams) {
    SCOPED_TRACE(stream.file);
    const std::string path = scratch.Path(stream.file);
    std::string error;
    ASSERT_TRUE(test::WritePatternWithPillow(path, stream.mode, stream.width, stream.height, "{}", &error)) << error;
    const auto bytes = test::ReadBytes(path);
    // The reference frame: the same file decoded by its own codec.
    const DecodeResult alone = DecodeBytes(stream.streamDecoder, bytes);
    ASSERT_EQ(alone.result, 1) << alone.failure.ToString();

    // The same wrapped stream with and without the file header.
    for (const bool withFileHeader : {true, false}) {
      SCOPED_TRACE(withFileHeader ? "BMP" : "headerless");
      const DecoderFn decoder = withFileHeader ? DecodeBmp : DecodeDib;
      const auto bmp = BuildBmp(WrapStream(stream, bytes), withFileHeader);
      const DecodeResult d = DecodeBytes(decoder, bmp);
      ASSERT_EQ(d.result, 1) << d.failure.ToString();
      EXPECT_EQ(d.header.bmiHeader.biCompression, BI_RGB);
      // The frame takes its depth from the stream, not the stored 0.
      EXPECT_NE(d.header.bmiHeader.biBitCount, 0);
      EXPECT_TRUE(IsValidHeader(d.header));
      // Identical to the stream's own frame header, palette and all.
      EXPECT_EQ(std::memcmp(&d.header, &alone.header, sizeof(FrameHeader)), 0);
      EXPECT_EQ(std::memcmp(d.pixels.get(), alone.pixels.get(), ImageSize(alone.header)), 0);

      // The header-only decode must give the same header, so listing and export agree.
      const DecodeResult headerOnly = DecodeBytes(decoder, bmp, /*headerOnly=*/true);
      ASSERT_EQ(headerOnly.result, 1) << headerOnly.failure.ToString();
      EXPECT_EQ(headerOnly.pixels, nullptr);
      EXPECT_EQ(std::memcmp(&headerOnly.header, &d.header, sizeof(FrameHeader)), 0);

      // The export writers take the frame as it is.
      for (const int32_t writer : {kFormatBmp, kFormatPng}) {
        CMemoryFile out;
        FrameHeader header = d.header;
        // The writers get a mutable copy of the frame's pixels.
        std::vector<uint8_t> pixels(d.pixels.get(), d.pixels.get() + ImageSize(d.header));
        // A nonzero return from the writer is taken as success.
        EXPECT_NE(FindEncoder(writer)(out, 0, pixels.data(), header, nullptr), 0) << "writer " << writer;
      }
    }
    // Only the PNG cases are compared with Pillow's own reading.
    if (stream.compression == BI_PNG) {
      const auto expected = test::ReadWithPillow(path, &error);
      ASSERT_TRUE(expected) << error;
      const DecodeResult d = DecodeBytes(DecodeBmp, BuildBmp(WrapStream(stream, bytes)));
      // A palette without alpha is drawn opaque: its fourth bytes are all 0.
      EXPECT_TRUE(SamePixels(*expected, FrameToRgba(d), HasAlpha(d.header) ? Compare::Rgba : Compare::Rgb));
    }
  }
}

// A stream that does not fit its bitmap fails the bitmap, header-only and
// in full alike, named as the bitmap's at the stream's offset in it.
TEST(CodecBmp, EmbeddedStreamsThatDoNotFitFailAsTheBitmap) {
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  ScratchFolder scratch;
  const EmbeddedStream& png = kEmbeddedStreams[0];
  std::string error;
  ASSERT_TRUE(test::WritePatternWithPillow(scratch.Path(png.file), png.mode, png.width, png.height, "{}", &error))
      << error;
  const auto bytes = test::ReadBytes(scratch.Path(png.file));
  // The stream starts right after the 40-byte header, since there are no masks and no palette.
  constexpr uint64_t kPixelOffset = 14 + 40;

  struct Case {
    const char* what;
    BmpImage image;
  };
  // Each case changes one thing: a width one larger, a height one smaller, or a PNG labelled as
  // JPEG.
  BmpImage wider = WrapStream(png, bytes);
  wider.width += 1;
  BmpImage taller = WrapStream(png, bytes);
  taller.height -= 1;
  BmpImage asJpeg = WrapStream(png, bytes);
  asJpeg.compression = BI_JPEG;
  const Case cases[] = {{"width differs", wider}, {"height differs", taller}, {"PNG stream named JPEG", asJpeg}};
  for (const Case& c : cases) {
    // Each mismatch must fail the same way whether or not pixels are requested.
    for (const bool headerOnly : {false, true}) {
      const DecodeResult d = DecodeBytes(DecodeBmp, BuildBmp(c.image), headerOnly);
      EXPECT_EQ(d.result, 0) << c.what << (headerOnly ? " (header only)" : "");
      EXPECT_EQ(d.pixels, nullptr);
      EXPECT_EQ(d.failure.format, "BMP") << c.what;
      EXPECT_TRUE(d.failure.hasOffset) << c.what;
      // The reported offset is at or past the stream's start within the bitmap.
      EXPECT_GE(d.failure.offset, kPixelOffset) << c.what;
      EXPECT_NE(d.failure.what.find("embedded"), std::string::npos) << d.failure.ToString();
    }
  }

  // Image data cut short: the header still reads, the pixels do not.
  BmpImage cut = WrapStream(png, bytes);
  // Drops the last 20 bytes, so the stream's header survives but its data does not.
  cut.data.resize(bytes.size() - 20);
  const DecodeResult d = DecodeBytes(DecodeBmp, BuildBmp(cut));
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.failure.format, "BMP");
  // 33 is the 8-byte PNG signature plus the 25-byte IHDR chunk.
  EXPECT_GT(d.failure.offset, kPixelOffset + 33) << d.failure.ToString();  // past the signature and IHDR
}

// ---------------------------------------------------------------------------
// Headerless bitmaps (format 10)

TEST(CodecDib, PixelsFollowHeaderMasksAndPalette) {
  BmpImage image;
  image.width = 2;
  image.height = 1;
  image.bitCount = 16;
  image.compression = BI_BITFIELDS;
  // 555 masks; the data bytes little-endian are 0x001F (blue) and 0x7C00 (red).
  image.masks = {0x7C00, 0x03E0, 0x001F, 0};
  image.data = {0x1F, 0x00, 0x00, 0x7C};
  const auto dib = BuildBmp(image, /*withFileHeader=*/false);
  // 40 bytes of header, 12 bytes of masks and one 4-byte row, with no file header.
  ASSERT_EQ(dib.size(), 40u + 12u + 4u);
  const DecodeResult d = DecodeBytes(DecodeDib, dib);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 16);
  EXPECT_EQ(d.header.bmiHeader.biCompression, BI_RGB);
  // The pixels keep their 555 values unchanged.
  EXPECT_EQ(d.pixels[0] | d.pixels[1] << 8, 0x001F);
  EXPECT_EQ(d.pixels[2] | d.pixels[3] << 8, 0x7C00);

  // A 24-bit bitmap with a colour table: the pixels come after the table.
  BmpImage table;
  table.width = 1;
  table.height = 1;
  table.bitCount = 24;
  // A colour table on a 24-bit bitmap, which the pixels must skip.
  table.clrUsed = 2;
  table.palette = TestPalette(2);
  table.data = {7, 8, 9, 0};
  const DecodeResult t = DecodeBytes(DecodeDib, BuildBmp(table, false));
  ASSERT_EQ(t.result, 1) << t.failure.ToString();
  // 7 is the first pixel byte, not a table byte, so the pixels were found after the table.
  EXPECT_EQ(t.pixels[0], 7);
  // The frame header drops the table of a 24-bit bitmap.
  EXPECT_EQ(t.header.bmiHeader.biClrUsed, 0u);
}

TEST(CodecDib, TableReachingPastTheDataFails) {
  BmpImage image;
  image.width = 1;
  image.height = 1;
  image.bitCount = 24;
  // 0x40000000 entries of 4 bytes each, against 4 bytes of actual data.
  image.clrUsed = 0x40000000;  // a colour table of 4 GiB
  image.data = {1, 2, 3, 0};
  EXPECT_EQ(DecodeBytes(DecodeDib, BuildBmp(image, false)).result, 0);
}

}  // namespace
}  // namespace zentrova
