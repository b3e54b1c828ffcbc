// Fuzz target for the DDS decoder (format 9): a header-only decode, then the
// full decode. The input is the whole file, placed inside a read-only memory
// file between a few bytes of noise, so that the decoder's range does not
// start at 0 and does not run to the end of the file. Every success must
// leave a valid header and, unless header-only, a buffer of the header's
// image size, which is read through to the last byte. Frames of more than 16
// MiB are only decoded header-only, to keep runs fast.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/DdsDecoder.h"
#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "picture/DecoderCall.h"
#include "picture/FrameHeader.h"

using namespace zentrova;

namespace {

constexpr size_t kNoise = 7;
constexpr uint64_t kMaxFuzzFrameBytes = 16u << 20;

#define CHECK(cond)                \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

// One decode; the image size of the frame, or 0 when it failed.
uint64_t DecodeOnce(CAbstractFile& file, uint32_t size, int32_t frame, bool headerOnly, uint32_t& frameCount) {
  FrameHeader header;
  FrameRecord record;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  // Through CallDecoder, as the picture model calls it: the decoder may
  // throw DataError or bad_alloc, which it turns into a failure.
  FailureDetail detail;
  const int result =
      CallDecoder(DecodeDds, kFormatDds, file, kNoise, size, pixels, header, frame, &frameCount, &record, detail);
  if (result == 0) {
    CHECK(pixels.buffer == nullptr);
    CHECK(!detail.empty());
    return 0;
  }
  CHECK(result == 1);
  CHECK(IsValidHeader(header));
  const uint64_t imageSize = ImageSize(header);
  CHECK(header.bmiHeader.biSizeImage == imageSize);
  if (headerOnly) {
    CHECK(pixels.buffer == nullptr);
    return imageSize;
  }
  CHECK(pixels.buffer != nullptr);
  volatile uint8_t sink = 0;
  uint8_t sum = 0;
  for (uint64_t i = 0; i < imageSize; ++i) sum = static_cast<uint8_t>(sum + pixels.buffer[i]);
  sink = sum;
  (void)sink;
  return imageSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  std::vector<uint8_t> bytes(kNoise + size + kNoise, 0xA5);
  if (size != 0) std::memcpy(bytes.data() + kNoise, data, size);
  CReadOnlyMemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
  const auto length = static_cast<uint32_t>(size);

  uint32_t frameCount = 0;
  const uint64_t imageSize = DecodeOnce(file, length, 0, true, frameCount);
  CHECK(frameCount == 1);
  if (imageSize == 0 || imageSize > kMaxFuzzFrameBytes) return 0;
  DecodeOnce(file, length, 0, false, frameCount);
  return 0;
}
