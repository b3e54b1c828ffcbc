// G00 decoder tests: the two LZ streams on hand-made items (overlapping
// copies, distance 0, copies before the start or past the end), type-0
// pictures, type-2 regions placed on the canvas with their parts (clipped
// to the region), and damaged files that must fail with a reason.
#include "codecs/texture/G00Decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "support/ImageFixtures.h"
#include "support/TextureWriters.h"

namespace zentrova {
namespace {

using test::DecodeBytes;
using test::DecodeResult;
using test::G00Part;
using test::G00Region;
using Bytes = std::vector<uint8_t>;

// Builds width x height B,G,R,A bytes in bands four rows tall; seed shifts the bands and the blue
// values, so parts made with different seeds differ. Every seventh column has alpha 128, which
// tells a decoder that keeps stored alpha from one that forces 255.
Bytes Picture(uint32_t width, uint32_t height, uint32_t seed = 0) {
  Bytes bgra(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &bgra[(size_t{y} * width + x) * 4];
      const bool band = ((y + seed) / 4) % 2 == 0;
      p[0] = band ? 10 : static_cast<uint8_t>(x * 5 + seed);
      p[1] = static_cast<uint8_t>((x / 8) * 20);
      p[2] = band ? 250 : static_cast<uint8_t>(y * 3);
      p[3] = static_cast<uint8_t>(x % 7 == 0 ? 128 : 255);
    }
  }
  return bgra;
}

// The part's pixel data is exactly width x height, so only its position decides whether it lies
// inside, across or outside its region.
G00Part Part(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint32_t seed) {
  return G00Part{x, y, width, height, Picture(width, height, seed)};
}

// Each pass must return 0 with no pixels and a non-empty reason. Damage inside the compressed data
// passes headerOnlyToo as false, since a header-only decode need not read that far.
void ExpectFails(const Bytes& bytes, const std::string& why, int32_t frame = 0, bool headerOnlyToo = true) {
  for (const bool headerOnly : {false, true}) {
    if (headerOnly && !headerOnlyToo) continue;
    const DecodeResult d = DecodeBytes(DecodeG00, bytes, headerOnly, frame);
    EXPECT_EQ(d.result, 0) << why << (headerOnly ? " (header only)" : "");
    EXPECT_EQ(d.pixels, nullptr) << why;
    EXPECT_FALSE(d.failure.empty()) << why;
  }
}

// ---------------------------------------------------------------------------
// The streams.

TEST(CodecG00Streams, PixelCopiesReachBackWholePixelsAndMayOverlap) {
  // Flags from bit 0: literal, literal, copy 5 pixels from 2 back, copy
  // 2 pixels from 7 back.
  const Bytes stream = {0x03, 1, 2, 3, 4, 5, 6, 0x24, 0x00, 0x71, 0x00};
  // Nine pixels fill the buffer exactly, so written must equal its size. Pixels 2 to 6 repeat
  // a,b,a,b,a because the copy reads pixels it is itself writing. Pixels 7 and 8 come from 7 back,
  // that is, pixels 0 and 1.
  Bytes out(9 * 4, 0);
  const LzOutcome outcome = G00Decode24(stream, out);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.written, out.size());
  const Bytes a = {1, 2, 3, 255};
  const Bytes b = {4, 5, 6, 255};
  const std::vector<Bytes> expected = {a, b, a, b, a, b, a, a, b};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Bytes(&out[4 * i], &out[4 * i] + 4), expected[i]) << i;
}

TEST(CodecG00Streams, ByteCopiesGiveTwoToSeventeenBytes) {
  // Literal 'a', literal 'b', copy 17 from 2 back.
  const Bytes stream = {0x03, 'a', 'b', 0x2F, 0x00};
  // The 17-byte copy from 2 back overlaps itself, so it keeps alternating: 2 + 17 = 19 bytes,
  // ending on 'a'.
  Bytes out(19, 0);
  const LzOutcome outcome = G00DecodeBytes(stream, out);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.written, 19u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abababababababababa");
}

TEST(CodecG00Streams, BadCopiesAndCutItemsAreRefused) {
  struct Case {
    const char* name;
    bool pixels;
    Bytes bytes;
    size_t outBytes;
  };
  // outBytes is the output buffer size. Past-the-end cases get one just too small for their items;
  // the others get room to spare, so only the named fault can fail.
  const Case cases[] = {
      {"pixel copy with distance 0", true, {0x01, 1, 2, 3, 0x00, 0x00}, 16},
      {"pixel copy before the start", true, {0x01, 1, 2, 3, 0x20, 0x00}, 16},
      {"pixel copy past the end", true, {0x01, 1, 2, 3, 0x13, 0x00}, 12},
      {"pixel literal past the end", true, {0x03, 1, 2, 3, 4, 5, 6}, 4},
      {"pixel literal cut off", true, {0x01, 1, 2}, 16},
      {"pixel copy cut off", true, {0x01, 1, 2, 3, 0x10}, 16},
      {"pixel copy first", true, {0x00, 0x10, 0x00}, 16},
      {"byte copy with distance 0", false, {0x01, 1, 0x00, 0x00}, 16},
      {"byte copy before the start", false, {0x01, 1, 0x20, 0x00}, 16},
      {"byte copy past the end", false, {0x01, 1, 0x11, 0x00}, 3},
      {"byte literal past the end", false, {0x03, 1, 2}, 1},
      {"byte copy cut off", false, {0x01, 1, 0x10}, 16},
  };
  for (const Case& c : cases) {
    Bytes out(c.outBytes, 0);
    const LzOutcome outcome = c.pixels ? G00Decode24(c.bytes, out) : G00DecodeBytes(c.bytes, out);
    EXPECT_FALSE(outcome.ok()) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Type 0.

TEST(CodecG00, TypeZeroPicturesDecodeOpaque) {
  const Bytes bgra = Picture(45, 21);
  const Bytes file = test::WriteG00Type0(45, 21, bgra);
  // Raw 24-bit pixels would take 45 * 21 * 3 = 2835 bytes, so the file must be smaller than that
  // plus 13.
  EXPECT_LT(file.size(), 13 + 45 * 21 * 3) << "the encoder compresses";
  const DecodeResult d = DecodeBytes(DecodeG00, file);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 45);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -21);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  for (size_t i = 0; i < 45 * 21; ++i) {
    const uint8_t* p = d.pixels.get() + 4 * i;
    // Colours match the source, but alpha is 255 everywhere, including the columns Picture gave
    // alpha 128.
    ASSERT_TRUE(p[0] == bgra[4 * i] && p[1] == bgra[4 * i + 1] && p[2] == bgra[4 * i + 2] && p[3] == 255) << i;
  }
  // A type-0 file has one frame, so frame 1 is out of range.
  ExpectFails(file, "frame 1", 1);
}

TEST(CodecG00, TypeOneAndAWrongUnpackedSizeFail) {
  const Bytes bgra = Picture(4, 3);
  Bytes typeOne = test::WriteG00Type0(4, 3, bgra);
  // Byte 0 holds the type.
  typeOne[0] = 1;
  ExpectFails(typeOne, "type 1");
  const Bytes stream = test::G00Encode24(bgra);
  // The stored unpacked size must be exactly 4 bytes per pixel: 48 for 4 x 3 is accepted below,
  // while 47 and the 24-bit count 36 fail.
  ExpectFails(test::WriteG00Type0Stream(4, 3, stream, 4 * 3 * 4 - 1), "unpacked size one less", 0, false);
  ExpectFails(test::WriteG00Type0Stream(4, 3, stream, 4 * 3 * 3), "unpacked size of 24-bit pixels", 0, false);
  EXPECT_EQ(DecodeBytes(DecodeG00, test::WriteG00Type0Stream(4, 3, stream, 48)).result, 1);
}

TEST(CodecG00, ATypeZeroStreamLongerThanThePictureCanTakeIsRefusedUnread) {
  // Four pixels take at most four literals (13 bytes with their flag byte);
  // 20 bytes cannot fit them.
  const Bytes stream(20, 0xFF);
  const DecodeResult d = DecodeBytes(DecodeG00, test::WriteG00Type0Stream(2, 2, stream, 16));
  EXPECT_EQ(d.result, 0);
  // The reason must mention the stream being longer, showing it was refused before decoding rather
  // than at a bad item.
  EXPECT_NE(d.failure.what.find("longer"), std::string::npos) << d.failure.ToString();
}

// ---------------------------------------------------------------------------
// Type 2.

TEST(CodecG00, ARegionIsAFrameOnTheCanvasTransparentWhereNoPartCovers) {
  // Right and bottom are inclusive: 109 - 10 + 1 = 100 wide and 69 - 20 + 1 = 50 tall. Part 0
  // covers frame columns 0 to 29 and rows 0 to 9; part 1 covers columns 50 to 69 and rows 20 to
  // 49.
  G00Region region{10, 20, 109, 69, {Part(0, 0, 30, 10, 1), Part(50, 20, 20, 30, 2)}};
  // 0,0 to 7,3 is 8 x 4, the part's own size, so frame 1 is the part's pixels unchanged.
  G00Region second{0, 0, 7, 3, {Part(0, 0, 8, 4, 3)}};
  const Bytes file = test::WriteG00Type2(160, 90, {region, second});
  const DecodeResult d = DecodeBytes(DecodeG00, file);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.frameCount, 2u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 100);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -50);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  // The record places the frame at the region's left and top on the 160 x 90 canvas.
  EXPECT_EQ(d.record.offsetX, 10);
  EXPECT_EQ(d.record.offsetY, 20);
  EXPECT_EQ(d.record.canvasWidth, 160);
  EXPECT_EQ(d.record.canvasHeight, 90);
  auto pixel = [&](uint32_t x, uint32_t y) {
    return Bytes(d.pixels.get() + (y * 100 + x) * 4, d.pixels.get() + (y * 100 + x) * 4 + 4);
  };
  auto partPixel = [](const G00Part& part, uint32_t x, uint32_t y) {
    return Bytes(&part.bgra[(y * part.width + x) * 4], &part.bgra[(y * part.width + x) * 4] + 4);
  };
  EXPECT_EQ(pixel(0, 0), partPixel(region.parts[0], 0, 0));
  EXPECT_EQ(pixel(29, 9), partPixel(region.parts[0], 29, 9));
  EXPECT_EQ(pixel(50, 20), partPixel(region.parts[1], 0, 0));
  EXPECT_EQ(pixel(69, 49), partPixel(region.parts[1], 19, 29));
  // Each point lies just outside a part (right of or below part 0; left of, right of or above part
  // 1) or in the uncovered far corner, and must be all zero, alpha included.
  for (const auto& [x, y] : {std::pair{30u, 0u}, {0u, 10u}, {99u, 49u}, {49u, 20u}, {70u, 20u}, {60u, 19u}}) {
    EXPECT_EQ(pixel(x, y), (Bytes{0, 0, 0, 0})) << x << "," << y;
  }
  // The header-only decode places the frame too.
  const DecodeResult header = DecodeBytes(DecodeG00, file, true);
  ASSERT_EQ(header.result, 1);
  EXPECT_EQ(header.record.offsetX, 10);
  EXPECT_EQ(header.record.canvasHeight, 90);

  const DecodeResult other = DecodeBytes(DecodeG00, file, false, 1);
  ASSERT_EQ(other.result, 1) << other.failure.ToString();
  EXPECT_EQ(other.header.bmiHeader.biWidth, 8);
  EXPECT_EQ(other.record.offsetX, 0);
  // Comparing all four bytes shows that type 2 keeps the stored alpha, unlike type 0.
  EXPECT_EQ(std::memcmp(other.pixels.get(), second.parts[0].bgra.data(), 8 * 4 * 4), 0);
  ExpectFails(file, "frame 2 of 2", 2);
}

TEST(CodecG00, PartsReachingOutsideTheirRegionAreClipped) {
  // A 20 x 10 region; one part 10 pixels past the right edge, one 5 rows
  // past the bottom, one wholly outside.
  G00Region region{0, 0, 19, 9, {Part(15, 0, 15, 3, 1), Part(0, 5, 4, 10, 2), Part(40, 40, 2, 2, 3)}};
  // The region is 20 x 10. The third part lies wholly outside it and must not make the decode
  // fail.
  const DecodeResult d = DecodeBytes(DecodeG00, test::WriteG00Type2(20, 10, {region}));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  const G00Part& right = region.parts[0];
  // Part 0 starts at column 15 of a 20-wide frame, so only its first 5 columns show in each of its
  // 3 rows; in its own data those rows are 15 pixels apart.
  for (uint32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(std::memcmp(d.pixels.get() + (y * 20 + 15) * 4, &right.bgra[y * 15 * 4], 5 * 4), 0) << y;
  }
  const G00Part& low = region.parts[1];
  // Part 1 starts at row 5, so frame row 9, the last, holds its row 4, which begins 4 rows * 4
  // pixels * 4 bytes into its data. Its rows 10 to 14 are cut off.
  EXPECT_EQ(std::memcmp(d.pixels.get() + (9 * 20) * 4, &low.bgra[4 * 4 * 4], 4 * 4), 0);
}

TEST(CodecG00, DamagedRegionsAndBlocksFailWithAReason) {
  // Two regions of 10 x 6 and 4 x 4, so the good file has a frame 1 to decode.
  const std::vector<G00Region> regions = {G00Region{2, 3, 11, 8, {Part(1, 1, 4, 4, 1)}},
                                          G00Region{0, 0, 3, 3, {Part(0, 0, 4, 4, 2)}}};
  const Bytes good = test::WriteG00Type2(16, 16, regions);
  ASSERT_EQ(DecodeBytes(DecodeG00, good, false, 1).result, 1);
  auto with = [&](const Bytes& base, size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes damaged = base;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<ptrdiff_t>(offset));
    return damaged;
  };
  // The region count sits at 5, and the table starts at 9 with 24 bytes per region, holding left,
  // top, right and bottom at 0, 4, 8 and 12. The block's stored size follows the two entries at
  // 57, and its unpacked size follows 4 bytes later.
  const size_t sizes = 9 + 24 * 2;
  // Region table.
  ExpectFails(with(good, 5, {0, 0, 0, 0}), "no regions");
  ExpectFails(with(good, 5, {0xFF, 0xFF, 0xFF, 0x0F}), "more regions than the data hold");
  ExpectFails(with(good, 9 + 8, {0, 0, 0, 0, 0, 0, 0, 0}), "right and bottom 0");
  ExpectFails(with(good, 9 + 8, {1, 0, 0, 0}), "right before left");
  ExpectFails(with(good, 9 + 12, {2, 0, 0, 0}), "bottom above top");
  // Left and right move far out together with right still past left, so only the distance from any
  // canvas can fail.
  ExpectFails(with(good, 9, {0, 0, 0x10, 0, 0, 0, 0, 0, 5, 0, 0x10, 0}), "left beyond any canvas");
  ExpectFails(with(good, 9 + 8, {0xFF, 0xFF, 0xFF, 0x7F}), "region wider than a frame");
  // Sizes and stream.
  ExpectFails(with(good, sizes, {7, 0, 0, 0}), "stored size below 8", 0, false);
  ExpectFails(with(good, sizes, {0xFF, 0xFF, 0xFF, 0xFF}), "stored size beyond the data", 0, false);
  ExpectFails(with(good, sizes + 4, {0xFF, 0xFF, 0xFF, 0xFF}), "unpacked size of 4 GiB", 0, false);
  ExpectFails(with(good, sizes + 4, {4, 0, 0, 0}), "block shorter than its table", 0, false);
  ExpectFails(with(good, sizes + 4, {20, 0, 0, 0}), "block too short for the stream", 0, false);

  // Blocks that decode but do not fit: built by hand and compressed.
  auto withBlock = [&](const Bytes& block) { return test::WriteG00Type2Block(16, 16, regions, block); };
  // The uncompressed block as the writer builds it. Rewrapping it unchanged must decode, so each
  // failure below comes from the one field changed.
  const Bytes block = test::G00Block(regions);
  ASSERT_EQ(DecodeBytes(DecodeG00, withBlock(block)).result, 1);
  ExpectFails(withBlock(with(block, 0, {3})), "block names 3 regions", 0, false);
  ExpectFails(withBlock(with(block, 4, {0xFF, 0xFF, 0, 0})), "part list beyond the block", 0, false);
  ExpectFails(withBlock(with(block, 8, {0xFF, 0xFF, 0xFF, 0xFF})), "part list longer than the block", 0, false);
  ExpectFails(withBlock(with(block, 8, {2, 0, 0, 0})), "part list without its count", 0, false);
  // Offset 4 of the block holds where the first region's part list begins; the part damage below
  // is placed relative to it.
  const uint32_t list = LoadU32le(block, 4);
  ExpectFails(withBlock(with(block, list + 2, {0xFF, 0xFF})), "65,535 parts", 0, false);
  ExpectFails(withBlock(with(block, list + 116 + 6, {0xFF, 0x00})), "part wider than its list", 0, false);
  ExpectFails(withBlock(with(block, list + 116 + 8, {0xFF, 0xFF})), "part taller than its list", 0, false);
  // Sets the first list's length at 8 to 120 bytes, so the list ends inside a part's header.
  ExpectFails(withBlock(with(block, 8, {120, 0, 0, 0})), "list cut inside the part header", 0, false);
}

}  // namespace
}  // namespace zentrova
