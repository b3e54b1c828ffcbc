// PCX pictures (format 1): 8 bits per pixel in one plane (256 colours, the
// palette in the last 768 bytes) or in three planes (24-bit colour).
//
// The frame is top-down: 8-bit rows with the file's palette, or 24-bit
// B,G,R rows interleaved from the red, green and blue planes of each line.
// Any other depth or plane count fails, as do a wrong signature or
// encoding, a line length shorter than the width, and dimensions beyond the
// frame limits. The run-length stream is decoded across line boundaries; a
// run that passes the end of the image is cut there, and a stream that ends
// early leaves the remaining pixels 0 (zero padding, not a failure).
//
// The 128-byte header, little-endian:
//   0 u8 manufacturer (10)   1 u8 version   2 u8 encoding (1: run-length)
//   3 u8 bits per pixel per plane
//   4 u16 Xmin   6 u16 Ymin   8 u16 Xmax   10 u16 Ymax (inclusive)
//  65 u8 planes              66 u16 bytes per line (of one plane)
// Then the run-length data of every line, plane after plane within a line:
// a byte below 0xC0 is one literal byte, a byte c >= 0xC0 repeats the next
// byte (c & 0x3F) times. 256-colour pictures end with a marker byte 0x0C and
// 768 bytes of red, green, blue palette entries.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodePcx(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
