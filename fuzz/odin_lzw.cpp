// Fuzz target for the Odin LZW decoder.
//
// Input: two bytes giving the destination length (little-endian, up to
// 65,535), then the stream, copied into a heap block of exactly its
// length. The destination is a heap block with a guard area after the
// destination length. Checked: nothing is written past the destination,
// a failure gives a reason, and a success is repeatable: the same bytes
// come out again into a fresh destination.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Diagnostics.h"
#include "formats/odin/OdinLzw.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrova;
  if (size < 2 || size > (1u << 20)) return 0;
  const uint32_t room = static_cast<uint32_t>(data[0] | data[1] << 8);
  const auto length = static_cast<uint32_t>(size - 2);
  auto stream = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  if (length != 0) std::memcpy(stream.get(), data + 2, length);

  constexpr uint32_t kGuard = 64;
  constexpr uint8_t kFill = 0xC3;
  auto first = std::make_unique<uint8_t[]>(room + kGuard);
  std::memset(first.get(), kFill, room + kGuard);
  ClearFailure();
  const bool ok = LzwDecode(stream.get(), length, first.get(), room);
  for (uint32_t i = room; i < room + kGuard; ++i) ZENTROVA_FUZZ_CHECK(first[i] == kFill);
  if (!ok) {
    ZENTROVA_FUZZ_CHECK(!LastFailure().what.empty());
    return 0;
  }
  auto second = std::make_unique<uint8_t[]>(room + 1);
  std::memset(second.get(), kFill, room + 1);
  ZENTROVA_FUZZ_CHECK(LzwDecode(stream.get(), length, second.get(), room));
  ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), second.get(), room) == 0);
  ZENTROVA_FUZZ_CHECK(second[room] == kFill);
  return 0;
}
