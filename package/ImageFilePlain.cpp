// The image-table reader (layout in ImageFilePlain.h).
#include "package/ImageFilePlain.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "image table";
constexpr uint64_t kCountSize = 4;
// The records are read in pieces of whole records of about this size.
constexpr uint32_t kTablePiece = 64u << 10;

}  // namespace

// The stride is raised to at least kRecordSize. A derived reader asking for 8 still gets 16, so
// the four u32 fields of each record always lie inside it.
CImageFilePlain::CImageFilePlain(uint32_t recordStride) : recordStride_(std::max(recordStride, kRecordSize)) {}

bool CImageFilePlain::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  // Each failure after the file is open goes through here. It reports the offset and closes, which
  // also clears `blocks`, so Open never returns false with a half-filled list.
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kFormat, offset, what);
    Close();
    return false;
  };

  const uint64_t fileSize = file->GetSize64();
  uint8_t head[kCountSize];
  if (!TryReadExactAt(*file, 0, head, kCountSize)) return refuse(0, "file shorter than its picture count");
  const uint32_t count = LoadU32le(head, 0);
  TraceField(kFormat, 0, "picture count", count);
  const uint32_t stride = recordStride_;
  // Checks that count*stride fits in the bytes after the count before anything is allocated. For
  // example, a 100-byte file with count 7 and stride 16 needs 112 of its 96 bytes and is refused.
  if (!AllocateBlocks(count, stride, kCountSize)) {
    return refuse(0, std::to_string(count) + " records of " + std::to_string(stride) + " bytes do not fit in the file");
  }

  // This cannot overflow: the check above proved stride*count is at most fileSize - 4. With 3
  // records of 16 bytes the data starts at 52.
  const uint64_t dataStart = kCountSize + uint64_t{stride} * count;
  // A stride of 16 gives 4096 records per read and a stride of 528 gives 124. A stride above 64
  // KiB still reads one record at a time.
  const uint32_t perPiece = std::max<uint32_t>(1, kTablePiece / stride);
  std::vector<uint8_t> piece;
  for (uint32_t first = 0; first < count; first += std::min(perPiece, count - first)) {
    const uint32_t records = std::min(perPiece, count - first);
    const uint64_t at = kCountSize + uint64_t{stride} * first;
    piece.resize(size_t{records} * stride);
    if (!TryReadExactAt(*file, at, piece.data(), piece.size())) return refuse(at, "cannot read the picture records");
    for (uint32_t k = 0; k < records; ++k) {
      const uint32_t index = first + k;
      const size_t r = size_t{k} * stride;
      const uint64_t recordOffset = at + r;
      std::span<const uint8_t> bytes(piece);
      CFileBaseBlock_Image& block = blocks[index];
      block.relativeOffset = LoadU32le(bytes, r, at);
      block.size = LoadU32le(bytes, r + 4, at);
      block.width = LoadU32le(bytes, r + 8, at);
      block.height = LoadU32le(bytes, r + 12, at);
      // The offset is computed in 64 bits, so dataStart plus any u32 relative offset cannot wrap.
      block.offset = dataStart + block.relativeOffset;
      if (TraceEnabled()) {
        TraceField(kFormat, recordOffset, "relative offset", block.relativeOffset);
        TraceField(kFormat, recordOffset + 4, "size", block.size);
        TraceField(kFormat, recordOffset + 8, "width", block.width);
        TraceField(kFormat, recordOffset + 12, "height", block.height);
      }
      if (block.size != 0 && !limits::RangeFits(block.offset, block.size, fileSize)) {
        return refuse(recordOffset, "picture " + std::to_string(index) + " lies beyond the end of the file");
      }
    }
  }
  return true;
}

uint32_t CImageFilePlain::GetEntryWidth(uint32_t index) { return blocks[index].width; }
uint32_t CImageFilePlain::GetEntryHeight(uint32_t index) { return blocks[index].height; }

// These go through the virtuals, so a derived reader's overrides answer here too.
uint32_t CImageFilePlain::EntryWidth(uint32_t index) { return index < GetEntryCount() ? GetEntryWidth(index) : 0; }
uint32_t CImageFilePlain::EntryHeight(uint32_t index) { return index < GetEntryCount() ? GetEntryHeight(index) : 0; }

}  // namespace zentrova
