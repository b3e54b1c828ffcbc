// WFT texture sets (format 72): several images, each with optional reduced
// levels and an optional palette. One frame per image.
//
// Layout, little-endian:
//   0    "WFTX"
//   4    "0010"
//   8    u32 not used
//   12   u32 image count (at least 1; every image needs 8 bytes)
//   16   the images, one after another
//
// An image: an 8-byte record, then its data.
//   0    u16 width
//   2    u16 height
//   4    u8  bits per pixel (1, 4, 8, 16, 24 or 32)
//   5    u8  palette flag: non-zero when a palette follows the levels
//   6    u8  number of reduced levels
//   7    u8  not used
//   8    the image: height rows of the frame stride of width and bits
//        (rows padded to 4 bytes), top row first
//        then each reduced level: width and height halved (rounding
//        down) once per level, height x its own stride bytes
//        then, with the palette flag, 1,024 bytes: 256 x (red, green,
//        blue, fourth byte)
//
// Output: width x -height (top-down) at the stored bit count, the rows as
// stored. An 8-bit image gets its palette with red and blue swapped (the
// fourth byte kept), or the grey ramp (i, i, i, 0) without one; other
// depths get no palette. The reduced levels are not shown.
//
// A frame may be imported over only when the file holds one image, the
// image has no reduced levels, and it has a palette exactly when it is
// 8-bit; otherwise the decoder clears the frame record's `importable`.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeWft(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
