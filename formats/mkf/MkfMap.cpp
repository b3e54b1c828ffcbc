// Map rendering (layout in MkfMap.h).
#include "formats/mkf/MkfMap.h"

#include <algorithm>

#include "core/ByteReader.h"
#include "formats/mkf/MkfRleSprite.h"
#include "formats/mkf/MkfSpriteSet.h"

namespace zentrova {

namespace {

// 2,064 x 2,056 = 4,243,584 bytes, computed in 64 bits.
constexpr uint64_t kCanvasBytes = uint64_t{kMkfMapWidth} * kMkfMapHeight;

// Draws one tile's runs with its top-left corner at (left, top), clipped
// to the canvas.
void DrawTile(std::span<const uint8_t> tile, uint32_t left, uint32_t top, std::span<uint8_t> canvas) {
  // Too short even for the skipped width and height fields, so the tile draws nothing.
  if (tile.size() < kMkfSpriteHeaderBytes) return;
  // The runs cover at most 32 x 15 = 480 pixels, whatever the tile's own header says; pixel p lies
  // at column p mod 32, row p / 32 of the tile.
  WalkMkfRuns(tile.subspan(kMkfSpriteHeaderBytes), uint64_t{kMkfTileWidth} * kMkfTileHeight,
              [&](uint64_t pixel, uint8_t index) {
                const uint64_t x = left + pixel % kMkfTileWidth;
                const uint64_t y = top + pixel / kMkfTileWidth;
                // Pixels outside the canvas are dropped rather than wrapped into the next row.
                if (x < static_cast<uint64_t>(kMkfMapWidth) && y < static_cast<uint64_t>(kMkfMapHeight)) {
                  canvas[static_cast<size_t>(y * kMkfMapWidth + x)] = index;
                }
              });
}

}  // namespace

int32_t MkfCellTile(uint16_t cell, uint32_t layer) {
  // Example: cell 0x1234 keeps 0x34 and moves bit 12 to bit 8, giving tile 0x134 = 308.
  const int32_t number = (cell & 0xFF) | ((cell >> 4) & 0x100);
  if (layer == 0) return number;
  return number == 0 ? -1 : number - 1;
}

bool RenderMkfMap(std::span<const uint8_t> map, std::span<const uint8_t> tiles, std::span<uint8_t> canvas) {
  if (canvas.size() < kCanvasBytes) return false;
  const std::optional<MkfSpriteSet> set = MkfSpriteSet::Parse(tiles);
  if (!set) return false;
  // A trailing odd byte and anything past 65,536 bytes are ignored; even i is layer 0, odd i is
  // layer 1.
  const size_t cells = std::min<size_t>(map.size(), kMkfMapBytes) / 2;
  for (size_t i = 0; i < cells; ++i) {
    const auto layer = static_cast<uint32_t>(i % 2);
    // Example: i = 259 is layer 1 of position 129, so x = 1, y = 1.
    const auto x = static_cast<uint32_t>((i / 2) % kMkfMapSide);
    const auto y = static_cast<uint32_t>((i / 2) / kMkfMapSide);
    const int32_t tile = MkfCellTile(LoadU16le(map, 2 * i), layer);
    uint32_t start = 0;
    uint32_t end = 0;
    // Empty cells and tiles missing from the set are skipped without failing the render.
    if (tile < 0 || !set->Range(static_cast<uint32_t>(tile), start, end)) continue;
    // The canvas is not cleared here; tiles only overwrite their opaque pixels.
    DrawTile(tiles.subspan(start, end - start), 16 * x, 16 * y + 8 * (x % 2), canvas);
  }
  return true;
}

}  // namespace zentrova
