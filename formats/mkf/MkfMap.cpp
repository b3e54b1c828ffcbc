// Map rendering (layout in MkfMap.h).
#include "formats/mkf/MkfMap.h"

#include "formats/mkf/MkfRleSprite.h"
#include "formats/mkf/MkfSpriteSet.h"

namespace zentrova {

namespace {

// Draws one tile's runs with its top-left corner at (left, top), clipped
// to the canvas.
void DrawTile(const uint8_t* tile, uint32_t size, uint32_t left, uint32_t top, uint8_t* canvas) {
  if (size < kMkfSpriteHeaderBytes) return;
  WalkMkfRuns(tile + kMkfSpriteHeaderBytes, size - kMkfSpriteHeaderBytes, uint64_t{kMkfTileWidth} * kMkfTileHeight,
              [&](uint64_t pixel, uint8_t index) {
                const uint64_t x = left + pixel % kMkfTileWidth;
                const uint64_t y = top + pixel / kMkfTileWidth;
                if (x < static_cast<uint64_t>(kMkfMapWidth) && y < static_cast<uint64_t>(kMkfMapHeight)) {
                  canvas[y * kMkfMapWidth + x] = index;
                }
              });
}

}  // namespace

int32_t MkfCellTile(uint16_t cell, uint32_t layer) {
  const int32_t number = (cell & 0xFF) | ((cell >> 4) & 0x100);
  if (layer == 0) return number;
  return number == 0 ? -1 : number - 1;
}

bool RenderMkfMap(const uint8_t* map, uint32_t mapSize, const uint8_t* tiles, uint32_t tilesSize, uint8_t* canvas) {
  const std::optional<MkfSpriteSet> set = MkfSpriteSet::Parse(tiles, tilesSize);
  if (!set) return false;
  const uint32_t cells = (mapSize < kMkfMapBytes ? mapSize : kMkfMapBytes) / 2;
  for (uint32_t i = 0; i < cells; ++i) {
    const uint32_t layer = i % 2;
    const uint32_t x = (i / 2) % kMkfMapSide;
    const uint32_t y = (i / 2) / kMkfMapSide;
    const auto cell = static_cast<uint16_t>(map[2 * i] | map[2 * i + 1] << 8);
    const int32_t tile = MkfCellTile(cell, layer);
    uint32_t start = 0;
    uint32_t end = 0;
    if (tile < 0 || !set->Range(static_cast<uint32_t>(tile), start, end)) continue;
    DrawTile(tiles + start, end - start, 16 * x, 16 * y + 8 * (x % 2), canvas);
  }
  return true;
}

}  // namespace zentrova
