// Fuzz target for the YJ_1 decompressor.
//
// Input: the whole stream, copied into a heap block of exactly its length.
// The destination is a heap block of the header's uncompressed size (at
// most 1 MiB; larger claims are decoded into 1 MiB and must fail). A decode
// succeeds only when the header fits, gives the same bytes twice, and gives
// them again in a larger destination.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "formats/mkf/Yj1.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrova;
  if (size > (1u << 20)) return 0;
  const auto length = static_cast<uint32_t>(size);
  auto stream = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(stream.get(), data, size);

  Yj1Header header;
  const bool hasHeader = ReadYj1Header(stream.get(), length, header);
  const uint32_t room = hasHeader ? (header.unpackedSize < (1u << 20) ? header.unpackedSize : (1u << 20)) : 16;

  auto first = std::make_unique<uint8_t[]>(room == 0 ? 1 : room);
  const bool ok = DecompressYJ1(stream.get(), length, first.get(), room);
  if (!ok) return 0;
  ZENTROVA_FUZZ_CHECK(hasHeader);
  ZENTROVA_FUZZ_CHECK(header.unpackedSize == room);
  ZENTROVA_FUZZ_CHECK(header.packedSize <= length);

  auto second = std::make_unique<uint8_t[]>(room + 64);
  ZENTROVA_FUZZ_CHECK(DecompressYJ1(stream.get(), length, second.get(), room + 64));
  ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), second.get(), room) == 0);
  return 0;
}
