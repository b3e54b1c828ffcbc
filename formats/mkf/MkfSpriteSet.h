// The sprite set of the DOS game's MKF archives: several RLE sprites in one
// sub-file, behind a table of word offsets.
//
//   offset 0   m x u16 word offsets w[0..m-1]; sprite k starts at byte
//              2 x w[k]
//   ...        the sprites
//
// w[0] is the table's size in words, and the set holds w[0] - 1 sprites.
// Sprite k runs from 2 x w[k] to 2 x w[k + 1]; the last one (k = count - 1)
// runs to the end of the sub-file. The map tiles of GOP.MKF are such sets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zentrova {

class MkfSpriteSet {
 public:
  // The table of a sub-file; nothing when the data cannot hold the first
  // word or when the table (2 x w[0] bytes) is larger than the data. The
  // data must outlive the object.
  static std::optional<MkfSpriteSet> Parse(std::span<const uint8_t> data);

  // w[0] - 1 (0 when w[0] is 0 or 1).
  uint32_t Count() const { return count_; }

  // The byte range of sprite k; false when k is not below Count() or the
  // range is empty, reversed or reaches past the data.
  bool Range(uint32_t k, uint32_t& start, uint32_t& end) const;

 private:
  MkfSpriteSet(std::span<const uint8_t> data, uint32_t count) : data_(data), count_(count) {}
  uint32_t WordAt(uint32_t index) const;

  std::span<const uint8_t> data_;
  uint32_t count_;
};

}  // namespace zentrova
