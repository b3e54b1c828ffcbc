// The PAK package reader of the single-player games (layout in
// KingSoftFile_PAK.h).
#include "formats/kingsoft/KingSoftFile_PAK.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/MemoryFile.h"
#include "package/Lzo1x.h"

namespace zentrova {

namespace {

constexpr const char* kName = "KingSoft PAK";
constexpr uint32_t kShortHeader = 8;
constexpr uint32_t kAgeHeader = 16;
constexpr uint32_t kRecordBytes = 12;
constexpr uint32_t kBlockSizeBytes = 2;
// "AGE" followed by a 0 byte, read as a little-endian u32.
constexpr uint32_t kAgeMark = 'A' | 'G' << 8 | 'E' << 16;

// Ceiling division in 64 bits, so sizes near 2^32 cannot wrap: 0 gives 0 blocks, 65,536 gives 1
// and 65,537 gives 2.
uint32_t BlockCount(uint32_t unpackedSize) {
  return static_cast<uint32_t>((uint64_t{unpackedSize} + kKingSoftPakBlockSize - 1) / kKingSoftPakBlockSize);
}

}  // namespace

bool CKingSoftFile_PAK::Open(const char* path, uint32_t flags) {
  if (!CFileBase::Open(path, flags)) return false;
  // Every refusal reports and then closes, so a failed Open leaves the object as Close leaves it.
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kName, offset, what);
    Close();
    return false;
  };

  try {
    const uint64_t fileSize = file->GetSize64();
    uint8_t head[kAgeHeader];
    // Only the short header is read first; the other 8 bytes are needed only in the "AGE" form.
    if (!TryReadExactAt(*file, 0, head, kShortHeader)) return refuse(0, "file shorter than its header");
    if (std::memcmp(head, "PACK", 4) != 0) return refuse(0, "no \"PACK\" signature");
    uint32_t count = LoadU32le(head, 4);
    uint32_t recordsAt = kShortHeader;
    uint32_t packing = kKingSoftPakMethodPacked;
    // The "AGE" form is recognised only by the count field holding exactly this mark.
    const bool age = count == kAgeMark;
    if (age) {
      if (!TryReadExactAt(*file, kShortHeader, head + kShortHeader, kAgeHeader - kShortHeader)) {
        return refuse(kShortHeader, "file shorter than its \"AGE\" header");
      }
      count = LoadU32le(head, 8);
      packing = LoadU32le(head, 12);
      recordsAt = kAgeHeader;
      TraceField(kName, 12, "method", packing);
      if (packing != kKingSoftPakMethodPacked && packing != kKingSoftPakMethodStored) {
        return refuse(12, "method " + std::to_string(packing) + " is neither 2 nor 0");
      }
    }
    TraceField(kName, age ? 8 : 4, "entries", count);
    // The count is capped before the record table is sized or allocated.
    if (count > limits::kMaxEntries) return refuse(age ? 8 : 4, "more entries than a package may have");
    const uint64_t tableBytes = uint64_t{count} * kRecordBytes;
    if (!limits::RangeFits(recordsAt, tableBytes, fileSize)) {
      return refuse(recordsAt, std::to_string(count) + " records do not fit in the file");
    }

    const std::vector<uint8_t> table = ReadBytesAt(*file, recordsAt, tableBytes);
    ByteReader in(table, recordsAt);
    records.resize(count);
    for (Record& record : records) {
      record.identifier = in.u32le();
      record.offset = in.u32le();
      record.unpackedSize = in.u32le();
      // An entry with offset 0 is empty; with size 0, ExtractEntry returns 0 for it and the
      // streamed path reports success with no bytes.
      if (record.offset == 0) record.unpackedSize = 0;
    }
    // Method and form are stored only once every check has passed.
    method = packing;
    ageForm = age;
    return true;
  } catch (const DataError& error) {
    return refuse(error.offset(), error.what());
  }
}

void CKingSoftFile_PAK::Close() {
  records.clear();
  // Restores the defaults so a reopened package starts from the plain form.
  method = kKingSoftPakMethodPacked;
  ageForm = false;
  CFileBase::Close();
}

uint32_t CKingSoftFile_PAK::GetEntryCount() { return static_cast<uint32_t>(records.size()); }
// These accessors do not check the index; callers keep it below GetEntryCount.
uint64_t CKingSoftFile_PAK::GetEntryOffset(uint32_t index) { return records[index].offset; }
uint32_t CKingSoftFile_PAK::GetEntrySize(uint32_t) { return 0; }
uint32_t CKingSoftFile_PAK::GetEntryUnpackedSize(uint32_t index) { return records[index].unpackedSize; }
bool CKingSoftFile_PAK::IsEntryCompressed(uint32_t) { return true; }

bool CKingSoftFile_PAK::ReadBlockTable(uint32_t index, std::vector<Block>& blocks, uint64_t& payload) {
  const Record& record = records[index];
  const uint64_t fileSize = file->GetSize64();
  // The table holds one u16 per block; an unpacked size of 150,000 gives 3 blocks and a 6-byte
  // table.
  const uint32_t count = BlockCount(record.unpackedSize);
  const uint64_t tableBytes = uint64_t{count} * kBlockSizeBytes;
  if (!limits::RangeFits(record.offset, tableBytes, fileSize)) {
    ReportFailureAt(kName, record.offset,
                    "block table of entry " + std::to_string(index) + " lies beyond the end of the file");
    return false;
  }
  std::vector<uint8_t> sizes(tableBytes);
  if (!TryReadExactAt(*file, record.offset, sizes.data(), tableBytes)) {
    ReportFailureAt(kName, record.offset, "block table could not be read");
    return false;
  }

  blocks.resize(count);
  uint64_t position = record.offset + tableBytes;
  uint32_t left = record.unpackedSize;
  for (uint32_t k = 0; k < count; ++k) {
    Block& block = blocks[k];
    const uint16_t size = LoadU16le(sizes, size_t{k} * kBlockSizeBytes, record.offset);
    // For 150,000 bytes the block lengths are 65,536, 65,536 and 18,928, since the last block
    // takes what is left.
    block.length = std::min(left, kKingSoftPakBlockSize);
    // A size of 0 marks a stored block, and method 0 stores every block whatever the table says.
    block.packed = size != 0 && method != kKingSoftPakMethodStored;
    // A stored block occupies exactly its unpacked length in the file.
    block.storedLength = block.packed ? size : block.length;
    block.offset = position;
    if (!limits::RangeFits(position, block.storedLength, fileSize)) {
      ReportFailureAt(kName, position,
                      "block " + std::to_string(k) + " of entry " + std::to_string(index) + " lies beyond the file");
      return false;
    }
    // A packed block that could not yield its length is refused here, before any buffer is
    // allocated for the entry.
    if (block.packed && block.length > Lzo1xMaxUnpacked(block.storedLength)) {
      ReportFailureAt(kName, position,
                      "block " + std::to_string(k) + " of " + std::to_string(size) + " bytes cannot unpack to " +
                          std::to_string(block.length));
      return false;
    }
    position += block.storedLength;
    // The block lengths add up to exactly the unpacked size, so this never goes below zero.
    left -= block.length;
  }
  // The bytes the entry really occupies, table included; the ratio check uses this because
  // GetEntrySize gives 0.
  payload = position - record.offset;
  return true;
}

uint32_t CKingSoftFile_PAK::UnpackBlocks(uint32_t index, const std::vector<Block>& blocks, CAbstractFile& output) {
  const uint32_t unpackedSize = records[index].unpackedSize;
  auto* memory = dynamic_cast<CMemoryFile*>(&output);
  // Only a memory output that owns its data receives the whole entry in one buffer.
  const bool whole = memory != nullptr && memory->ownsData();

  // Whole: one buffer of the entry's size. Otherwise one block's worth,
  // written out as each block is complete.
  auto buffer =
      std::make_unique_for_overwrite<uint8_t[]>(whole ? unpackedSize : std::min(unpackedSize, kKingSoftPakBlockSize));
  std::vector<uint8_t> stored;
  uint32_t done = 0;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const Block& block = blocks[k];
    // In whole mode each block lands after the previous ones; otherwise every block reuses the
    // start of the single block buffer.
    uint8_t* target = whole ? buffer.get() + done : buffer.get();
    if (block.packed) {
      stored.resize(block.storedLength);
      if (!TryReadExactAt(*file, block.offset, stored.data(), block.storedLength)) {
        ReportFailureAt(kName, block.offset, "block could not be read");
        return 0;
      }
      // The stream must unpack to exactly the block's length to succeed.
      if (!Lzo1xDecompress(stored.data(), block.storedLength, target, block.length)) {
        ReportFailureAt(kName, block.offset,
                        "block " + std::to_string(k) + " of entry " + std::to_string(index) + " does not unpack");
        return 0;
      }
    } else if (!TryReadExactAt(*file, block.offset, target, block.length)) {
      ReportFailureAt(kName, block.offset, "stored block could not be read");
      return 0;
    }
    if (!whole && !WriteToOutput(output, target, block.length)) return 0;
    done += block.length;
  }
  // The filled buffer is handed over to the memory file instead of being copied into it.
  if (whole) memory->Adopt(std::move(buffer), unpackedSize);
  return unpackedSize;
}

uint32_t CKingSoftFile_PAK::ExtractEntry(CAbstractFile& output, uint32_t, uint32_t unpackedSize, uint32_t index,
                                         uint32_t) {
  // The stored size and cipher mode are ignored; a zero size returns 0, the same as a failure.
  if (file == nullptr || index >= records.size() || unpackedSize == 0) return 0;
  // The caller's size must match the record, since the block table is derived from the record's
  // size.
  if (unpackedSize != records[index].unpackedSize) return 0;
  std::vector<Block> blocks;
  uint64_t payload = 0;
  if (!ReadBlockTable(index, blocks, payload)) return 0;
  return UnpackBlocks(index, blocks, output);
}

ExtractResult CKingSoftFile_PAK::ExtractEntryStreamed(uint32_t index, CAbstractFile& output,
                                                      const ExtractLimits& limits) {
  ExtractResult result;
  if (file == nullptr || index >= records.size()) return result;
  const uint32_t unpackedSize = records[index].unpackedSize;
  // An empty entry succeeds without reading the file, because there is no block table to read.
  if (unpackedSize == 0) {
    result.ok = true;
    return result;
  }
  std::vector<Block> blocks;
  uint64_t payload = 0;
  if (!ReadBlockTable(index, blocks, payload)) return result;
  // The unpack ratio is judged against the table and block bytes, not against the record.
  if (!CheckUnpackRatio(*this, index, payload, unpackedSize, limits, result)) return result;
  const uint32_t length = UnpackBlocks(index, blocks, output);
  // The size is non-zero here, so 0 can only mean the unpack failed.
  if (length == 0) return result;
  result.ok = true;
  result.length = length;
  return result;
}

}  // namespace zentrova
