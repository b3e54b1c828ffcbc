// Tile order and image order: the test-side tile writer agrees with the
// product's tiles-to-image, image-to-tiles undoes it, and sizes that are no
// whole number of tiles or 32-bit rows are refused.
#include "formats/koei/RearrangeTiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/KoeiRawWriters.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

using testkit::Bytes;

// Masks each random byte to the bit depth: 0x0F keeps 4-bit values 0 to 15, and 0xFF keeps the
// whole byte.
Bytes Values(size_t count, uint64_t seed, uint8_t mask) {
  Bytes values = test::RandomBytes(count, seed);
  for (uint8_t& value : values) value &= mask;
  return values;
}

// Packs two values per byte, the first in the high nibble, which is the order 4-bit image rows
// use. A trailing odd value is left out, but every case below has an even pixel count.
Bytes PackNibbles(const Bytes& values) {
  Bytes packed;
  for (size_t i = 0; i + 1 < values.size(); i += 2)
    packed.push_back(static_cast<uint8_t>(values[i] << 4 | values[i + 1]));
  return packed;
}

TEST(RearrangeTiles, TilesBecomeTheImageAndBack) {
  struct Case {
    uint32_t width, height, bits, tileWidth, tileHeight;
  };
  // Tiles run both square and non-square. For example, 16 x 48 at 4 bits is 768 values packed into
  // 384 bytes, and 96 x 96 uses 48-pixel tiles.
  for (const Case& c : {Case{48, 32, 8, 16, 16}, Case{16, 48, 4, 16, 16}, Case{96, 96, 8, 48, 48},
                        Case{24, 16, 8, 8, 8}, Case{64, 8, 4, 8, 8}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.bits));
    // The seed width + bits gives each case its own values.
    const Bytes values = Values(size_t{c.width} * c.height, c.width + c.bits, c.bits == 4 ? 0x0F : 0xFF);
    const Bytes image = c.bits == 4 ? PackNibbles(values) : values;
    // The test-side tile writer must produce exactly as many bytes as the packed image. For
    // example, 48 x 32 at 8 bits is 1,536 bytes in both forms.
    const Bytes tiles = testkit::PixelsAsTiles(values, c.width, c.height, c.bits, c.tileWidth, c.tileHeight);
    ASSERT_EQ(tiles.size(), image.size());
    // A negative height (top-down rows) must give the same image bytes as a positive one, and both
    // must round-trip.
    for (const int32_t height : {static_cast<int32_t>(c.height), -static_cast<int32_t>(c.height)}) {
      PixelBuffer shown = RearrangeTiles(tiles.data(), static_cast<int32_t>(c.width), height, c.bits, c.tileWidth,
                                         c.tileHeight, TileDirection::TilesToImage);
      ASSERT_NE(shown, nullptr);
      // Only the image's byte count is compared, so anything the buffer holds past it is not
      // checked.
      EXPECT_EQ(Bytes(shown.get(), shown.get() + image.size()), image);
      PixelBuffer back = RearrangeTiles(shown.get(), static_cast<int32_t>(c.width), height, c.bits, c.tileWidth,
                                        c.tileHeight, TileDirection::ImageToTiles);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(Bytes(back.get(), back.get() + tiles.size()), tiles);
    }
  }
}

TEST(RearrangeTiles, SizesThatAreNoWholeTilesAreRefused) {
  const Bytes pixels(64 * 64, 1);
  struct Case {
    const char* what;
    const uint8_t* pixels;
    int32_t width, height;
    uint32_t bits, tileWidth, tileHeight;
  };
  // Each case breaks one rule. For example, 4-pixel tiles at 4 bits make 16-bit tile rows, and
  // 2^30 x 2^30 at 32 bits overflows any frame.
  const Case cases[] = {
      {"no pixels", nullptr, 16, 16, 8, 8, 8},
      {"width 0", pixels.data(), 0, 16, 8, 8, 8},
      {"negative width", pixels.data(), -16, 16, 8, 8, 8},
      {"height 0", pixels.data(), 16, 0, 8, 8, 8},
      {"width no whole tiles", pixels.data(), 20, 16, 8, 8, 8},
      {"height no whole tiles", pixels.data(), 16, 12, 8, 8, 8},
      {"tile rows not 32 bits", pixels.data(), 16, 16, 4, 4, 4},
      {"tile width 0", pixels.data(), 16, 16, 8, 0, 8},
      {"tile height 0", pixels.data(), 16, 16, 8, 8, 0},
      {"no bits", pixels.data(), 16, 16, 0, 8, 8},
      {"beyond the frame limits", pixels.data(), 1 << 30, 1 << 30, 32, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const TileDirection direction : {TileDirection::TilesToImage, TileDirection::ImageToTiles}) {
      // Every bad size must be refused in both directions.
      EXPECT_EQ(RearrangeTiles(c.pixels, c.width, c.height, c.bits, c.tileWidth, c.tileHeight, direction), nullptr);
    }
  }
}

}  // namespace
}  // namespace zentrova
