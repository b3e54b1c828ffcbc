// Truevision TGA pictures (format 2): colour-mapped (types 1 and 9, 8-bit
// indices), true-colour (types 2 and 10, 15/16, 24 or 32 bits) and grey
// (types 3 and 11, 8 bits, or 16 bits of grey then alpha), uncompressed or
// run-length encoded.
//
// The frame keeps the file's row order: a bottom-left origin gives a
// positive height, a top-left origin (descriptor bit 0x20) a negative one.
// A right-to-left picture (descriptor bit 0x10) has each row mirrored, so
// the frame always runs left to right. 16-bit pixels stay 16-bit (the
// file's 5-5-5 layout is the frame's), 32-bit pixels keep their alpha,
// grey-and-alpha pixels become 32-bit B,G,R,A with B = G = R = grey; in
// both cases a frame whose alpha bytes are all 0 is made opaque. Colour
// maps: 2-byte entries through the 5-5-5 expansion (fourth byte 255),
// 3-byte entries with fourth byte 0, 4-byte entries with their alpha; 8-bit
// grey pictures get the grey ramp.
//
// Failures (result 0, the reason recorded): other image types, depths that
// do not fit the type, colour maps with entries of another size or reaching
// past entry 255, zero or oversized dimensions, and uncompressed data
// shorter than the image. Run-length data is decoded
// across rows up to width x height pixels; a packet that passes the end is
// cut there, and a stream that ends early leaves the remaining pixels 0.
//
// The 18-byte header, little-endian:
//   0 u8 identification length     1 u8 colour map type (non-zero: present)
//   2 u8 image type                3 u16 first map entry
//   5 u16 map length               7 u8 map entry bits
//   8 u16 x origin                10 u16 y origin
//  12 u16 width                   14 u16 height
//  16 u8 pixel depth              17 u8 descriptor (bits 0-3 alpha bits,
//                                    0x10 right-to-left, 0x20 top-left)
// Pixels: colour-mapped and grey 1 byte (16-bit grey: grey, then alpha);
// true colour 2 bytes (5-5-5, bit 15 alpha), 3 (B,G,R) or 4 (B,G,R,A).
// Then the identification field, the colour map and the pixels. Run-length
// packets: a byte with bit 7 set repeats the next pixel (byte & 0x7F) + 1
// times; otherwise (byte + 1) literal pixels follow.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeTga(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
