// The maps of the DOS game (MAP.MKF entries, unpacked), drawn from the
// 32 x 15 diamond tiles of the GOP.MKF entry with the same entry number.
//
// Map data: 65,536 bytes, 128 rows x 128 columns x 2 layers of u16 cells,
// row-major, the two layer cells of a position adjacent (layer 0 first).
// A cell's tile number is its bits 0-7 plus bit 12 as bit 8:
// (c & 0xFF) | ((c >> 4) & 0x100); the other bits are ignored. Layer 0
// uses the number as it is; in layer 1, 0 means no tile and t means tile
// t - 1. Numbers beyond the tile set draw nothing.
//
// The picture is 2,064 x 2,056 palette indices, cleared to 0. The tile of
// column x, row y has its top-left corner at (16x, 16y + 8(x mod 2)): odd
// columns sit half a tile lower, which lays the diamonds edge to edge.
// Tiles are RLE sprites (MkfRleSprite.h) whose width and height fields are
// skipped and taken to be 32 and 15; transparent pixels leave the canvas
// as it is.
#pragma once

#include <cstdint>
#include <span>

namespace zentrova {

inline constexpr int32_t kMkfMapWidth = 2064;
inline constexpr int32_t kMkfMapHeight = 2056;
inline constexpr uint32_t kMkfMapSide = 128;
inline constexpr uint32_t kMkfMapBytes = kMkfMapSide * kMkfMapSide * 2 * 2;  // 65,536
inline constexpr uint32_t kMkfTileWidth = 32;
inline constexpr uint32_t kMkfTileHeight = 15;

// The tile a cell of the given layer draws, or -1 for none (before the
// comparison with the size of the tile set).
int32_t MkfCellTile(uint16_t cell, uint32_t layer);

// Draws the map onto `canvas` (kMkfMapWidth x kMkfMapHeight bytes, row
// stride kMkfMapWidth). Only cells that lie wholly inside the map data are
// drawn (at most the first kMkfMapBytes). False (nothing drawn) when the
// tile set's table does not fit in its data or the canvas is too small.
bool RenderMkfMap(std::span<const uint8_t> map, std::span<const uint8_t> tiles, std::span<uint8_t> canvas);

}  // namespace zentrova
