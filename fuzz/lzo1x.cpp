// Fuzz target for the LZO1X decompressor.
//
// Input: a u32 (little-endian) giving the destination length (taken modulo
// 256 KiB + 1), then the stream, copied into a heap block of exactly its
// length. The destination is a heap block of exactly that length. A decode
// that succeeds must give the same bytes again through the allocating form
// and with trailing bytes allowed, and must fail with one byte of room more
// or less (the output length is exact).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "package/Lzo1x.h"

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
  const bool exact = Lzo1xDecompress(stream.get(), length, first.get(), room);
  auto padded = std::make_unique_for_overwrite<uint8_t[]>(room == 0 ? 1 : room);
  const bool trailing = Lzo1xDecompress(stream.get(), length, padded.get(), room, LzoInput::TrailingBytes);
  // Allowing bytes after the end never refuses a stream that uses them all.
  if (exact) ZENTROVA_FUZZ_CHECK(trailing);
  if (!trailing) return 0;
  ZENTROVA_FUZZ_CHECK(std::memcmp(first.get(), padded.get(), exact ? room : 0) == 0);

  std::unique_ptr<uint8_t[]> unpacked =
      Lzo1xUnpack(stream.get(), length, room, LzoInput::TrailingBytes, uint64_t{1} << 18);
  ZENTROVA_FUZZ_CHECK(unpacked != nullptr);
  ZENTROVA_FUZZ_CHECK(std::memcmp(unpacked.get(), padded.get(), room) == 0);

  auto larger = std::make_unique_for_overwrite<uint8_t[]>(room + 1);
  ZENTROVA_FUZZ_CHECK(!Lzo1xDecompress(stream.get(), length, larger.get(), room + 1, LzoInput::TrailingBytes));
  if (room != 0) {
    auto smaller = std::make_unique_for_overwrite<uint8_t[]>(room - 1 == 0 ? 1 : room - 1);
    ZENTROVA_FUZZ_CHECK(!Lzo1xDecompress(stream.get(), length, smaller.get(), room - 1, LzoInput::TrailingBytes));
  }
  return 0;
}
