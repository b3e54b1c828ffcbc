// SF2 tiled sprites (format 31): frames made of tiles of 16-bit colours,
// the tables and tiles optionally packed as one zlib stream.
// Little-endian; offsets are relative to the start of the SF2 data.
//
// Header, 60 bytes (other offsets are not read):
//   offset  size  field
//    0      4     "SF2" followed by the byte 5
//    7      2     tile width (u16)
//    9      2     tile height (u16)
//   11      1     'o': the bytes from C onwards are packed; else stored plainly
//   22      4     C: start of the packed region (u32)
//   30      2     frame count (u16)
//   32      4     offset of the frame table (u32)
//   40      2     tile count (u16)
//   42      4     offset of the tile table (u32)
//   52      4     end offset of the last tile's data (u32)
//   56      4     E: extra length of the packed region (u32)
//
// Frame table: frame count u32, the offset of each frame's record.
// Frame record, 24 bytes:
//    0  2  column count (u16)
//    2  2  row count (u16)
//    4  4  frame width (u32)
//    8  4  frame height (u32)
//   12 12  not used
//   24  .  columns x rows u16 tile numbers, row by row
// Tile table, 16-bit tile codes and the grid: codecs/sprite/TileCodes.h.
//
// Packed ('o'): at C lie 8 bytes that are not used, then a zlib stream to
// the end of the data that inflates to exactly end offset - C + E bytes,
// the contents of offsets C onwards. Frame table, frame records, tile
// table and tile data are then read from the inflated bytes at
// (offset - C); an offset outside that region fails the decode. The
// inflated length must be positive and at most 20 MiB, and no more than
// the stream could give (1,032 bytes per packed byte), before anything is
// allocated.
//
// The frame is the record's width x height, 32-bit top-down (B,G,R,A;
// transparent pixels 0). The tile grid may be larger than the frame (the
// tiles of the last column and row are cut to it) or smaller (the rest
// stays transparent).
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeSf2(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
