// Monotonic high-resolution clock for decode timing and benchmarks.
#pragma once

#include <cstdint>

namespace zentrova::platform {

// Nanoseconds since an arbitrary fixed point; never goes backwards.
uint64_t MonotonicNanoseconds();

class Stopwatch {
 public:
  Stopwatch() : start_(MonotonicNanoseconds()) {}
  void Restart() { start_ = MonotonicNanoseconds(); }
  uint64_t ElapsedNanoseconds() const { return MonotonicNanoseconds() - start_; }
  double ElapsedMilliseconds() const { return static_cast<double>(ElapsedNanoseconds()) / 1e6; }

 private:
  uint64_t start_;
};

}  // namespace zentrova::platform
