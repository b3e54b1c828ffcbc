// Fuzz target for the NRV2B decompressor.
//
// Input: a u32 (little-endian) giving the destination length (taken modulo
// 256 KiB + 1), then the stream, copied into a heap block of exactly its
// length. The destination is a heap block of exactly that length. A decode
// that succeeds gives the same bytes again, and fails with one byte of room
// more or less (the output length is exact); a failure says why.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Diagnostics.h"
#include "formats/kingsoft/Nrv2b.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrova;
  if (size < 4 || size > (1u << 20)) return 0;
  const uint32_t room =
      (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24) %
      ((1u << 18) + 1);
  const auto length = static_cast<uint32_t>(size - 4);
  auto stream = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  if (length != 0) std::memcpy(stream.get(), data + 4, length);

  auto first = std::make_unique_for_overwrite<uint8_t[]>(room == 0 ? 1 : room);
  ClearFailure();
  const bool ok = Nrv2bDecompress(stream.get(), length, first.get(), room);
  if (!ok) {
    ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    return 0;
  }
  auto second = std::make_unique_for_overwrite<uint8_t[]>(room == 0 ? 1 : room);
  ZENTROVA_FUZZ_CHECK(Nrv2bDecompress(stream.get(), length, second.get(), room));
  ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), second.get(), room) == 0);

  auto larger = std::make_unique_for_overwrite<uint8_t[]>(room + 1);
  ZENTROVA_FUZZ_CHECK(!Nrv2bDecompress(stream.get(), length, larger.get(), room + 1));
  if (room != 0) {
    auto smaller = std::make_unique_for_overwrite<uint8_t[]>(room - 1 == 0 ? 1 : room - 1);
    ZENTROVA_FUZZ_CHECK(!Nrv2bDecompress(stream.get(), length, smaller.get(), room - 1));
  }
  return 0;
}
