// The Eagle package reader (layout in ZGFile_Eagle.h).
#include "formats/softworld/ZGFile_Eagle.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

constexpr const char* kName = "Eagle package";

}  // namespace

// Opens the package through OpenPackageFile, reads the u16 entry count from the last two bytes,
// finds the end table just before the count, and turns each cumulative end into an offset and size
// block. Every refusal after the file is open goes through `refuse`, so the file is closed again.
bool CZGFile_Eagle::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  // Reports at a file offset, closes the half-read package, and returns false, so each check can
  // simply `return refuse(...)`.
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kName, offset, what);
    Close();
    return false;
  };

  try {
    const uint64_t fileSize = file->GetSize64();
    // At least 18 bytes are needed (16-byte head plus 2-byte count); this also keeps `countAt -
    // kEagleDataStart` below from wrapping.
    if (fileSize < kEagleDataStart + kEagleCountBytes) {
      return refuse(0, "file of " + std::to_string(fileSize) + " bytes is shorter than its head and entry count");
    }
    uint8_t countBytes[kEagleCountBytes];
    const uint64_t countAt = fileSize - kEagleCountBytes;
    ReadExactAt(*file, countAt, countBytes, kEagleCountBytes);
    const uint32_t count = LoadU16le(countBytes, 0);
    TraceField(kName, countAt, "entries", count);

    // The end table lies between the 16-byte head and the count.
    const uint64_t tableBytes = uint64_t{kEagleEndBytes} * count;
    // The table must fit between the head and the count. Example: a 30-byte file has countAt 28
    // and 12 bytes of room, so 3 entries fit and a count of 4 (16 bytes) is refused. The count is
    // at most 65,535, so the 64-bit product cannot overflow.
    if (tableBytes > countAt - kEagleDataStart) {
      return refuse(countAt, "an end table of " + std::to_string(count) + " entries does not fit in the file");
    }
    const uint64_t tableAt = countAt - tableBytes;
    if (!AllocateBlocks(count, kEagleEndBytes, tableAt)) return refuse(tableAt, "cannot allocate the entry list");
    const std::vector<uint8_t> table = ReadBytesAt(*file, tableAt, tableBytes);
    const std::span<const uint8_t> ends(table);
    const uint64_t dataBytes = tableAt - kEagleDataStart;

    // End of the previous entry; starting at 0 makes entry 0 begin at byte 16. Example: ends {10,
    // 25} give entry 0 at 16 with 10 bytes and entry 1 at 26 with 15 bytes.
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = tableAt + uint64_t{kEagleEndBytes} * i;
      const uint32_t end = LoadU32le(ends, size_t{kEagleEndBytes} * i);
      // Equal ends are accepted and give an entry of 0 bytes.
      if (end < previous) {
        return refuse(at, "end of entry " + std::to_string(i) + " (" + std::to_string(end) +
                              ") lies before the end of the entry before it (" + std::to_string(previous) + ")");
      }
      // Keeps every entry before the end table.
      if (end > dataBytes) {
        return refuse(at, "entry " + std::to_string(i) + " ends at " + std::to_string(end) + ", beyond the " +
                              std::to_string(dataBytes) + " data bytes before the end table");
      }
      // Keeps the absolute end, 16 + end, within 32 bits.
      if (uint64_t{kEagleDataStart} + end > UINT32_MAX) return refuse(at, "entry ends beyond 4 GiB");
      blocks[i].offset = kEagleDataStart + previous;
      blocks[i].size = end - previous;
      previous = end;
    }
    return true;
  } catch (const DataError& error) {
    return refuse(error.offset(), error.what());
  }
}

}  // namespace zentrova
