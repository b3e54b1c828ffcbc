// WFT decoder tests: frame counts and the importable rule, the skipping of
// reduced levels and palettes between images, the palette (swapped, or the
// grey ramp), and damaged files that must fail with a reason.
#include "codecs/texture/WftDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "support/ImageFixtures.h"
#include "support/TextureWriters.h"

namespace zentrova {
namespace {

using test::DecodeBytes;
using test::DecodeResult;
using test::WftImage;
using test::WftPatternData;
using test::WriteWft;
using Bytes = std::vector<uint8_t>;

WftImage Image(uint16_t width, uint16_t height, uint8_t bits, uint8_t levels, bool palette, uint32_t seed = 1) {
  WftImage image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  image.levels = levels;
  image.data = WftPatternData(width, height, bits, levels, seed);
  if (palette) {
    image.palette.resize(1024);
    for (size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = static_cast<uint8_t>(i * 3 + seed);
  }
  return image;
}

// The first height x stride bytes of an image's data: what the frame shows.
Bytes TopLevel(const WftImage& image) {
  const size_t bytes = test::WftLevelBytes(image.width, image.height, image.bits);
  return Bytes(image.data.begin(), image.data.begin() + static_cast<ptrdiff_t>(bytes));
}

void ExpectFrame(const DecodeResult& d, const WftImage& image) {
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biWidth, image.width);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -int32_t{image.height});
  EXPECT_EQ(d.header.bmiHeader.biBitCount, image.bits);
  const Bytes expected = TopLevel(image);
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, expected.size());
  EXPECT_EQ(Bytes(d.pixels.get(), d.pixels.get() + expected.size()), expected);
}

void ExpectFails(const Bytes& bytes, const std::string& why, int32_t frame = 0) {
  for (const bool headerOnly : {false, true}) {
    const DecodeResult d = DecodeBytes(DecodeWft, bytes, headerOnly, frame);
    EXPECT_EQ(d.result, 0) << why << (headerOnly ? " (header only)" : "");
    EXPECT_EQ(d.pixels, nullptr) << why;
    EXPECT_FALSE(d.failure.empty()) << why;
  }
}

TEST(CodecWft, ASetOfThreeImagesHasThreeFramesNoneImportable) {
  const std::vector<WftImage> images = {Image(6, 3, 8, 0, true, 1), Image(5, 4, 24, 1, false, 2),
                                        Image(3, 2, 32, 0, false, 3)};
  const Bytes file = WriteWft(images);
  for (int32_t frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const DecodeResult d = DecodeBytes(DecodeWft, file, false, frame);
    ExpectFrame(d, images[static_cast<size_t>(frame)]);
    EXPECT_EQ(d.frameCount, 3u);
    EXPECT_FALSE(d.record.importable);
  }
  ExpectFails(file, "frame 3 of 3", 3);
  ExpectFails(file, "frame -1", -1);
}

TEST(CodecWft, TheImportableRule) {
  struct Case {
    const char* name;
    WftImage image;
    bool importable;
  };
  WftImage flagWithoutBytes = Image(4, 4, 24, 0, false);
  flagWithoutBytes.paletteFlag = true;
  flagWithoutBytes.palette.assign(1024, 0);
  const Case cases[] = {
      {"8-bit with palette", Image(8, 4, 8, 0, true), true},
      {"24-bit without palette", Image(8, 4, 24, 0, false), true},
      {"8-bit without palette", Image(8, 4, 8, 0, false), false},
      {"24-bit with palette", flagWithoutBytes, false},
      {"8-bit with palette and a level", Image(8, 4, 8, 1, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeResult d = DecodeBytes(DecodeWft, WriteWft({c.image}));
    ExpectFrame(d, c.image);
    EXPECT_EQ(d.frameCount, 1u);
    EXPECT_EQ(d.record.importable, c.importable);
    // A header-only decode applies the rule too.
    EXPECT_EQ(DecodeBytes(DecodeWft, WriteWft({c.image}), true).record.importable, c.importable);
  }
}

TEST(CodecWft, TwoReducedLevelsComeBeforeThePaletteAndAreSkipped) {
  const WftImage levelled = Image(64, 32, 8, 2, true, 5);
  ASSERT_EQ(levelled.data.size(), 2048u + 512u + 128u);
  const WftImage next = Image(7, 3, 8, 0, true, 9);
  const Bytes file = WriteWft({levelled, next});
  // The palette follows the levels: 16 + 8 + 2,688 bytes into the file.
  ASSERT_EQ(std::memcmp(&file[16 + 8 + 2688], levelled.palette.data(), 1024), 0);

  const DecodeResult first = DecodeBytes(DecodeWft, file, false, 0);
  ExpectFrame(first, levelled);
  EXPECT_EQ(first.header.bmiHeader.biSizeImage, 2048u);
  // Palette entries are stored R,G,B: the frame has them B,G,R, fourth
  // byte kept.
  for (int i : {0, 1, 100, 255}) {
    const RGBQUAD& q = first.header.bmiColors[i];
    const uint8_t* stored = &levelled.palette[4 * static_cast<size_t>(i)];
    EXPECT_EQ(q.rgbBlue, stored[2]) << i;
    EXPECT_EQ(q.rgbGreen, stored[1]) << i;
    EXPECT_EQ(q.rgbRed, stored[0]) << i;
    EXPECT_EQ(q.rgbReserved, stored[3]) << i;
  }
  // The second image is found behind the levels and the palette.
  const DecodeResult second = DecodeBytes(DecodeWft, file, false, 1);
  ExpectFrame(second, next);
  EXPECT_EQ(second.header.bmiColors[1].rgbRed, next.palette[4]);
}

TEST(CodecWft, EightBitWithoutPaletteShowsGreyLevels) {
  const WftImage image = Image(5, 2, 8, 0, false);
  const DecodeResult d = DecodeBytes(DecodeWft, WriteWft({image}));
  ExpectFrame(d, image);
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& q = d.header.bmiColors[i];
    EXPECT_TRUE(q.rgbBlue == i && q.rgbGreen == i && q.rgbRed == i && q.rgbReserved == 0) << i;
  }
  // Rows are stored padded to the frame stride: 5 pixels take 8 bytes.
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 16u);
}

TEST(CodecWft, DamagedFilesFailWithAReason) {
  const WftImage image = Image(8, 4, 8, 1, true);
  const Bytes good = WriteWft({image, Image(4, 4, 32, 0, false)});
  ASSERT_EQ(DecodeBytes(DecodeWft, good, false, 1).result, 1);

  auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes damaged = good;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<ptrdiff_t>(offset));
    return damaged;
  };
  ExpectFails(with(0, {'W', 'F', 'T', 'Y'}), "signature");
  ExpectFails(with(4, {'0', '0', '2', '0'}), "version");
  ExpectFails(with(12, {0, 0, 0, 0}), "no images");
  ExpectFails(with(12, {0xFF, 0xFF, 0xFF, 0xFF}), "more images than the data can hold");
  ExpectFails(with(16 + 4, {7}), "bit count 7");
  ExpectFails(with(16, {0, 0}), "width 0");
  ExpectFails(Bytes(good.begin(), good.begin() + 16 + 8 + 20), "pixel data cut short");
  ExpectFails(Bytes(good.begin(), good.begin() + 16 + 8 + 32 + 8 + 500), "palette cut short");
  // The first image claims more rows than the data hold: the second
  // cannot be found.
  ExpectFails(with(16, {0xFF, 0xFF}), "image before too large", 1);
  // A huge image of 65,535 x 65,535 at 32 bits is beyond the frame limits.
  ExpectFails(WriteWft({WftImage{0xFFFF, 0xFFFF, 32, 0, {}, {}, false}}), "65,535 x 65,535");
}

}  // namespace
}  // namespace zentrova
