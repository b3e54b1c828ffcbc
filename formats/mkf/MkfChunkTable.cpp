#include "formats/mkf/MkfChunkTable.h"

namespace zentrova {

std::optional<MkfChunkTable> MkfChunkTable::Parse(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < 4) return std::nullopt;
  const uint32_t tableBytes = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                              uint32_t{data[3]} << 24;
  // d[0 .. count] all lie inside the table, so a table inside the entry
  // makes every lookup safe.
  if (tableBytes > size) return std::nullopt;
  const uint32_t entries = tableBytes / 4;
  return MkfChunkTable(data, size, entries > 1 ? entries - 1 : 0);
}

uint32_t MkfChunkTable::OffsetAt(uint32_t index) const {
  const uint8_t* p = data_ + 4 * static_cast<uint64_t>(index);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool MkfChunkTable::Range(uint32_t k, uint32_t& start, uint32_t& end) const {
  if (k >= count_) return false;
  const uint32_t from = OffsetAt(k);
  const uint32_t to = OffsetAt(k + 1);
  if (to < from || to > size_) return false;
  start = from;
  end = to;
  return true;
}

}  // namespace zentrova
