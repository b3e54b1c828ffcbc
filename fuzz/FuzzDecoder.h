// The one harness of the decoder fuzz targets: a target is one line,
//   ZENTROVA_FUZZ_DECODERS(kFormatBmp, kFormatDib)
// naming the codec rows it feeds. Each row's decoder is looked up in the
// codec table and called through CallDecoder, as the picture model calls
// it. The input is placed inside a read-only memory file between a few bytes
// of noise, so that the decoder's range neither starts at 0 nor runs to the
// end of the file. Per decoder: a header-only decode, then every frame the
// input holds (up to four); frames of more than 16 MiB are only decoded
// header-only, to keep runs fast.
//
// Checked on every call: a failure leaves no buffer and gives a reason; a
// success leaves a valid header, at least one frame, and (unless
// header-only) a buffer of the header's image size without run-length or
// bit-field pixels, read through to its last byte so that the address
// sanitizer sees any short buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "picture/DecoderCall.h"
#include "picture/FrameHeader.h"

namespace zentrova::fuzz {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// One decode; returns the frame count the decoder reported (0 on failure)
// and leaves the frame's header in `header`.
inline uint32_t DecodeOnce(int32_t formatId, CAbstractFile& file, uint64_t start, uint32_t size, int32_t frame,
                           bool headerOnly, FrameHeader& header) {
  DecodedPixels pixels;
  FrameRecord record;
  record.headerOnly = headerOnly;
  uint32_t frameCount = 0;
  FailureDetail detail;
  const int result = CallDecoder(FindDecoder(formatId), formatId, file, start, size, pixels, header, frame, &frameCount,
                                 &record, detail);
  if (result == 0) {
    Check(pixels.buffer == nullptr && !detail.what.empty());
    return 0;
  }
  Check(result == 1 && IsValidHeader(header) && frameCount >= 1);
  if (headerOnly) return frameCount;
  const uint32_t compression = header.bmiHeader.biCompression;
  Check(pixels.buffer != nullptr && compression != BI_RLE8 && compression != BI_RLE4 && compression != BI_BITFIELDS);
  const uint64_t bytes = ImageSize(header);
  volatile uint8_t last = bytes != 0 ? pixels.buffer[bytes - 1] : 0;
  (void)last;
  return frameCount;
}

inline int FuzzDecoders(const uint8_t* data, size_t size, std::initializer_list<int32_t> formatIds) {
  if (size > (4u << 20)) return 0;
  constexpr size_t kBefore = 3;
  constexpr size_t kAfter = 5;
  std::vector<uint8_t> bytes(kBefore + size + kAfter, 0xA5);
  if (size != 0) std::memcpy(bytes.data() + kBefore, data, size);
  for (int32_t formatId : formatIds) {
    Check(FindDecoder(formatId) != nullptr);
    CReadOnlyMemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    const auto length = static_cast<uint32_t>(size);
    FrameHeader header;
    const uint32_t frames = DecodeOnce(formatId, file, kBefore, length, 0, true, header);
    if (frames == 0) continue;
    for (uint32_t frame = 0; frame < frames && frame < 4; ++frame) {
      const auto index = static_cast<int32_t>(frame);
      if (frame != 0 && DecodeOnce(formatId, file, kBefore, length, index, true, header) == 0) continue;
      if (ImageSize(header) <= (16u << 20)) DecodeOnce(formatId, file, kBefore, length, index, false, header);
    }
    // The frame after the last one does not exist.
    Check(DecodeOnce(formatId, file, kBefore, length, static_cast<int32_t>(frames), true, header) == 0);
  }
  return 0;
}

}  // namespace zentrova::fuzz

#define ZENTROVA_FUZZ_DECODERS(...)                                         \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    using namespace zentrova;                                               \
    return zentrova::fuzz::FuzzDecoders(data, size, {__VA_ARGS__});         \
  }
