#include "formats/mkf/MkfChunkTable.h"

#include "core/ByteReader.h"

namespace zentrova {

namespace {

constexpr uint32_t kSlotBytes = 4;

}  // namespace

std::optional<MkfChunkTable> MkfChunkTable::Parse(std::span<const uint8_t> data) {
  if (data.size() < kSlotBytes || data.size() > UINT32_MAX) return std::nullopt;
  const uint32_t tableBytes = LoadU32le(data, 0);
  // d[0 .. claimed] all lie inside the table, so a table inside the entry
  // makes every lookup safe.
  if (tableBytes > data.size()) return std::nullopt;
  const uint32_t slots = tableBytes / kSlotBytes;
  MkfChunkTable table(data, slots > 1 ? slots - 1 : 0);
  uint32_t start = 0;
  uint32_t end = 0;
  while (table.count_ < table.claimed_) {
    const bool sound = table.Range(table.count_, start, end);
    ++table.count_;
    if (!sound) break;  // this frame fails; none after it can be shown
  }
  return table;
}

uint32_t MkfChunkTable::OffsetAt(uint32_t index) const { return LoadU32le(data_, size_t{kSlotBytes} * index); }

bool MkfChunkTable::Range(uint32_t k, uint32_t& start, uint32_t& end) const {
  if (k >= claimed_) return false;
  const uint32_t first = OffsetAt(0);
  const uint32_t from = OffsetAt(k);
  const uint32_t to = OffsetAt(k + 1);
  if (from < first || to < from || to > data_.size()) return false;
  start = from;
  end = to;
  return true;
}

}  // namespace zentrova
