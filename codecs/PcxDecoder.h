// PCX pictures (format 1): 8 bits per pixel in one plane (256 colours, the
// palette in the last 768 bytes) or in three planes (24-bit colour).
//
// The frame is top-down: 8-bit rows with the file's palette, or 24-bit
// B,G,R rows interleaved from the red, green and blue planes of each line.
// Any other depth or plane count fails, as do a wrong signature or
// encoding, a line length shorter than the width, and dimensions beyond the
// frame limits. The run-length stream is decoded across line boundaries; a
// run that passes the end of the image is cut there, and a stream that ends
// early leaves the remaining pixels 0 (zero padding, not a failure).
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodePcx(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
