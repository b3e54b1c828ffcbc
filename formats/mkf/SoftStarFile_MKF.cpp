// The MKF archive reader (layout in SoftStarFile_MKF.h).
#include "formats/mkf/SoftStarFile_MKF.h"

#include <memory>
#include <string>

#include "core/Diagnostics.h"
#include "core/Limits.h"

namespace zentrova {

namespace {

constexpr const char* kName = "MKF";

uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool CSoftStarFile_MKF::Open(const char* path, uint32_t flags) {
  subFileCount = 0;
  if (!OpenPackageFile(path, flags)) return false;
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kName, offset, what);
    Close();
    return false;
  };

  const uint64_t fileSize = file->GetSize64();
  uint8_t first[4];
  if (fileSize < 4 || !file->SeekBegin64(0) || !file->ReadExact(first, 4)) {
    return refuse(0, "file shorter than its offset table");
  }
  const uint32_t tableSize = Load32(first);
  TraceField(kName, 0, "table size", tableSize);
  if (tableSize == 0 || tableSize % 4 != 0) return refuse(0, "table size not a positive multiple of 4");
  if (tableSize > fileSize) return refuse(0, "offset table larger than the file");

  const uint32_t count = tableSize / 4 - 1;
  if (count > limits::kMaxEntries) return refuse(0, "more sub-files than a package may have");
  auto table = std::make_unique_for_overwrite<uint8_t[]>(tableSize);
  if (!file->SeekBegin64(0) || !file->ReadExact(table.get(), tableSize)) return refuse(0, "cannot read the table");

  const uint32_t last = Load32(table.get() + 4 * count);
  if (last != fileSize) return refuse(4 * count, "last offset differs from the file size");

  uint32_t nonEmpty = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t from = Load32(table.get() + 4 * i);
    const uint32_t to = Load32(table.get() + 4 * i + 4);
    if (to < from) return refuse(4 * i, "sub-file offsets decrease");
    if (to != from) ++nonEmpty;
  }
  if (!blocks.Allocate(nonEmpty)) return refuse(0, "cannot allocate the entry list");
  uint32_t entry = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t from = Load32(table.get() + 4 * i);
    const uint32_t to = Load32(table.get() + 4 * i + 4);
    if (to == from) continue;
    blocks[entry].offset = from;
    blocks[entry].size = to - from;
    ++entry;
  }
  subFileCount = count;
  TraceField(kName, 0, "entries", nonEmpty);
  return true;
}

void CSoftStarFile_MKF::Close() {
  subFileCount = 0;
  CFilePlainBase::Close();
}

}  // namespace zentrova
