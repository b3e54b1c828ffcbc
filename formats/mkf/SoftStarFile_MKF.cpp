// The MKF archive reader (layout in SoftStarFile_MKF.h).
#include "formats/mkf/SoftStarFile_MKF.h"

#include <algorithm>
#include <span>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

constexpr const char* kName = "MKF";
// Each entry of the offset table is a u32 file offset.
constexpr uint32_t kOffsetBytes = 4;

}  // namespace

bool CSoftStarFile_MKF::Open(const char* path, uint32_t flags) {
  // The state is reset first so a failed open leaves no counts from an earlier archive.
  subFileCount = 0;
  damaged_.clear();
  fileSize_ = 0;
  if (!OpenPackageFile(path, flags)) return false;
  // Every refusal reports its reason, then closes the package so the object is left empty.
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kName, offset, what);
    Close();
    return false;
  };

  try {
    const uint64_t fileSize = file->GetSize64();
    uint8_t first[kOffsetBytes];
    if (!TryReadExactAt(*file, 0, first, kOffsetBytes)) return refuse(0, "file shorter than its offset table");
    const uint32_t tableSize = LoadU32le(first, 0);
    TraceField(kName, 0, "table size", tableSize);
    // The first offset doubles as the table's byte length. Example: 40 means 10 offsets, hence 9
    // sub-files.
    if (tableSize == 0 || tableSize % kOffsetBytes != 0) {
      return refuse(0, "table size not a positive multiple of 4");
    }
    if (tableSize > fileSize) return refuse(0, "offset table larger than the file");

    const uint32_t count = tableSize / kOffsetBytes - 1;
    if (count > limits::kMaxEntries) return refuse(0, "more sub-files than a package may have");
    const std::vector<uint8_t> table = ReadBytesAt(*file, 0, tableSize);
    const std::span<const uint8_t> offsets(table);

    // The last offset must equal the file size exactly; a 32-bit offset can never match a file of
    // 4 GiB or more.
    const uint32_t last = LoadU32le(offsets, size_t{kOffsetBytes} * count);
    if (last != fileSize) return refuse(uint64_t{kOffsetBytes} * count, "last offset differs from the file size");

    // Sub-files whose neighbouring offsets are equal are empty and get no entry, so entry numbers
    // fall behind sub-file numbers once one is skipped.
    uint32_t nonEmpty = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (LoadU32le(offsets, size_t{kOffsetBytes} * i) != LoadU32le(offsets, size_t{kOffsetBytes} * (i + 1))) {
        ++nonEmpty;
      }
    }
    if (!blocks.Allocate(nonEmpty, kOffsetBytes, tableSize)) return refuse(0, "cannot allocate the entry list");
    uint32_t entry = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t from = LoadU32le(offsets, size_t{kOffsetBytes} * i);
      const uint32_t to = LoadU32le(offsets, size_t{kOffsetBytes} * (i + 1));
      if (to == from) continue;
      blocks[entry].offset = from;
      // Only the last offset was checked against the file, so an inner sub-file may still end past
      // the file or have decreasing offsets.
      if (to < from || to > fileSize) {
        // Damaged on its own: listed, but nothing is read from it.
        blocks[entry].size = 0;
        // Entries are pushed in ascending order, which the binary search in FindDamaged relies on.
        damaged_.push_back(DamagedEntry{entry, i, from, to});
        TraceField(kName, uint64_t{kOffsetBytes} * i, "damaged sub-file", i);
      } else {
        blocks[entry].size = to - from;
      }
      ++entry;
    }
    // subFileCount counts empty sub-files too, while blocks holds only the nonEmpty entries.
    subFileCount = count;
    fileSize_ = fileSize;
    TraceField(kName, 0, "entries", nonEmpty);
    return true;
  } catch (const DataError& error) {
    return refuse(error.offset(), error.what());
  }
}

void CSoftStarFile_MKF::Close() {
  subFileCount = 0;
  damaged_.clear();
  fileSize_ = 0;
  CFilePlainBase::Close();
}

const CSoftStarFile_MKF::DamagedEntry* CSoftStarFile_MKF::FindDamaged(uint32_t index) const {
  // Binary search by entry number over the ascending damaged_ list.
  const auto found = std::lower_bound(damaged_.begin(), damaged_.end(), index,
                                      [](const DamagedEntry& d, uint32_t value) { return d.entry < value; });
  return found != damaged_.end() && found->entry == index ? &*found : nullptr;
}

// Only entries with damaged offsets are excluded.
bool CSoftStarFile_MKF::IsEntryExcluded(uint32_t index) { return FindDamaged(index) != nullptr; }

std::string CSoftStarFile_MKF::EntryFault(uint32_t index) const {
  const DamagedEntry* damaged = FindDamaged(index);
  if (damaged == nullptr) return {};
  const std::string where = "sub-file " + std::to_string(damaged->subFile) + " (offsets " +
                            std::to_string(damaged->from) + " to " + std::to_string(damaged->to) + ")";
  // Decreasing offsets are reported first; otherwise the sub-file was damaged by ending past the
  // file.
  if (damaged->to < damaged->from) return where + ": its offsets decrease";
  return where + ": it ends beyond the " + std::to_string(fileSize_) + "-byte file";
}

}  // namespace zentrova
