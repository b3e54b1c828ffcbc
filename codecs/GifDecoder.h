// GIF decoder (format 3).
//
// Every image block of the file is one frame of the picture; frames are not
// composited. A frame is an 8-bit bottom-up image of the logical screen's
// size: the image's rectangle holds its decoded pixels, every other pixel
// the transparent index in force at that image (0 when there is none). The
// frame record's offsets give the rectangle's top-left corner.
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
