// EWSP sprite containers of the Odin games (".spr" entries, format id 19):
// SHP frames sharing one palette. Little-endian.
//
//   offset  size  field
//    0      4     signature "EWSP"
//    4      4     0x300 (other values are refused)
//    8      4     frame count n
//   12      4     frame table position
//   16      4     palette position: 256 RGB565 values
//   20      60    not used
//
// Frame table: n records of 12 bytes (u32 not used, u32 position of the
// frame's SHP file, u32 its size), positions from the start of the
// container. Each frame is an SHP file (formats/odin/ShpDecoder.h),
// normally of body kind 0x300 or 0x301 without a palette of its own,
// decoded with the container's palette. The frame table, the palette and
// the frame must lie inside the data.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

// Decodes frame `frame` through DecodeSHP; the container's palette is lent
// to it as the frame record's external palette (the caller's own is put
// back afterwards). The frame record gets what DecodeSHP gives it.
int DecodeEWSP(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
               int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
