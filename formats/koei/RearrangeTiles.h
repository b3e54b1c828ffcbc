// Tile order and image order of the KOEI raw pictures.
//
// Some raw pictures store their pixels as a sequence of tiles rather than
// as image rows: tile after tile, each tile's rows one after the other,
// the tiles running left to right, then top to bottom over the image.
//
//   tiles:  tile 0 rows 0..th-1 | tile 1 rows 0..th-1 | ...
//   image:  tile t sits at column t mod (width / tw), row t div (width / tw)
//
// A tile row holds tw x bits / 8 bytes, an image row width x bits / 8;
// both must be whole multiples of 4 bytes, so the image rows need no
// padding and the buffer is exactly width x bits x |height| / 8 bytes.
#pragma once

#include <cstdint>

#include "picture/FrameHeader.h"

namespace zentrova {

enum class TileDirection : uint8_t {
  TilesToImage,
  ImageToTiles,
};

// The pixels rearranged into a new buffer, or null when the sizes do not
// allow it: no pixels, a width of 0 or less, a height of 0, a tile size or
// bit count of 0, a width or |height| that is not a whole number of tiles,
// a tile row or an image row that is not a multiple of 32 bits, or a buffer
// beyond the frame limits. `pixels` must hold width x bits x |height| / 8
// bytes; all sizes are computed in 64 bits. The caller keeps its own buffer
// when the result is null.
PixelBuffer RearrangeTiles(const uint8_t* pixels, int32_t width, int32_t height, uint32_t bits, uint32_t tileWidth,
                           uint32_t tileHeight, TileDirection direction);

}  // namespace zentrova
