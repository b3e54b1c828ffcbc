// Fuzz target for the LS decoder.
//
// Input: a u32 (little-endian) giving the destination length (taken modulo
// 256 KiB + 1), one byte that seeds the literal table (a rotation of the
// identity), then the stream, copied into a heap block of exactly its
// length. The destination is a heap block of exactly that length. A decode
// that succeeds gives the same bytes again, and its every prefix is what a
// shorter destination receives; a failure says why.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Diagnostics.h"
#include "formats/koei/LsDecode.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrova;
  if (size < 5 || size > (1u << 20)) return 0;
  const uint32_t room =
      (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24) %
      ((1u << 18) + 1);
  uint8_t table[kLsLiteralTableBytes];
  for (uint32_t k = 0; k < kLsLiteralTableBytes; ++k) table[k] = static_cast<uint8_t>(k + data[4]);
  const auto length = static_cast<uint32_t>(size - 5);
  auto stream = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  if (length != 0) std::memcpy(stream.get(), data + 5, length);

  auto first = std::make_unique_for_overwrite<uint8_t[]>(room == 0 ? 1 : room);
  ClearFailure();
  const bool ok = LsDecodeStream(stream.get(), length, table, first.get(), room);
  if (!ok) {
    ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    return 0;
  }
  auto second = std::make_unique_for_overwrite<uint8_t[]>(room == 0 ? 1 : room);
  ZENTROVA_FUZZ_CHECK(LsDecodeStream(stream.get(), length, table, second.get(), room));
  ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), second.get(), room) == 0);
  if (room != 0) {
    const uint32_t shorter = room / 2;
    auto half = std::make_unique_for_overwrite<uint8_t[]>(shorter == 0 ? 1 : shorter);
    ZENTROVA_FUZZ_CHECK(LsDecodeStream(stream.get(), length, table, half.get(), shorter));
    ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), half.get(), shorter) == 0);
  }
  // The entry decoder copies a stream as long as its destination unchanged.
  if (length == room && room != 0) {
    ZENTROVA_FUZZ_CHECK(LsDecode(stream.get(), length, table, second.get(), room));
    ZENTROVA_FUZZ_CHECK(std::memcmp(second.get(), stream.get(), room) == 0);
  }
  return 0;
}
