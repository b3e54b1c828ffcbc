/*
 * Reads byte ranges at absolute offsets. TryReadExactAt checks the range against the file's size,
 * seeks, then reads in pieces because ReadExact takes a 32-bit count; ReadExactAt and ReadBytesAt
 * wrap it and throw DataError carrying the offset.
 */
#include "file/FileRead.h"

#include <algorithm>
#include <string>

#include "core/ByteReader.h"
#include "core/Limits.h"

namespace zentrova {

bool TryReadExactAt(CAbstractFile& file, uint64_t offset, void* out, uint64_t count) {
  if (!limits::RangeFits(offset, count, file.GetSize64())) return false;
  // Offsets above INT64_MAX are refused, since SeekBegin64 takes a signed distance.
  if (offset > static_cast<uint64_t>(INT64_MAX) || !file.SeekBegin64(static_cast<int64_t>(offset))) return false;
  auto* bytes = static_cast<uint8_t*>(out);
  uint64_t done = 0;
  while (done < count) {
    // Example: 10 MiB reads as 4, 4 and 2 MiB; a short piece fails the call, though earlier pieces
    // are already in out.
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count - done, limits::kDiskPiece));
    if (!file.ReadExact(bytes + done, piece)) return false;
    done += piece;
  }
  return true;
}

void ReadExactAt(CAbstractFile& file, uint64_t offset, void* out, uint64_t count) {
  // Checked here too so an out-of-range request gets its own message instead of the generic read
  // failure.
  if (!limits::RangeFits(offset, count, file.GetSize64())) {
    throw DataError(offset, "range of " + std::to_string(count) + " bytes beyond end of file");
  }
  if (!TryReadExactAt(file, offset, out, count)) {
    throw DataError(offset, "cannot read " + std::to_string(count) + " bytes");
  }
}

std::vector<uint8_t> ReadBytesAt(CAbstractFile& file, uint64_t offset, uint64_t count) {
  // The range is checked before the vector is built, so a huge count from a file never reaches the
  // allocation.
  if (!limits::RangeFits(offset, count, file.GetSize64())) {
    throw DataError(offset, "range of " + std::to_string(count) + " bytes beyond end of file");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  ReadExactAt(file, offset, bytes.data(), count);
  return bytes;
}

}  // namespace zentrova
