// Fuzz target for InflateBuffer / InflateExact.
//
// Input: byte 0 bit 0 picks the framing (0 zlib stream, 1 raw deflate);
// bytes 1-2 give the destination size minus one (1 to 65,536 bytes); the
// rest is the compressed stream. The destination is a heap block of exactly
// that size, so ASan reports any write past it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "package/Inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const int windowBits = (data[0] & 1) != 0 ? zentrova::kRawDeflate : zentrova::kZlibStream;
  const uint32_t capacity = 1 + (uint32_t{data[1]} | uint32_t{data[2]} << 8);
  const uint8_t* source = data + 3;
  const auto sourceLength = static_cast<uint32_t>(size - 3);

  auto destination = std::make_unique<uint8_t[]>(capacity);
  uint32_t length = capacity;
  const int status = zentrova::InflateBuffer(source, sourceLength, destination.get(), length, windowBits);
  if (status == 0) {
    ZENTROVA_FUZZ_CHECK(length <= capacity);
    // The exact form agrees with the produced length.
    ZENTROVA_FUZZ_CHECK(zentrova::InflateExact(source, sourceLength, destination.get(), length, windowBits));
  } else {
    ZENTROVA_FUZZ_CHECK(length == capacity);
    ZENTROVA_FUZZ_CHECK(!zentrova::InflateExact(source, sourceLength, destination.get(), capacity, windowBits));
  }
  return 0;
}
