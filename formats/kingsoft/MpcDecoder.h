// MPC sprite of the KingSoft games' PAK packages (format id 51): several
// frames, each of its own size, a palette, and runs in one of two
// variants.
//
// Layout, little-endian, offsets from the start of the data:
//   0     3    "MPC"
//   12    1    "2"
//   14    1    "0" or "1"
//   76    4    frame count c
//   84    4    colour count k
//   96    4    flags; bit 1 selects the alpha run variant
//   128   4k   colours: blue, green, red, a fourth byte (the pixels are
//              opaque whatever it says)
//   128+4k 4c  frame offsets, relative to the frame area
//   128+4k+4c  frame area
// The other header bytes are not used.
//
// Frame, at frame area + offset:
//   0     4    data size (not used)
//   4     4    width
//   8     4    height
//   12    8    not used
//   20         runs, row by row
//
// Runs, flags bit 1 clear: a byte b
//   b >= 0x80   b - 0x80 transparent pixels
//   b <  0x80   b colour numbers follow (opaque)
// Runs, flags bit 1 set: a u16 w
//   bit 15 set  (w & 0x3FFF) transparent pixels
//   bit 14 set  (w & 0x3FFF) pixels follow, each an alpha byte a (0 to 31;
//               larger values count as 31) and a colour number; alpha
//               a x 255 / 31, rounded down
//   otherwise   w colour numbers follow (opaque)
// A row ends as soon as its pixel count reaches or passes the width; the
// pixels of a run beyond the width are dropped (its bytes are still read),
// so a run never spills into the next row.
//
// Output: a 32-bit top-down frame; transparent pixels are 0 in all four
// bytes. Colour numbers at or beyond the colour count (or 256) read as
// black. Data that end inside the runs leave the rest transparent. The frame
// table and the frame header must lie inside the data, else the decode
// fails.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeMPC(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
