// Tile order and image order (RearrangeTiles.h).
#include "formats/koei/RearrangeTiles.h"

#include <cstring>

#include "core/Limits.h"

namespace zentrova {

PixelBuffer RearrangeTiles(const uint8_t* pixels, int32_t width, int32_t height, uint32_t bits, uint32_t tileWidth,
                           uint32_t tileHeight, TileDirection direction) {
  if (pixels == nullptr || width <= 0 || height == 0 || bits == 0 || tileWidth == 0 || tileHeight == 0) {
    return nullptr;
  }
  // A negative height (bottom-up rows) counts by its magnitude.
  const auto rows = static_cast<uint64_t>(AbsHeight(height));
  const auto columns = static_cast<uint64_t>(width);
  if (columns % tileWidth != 0 || rows % tileHeight != 0) return nullptr;
  // For example, at 4 bits a 16-pixel tile row is 64 bits and passes, a 24-pixel image row is 96
  // bits and passes, and a 20-pixel one (80 bits) fails.
  if ((uint64_t{tileWidth} * bits) % 32 != 0 || (columns * bits) % 32 != 0) return nullptr;
  const uint64_t tileRowBytes = uint64_t{tileWidth} * bits / 8;
  const uint64_t imageRowBytes = columns * bits / 8;
  const uint64_t total = imageRowBytes * rows;  // both factors below 2^32 and 2^31
  if (total > limits::kMaxFrameBytes) return nullptr;
  PixelBuffer out = AllocatePixels(total);
  if (!out) return nullptr;

  // For example, width 48, height 32, 16 × 16 tiles at 4 bits give 3 tiles per row, 6 tiles,
  // 8-byte tile rows, 128-byte tiles and 24-byte image rows.
  const uint64_t tilesPerRow = columns / tileWidth;
  const uint64_t tileCount = tilesPerRow * (rows / tileHeight);
  const uint64_t tileBytes = tileRowBytes * tileHeight;
  for (uint64_t t = 0; t < tileCount; ++t) {
    // imageX is the byte offset of the tile's column within an image row, and imageY is the tile's
    // first image row; in that example tile 4 gets imageX 8 and imageY 16.
    const uint64_t imageX = (t % tilesPerRow) * tileRowBytes;
    const uint64_t imageY = (t / tilesPerRow) * tileHeight;
    for (uint64_t r = 0; r < tileHeight; ++r) {
      const uint64_t inTiles = t * tileBytes + r * tileRowBytes;
      const uint64_t inImage = (imageY + r) * imageRowBytes + imageX;
      // Both directions use the same offset pair and only swap source and destination, so
      // ImageToTiles undoes TilesToImage.
      if (direction == TileDirection::TilesToImage) {
        std::memcpy(out.get() + inImage, pixels + inTiles, tileRowBytes);
      } else {
        std::memcpy(out.get() + inTiles, pixels + inImage, tileRowBytes);
      }
    }
  }
  return out;
}

}  // namespace zentrova
