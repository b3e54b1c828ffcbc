// DDS decoder (format 9): uncompressed RGB, luminance and alpha surfaces
// and block-compressed surfaces (DXT1 to DXT5, BC4 to BC7), named by the
// pixel format or by the extended DX10 header. Only the top mipmap level
// (of the first face or array slice) is read.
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
//   76   pixel format: u32 size (32), u32 flags (0x1 alpha present,
//        0x2 alpha only, 0x4 four-character code, 0x40 RGB,
//        0x20000 luminance), 4-byte code, u32 bit count,
//        u32 red (luminance), green, blue, alpha masks
//   108  u32 caps x 4, u32 reserved
//   128  with the code "DX10", the extended header: u32 DXGI format,
//        u32 resource dimension, u32 misc flags, u32 array size,
//        u32 misc flags 2; the top surface at 148
//   128  otherwise the top surface, then the mipmaps
//
// Output, always top-down (biHeight = -height):
//   32-bit A8R8G8B8            -> 32-bit B,G,R,A as stored
//   24-bit R8G8B8              -> 24-bit B,G,R as stored
//   16-bit 1-5-5-5             -> 16-bit 5-5-5 as stored
//   16-bit 5-6-5               -> 16-bit 5-5-5 (lowest green bit dropped)
//   8-bit luminance L8         -> 8-bit with the grey ramp
//   16-bit A8L8                -> 32-bit B = G = R = luminance, A
//   8-bit alpha A8             -> 32-bit black with the alpha (0, 0, 0, A)
//   DXT1, DXT3, DXT5           -> 32-bit B,G,R,A (see codecs/S3tc.h)
//   BC4 ("ATI1", "BC4U", "BC4S") -> 8-bit grey with the grey ramp
//   BC5 ("ATI2", "BC5U", "BC5S") -> 24-bit, red and green from the two
//                                   channels, blue 0 (see codecs/S3tc.h)
//   BC6H unsigned and signed   -> 24-bit B,G,R, each half float clamped to
//                                 [0, 1] and scaled by 255, rounded
//   BC7                        -> 32-bit B,G,R,A (see codecs/Bptc.h)
// DX10 formats read (DXGI numbers): 70-72 DXT1 (BC1), 73-75 DXT3 (BC2),
// 76-78 DXT5 (BC3), 79-80 BC4, 81 BC4 signed, 82-83 BC5, 84 BC5 signed,
// 85 5-6-5, 86 1-5-5-5, 87, 90 and 91 A8R8G8B8, 65 A8, 94-95 BC6H, 96 BC6H
// signed, 97-99 BC7. The sRGB forms are shown as stored, without
// conversion. Any other DXGI format fails.
//
// Uncompressed rows are stored one pitch apart. Without the pitch flag the
// rows are unpadded (width x bytes per pixel), which is how the common
// writers store 24-bit and odd-width 16-bit surfaces; a linear size then
// names the whole surface and decides between unpadded rows and rows
// padded to 4 bytes. A pitch given in the header must be one of those two
// row sizes. Rows are padded to the frame's stride on the way in.
// Compressed surfaces need a width and height that are multiples of 4, and
// a linear size, when given, must be their size. The pixel data must be
// there in full.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeDds(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
