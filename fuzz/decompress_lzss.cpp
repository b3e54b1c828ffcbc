// Fuzz target for the three LZSS decoders.
//
// Input: byte 0 picks the decoder (0 classic F = 18, 1 classic F = 16,
// 2 runs, 3 extended runs, 4 behind a header; modulo 5); byte 1 is the
// fill byte of the classic form; bytes 2-3 give the destination size minus
// one (1 to 65,536 bytes); the rest is the stream. The destination is a heap
// block of exactly that size, so ASan reports any write past it. Each
// stream is decoded with and without the count of bytes written: both
// agree, and the count never exceeds the destination.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "package/Lzss.h"

namespace {

bool Decode(unsigned kind, uint8_t fill, const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
            uint32_t destinationLength, uint32_t* written) {
  using namespace zentrova;
  switch (kind) {
    case 0:
      return LzssDecode(source, sourceLength, destination, destinationLength, 18, fill, written);
    case 1:
      return LzssDecode(source, sourceLength, destination, destinationLength, 16, fill, written);
    case 2:
      return LzssRunDecode(source, sourceLength, destination, destinationLength, false, written);
    case 3:
      return LzssRunDecode(source, sourceLength, destination, destinationLength, true, written);
    default:
      return LzssHeaderDecode(source, sourceLength, destination, destinationLength, written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const unsigned kind = data[0] % 5;
  const uint8_t fill = data[1];
  const uint32_t capacity = 1 + (uint32_t{data[2]} | uint32_t{data[3]} << 8);
  const uint8_t* source = data + 4;
  const auto sourceLength = static_cast<uint32_t>(size - 4);

  auto first = std::make_unique<uint8_t[]>(capacity);
  uint32_t written = 0;
  const bool counted = Decode(kind, fill, source, sourceLength, first.get(), capacity, &written);
  if (counted) ZENTROVA_FUZZ_CHECK(written <= capacity);

  auto second = std::make_unique<uint8_t[]>(capacity);
  const bool exact = Decode(kind, fill, source, sourceLength, second.get(), capacity, nullptr);
  // Without a count, success means the destination was filled exactly.
  ZENTROVA_FUZZ_CHECK(exact == (counted && written == capacity));
  if (exact) ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), second.get(), capacity) == 0);
  return 0;
}
