// A destination buffer followed by guard bytes, for checking that a decoder
// given `size` bytes of room never writes beyond them (ASan checks the
// heap block as a whole, which includes the guard).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentrova::test {

class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  explicit GuardedBuffer(size_t size, uint8_t initial = 0x5A) : size_(size), bytes_(size + kGuard, initial) {
    for (size_t i = 0; i < kGuard; ++i) bytes_[size + i] = kGuardByte;
  }
  uint8_t* data() { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(size_); }
  bool GuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[size_ + i] != kGuardByte) return false;
    }
    return true;
  }
  std::vector<uint8_t> Prefix(size_t n) const { return {bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(n)}; }
  std::vector<uint8_t> Contents() const { return Prefix(size_); }

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

}  // namespace zentrova::test
