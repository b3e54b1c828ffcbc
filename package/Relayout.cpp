#include "package/Relayout.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

#include "core/Diagnostics.h"
#include "core/Limits.h"

namespace zentrova {
namespace {

constexpr const char* kFormat = "relayout";
constexpr uint32_t kNoPosition = std::numeric_limits<uint32_t>::max();

struct LayoutRecord {
  uint64_t offset = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t entry = 0;
};

// Each entry once, with the last change named for it, in the order of
// those last changes.
std::vector<EntryChange> LastChangePerEntry(const std::vector<EntryChange>& changes) {
  std::vector<EntryChange> kept;
  std::unordered_set<uint32_t> seen;
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    if (seen.insert(it->entry).second) kept.push_back(*it);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

bool Transfer(CAbstractFile& file, uint8_t* buffer, uint64_t from, uint64_t to, uint32_t length) {
  if (!file.SeekBegin64(static_cast<int64_t>(from)) || !file.ReadExact(buffer, length)) {
    ReportFailureAt(kFormat, from, "cannot read data to move");
    return false;
  }
  if (!file.SeekBegin64(static_cast<int64_t>(to)) || !file.WriteExact(buffer, length)) {
    ReportFailureAt(kFormat, to, "cannot write moved data");
    return false;
  }
  return true;
}

}  // namespace

std::optional<RelayoutPlan> PlanRelayout(CFileBase& reader, const std::vector<EntryChange>& changes) {
  if (!reader.IsOpen()) return std::nullopt;
  RelayoutPlan plan;
  plan.oldFileSize = reader.file->GetSize64();
  uint32_t count = reader.GetEntryCount();

  std::vector<LayoutRecord> records;
  records.reserve(count);
  plan.offsets.resize(count);
  plan.storedSizes.resize(count);
  plan.unpackedSizes.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    plan.offsets[i] = reader.GetEntryOffset(i);
    plan.storedSizes[i] = reader.GetEntrySize(i);
    plan.unpackedSizes[i] = reader.GetEntryUnpackedSize(i);
    if (reader.IsEntryExcluded(i)) continue;
    records.push_back({plan.offsets[i], plan.storedSizes[i], plan.unpackedSizes[i], i});
  }
  if (records.empty()) return plan;

  std::stable_sort(records.begin(), records.end(), [](const LayoutRecord& a, const LayoutRecord& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.storedSize < b.storedSize;
  });
  for (size_t k = 0; k < records.size(); ++k) {
    // The directory is untrusted: entries sharing bytes cannot be moved
    // apart, and one ending past the file cannot be moved at all.
    std::optional<uint64_t> end = limits::CheckedAdd(records[k].offset, records[k].storedSize);
    uint64_t limit = k + 1 < records.size() ? records[k + 1].offset : plan.oldFileSize;
    if (!end || *end > limit) {
      ReportFailureAt(kFormat, records[k].offset,
                      k + 1 < records.size() ? "entries overlap" : "entry ends beyond the file");
      return std::nullopt;
    }
  }

  std::vector<uint32_t> positionOf(count, kNoPosition);
  for (size_t k = 0; k < records.size(); ++k) positionOf[records[k].entry] = static_cast<uint32_t>(k);
  for (const EntryChange& change : LastChangePerEntry(changes)) {
    if (change.entry < count && positionOf[change.entry] != kNoPosition) plan.changes.push_back(change);
  }
  std::vector<EntryChange> walk = plan.changes;
  std::sort(walk.begin(), walk.end(), [&](const EntryChange& a, const EntryChange& b) {
    return positionOf[a.entry] < positionOf[b.entry];
  });

  // One pass over the records in file order. `delta` is the size change of
  // the changed entries before the current record, so its new offset is
  // its old one plus delta (never negative: every changed entry before it
  // lies wholly before it). Between two changed entries the bytes from the
  // old end of the first (s) to the old start of the second move to the
  // new end of the first (e).
  int64_t delta = 0;
  uint64_t s = 0;
  uint64_t e = 0;
  size_t next = 0;
  for (const LayoutRecord& record : records) {
    uint64_t newOffset = record.offset + static_cast<uint64_t>(delta);
    plan.offsets[record.entry] = newOffset;
    if (next < walk.size() && walk[next].entry == record.entry) {
      const EntryChange& change = walk[next++];
      plan.storedSizes[record.entry] = change.newStoredSize;
      plan.unpackedSizes[record.entry] = change.newUnpackedSize;
      if (record.offset != s && e != s) plan.moves.push_back({s, e, record.offset - s});
      s = record.offset + record.storedSize;
      e = newOffset + change.newStoredSize;
      delta += static_cast<int64_t>(change.newStoredSize) - static_cast<int64_t>(record.storedSize);
    }
  }
  if (plan.oldFileSize != s && e != s) plan.moves.push_back({s, e, plan.oldFileSize - s});
  plan.sizeChange = delta;
  return plan;
}

std::optional<std::vector<MoveRecord>> OrderMoves(const std::vector<MoveRecord>& moves) {
  for (size_t k = 0; k + 1 < moves.size(); ++k) {
    const MoveRecord& a = moves[k];
    const MoveRecord& b = moves[k + 1];
    std::optional<uint64_t> sourceEnd = limits::CheckedAdd(a.source, a.length);
    std::optional<uint64_t> destinationEnd = limits::CheckedAdd(a.destination, a.length);
    if (!sourceEnd || !destinationEnd || *sourceEnd > b.source || *destinationEnd > b.destination) {
      ReportFailure(kFormat, "moves are unsorted or overlap");
      return std::nullopt;
    }
  }
  std::vector<MoveRecord> order;
  std::vector<MoveRecord> deferred;
  auto flush = [&] {
    while (!deferred.empty()) {
      order.push_back(deferred.back());
      deferred.pop_back();
    }
  };
  for (size_t k = 0; k < moves.size(); ++k) {
    const MoveRecord& move = moves[k];
    if (move.source == move.destination || move.length == 0) continue;
    if (move.destination < move.source) {
      order.push_back(move);
    } else if (k + 1 < moves.size() && move.destination + move.length <= moves[k + 1].source) {
      order.push_back(move);
      flush();
    } else {
      deferred.push_back(move);
    }
  }
  flush();
  return order;
}

bool MoveRange(CAbstractFile& file, const MoveRecord& move) {
  if (move.length == 0 || move.source == move.destination) return true;
  auto bufferSize = static_cast<uint32_t>(std::min<uint64_t>(move.length, limits::kCopyPiece));
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferSize);
  if (move.source >= move.destination) {
    for (uint64_t k = 0; k < move.length;) {
      auto piece = static_cast<uint32_t>(std::min<uint64_t>(move.length - k, bufferSize));
      if (!Transfer(file, buffer.get(), move.source + k, move.destination + k, piece)) return false;
      k += piece;
    }
  } else {
    for (uint64_t k = move.length; k > 0;) {
      auto piece = static_cast<uint32_t>(std::min<uint64_t>(k, bufferSize));
      k -= piece;
      if (!Transfer(file, buffer.get(), move.source + k, move.destination + k, piece)) return false;
    }
  }
  return true;
}

bool ExecuteMoves(CFileBase& reader, const std::vector<MoveRecord>& moves) {
  if (!reader.IsOpen()) return false;
  std::optional<std::vector<MoveRecord>> order = OrderMoves(moves);
  if (!order) return false;
  for (const MoveRecord& move : *order) {
    if (!MoveRange(*reader.file, move)) return false;
  }
  return true;
}

bool RelayoutPackage(CFileBase& reader, const std::vector<EntryChange>& changes) {
  std::optional<RelayoutPlan> plan = PlanRelayout(reader, changes);
  if (!plan) return false;
  if (plan->changes.empty()) return true;  // nothing this reader lays out changes
  CAbstractFile& file = *reader.file;
  uint64_t newSize = plan->oldFileSize + static_cast<uint64_t>(plan->sizeChange);
  if (plan->sizeChange > 0 && !file.SetSize64(newSize)) {
    ReportFailure(kFormat, "cannot grow the package file");
    return false;
  }
  if (!ExecuteMoves(reader, plan->moves)) return false;
  if (plan->sizeChange < 0 && !file.SetSize64(newSize)) {
    ReportFailure(kFormat, "cannot shrink the package file");
    return false;
  }
  if (!reader.CommitLayout(plan->changes, plan->offsets, plan->storedSizes, plan->unpackedSizes,
                           reader.GetEntryCount(), plan->sizeChange)) {
    ReportFailure(kFormat, "the reader could not rewrite its directory");
    return false;
  }
  return true;
}

}  // namespace zentrova
