// JPEG decoder (format 4), through libjpeg.
//
// Output, always top-down (biHeight = -height):
//   1 component (grey)            -> 24-bit B,G,R (the grey value three times)
//   3 components (YCbCr or RGB)   -> 24-bit B,G,R
//   4 components (CMYK or YCCK)   -> 32-bit B,G,R,A with alpha 255
// Other component counts fail.
//
// Four-component images are decoded to C,M,Y,K by the library (YCCK is
// turned into CMYK there) and then into RGB by the subtractive rule
// R = (255 - C) x (255 - K) / 255 (likewise G from M, B from Y), rounded
// to nearest. A file with an Adobe marker stores its CMYK inverted (the
// convention of the programs that write such files), so there the stored
// values already are 255 - C and 255 - K.
//
// The library's defaults are used for the inverse DCT (the accurate
// integer one) and for chroma upsampling (smooth). Library errors end the
// decode with failure and release everything; warnings are ignored, except
// that data ending before the image does is a failure (a truncated file).
// A header-only decode reads the markers up to the first scan and no
// further.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeJpeg(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
               int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
