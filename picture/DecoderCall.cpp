/*
 * Names codecs for failure messages and runs one decoder call so that every outcome is either a
 * success result passed through unchanged or 0 with a filled FailureDetail. Thrown data and memory
 * errors, unknown results and unexplained failures all take the 0 path with the pixels reset.
 */
#include "picture/DecoderCall.h"

#include <new>
#include <string>

#include "core/ByteReader.h"

namespace zentrova {

std::string DecoderName(int32_t formatId) {
  const CodecRow* row = FindCodec(formatId);
  if (row != nullptr && row->name != nullptr) return row->name;
  return "format " + std::to_string(formatId);
}

int CallDecoder(DecoderFn decoder, int32_t formatId, CAbstractFile& source, uint64_t start, uint32_t size,
                DecodedPixels& pixels, FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record,
                FailureDetail& detail) {
  detail = FailureDetail{};
  pixels = DecodedPixels{};
  // Clearing the shared last failure first means any failure found afterwards was reported during
  // this decoder call.
  ClearFailure();
  int result = 0;
  try {
    result = decoder(source, start, size, pixels, header, frame, frameCount, record);
  } catch (const DataError& e) {
    detail.format = DecoderName(formatId);
    detail.what = e.what();
    detail.offset = e.offset();
    detail.hasOffset = true;
    pixels = DecodedPixels{};
    return 0;
  } catch (const std::bad_alloc&) {
    detail.format = DecoderName(formatId);
    detail.what = "out of memory";
    pixels = DecodedPixels{};
    return 0;
  }

  const bool headerOnly = record != nullptr && record->headerOnly;
  std::string broken;
  // Success without a buffer is accepted only for header-only requests.
  if (result == 1 && pixels.buffer == nullptr && !headerOnly) broken = "decoder reported success without pixels";
  if (result != 0 && result != 1 && result != kDecodedInPlace) broken = "decoder returned an unknown result";
  if (result != 0 && broken.empty()) return result;

  pixels = DecodedPixels{};
  if (!broken.empty()) {
    detail.format = DecoderName(formatId);
    detail.what = broken;
  } else if (!LastFailure().empty()) {
    detail = LastFailure();
  } else {
    detail.format = DecoderName(formatId);
    detail.what = "the decoder of format id " + std::to_string(formatId) + " failed";
  }
  return 0;
}

}  // namespace zentrova
