// Fuzz target for the LZP2 decoder.
//
// The whole input is the packed data. The allocating form runs with a cap
// of 1 MiB on the unpacked size; when the header's size is at most that,
// the caller-buffer form decodes into a heap block of exactly that size
// (ASan reports any write past it) and must agree with the first: a
// size the data cannot produce fails both ways.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "package/Lzp2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kCap = 1u << 20;
  if (size > (1u << 20)) return 0;
  const auto length = static_cast<uint32_t>(size);

  std::unique_ptr<uint8_t[]> allocated;
  uint32_t allocatedLength = 0;
  const bool ok = zentrova::Lzp2Decode(data, length, allocated, allocatedLength, kCap);
  if (ok) {
    ZENTROVA_FUZZ_CHECK(allocated != nullptr);
    ZENTROVA_FUZZ_CHECK(allocatedLength <= kCap);
  } else {
    ZENTROVA_FUZZ_CHECK(allocated == nullptr && allocatedLength == 0);
  }

  const std::optional<uint32_t> unpacked = zentrova::Lzp2UnpackedSize(data, length);
  if (!unpacked || *unpacked > kCap) {
    ZENTROVA_FUZZ_CHECK(!ok);
    return 0;
  }
  auto destination = std::make_unique<uint8_t[]>(*unpacked == 0 ? 1 : *unpacked);
  const bool given = zentrova::Lzp2Decode(data, length, destination.get(), *unpacked);
  ZENTROVA_FUZZ_CHECK(given == ok);
  if (ok) {
    ZENTROVA_FUZZ_CHECK(allocatedLength == *unpacked);
    ZENTROVA_FUZZ_CHECK(std::memcmp(allocated.get(), destination.get(), allocatedLength) == 0);
  }
  return 0;
}
