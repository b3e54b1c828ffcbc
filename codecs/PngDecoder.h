// PNG decoder (format 5), through libpng.
//
// Output, always bottom-up (the first PNG row is the last buffer row):
//   palette, depth 1 or 8      -> 1 or 8 bits with the PLTE palette
//                                 (B,G,R, fourth byte from tRNS: the tRNS
//                                 alpha of the entries it lists, 255 for
//                                 the entries after them; 0 for all when
//                                 there is no tRNS)
//   palette, depth 2 or 4      -> 24-bit B,G,R (32-bit B,G,R,A with tRNS)
//   grey, depth 1, 4 or 8      -> 1, 4 or 8 bits with a grey ramp palette
//                                 (entry i of n is i x 255 / (n - 1))
//   grey, depth 2 or 16        -> 8 bits with the grey ramp
//   grey with tRNS or alpha    -> 32-bit B,G,R,A
//   RGB                        -> 24-bit B,G,R (32-bit with tRNS)
//   RGB with alpha             -> 32-bit B,G,R,A
// 16-bit samples keep their high byte. Interlaced images are decoded.
//
// libpng errors end the decode with failure and release everything;
// warnings are ignored. The data must run to the IEND chunk. Width and
// height are limited to the frame limits before anything is allocated,
// and the memory libpng may take for one ancillary chunk is bounded.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodePng(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

// The libpng version the decoder is built against, e.g. "1.6.39".
const char* PngLibraryVersion();

}  // namespace zentrova
