// ASF sprite of the KingSoft games' PAK packages (format id 52): several
// frames of one size, a palette, and runs with an alpha byte each.
//
// Layout, little-endian, offsets from the start of the data:
//   0    4    signature "ASF "
//   4    12   not used
//   16   4    width
//   20   4    height
//   24   4    frame count c
//   28   4    not used
//   32   4    colour count k
//   36   28   not used
//   64   4k   colours: blue, green, red, a fourth byte (ignored)
//   64+4k 8c  frame table: data offset from the start (u32), data size
//             (u32, not used)
//
// Frame data: the rows from the top; a row is a sequence of runs, each a
// count byte n and an alpha byte a:
//   a != 0   n colour numbers follow; each pixel is that colour with alpha a
//   a == 0   n transparent pixels
// A row ends as soon as its pixel count reaches or passes the width; the
// pixels of a run beyond the width are dropped (its colour numbers are
// still read), so a run never spills into the next row.
//
// Output: a 32-bit top-down frame of width x height; transparent pixels are
// 0 in all four bytes. Colour numbers at or beyond the colour count (or 256)
// read as black. Data that end inside the runs leave the rest transparent.
//
// Frame tables whose first entry is 0: such files hold each frame's offset
// relative to the end of the frame table (64 + 4k + 8c), so frame 0 starts
// right there; every frame's position is then that end plus its entry.
//
// Frame table and frame offset must lie inside the data, else the decode
// fails. The layout carries no frame delay: the frame record keeps its
// default.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeASF(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
