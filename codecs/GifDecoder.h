// GIF decoder (format 3).
//
// Layout, little-endian:
//   0   "GIF87a" or "GIF89a"
//   6   screen descriptor: u16 width, u16 height, u8 flags (bit 7 global
//       table, bits 0-2 table size n: 2^(n+1) entries), u8 background,
//       u8 aspect
//   13  global colour table (3 bytes per entry, red, green, blue) when
//       flagged, then blocks:
//         0x21 label sub-blocks...   extension (0x01 plain text, 0xF9
//                                     graphic control, 0xFE comment,
//                                     0xFF application)
//         0x2C descriptor            image: u16 left, top, width, height,
//                                     u8 flags (bit 7 local table, bit 6
//                                     interlaced, bits 0-2 table size),
//                                     local table, u8 LZW code size, data
//                                     sub-blocks
//         0x3B                       trailer
//       A sub-block chain is a length byte and that many bytes, repeated
//       until a length of 0.
// The graphic control extension's first sub-block holds u8 flags (bit 0:
// a transparent index is given), u16 delay, u8 transparent index.
//
// Every image block of the file is one frame of the picture; frames are not
// composited. A frame is an 8-bit bottom-up image of the logical screen's
// size: the image's rectangle holds its decoded pixels, every other pixel
// the transparent index in force at that image (0 when there is none). An
// image whose rectangle reaches beyond the logical screen is clipped to the
// screen, as browsers show it; its pixels outside are decoded and dropped
// (decoding stops once every pixel on the screen is placed), and a
// rectangle larger than any frame may be (limits::kMaxFrameBytes pixels)
// fails.
// The frame record's offsets give the rectangle's top-left corner as
// stored (they may lie beyond the screen).
//
// The file is walked twice: once to count the frames (rejecting unknown
// extension labels and unexpected block bytes, so a malformed file fails as
// a whole), then up to the requested image, remembering the last graphic
// control extension. The palette is the image's local table, else the
// global table, else a grey ramp; with a transparent index every entry's
// fourth byte is 255 and the transparent entry's 0.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeGif(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
