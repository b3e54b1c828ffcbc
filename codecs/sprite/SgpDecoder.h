// SGP sprites (format 14): one picture of run-coded 5-6-5 rows, some
// colours premultiplied by a transparency level. Little-endian.
//
//   offset  size  field
//    0      4     "SGP" followed by the byte 0x1A
//    4      1     0x02
//    5      1     0x09
//    6      2     height (u16)
//    8      2     width (u16)
//   10      3     not read
//   13      ...   rows, top row first
//
// A row is a u16 byte count L and L bytes of run codes; the next row
// begins where the last run code of the row ended (a code may pass the
// row's L bytes). A run code is an operation byte, a u16 count n and data:
//
//   op        data after the count               pixels
//   0, 3, 4   n u16 colours                      n pixels, Expand565 of each
//   1         none                               n transparent pixels
//   2         n u16 colours, n transparency      n pixels, Unpremultiply565
//             bytes                              (colour k, byte k)
//   5         one u16 colour                     n pixels of Expand565(colour)
//   6         a transparency byte t, n colours   n pixels, Unpremultiply565(colour k, t)
//   7         one u16 colour, a transparency     n pixels of Unpremultiply565(colour, t)
//             byte t
//   other     -                                  the decode fails
//
// The frame is 32-bit top-down (B,G,R,A; transparent pixels 0). Pixels of
// a run beyond the row's width are dropped; pixels no run reaches stay
// transparent. A row count or run code that passes the end of the data
// fails the decode, as does a file whose rows cannot all hold their
// two-byte counts. Transparency levels above 31 count as 31.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeSgp(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
