// The directory and sector chains of HERODISK (layout in HeroDisk.h).
#include "formats/softworld/HeroDisk.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

// Name under which the number of directory entries is traced.
constexpr const char* kName = "HERODISK";

}  // namespace

std::vector<HeroEntry> ParseHeroDirectory(std::span<const uint8_t> records) {
  std::vector<HeroEntry> entries;
  // Only whole 8-byte records are read; a remainder at the end of the span is ignored.
  const size_t count = records.size() / kHeroRecordBytes;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = LoadU32le(records, kHeroRecordBytes * i);
    const uint32_t size = LoadU32le(records, kHeroRecordBytes * i + 4);
    // Records with offset 0 or a size below the 16-byte head are dropped, so an entry's place in
    // the list need not match its record number.
    if (offset == 0 || size < kHeroHeadBytes) continue;
    entries.push_back(HeroEntry{offset, size});
  }
  return entries;
}

std::vector<HeroEntry> ReadHeroDirectory(CAbstractFile& file) {
  const uint64_t fileSize = file.GetSize64();
  if (fileSize <= kHeroDirectoryAt) return {};
  // A file that ends inside the directory gives only the records it holds, cut to whole records: a
  // file ending 20 bytes past the directory's start gives 16 bytes, so two records.
  uint64_t bytes = std::min(kHeroDirectoryBytes, fileSize - kHeroDirectoryAt);
  bytes -= bytes % kHeroRecordBytes;
  const std::vector<uint8_t> records = ReadBytesAt(file, kHeroDirectoryAt, bytes);
  std::vector<HeroEntry> entries = ParseHeroDirectory(records);
  TraceField(kName, kHeroDirectoryAt, "entries", static_cast<int64_t>(entries.size()));
  return entries;
}

void ReadHeroChain(CAbstractFile& file, uint32_t first, uint32_t skip, std::span<uint8_t> out) {
  const uint64_t fileSize = file.GetSize64();
  const uint64_t wanted = uint64_t{skip} + out.size();
  // Sectors needed for skip plus the wanted bytes, rounded up: skip 10 and 500 bytes make 510,
  // which needs 3 sectors of 252.
  const uint64_t sectors = (wanted + kHeroSectorData - 1) / kHeroSectorData;
  if (skip >= kHeroSectorData || sectors > fileSize / kHeroSectorBytes) {
    throw DataError(first, "a chain of " + std::to_string(wanted) + " data bytes needs " + std::to_string(sectors) +
                               " sectors; the file holds " + std::to_string(fileSize / kHeroSectorBytes));
  }
  std::unordered_set<uint32_t> visited;
  visited.reserve(static_cast<size_t>(sectors));
  uint8_t sector[kHeroSectorBytes];
  uint64_t at = first;
  size_t done = 0;
  uint32_t from = skip;
  while (done < out.size()) {
    if (at + kHeroSectorBytes > fileSize) {
      throw DataError(
          at, "sector at " + std::to_string(at) + " lies beyond the " + std::to_string(fileSize) + "-byte file");
    }
    // Each sector offset may be visited once; a repeat means the chain loops back, and it is
    // refused.
    if (!visited.insert(static_cast<uint32_t>(at)).second) {
      throw DataError(at, "the sector chain loops back to the sector at " + std::to_string(at));
    }
    ReadExactAt(file, at, sector, kHeroSectorBytes);
    // Only the first sector is read from `skip`; from is then reset to 0, so later sectors give
    // all 252 data bytes, and the last gives only what is still wanted.
    const size_t take = std::min<size_t>(kHeroSectorData - from, out.size() - done);
    std::copy_n(sector + from, take, out.data() + done);
    done += take;
    from = 0;
    // The next sector's offset is the u32 after the 252 data bytes.
    at = LoadU32le(sector, kHeroSectorData);
  }
}

}  // namespace zentrova
