// PDT pictures (format 91), versions 10 and 11, with an optional alpha
// mask. One frame.
//
// Layout, little-endian:
//   0    "PDT1"
//   4    u8  "0" (version 10) or "1" (version 11)
//   5    u8  0
//   8    u32 total size S of the PDT data (at most the data given, at
//        least the end of the fixed part)
//   12   u32 width
//   16   u32 height
//   20   8 bytes not read
//   28   u32 offset M of the mask stream, 0 when there is none (between
//        the start of the colour or index stream and S)
//   32   version 10: the colour stream, to M (or S)
//        version 11: 1,024 bytes of palette, 256 x (blue, green, red,
//        fourth byte), then at 1,056 a table of 16 u32 copy lengths, then
//        at 1,120 the index stream, to M (or S)
//   M    the mask stream, to S
//
// The three streams are LZ-coded behind flag bytes read from the most
// significant bit down: bit 1 a literal, bit 0 a copy of earlier output
// (which may overlap the bytes it writes).
//   stream      literal                       copy
//   colours     3 bytes B,G,R: one pixel      u16 v: (v & 0xF) + 1 pixels
//               with alpha 255                from (v >> 4) + 1 pixels back
//   indices     1 byte                        u8 c: table[c & 0xF] bytes from
//                                             (c >> 4) + 2 bytes back
//   mask        1 byte                        u16 v: (v & 0xFF) + 2 bytes
//                                             from (v >> 8) + 1 bytes back
// An index copy is cut to the bytes left in the output, and output
// positions whose source lies before the start are written as 0. The
// stream rules in codecs/texture/LzOutcome.h apply otherwise. A stream
// longer than four bytes per output byte (plus 64) is refused unread: no
// picture needs that much.
//
// Output, top-down (biHeight = -height):
//   version 10: 32-bit B,G,R,A; alpha from the mask, 255 without one
//   version 11 with a mask: 32-bit, pixel i = palette[index i] with mask
//     byte i as alpha (the frame palette keeps the colours with fourth
//     byte 0)
//   version 11 without a mask: 8-bit indices, rows padded with zeros, and
//     the palette as stored
// Pixels the streams do not reach stay 0.
#pragma once

#include <cstdint>
#include <span>

#include "codecs/texture/LzOutcome.h"
#include "picture/CodecTypes.h"

namespace zentrova {

// Version-10 colours into B,G,R,A pixels (out.size() / 4 of them).
LzOutcome PdtDecodeColours(std::span<const uint8_t> in, std::span<uint8_t> out);
// Version-11 indices with the 16-entry copy-length table.
LzOutcome PdtDecodeIndices(std::span<const uint8_t> in, std::span<const uint32_t, 16> table, std::span<uint8_t> out);
// The mask stream.
LzOutcome PdtDecodeMask(std::span<const uint8_t> in, std::span<uint8_t> out);

int DecodePdt(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
