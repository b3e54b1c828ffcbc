// DDS decoder (format 9): uncompressed RGB surfaces and DXT1, DXT3 and DXT5
// compressed surfaces. Only the top mipmap level is read.
//
// Layout, little-endian:
//   0    "DDS "
//   4    u32 header size (124)
//   8    u32 flags: 0x1 caps, 0x2 height, 0x4 width, 0x8 pitch,
//        0x1000 pixel format, 0x20000 mipmap count, 0x80000 linear size
//   12   u32 height
//   16   u32 width
//   20   u32 pitch (with flag 0x8) or linear size (with flag 0x80000)
//   24   u32 depth, 28 u32 mipmap count, 32 11 x u32 reserved
//   76   pixel format: u32 size (32), u32 flags (0x4 four-character code,
//        0x40 RGB, 0x1 alpha present), 4-byte code, u32 bit count,
//        u32 red, green, blue, alpha masks
//   108  u32 caps x 4, u32 reserved
//   128  the top surface, then the mipmaps
//
// Output, always top-down (biHeight = -height):
//   32-bit A8R8G8B8            -> 32-bit B,G,R,A as stored
//   24-bit R8G8B8              -> 24-bit B,G,R as stored
//   16-bit 1-5-5-5             -> 16-bit 5-5-5 as stored
//   16-bit 5-6-5               -> 16-bit 5-5-5 (lowest green bit dropped)
//   DXT1, DXT3, DXT5           -> 32-bit B,G,R,A (see codecs/S3tc.h)
//
// Uncompressed rows are stored one pitch apart. Without the pitch flag the
// rows are unpadded (width x bytes per pixel), which is how the common
// writers store 24-bit and odd-width 16-bit surfaces; a linear size then
// names the whole surface and decides between unpadded rows and rows
// padded to 4 bytes. A pitch given in the header must be one of those two
// row sizes. Rows are padded to the frame's stride on the way in.
// Compressed surfaces need a width and height that are multiples of 4. The
// pixel data starts at byte 128 and must be there in full.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeDds(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
