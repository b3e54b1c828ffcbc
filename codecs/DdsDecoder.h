// DDS decoder (format 9): uncompressed RGB surfaces and DXT1, DXT3 and DXT5
// compressed surfaces. Only the top mipmap level is read.
//
// Output, always top-down (biHeight = -height):
//   32-bit A8R8G8B8            -> 32-bit B,G,R,A as stored
//   24-bit R8G8B8              -> 24-bit B,G,R as stored
//   16-bit 1-5-5-5             -> 16-bit 5-5-5 as stored
//   16-bit 5-6-5               -> 16-bit 5-5-5 (lowest green bit dropped)
//   DXT1, DXT3, DXT5           -> 32-bit B,G,R,A (see codecs/S3tc.h)
// Uncompressed rows are stored with the frame's row stride (a pitch given
// in the header must equal it). Compressed surfaces need a width and height
// that are multiples of 4. The pixel data starts at byte 128 and must be
// there in full.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeDds(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
