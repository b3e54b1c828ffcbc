#include "formats/mkf/MkfSpriteSet.h"

namespace zentrova {

std::optional<MkfSpriteSet> MkfSpriteSet::Parse(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < 2) return std::nullopt;
  const uint32_t words = uint32_t{data[0]} | uint32_t{data[1]} << 8;
  // Every word the frames use lies inside the table, so a table that fits
  // in the data makes every lookup safe.
  if (uint64_t{words} * 2 > size) return std::nullopt;
  return MkfSpriteSet(data, size, words > 1 ? words - 1 : 0);
}

uint32_t MkfSpriteSet::WordAt(uint32_t index) const {
  return uint32_t{data_[2 * index]} | uint32_t{data_[2 * index + 1]} << 8;
}

bool MkfSpriteSet::Range(uint32_t k, uint32_t& start, uint32_t& end) const {
  if (k >= count_) return false;
  const uint64_t from = uint64_t{WordAt(k)} * 2;
  const uint64_t to = k + 1 < count_ ? uint64_t{WordAt(k + 1)} * 2 : size_;
  if (to <= from || to > size_) return false;
  start = static_cast<uint32_t>(from);
  end = static_cast<uint32_t>(to);
  return true;
}

}  // namespace zentrova
