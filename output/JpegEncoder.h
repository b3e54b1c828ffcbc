// The JPG writer (format id 4), over libjpeg (libjpeg-turbo).
#pragma once

#include <cstdint>

#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CAbstractFile;

// Encoder of the codec table: writes the frame as a baseline JFIF with
// three YCbCr components at libjpeg's default quality (75) and chroma
// subsampling, top row first, from `start`. Every viewer opens such a file;
// a four-component file with an alpha channel is never written.
//   8 bits: each pixel takes its palette entry (the fourth byte, alpha, is
//     dropped); 16 bits: read as 5-5-5 (whatever the bit fields say), each
//     component c becoming c << 3; 24 bits: as they are; 32 bits: the alpha
//     byte is dropped.
//   1 and 4 bits, and compressed rows, are refused.
// The compressed stream is built in memory and written in one go, so a
// failing encode writes nothing. Returns 1 on success, 0 on failure.
int EncodeJpeg(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase* extra);

}  // namespace zentrova
