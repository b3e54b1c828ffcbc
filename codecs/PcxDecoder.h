// PCX pictures (format 1), from the 2-colour monochrome and the 16-colour
// EGA planar pictures of DOS games to 256-colour and true-colour ones.
//
// Layouts decoded (bits per pixel per plane x planes), with the frame each
// becomes; the frame is always top-down:
//   1 x 1          2 colours     1-bit, black (0) and white (1); the header
//                                palette is not used (writers leave it
//                                empty or fill it with anything)
//   1 x 2, 3, 4    4 to 16       4-bit; plane k gives bit k of the index
//   2 x 1          4 (CGA-style) 4-bit; four pixels a byte, first in the
//                                high bits
//   4 x 1          16            4-bit; two pixels a byte, first high
//     these take the first entries of the header's 16-colour palette
//   8 x 1          256           8-bit, the palette in the last 768 bytes
//   8 x 3          true colour   24-bit B,G,R from the red, green and blue
//                                planes of each line
//   8 x 4          with alpha    32-bit B,G,R,A, the fourth plane alpha; a
//                                picture whose alpha is 0 everywhere is made
//                                opaque (the plane was not used)
// Any other combination fails with its reason, as do a wrong signature or
// encoding, a line length shorter than the pixels of a line, and dimensions
// beyond the frame limits. The run-length stream is decoded across line
// boundaries; a run that passes the end of the image is cut there, and a
// stream that ends early leaves the remaining pixels 0 (zero padding, not a
// failure).
//
// The 128-byte header, little-endian:
//   0 u8 manufacturer (10)   1 u8 version   2 u8 encoding (1: run-length)
//   3 u8 bits per pixel per plane (1, 2, 4 or 8)
//   4 u16 Xmin   6 u16 Ymin   8 u16 Xmax   10 u16 Ymax (inclusive)
//  16 16 x (u8 red, green, blue) palette of pictures of up to 16 colours
//  65 u8 planes (1 to 4)     66 u16 bytes per line (of one plane)
// Then the run-length data of every line, plane after plane within a line;
// within a plane's line the pixels are packed from the high bits of each
// byte down. A byte below 0xC0 is one literal byte, a byte c >= 0xC0
// repeats the next byte (c & 0x3F) times. 256-colour pictures end with a
// marker byte 0x0C and 768 bytes of red, green, blue palette entries.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodePcx(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
