// The function types of the codec table, for the decoders and encoders that
// fill its rows. A decoder includes this header, not the table.
#pragma once

#include <cstdint>

#include "picture/FormatId.h"
#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CAbstractFile;

// Where a decoder leaves its pixels: a new buffer (result 1), or, for a
// decoder working on a memory source, in place inside the source's memory
// starting at inPlaceStart (result kDecodedInPlace).
struct DecodedPixels {
  PixelBuffer buffer;
  uint64_t inPlaceStart = 0;
};
inline constexpr int kDecodedInPlace = 2;

// decoder(source, start, size, pixels out, header out, frame, frame count
// out or null, frame record or null) -> 0 failure, 1 new buffer,
// kDecodedInPlace pixels inside the memory source.
// Rules: set *frameCount to 1 first (multi-frame formats set the real
// count); fail for frame != 0 in a one-frame format; reset and fill the
// header (biSizeImage through ComputeImageSize); with record->headerOnly
// return 1 once the header is complete; leave no buffer behind on failure.
// A decoder may throw DataError (a byte reader ran out of data) or
// std::bad_alloc: the one caller, CallDecoder, turns both into a failure
// named after the codec row.
using DecoderFn = int (*)(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                          FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record);

// encoder(output, start position, pixels, header, extra or null) -> non-zero
// on success. May change the header's bit count and the pixels' byte order.
using EncoderFn = int (*)(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header,
                          const ImageInfoBase* extra);

}  // namespace zentrova
