// SHD shadow mask of the KingSoft games' PAK packages (format id 53):
// several frames, each of its own size, of one bit of information per
// pixel: shadow or nothing.
//
// Layout, little-endian, offsets from the start of the data:
//   0     3    "SHD"
//   76    4    frame count c
//   128   4c   frame offsets, relative to the frame area
//   128+4c     frame area
// The other header bytes are not used.
//
// Frame, at frame area + offset:
//   0     4    not used
//   4     4    width
//   8     4    height
//   12    8    not used
//   20         runs, row by row: a byte b
//                b >= 0x80   b - 0x80 pixels of value 255 (nothing)
//                b <  0x80   b pixels of value 0 (shadow)
// A row ends as soon as its pixel count reaches or passes the width; the
// pixels of a run beyond the width are dropped, so a run never spills into
// the next row.
//
// Output: an 8-bit top-down frame whose palette entry i is grey (i, i, i),
// with fourth byte 255 for entry 0 and 0 for the others: value 0 is the
// opaque black shadow, value 255 transparent. Pixels the data do not reach
// are 255. The frame table and the frame header must lie inside the data,
// else the decode fails.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeSHD(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
