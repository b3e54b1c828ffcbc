// G00 pictures (format 92): type 0, one LZ-coded 24-bit picture; type 2,
// rectangular regions of a canvas, each one frame, whose pixels come in
// parts inside one LZ-coded block.
//
// Layout, little-endian:
//   0    u8  type: 0 or 2
//   1    u16 width of the whole picture (the canvas)
//   3    u16 height
// Type 0:
//   5    u32 stored size: the compressed bytes + 8
//   9    u32 unpacked size: width x height x 4
//   13   the 24-bit stream
// Type 2:
//   5    u32 region count N (the table must lie in the data)
//   9    N x 24 bytes: u32 left, top, right, bottom (inclusive;
//        right >= left, bottom >= top, not both right and bottom 0), two
//        u32 not used
//   9 + 24N  u32 stored size (compressed bytes + 8), u32 unpacked size,
//        then the byte stream, which unpacks into the block:
//          0      u32 N
//          4      N x (u32 offset of the region's part list, u32 its
//                 length), each list inside the block
//        a part list at its offset o:
//          o + 2    u16 part count
//          o + 116  the parts, one after another, inside the list:
//                   a 92-byte header (u16 x at 0, u16 y at 2, u16 width
//                   at 6, u16 height at 8; x and y from the region's
//                   top-left corner), then width x height B,G,R,A pixels
//
// Both streams have flag bytes read from bit 0 up: bit 1 a literal, bit 0
// a copy of earlier output (which may overlap the bytes it writes).
//   stream        literal                      copy
//   24-bit        3 bytes B,G,R: one pixel     u16 v: (v & 0xF) + 1 pixels
//                 with alpha 255               from v >> 4 pixels back
//   byte          1 byte                       u16 v: (v & 0xF) + 2 bytes
//                                              from v >> 4 bytes back
// The stream rules are in codecs/texture/LzOutcome.h. An unpacked size
// larger than the stream can give (eight times its length) or than a
// frame may be is refused unread.
//
// Output: 32-bit B,G,R,A, top-down. Type 0: the whole picture. Type 2: the
// region's rectangle, transparent where no part covers it, placed at
// (left, top) on a canvas of the picture's size; parts reaching outside
// the region are clipped to it.
#pragma once

#include <cstdint>
#include <span>

#include "codecs/texture/LzOutcome.h"
#include "picture/CodecTypes.h"

namespace zentrova {

// The 24-bit stream into B,G,R,A pixels (out.size() / 4 of them).
LzOutcome G00Decode24(std::span<const uint8_t> in, std::span<uint8_t> out);
// The byte stream.
LzOutcome G00DecodeBytes(std::span<const uint8_t> in, std::span<uint8_t> out);

int DecodeG00(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
