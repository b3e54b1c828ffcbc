// The chunk table of the DOS game's frame animations (RNG.MKF entries).
//
//   offset 0   (f + 1) x u32 offsets d[0..f]; f = d[0] / 4 - 1 frames
//   d[k]       frame k's chunk, up to d[k + 1]: a compressed delta program
//              (MkfDeltaProgram.h); empty when the two offsets are equal
//
// Frame k of the animation is the canvas after the programs of frames 0 to
// k, each applied in turn to a canvas that starts cleared to index 0.
#pragma once

#include <cstdint>
#include <optional>

namespace zentrova {

class MkfChunkTable {
 public:
  // The table of an entry of `size` bytes; nothing when the entry cannot
  // hold d[0] or when the table (d[0] bytes) is larger than the entry. The
  // data must outlive the object.
  static std::optional<MkfChunkTable> Parse(const uint8_t* data, uint32_t size);

  // d[0] / 4 - 1 (0 when d[0] is below 8).
  uint32_t Count() const { return count_; }

  // The byte range of chunk k (start == end for an empty chunk); false when
  // k is not below Count() or the range is reversed or passes the entry.
  bool Range(uint32_t k, uint32_t& start, uint32_t& end) const;

 private:
  MkfChunkTable(const uint8_t* data, uint32_t size, uint32_t count) : data_(data), size_(size), count_(count) {}
  uint32_t OffsetAt(uint32_t index) const;

  const uint8_t* data_;
  uint32_t size_;
  uint32_t count_;
};

}  // namespace zentrova
