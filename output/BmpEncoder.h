// The BMP writer (format id 0): a Windows bitmap file holding the frame
// exactly as it is in memory.
#pragma once

#include <cstdint>

#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CAbstractFile;

// Encoder of the codec table. Writes, from `start` (64-bit seek):
//   14-byte file header: "BM", u32 file size = 14 + header size + image
//   size, two u16 zeros, u32 pixel offset = 14 + header size;
//   the header and palette as held in memory (HeaderSize bytes: 40, or 52
//   with bit fields, plus 4 per palette entry);
//   the image bytes unchanged (biSizeImage, or the rows' size when 0).
// Orientation, depth, bit fields and the alpha byte of 32-bit pixels are
// kept as they are. Returns 1 on success, 0 (nothing written) for a frame
// that fails CheckEncoderInput.
int EncodeBmp(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase* extra);

}  // namespace zentrova
