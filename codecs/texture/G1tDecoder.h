// G1T texture sets (format 76): a table of square-ish power-of-two
// textures, plain 32-bit or S3TC-compressed. One frame per texture.
//
// Layout, little-endian:
//   0    "GT1G"
//   4    4-byte version; "TNOF" marks a set whose textures start 4 bytes
//        later than their table entries say
//   8    u32 not read
//   12   u32 offset T of the texture table
//   16   u32 texture count (at least 1; the table must lie in the data)
//   T    u32 per texture: its offset relative to T (plus 4 for "TNOF")
//
// A texture: an 8-byte header, then its pixel data.
//   0    u8  low four bits must be 0
//   1    u8  pixel format (below)
//   2    u8  size: width = 2^(low four bits), height = 2^(high four bits)
//   3    5 bytes not read
//   8    the pixel data, rows top to bottom:
//          0  width x height x 4 bytes R,G,B,A
//          1  width x height x 4 bytes B,G,R,A
//          6  DXT1 blocks, width x height / 2 bytes
//          7  DXT3 blocks, width x height bytes
//          8  DXT5 blocks, width x height bytes
//        (the S3TC block rules are in codecs/S3tc.h; compressed textures
//        need a width and height that are multiples of 4)
//
// Output: 32-bit B,G,R,A, width x -height (top-down). Format 0 has its
// first and third byte of every pixel swapped.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeG1t(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
