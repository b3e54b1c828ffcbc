/*
 * Reads std::chrono::steady_clock, which never runs backwards, as whole nanoseconds since that
 * clock's own epoch.
 */
#include "platform/Clock.h"

#include <chrono>

namespace zentrova::platform {

uint64_t MonotonicNanoseconds() {
  auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

}  // namespace zentrova::platform
