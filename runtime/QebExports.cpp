// The exports of the runtime library (names and signatures in QebApi.h).
// Thin wrappers over the bounded decoder of Unpak.h; the library links
// nothing but that decoder and the C++ runtime.
#include <cstdint>

#include "runtime/QebApi.h"
#include "runtime/Unpak.h"

#if defined(_WIN32)
#define QEB_EXPORT __declspec(dllexport)
#else
#define QEB_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Sources of the two-argument form have no known length: this is as far as
// the decoder is allowed to look. It reads a byte only when the stream's
// bits reach it, so a well-formed block is never read past its end marker.
constexpr size_t kUnboundedSource = static_cast<size_t>(INT32_MAX);

int32_t Result(const zentrova::qeb::UnpakResult& result) {
  return result.status == zentrova::qeb::UnpakStatus::kOk ? static_cast<int32_t>(result.written) : -1;
}

}  // namespace

extern "C" {

// Expands a block into a destination sized from its size field. Returns the
// bytes written when the end marker is reached; -1 when the stream is
// damaged (it asks for more bytes than the size field, or for bytes before
// the start of the output), which the viewer rejects like any count that
// differs from the size field.
QEB_EXPORT int32_t QEB_CALL unpak(const void* block, void* destination) {
  if (block == nullptr || destination == nullptr) return -1;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const uint32_t size = zentrova::qeb::UnpakDeclaredSize(bytes);
  return Result(zentrova::qeb::UnpakDecode(bytes, kUnboundedSource, static_cast<uint8_t*>(destination), size));
}

// The same with both buffers bounded: -1 on any failure, including a
// stream that ends before its end marker.
QEB_EXPORT int32_t QEB_CALL unpak_bounded(const void* block, uint32_t blockLength, void* destination,
                                          uint32_t destinationLength) {
  if (block == nullptr || (destination == nullptr && destinationLength != 0)) return -1;
  return Result(zentrova::qeb::UnpakDecode(static_cast<const uint8_t*>(block), blockLength,
                                           static_cast<uint8_t*>(destination), destinationLength));
}

// Kept for completeness with the game's library: the size field halved.
QEB_EXPORT uint32_t QEB_CALL paksize(const void* block) {
  if (block == nullptr) return 0;
  return zentrova::qeb::UnpakDeclaredSize(static_cast<const uint8_t*>(block)) >> 1;
}

}  // extern "C"
