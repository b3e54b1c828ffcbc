// The PNG writer (format id 5), over libpng.
#pragma once

#include <cstdint>

#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CAbstractFile;

// Encoder of the codec table: writes the frame as a PNG from `start`.
//   1, 4, 8 bits: colour type 3 (palette) at that bit depth; PLTE holds
//     2^bits entries whatever biClrUsed says; when any of them has a
//     non-zero fourth byte, tRNS lists the fourth byte of every one.
//   16 bits: read as 5-5-5 (whatever the bit fields say), each component c
//     widened to (c << 3) | (c >> 2); colour type 2.
//   24 bits: colour type 2; 32 bits: colour type 6 (alpha from the fourth
//     byte). Blue-green-red order is swapped to PNG's red-green-blue.
// The PNG always starts with the top row, whatever the frame's orientation.
// zlib's default level, no interlacing. Plain or bit-field rows only.
// Returns 1 on success, 0 on failure (libpng errors included).
int EncodePng(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase* extra);

// The same writer for a frame it may not touch: the pixels and header are
// only read (the MNG writer encodes each frame through it).
bool WritePng(CAbstractFile& output, uint64_t start, const uint8_t* pixels, const FrameHeader& header);

}  // namespace zentrova
