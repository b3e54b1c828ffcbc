// Binary PPM pictures (format 8): "P6", width, height and a maximum of 255,
// then exactly width x height red, green, blue triples.
//
// The header follows the usual netpbm rules: fields separated by white
// space, comments from "#" to the end of the line between fields, and a
// single white-space byte before the pixels. The frame is 24-bit bottom-up
// (B,G,R). Failures (result 0, the reason recorded): any other magic (the
// ASCII "P3" among them), a maximum other than 255, zero or oversized
// dimensions, a header longer than 4 KiB, and pixel data that is shorter or
// longer than the image.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodePpm(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
