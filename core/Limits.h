// Central limits for data read from game files, and overflow-checked size
// arithmetic. Every count, size and offset taken from a file is checked
// against these (and against the real length of the data) before it is used
// to seek, allocate or loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace zentrova::limits {

// An entry that decodes to more than this is never read into memory
// (error code 8 of the picture model).
inline constexpr uint64_t kMaxDecodedEntry = 0x1400000;  // 20 MiB

// Most entries a package directory may declare.
inline constexpr uint64_t kMaxEntries = 1u << 22;

// Largest width or height of one frame.
inline constexpr int64_t kMaxDimension = 1 << 16;

// Largest pixel buffer one frame may need (width x height x 4 bytes at
// the largest sensible size).
inline constexpr uint64_t kMaxFrameBytes = 256ull << 20;

// Largest name read from a package directory, in bytes.
inline constexpr size_t kMaxNameBytes = 4096;

// Disk reads and writes go in pieces of at most this size.
inline constexpr uint32_t kDiskPiece = 4u << 20;

// Large copies inside files go in pieces of at most this size.
inline constexpr uint32_t kCopyPiece = 512u << 10;

// a * b, or nothing when the product does not fit in 64 bits.
constexpr std::optional<uint64_t> CheckedMul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::nullopt;
  return a * b;
}

// a + b, or nothing when the sum does not fit in 64 bits.
constexpr std::optional<uint64_t> CheckedAdd(uint64_t a, uint64_t b) {
  if (b > std::numeric_limits<uint64_t>::max() - a) return std::nullopt;
  return a + b;
}

// True when [offset, offset + length) lies inside [0, total).
constexpr bool RangeFits(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}

}  // namespace zentrova::limits
