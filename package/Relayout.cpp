#include "package/Relayout.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_set>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/MemoryFile.h"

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
  if (!TryReadExactAt(file, from, buffer, length)) {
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

  std::vector<uint32_t> positionOf(count, kNoPosition);
  for (size_t k = 0; k < records.size(); ++k) positionOf[records[k].entry] = static_cast<uint32_t>(k);
  for (const EntryChange& change : LastChangePerEntry(changes)) {
    if (change.entry < count && positionOf[change.entry] != kNoPosition) plan.changes.push_back(change);
  }
  std::vector<bool> changedAt(records.size(), false);
  for (const EntryChange& change : plan.changes) changedAt[positionOf[change.entry]] = true;

  // The directory is untrusted: entries sharing bytes cannot be moved
  // apart, and one ending past the file cannot be moved at all. An entry
  // without bytes that is to stay so shares nothing (formats put empty
  // entries at offset 0, or anywhere).
  const LayoutRecord* previous = nullptr;
  uint64_t previousEnd = 0;
  for (size_t k = 0; k < records.size(); ++k) {
    const LayoutRecord& record = records[k];
    if (record.storedSize == 0 && !changedAt[k]) continue;
    if (previous != nullptr && previousEnd > record.offset) {
      ReportFailureAt(kFormat, previous->offset, "entries overlap");
      return std::nullopt;
    }
    std::optional<uint64_t> end = limits::CheckedAdd(record.offset, record.storedSize);
    if (!end || *end > plan.oldFileSize) {
      ReportFailureAt(kFormat, record.offset, "entry ends beyond the file");
      return std::nullopt;
    }
    previous = &record;
    previousEnd = *end;
  }

  std::vector<EntryChange> walk = plan.changes;
  std::sort(walk.begin(), walk.end(),
            [&](const EntryChange& a, const EntryChange& b) { return positionOf[a.entry] < positionOf[b.entry]; });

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

  // An entry moved beyond what the directory can record would be written
  // there with its offset cut short.
  const uint64_t maxOffset = reader.GetMaxEntryOffset();
  for (const LayoutRecord& record : records) {
    const uint64_t newOffset = plan.offsets[record.entry];
    if (newOffset != record.offset && newOffset > maxOffset) {
      ReportFailureAt(kFormat, record.offset,
                      "entry " + std::to_string(record.entry) + " would move to offset " + std::to_string(newOffset) +
                          ", beyond what the package's directory can record");
      return std::nullopt;
    }
  }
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

namespace {

// Stands in for the reader's file while CommitLayout runs and counts what
// it writes: a reader that keeps the base CommitLayout writes nothing.
struct WriteCount {
  uint64_t writes = 0;
  bool destroyed = false;
};

class WriteCountingFile final : public CAbstractFile64 {
 public:
  WriteCountingFile(std::unique_ptr<CAbstractFile> inner, std::shared_ptr<WriteCount> count)
      : inner_(std::move(inner)), count_(std::move(count)) {
    owner = inner_->owner;
    info = std::move(inner_->info);
  }
  ~WriteCountingFile() override { count_->destroyed = true; }

  uint32_t Read(void* buffer, uint32_t count) override { return inner_->Read(buffer, count); }
  uint32_t Write(const void* buffer, uint32_t count) override {
    if (count != 0) ++count_->writes;
    return inner_->Write(buffer, count);
  }
  bool SeekBegin64(int64_t distance) override { return inner_->SeekBegin64(distance); }
  bool SeekCurrent64(int64_t distance) override { return inner_->SeekCurrent64(distance); }
  bool SeekEnd64(int64_t distance) override { return inner_->SeekEnd64(distance); }
  uint64_t GetPosition64() override { return inner_->GetPosition64(); }
  uint64_t GetSize64() override { return inner_->GetSize64(); }
  bool SetSize64(uint64_t size) override {
    ++count_->writes;
    return inner_->SetSize64(size);
  }

  std::unique_ptr<CAbstractFile> Release() {
    inner_->info = std::move(info);
    return std::move(inner_);
  }

 private:
  std::unique_ptr<CAbstractFile> inner_;
  std::shared_ptr<WriteCount> count_;
};

// CommitLayout with the writes it makes counted. The reader's own file is
// back in place afterwards, also when CommitLayout throws (a reader that
// replaced its file meanwhile counts as having written).
bool CommitCounted(CFileBase& reader, const RelayoutPlan& plan, uint64_t& writes) {
  auto count = std::make_shared<WriteCount>();
  auto counting = std::make_unique<WriteCountingFile>(std::move(reader.file), count);
  WriteCountingFile* stand = counting.get();
  reader.file = std::move(counting);
  auto restore = [&] {
    if (!count->destroyed && reader.file.get() == stand) {
      reader.file = stand->Release();
    } else {
      ++count->writes;
    }
  };
  bool committed = false;
  try {
    committed = reader.CommitLayout(plan.changes, plan.offsets, plan.storedSizes, plan.unpackedSizes,
                                    static_cast<uint32_t>(plan.offsets.size()), plan.sizeChange);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  writes = count->writes;
  return committed && reader.IsOpen();
}

// The reader's directory, as just parsed from the rewritten copy, against
// the plan. An entry of stored size 0 may sit at any offset (readers put
// empty entries at 0). A changed entry must read back as the bytes written
// into it: neither packed nor enciphered.
bool DirectoryMatchesPlan(CFileBase& reader, const RelayoutPlan& plan) {
  const uint32_t count = reader.GetEntryCount();
  if (count != plan.offsets.size()) {
    ReportFailure(kFormat, "the rewritten directory lists " + std::to_string(count) + " entries instead of " +
                               std::to_string(plan.offsets.size()));
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = reader.GetEntryOffset(i);
    const uint32_t stored = reader.GetEntrySize(i);
    const uint32_t unpacked = reader.GetEntryUnpackedSize(i);
    if (stored != plan.storedSizes[i] || unpacked != plan.unpackedSizes[i] ||
        (plan.storedSizes[i] != 0 && offset != plan.offsets[i])) {
      ReportFailureAt(kFormat, offset,
                      "the rewritten directory gives entry " + std::to_string(i) + " offset " + std::to_string(offset) +
                          " and sizes " + std::to_string(stored) + "/" + std::to_string(unpacked) +
                          " instead of offset " + std::to_string(plan.offsets[i]) + " and sizes " +
                          std::to_string(plan.storedSizes[i]) + "/" + std::to_string(plan.unpackedSizes[i]));
      return false;
    }
  }
  for (const EntryChange& change : plan.changes) {
    if (reader.IsEntryCompressed(change.entry) || reader.GetEntryCipherMode(change.entry) != kCipherNone) {
      ReportFailure(kFormat, "the rewritten directory keeps replaced entry " + std::to_string(change.entry) +
                                 " packed or enciphered");
      return false;
    }
  }
  return true;
}

bool IsMemoryFile(CAbstractFile& file) { return dynamic_cast<CMemoryFileBase*>(&file) != nullptr; }

}  // namespace

RelayoutOutcome LayOutPackage(CFileBase& reader, const std::vector<EntryChange>& changes) {
  PackageWorkingCopy* copy = reader.IsOpen() ? PackageWorkingCopy::ActiveFor(reader) : nullptr;
  auto outcome = [copy](RelayoutOutcome result) {
    if (copy != nullptr) copy->NoteRelayout(result);
    return result;
  };
  std::optional<RelayoutPlan> plan = PlanRelayout(reader, changes);
  if (!plan) return outcome(RelayoutOutcome::Refused);
  if (plan->changes.empty()) return outcome(RelayoutOutcome::NothingLaidOut);
  // A step failing half way leaves the file half rearranged: only a
  // working copy (or a file in memory) may take that risk.
  if (copy == nullptr && !IsMemoryFile(*reader.file)) {
    ReportFailure(kFormat, "a package on disk is laid out anew only on its working copy");
    return RelayoutOutcome::Refused;
  }
  if (copy != nullptr) copy->MarkDirectoryChanging();

  CAbstractFile& file = *reader.file;
  uint64_t newSize = plan->oldFileSize + static_cast<uint64_t>(plan->sizeChange);
  if (plan->sizeChange > 0 && !file.SetSize64(newSize)) {
    ReportFailure(kFormat, "cannot grow the package file");
    return outcome(RelayoutOutcome::Failed);
  }
  if (!ExecuteMoves(reader, plan->moves)) return outcome(RelayoutOutcome::Failed);
  if (plan->sizeChange < 0 && !file.SetSize64(newSize)) {
    ReportFailure(kFormat, "cannot shrink the package file");
    return outcome(RelayoutOutcome::Failed);
  }
  uint64_t writes = 0;
  if (!CommitCounted(reader, *plan, writes)) {
    ReportFailure(kFormat, "the reader could not rewrite its directory");
    return outcome(RelayoutOutcome::Failed);
  }
  if (copy == nullptr) return RelayoutOutcome::Done;

  // The plain reader's directory is the file itself: it has nothing to
  // write. Any other reader that wrote nothing kept the base CommitLayout.
  if (writes == 0 && typeid(reader) != typeid(CFileBase)) {
    ReportFailure(kFormat, "this kind of package cannot record replaced entries in its directory");
    return outcome(RelayoutOutcome::NoDirectoryWriter);
  }
  if (!copy->ReopenReader() || !DirectoryMatchesPlan(reader, *plan)) {
    return outcome(RelayoutOutcome::Unverified);
  }
  return outcome(RelayoutOutcome::Done);
}

bool RelayoutPackage(CFileBase& reader, const std::vector<EntryChange>& changes) {
  const RelayoutOutcome result = LayOutPackage(reader, changes);
  return result == RelayoutOutcome::Done || result == RelayoutOutcome::NothingLaidOut;
}

}  // namespace zentrova
