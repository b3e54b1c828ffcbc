// Decoders of the codec table that always fail: MNG (6) and TIFF (7), which
// are recognised but not decoded, and id 20, kept for formats that are known
// to be unreadable. Each records why it failed.
#pragma once

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeMngUnsupported(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                         FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record);
int DecodeTiffUnsupported(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                          FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record);
int DecodeAlwaysFails(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                      int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
