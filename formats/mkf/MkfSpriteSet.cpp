#include "formats/mkf/MkfSpriteSet.h"

#include "core/ByteReader.h"

namespace zentrova {

std::optional<MkfSpriteSet> MkfSpriteSet::Parse(std::span<const uint8_t> data) {
  if (data.size() < 2 || data.size() > UINT32_MAX) return std::nullopt;
  const uint32_t words = LoadU16le(data, 0);
  // Every word the frames use lies inside the table, so a table that fits
  // in the data makes every lookup safe.
  const uint64_t tableBytes = uint64_t{words} * 2;
  if (tableBytes > data.size()) return std::nullopt;
  return MkfSpriteSet(data, words > 1 ? words - 1 : 0);
}

uint32_t MkfSpriteSet::WordAt(uint32_t index) const { return LoadU16le(data_, size_t{2} * index); }

bool MkfSpriteSet::Range(uint32_t k, uint32_t& start, uint32_t& end) const {
  if (k >= count_) return false;
  const uint64_t from = uint64_t{WordAt(k)} * 2;
  const uint64_t to = k + 1 < count_ ? uint64_t{WordAt(k + 1)} * 2 : data_.size();
  if (to <= from || to > data_.size()) return false;
  start = static_cast<uint32_t>(from);
  end = static_cast<uint32_t>(to);
  return true;
}

}  // namespace zentrova
