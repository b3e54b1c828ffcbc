// Fuzz target for the -lh5- / -lh7- decoder.
//
// Input: byte 0 bit 0 picks the method; bytes 1-2 give the destination
// size minus one (1 to 65,536 bytes); the rest is the stream. The
// destination is a heap block of exactly that size, so ASan reports any
// write past it, and the decode must be deterministic.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "package/Lha.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const uint32_t method = data[0] & 1;
  const uint32_t capacity = 1 + (uint32_t{data[1]} | uint32_t{data[2]} << 8);
  const uint8_t* source = data + 3;
  const auto sourceLength = static_cast<uint32_t>(size - 3);

  auto first = std::make_unique<uint8_t[]>(capacity);
  const bool ok = zentrova::LhaDecode(source, sourceLength, first.get(), capacity, method);
  auto second = std::make_unique<uint8_t[]>(capacity);
  ZENTROVA_FUZZ_CHECK(zentrova::LhaDecode(source, sourceLength, second.get(), capacity, method) == ok);
  if (ok) ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), second.get(), capacity) == 0);
  return 0;
}
