// SAF tiled sprites (format 30): frames made of tiles of 16-bit colours
// (version 5) or of palette indices (version 6). Little-endian; offsets
// are relative to the start of the SAF data.
//
// Header, 52 bytes (other offsets are not read):
//   offset  size  field
//    0      4     "SAF" followed by the version byte, 5 or 6
//    7      2     tile width (u16)
//    9      2     tile height (u16)
//   22      2     frame count (u16)
//   24      4     offset of the frame table (u32)
//   32      2     tile count (u16)
//   34      4     offset of the tile table (u32)
//   44      4     end offset of the last tile's data (u32)
//
// Frame table: frame count u32, the offset of each frame's record.
// Frame record:
//   0  2  column count (u16)
//   2  2  row count (u16)
//   4  .  columns x rows u16 tile numbers, row by row
// Tile table, tile codes and the grid: codecs/sprite/TileCodes.h (16-bit
// codes for version 5, 8-bit codes for version 6).
//
// A frame is columns x tile width pixels wide and rows x tile height high,
// 32-bit top-down (B,G,R,A; transparent pixels 0). Version 6 takes its
// colours from the palette the picture source supplies in the frame
// record (externalPalette); without one only a header-only decode
// succeeds. A frame record or a frame-table entry outside the data fails
// the decode.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeSaf(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
