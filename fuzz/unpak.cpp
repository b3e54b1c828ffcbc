// Fuzz target for the runtime library's decompressor, in its bounded form.
//
// Input: bytes 0-1 give the destination size minus one (1 to 65,536 bytes);
// the rest is the compressed block (size field included), copied into a
// heap block of exactly its length so that ASan reports any read past it.
// The destination is a heap block of exactly its size as well. A decode
// never reports more bytes than the destination holds, gives the same
// result twice, and a successful decode gives the same bytes in a larger
// destination.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "runtime/QebApi.h"
#include "runtime/Unpak.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zentrova::qeb::UnpakDecode;
  using zentrova::qeb::UnpakStatus;
  if (size < 2 || size > (1u << 20)) return 0;
  const size_t room = 1 + (size_t{data[0]} | size_t{data[1]} << 8);
  const size_t length = size - 2;
  auto block = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  if (length != 0) std::memcpy(block.get(), data + 2, length);

  auto first = std::make_unique<uint8_t[]>(room);
  const auto a = UnpakDecode(block.get(), length, first.get(), room);
  ZENTROVA_FUZZ_CHECK(a.written <= room);
  ZENTROVA_FUZZ_CHECK(a.read <= length || a.status == UnpakStatus::kBadArguments);
  ZENTROVA_FUZZ_CHECK(a.read <= zentrova::qeb::UnpakMaxBlockRead(static_cast<uint32_t>(room)));
  if (length < 4) ZENTROVA_FUZZ_CHECK(a.status == UnpakStatus::kBadArguments);

  auto second = std::make_unique<uint8_t[]>(room);
  const auto b = UnpakDecode(block.get(), length, second.get(), room);
  ZENTROVA_FUZZ_CHECK(a.status == b.status && a.written == b.written && a.read == b.read);
  ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), second.get(), a.written) == 0);

  if (a.status == UnpakStatus::kOk) {
    auto larger = std::make_unique<uint8_t[]>(room + 100);
    const auto c = UnpakDecode(block.get(), length, larger.get(), room + 100);
    ZENTROVA_FUZZ_CHECK(c.status == UnpakStatus::kOk && c.written == a.written);
    ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), larger.get(), a.written) == 0);
  }
  return 0;
}
