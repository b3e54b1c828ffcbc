// A runtime library with one decompressor export, for the binding tests:
// built once with QEB_TEST_UNPAK (only the documented two-argument
// `unpak`, as the game's own library has it) and once with
// QEB_TEST_UNPAK_BOUNDED (only `unpak_bounded`). Both run the project's
// decoder; the two-argument form takes the block's size field as the
// destination's length and, having no block length, reads as far as the
// stream's bits go.
#include <cstddef>
#include <cstdint>

#include "runtime/QebApi.h"
#include "runtime/Unpak.h"

namespace {

int32_t Result(const zentrova::qeb::UnpakResult& result) {
  return result.status == zentrova::qeb::UnpakStatus::kOk ? static_cast<int32_t>(result.written) : -1;
}

}  // namespace

extern "C" {

#if defined(QEB_TEST_UNPAK)
__attribute__((visibility("default"))) int32_t QEB_CALL unpak(const void* block, void* destination) {
  if (block == nullptr || destination == nullptr) return -1;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const uint32_t size = zentrova::qeb::UnpakDeclaredSize(bytes);
  return Result(
      zentrova::qeb::UnpakDecode(bytes, static_cast<size_t>(INT32_MAX), static_cast<uint8_t*>(destination), size));
}
#endif

#if defined(QEB_TEST_UNPAK_BOUNDED)
__attribute__((visibility("default"))) int32_t QEB_CALL unpak_bounded(const void* block, uint32_t blockLength,
                                                                      void* destination, uint32_t destinationLength) {
  if (block == nullptr || destination == nullptr) return -1;
  return Result(zentrova::qeb::UnpakDecode(static_cast<const uint8_t*>(block), blockLength,
                                           static_cast<uint8_t*>(destination), destinationLength));
}
#endif

}  // extern "C"
