// SPR sprite of the KingSoft online games' PAK-OL packages (format id 54):
// several frames placed on a common canvas, with 8-bit colour numbers and
// a palette or with 16-bit colours, and runs with an alpha byte each.
//
// Layout, little-endian, offsets from the start of the data:
//   0     4    signature "SPR" and 0
//   4     2    canvas width
//   6     2    canvas height
//   12    2    frame count c
//   14    2    colour count k
//   22    2    colour depth: 0 or 8 (8-bit colour numbers), 16 (16-bit
//              colours, no palette, k taken as 0); other depths are refused
//   32    3k   colours: red, green, blue
//   32+3k 8c   frame table: offset relative to the frame area (u32), frame
//              size including its 8-byte header (u32)
//   32+3k+8c   frame area
// The other header bytes are not used.
//
// Frame:
//   0     2    width
//   2     2    height
//   4     2    x on the canvas (signed)
//   6     2    y on the canvas (signed)
//   8          frame size - 8 bytes of runs
// The runs cover the frame's pixels in reading order, without regard to
// rows: a count byte n and an alpha byte a;
//   a == 0     n transparent pixels
//   depth 8    n colour numbers, one byte each: that colour with alpha a
//   depth 16   n u16 colours: red in bits 11-15, green 5-10, blue 0-4;
//              red and blue v become v x 255 / 31 (rounded down), green
//              4 x v; alpha a
// Decoding ends when the frame's bytes are used up; pixels past the last
// one of the frame are dropped.
//
// Output: a 32-bit top-down frame of width x height; transparent pixels are
// 0 in all four bytes. Colour numbers at or beyond the colour count (or 256)
// read as black. The frame record receives the canvas size and the frame's
// x and y, also for header-only decodes. The frame table and the frame (its
// size at least its header) must lie inside the data, else the decode
// fails. The layout carries no frame delay: the frame record keeps its
// default.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeSPR(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
