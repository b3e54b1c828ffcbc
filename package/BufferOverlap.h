// Shared argument check of the buffer-to-buffer decompressors.
#pragma once

#include <cstdint>
#include <functional>

namespace zentrova::detail {

// True when [a, a + aLength) and [b, b + bLength) share a byte, or when the
// two start at the same address (even when one of them is empty). Pointers
// into unrelated arrays are compared through std::less, which gives a total
// order.
inline bool BuffersOverlap(const void* a, uint64_t aLength, const void* b, uint64_t bLength) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  if (pa == pb) return true;
  std::less<const uint8_t*> before;
  if (before(pa, pb)) return before(pb, pa + aLength);  // pa + aLength may be one past the end
  return before(pa, pb + bLength);
}

}  // namespace zentrova::detail
