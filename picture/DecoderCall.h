// One call of a codec-table decoder with the failure handling every caller
// needs: the failure record is cleared first, exceptions (DataError from a
// byte reader, bad_alloc) are caught and turned into a failure, results
// outside the decoder contract count as failures, and the reason of any
// failure is returned in `detail`.
#pragma once

#include <cstdint>
#include <string>

#include "core/Diagnostics.h"
#include "picture/CodecTable.h"

namespace zentrova {

// Returns 0 (failure, `detail` filled and no buffer left), 1 (pixels in
// pixels.buffer, or a header-only decode when record->headerOnly is set) or
// kDecodedInPlace (pixels inside the memory source at pixels.inPlaceStart).
int CallDecoder(DecoderFn decoder, int32_t formatId, CAbstractFile& source, uint64_t start, uint32_t size,
                DecodedPixels& pixels, FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record,
                FailureDetail& detail);

// How a decoder is named in a failure detail: its row's name ("BMP"), or
// "format 12" for a row without one.
std::string DecoderName(int32_t formatId);

}  // namespace zentrova
