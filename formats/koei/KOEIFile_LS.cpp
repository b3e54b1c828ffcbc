// The LS package reader and the reader-less entry read (layout in
// KOEIFile_LS.h).
#include "formats/koei/KOEIFile_LS.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

constexpr const char* kName = "KOEI LS";
// Where the first record's offset field lies.
constexpr uint32_t kFirstOffsetField = kLsHeaderBytes + 8;
// A packed entry never needs more than this many stream bytes per output
// byte: the widest item, two numbers of 32 value bits (128 bits), gives at
// least one byte.
constexpr uint64_t kMostStreamPerByte = 16;

// The parsed directory bounds of an LS file: its count and where its data
// may begin.
struct Directory {
  uint32_t count = 0;
  // Holds at least 276 once ReadDirectoryBounds has accepted it, so the count derived from it
  // never wraps.
  uint32_t firstOffset = 0;
};

// Reads the first record's offset and derives the count; false with a
// failure detail when the file cannot hold what it claims.
bool ReadDirectoryBounds(CAbstractFile& file, uint64_t fileSize, Directory& directory) {
  uint8_t field[4];
  // The field lies at 272 + 8 = 280, so a file shorter than 284 bytes is refused here, before any
  // count is derived.
  if (!TryReadExactAt(file, kFirstOffsetField, field, sizeof field)) {
    ReportFailureAt(kName, kLsHeaderBytes, "file ends before the first directory record");
    return false;
  }
  const uint32_t first = LoadU32be(field, 0, kFirstOffsetField);
  TraceField(kName, kFirstOffsetField, "first offset", first);
  // Below 276 the count would wrap: 272 gives (0 / 4 - 1) as an unsigned value, 4294967295, and so
  // about 1.4 billion entries.
  if (first < kLsFirstDataOffset) {
    ReportFailureAt(kName, kFirstOffsetField,
                    "first entry offset " + std::to_string(first) + " lies inside the directory (below 276)");
    return false;
  }
  const uint32_t count = LsEntryCount(first);
  TraceField(kName, kLsHeaderBytes, "entries", count);
  // The record bytes are multiplied in 64 bits so a large count cannot wrap before it is compared
  // with the file size.
  if (!limits::RangeFits(kLsHeaderBytes, uint64_t{count} * kLsRecordBytes, fileSize)) {
    ReportFailureAt(kName, kLsHeaderBytes, std::to_string(count) + " directory records do not fit in the file");
    return false;
  }
  directory.count = count;
  directory.firstOffset = first;
  return true;
}

// Why a record's data cannot be read, or "".
std::string RecordFault(const CFileBaseBlock_Compressed& block, uint32_t count, uint64_t fileSize) {
  // A zero stored size is judged first, so an empty entry is sound whatever its offset says.
  if (block.storedSize == 0) {
    // Nothing stored: only an empty entry can come of it.
    if (block.unpackedSize == 0) return {};
    return std::to_string(block.unpackedSize) + " unpacked bytes from no stored bytes";
  }
  const uint64_t directoryEnd = kLsHeaderBytes + uint64_t{count} * kLsRecordBytes;
  // The limit is the end of the records, not counting the 4 closing bytes, so data beginning
  // inside those 4 bytes still pass.
  if (block.offset < directoryEnd) {
    return "data at " + std::to_string(block.offset) + " begin inside the header or the directory";
  }
  if (!limits::RangeFits(block.offset, block.storedSize, fileSize)) {
    return std::to_string(block.storedSize) + " bytes at " + std::to_string(block.offset) +
           " run past the end of the file";
  }
  return {};
}

}  // namespace

bool IsLsSignature(const uint8_t* first4) {
  return std::memcmp(first4, "LS10", 4) == 0 || std::memcmp(first4, "LS11", 4) == 0 ||
         std::memcmp(first4, "Ls12", 4) == 0;
}

// Worked: 276 gives (4 / 4 - 1) / 3 = 0 entries, 300 gives (28 / 4 - 1) / 3 = 2, and 290 rounds
// down to (18 / 4 - 1) / 3 = 1. Callers must pass at least 276.
uint32_t LsEntryCount(uint32_t firstOffset) { return ((firstOffset - kLsHeaderBytes) / 4 - 1) / 3; }

bool CKOEIFile_LS::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  // Each refusal reports at its offset and closes the package, so a half-read directory never
  // stays open.
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kName, offset, what);
    Close();
    return false;
  };
  try {
    const uint64_t fileSize = file->GetSize64();
    if (!TryReadExactAt(*file, 0, lsHeader.data(), kLsHeaderBytes)) {
      return refuse(0, "file shorter than its 272-byte header");
    }
    if (!IsLsSignature(lsHeader.data())) return refuse(0, "no \"LS10\", \"LS11\" or \"Ls12\" signature");
    Directory directory;
    if (!ReadDirectoryBounds(*file, fileSize, directory)) {
      // ReadDirectoryBounds has already reported why, so only the close is left.
      Close();
      return false;
    }
    if (!AllocateBlocks(directory.count, kLsRecordBytes, kLsHeaderBytes)) {
      return refuse(kLsHeaderBytes, "more directory records than a package may have");
    }
    const std::vector<uint8_t> table = ReadBytesAt(*file, kLsHeaderBytes, uint64_t{directory.count} * kLsRecordBytes);
    ByteReader in(table, kLsHeaderBytes);
    // Each record is read in file order, all big-endian: stored size, unpacked size, offset.
    for (CFileBaseBlock_Compressed& block : blocks) {
      block.storedSize = in.u32be();
      block.unpackedSize = in.u32be();
      block.offset = in.u32be();
    }
    // CheckEntries judges the records against fileSize_, so it must be set first.
    fileSize_ = fileSize;
    CheckEntries();
    return true;
  } catch (const DataError& error) {
    // A DataError raised while reading or parsing is reported at its own offset, and the package
    // is closed like any other refusal.
    return refuse(error.offset(), error.what());
  }
}

// faults_ stays empty while every entry is sound and grows to one string per entry at the first
// fault. IsEntryExcluded and EntryFault check its size, so an empty list means no entry is
// excluded.
void CKOEIFile_LS::CheckEntries() {
  faults_.clear();
  const auto count = static_cast<uint32_t>(blocks.size());
  for (uint32_t i = 0; i < count; ++i) {
    std::string fault = RecordFault(blocks[i], count, fileSize_);
    if (fault.empty()) continue;
    TraceField(kName, kLsHeaderBytes + uint64_t{i} * kLsRecordBytes, "damaged entry", i);
    faults_.resize(count);
    faults_[i] = std::move(fault);
  }
}

// Clears this reader's own state before the base class closes the file and the blocks.
void CKOEIFile_LS::Close() {
  lsHeader.fill(0);
  faults_.clear();
  fileSize_ = 0;
  CFileCompressedBase::Close();
}

// Equal sizes mean the entry is stored plain, and LsDecode then only copies it.
bool CKOEIFile_LS::IsEntryCompressed(uint32_t index) { return blocks[index].storedSize != blocks[index].unpackedSize; }

bool CKOEIFile_LS::IsEntryExcluded(uint32_t index) { return index < faults_.size() && !faults_[index].empty(); }

std::string CKOEIFile_LS::EntryFault(uint32_t index) const {
  if (index >= faults_.size() || faults_[index].empty()) return {};
  return "entry " + std::to_string(index) + ": " + faults_[index];
}

// The destination must already hold the entry's unpacked size. LsDecode copies when the two
// lengths are equal and decodes the stream otherwise.
bool CKOEIFile_LS::Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
                          uint32_t& destinationLength) {
  if (destination == nullptr) return false;
  return LsDecode(source, sourceLength, LiteralTable(), destination.get(), destinationLength);
}

bool CKOEIFile_LS::CommitLayout(const std::vector<EntryChange>&, const std::vector<uint64_t>& newOffsets,
                                const std::vector<uint32_t>& newStoredSizes,
                                const std::vector<uint32_t>& newUnpackedSizes, uint32_t count, int64_t) {
  if (file == nullptr || count != blocks.size() || newOffsets.size() < count || newStoredSizes.size() < count ||
      newUnpackedSizes.size() < count) {
    ReportFailure(kName, "the new layout does not match the directory");
    return false;
  }
  // With no entries there are no records to write and no entry 0 whose offset could change the
  // count.
  if (count == 0) return true;
  for (uint32_t i = 0; i < count; ++i) {
    // Every offset is checked before anything is written, so a refusal leaves the file as it was.
    if (newOffsets[i] > UINT32_MAX) {
      ReportFailure(kName, "entry " + std::to_string(i) + " would move beyond 4 GiB");
      return false;
    }
  }
  // Entry 0's offset must still give the same count. For 2 entries only 300 to 311 do: 312 gives
  // (40 / 4 - 1) / 3 = 3.
  if (newOffsets[0] < kLsFirstDataOffset || LsEntryCount(static_cast<uint32_t>(newOffsets[0])) != count) {
    ReportFailure(kName, "entry 0 would move to " + std::to_string(newOffsets[0]) +
                             ", which would change the directory's length");
    return false;
  }
  std::vector<uint8_t> records(size_t{count} * kLsRecordBytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* record = records.data() + size_t{i} * kLsRecordBytes;
    StoreU32be(record, newStoredSizes[i]);
    StoreU32be(record + 4, newUnpackedSizes[i]);
    StoreU32be(record + 8, static_cast<uint32_t>(newOffsets[i]));
  }
  // All records go out in one write at offset 272. The header and the closing 4 bytes are not
  // rewritten.
  if (!file->SeekBegin64(kLsHeaderBytes) || !file->WriteExact(records.data(), static_cast<uint32_t>(records.size()))) {
    ReportFailureAt(kName, kLsHeaderBytes, "the directory could not be written");
    return false;
  }
  // The in-memory records take the new values only after the write has succeeded.
  for (uint32_t i = 0; i < count; ++i) {
    blocks[i].storedSize = newStoredSizes[i];
    blocks[i].unpackedSize = newUnpackedSizes[i];
    blocks[i].offset = static_cast<uint32_t>(newOffsets[i]);
  }
  // The size is read again because the new layout may have grown or shrunk the file, and the
  // faults are judged anew against it.
  fileSize_ = file->GetSize64();
  CheckEntries();
  return true;
}

namespace {

// The record of entry `index` of the LS file at `path`, with its literal
// table; the open file stays in `file`.
struct LsRecord {
  std::unique_ptr<CAbstractFile> file;
  uint8_t table[kLsLiteralTableBytes] = {};
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t offset = 0;
};

// Reads only what one entry needs: the signature, the literal table, the first offset and a single
// record, not the whole directory. Errors are reported here, and the file stays open in the record
// for the data read.
bool FindLsRecord(const char* path, uint32_t index, CFileSystem* files, LsRecord& record) {
  CFileSystem& system = files != nullptr ? *files : DefaultFileSystem();
  record.file = system.OpenFile(path, FSO_READ);
  if (record.file == nullptr) {
    ReportFailure(kName, std::string("cannot open \"") + (path != nullptr ? path : "") + "\"");
    return false;
  }
  CAbstractFile& file = *record.file;
  const uint64_t fileSize = file.GetSize64();
  uint8_t signature[4];
  if (!TryReadExactAt(file, 0, signature, sizeof signature) || !IsLsSignature(signature)) {
    ReportFailureAt(kName, 0, "no \"LS10\", \"LS11\" or \"Ls12\" signature");
    return false;
  }
  // Reading the 256-byte table at 16 also proves that the file holds the whole 272-byte header.
  if (!TryReadExactAt(file, kLsTableOffset, record.table, sizeof record.table)) {
    ReportFailureAt(kName, kLsTableOffset, "file shorter than its 272-byte header");
    return false;
  }
  Directory directory;
  if (!ReadDirectoryBounds(file, fileSize, directory)) return false;
  if (index >= directory.count) {
    ReportFailure(kName, "entry " + std::to_string(index) + " is not in a directory of " +
                             std::to_string(directory.count) + " entries");
    return false;
  }
  // Worked: entry 3 has its record at 272 + 3 x 12 = 308.
  const uint64_t at = kLsHeaderBytes + uint64_t{index} * kLsRecordBytes;
  uint8_t bytes[kLsRecordBytes];
  if (!TryReadExactAt(file, at, bytes, sizeof bytes)) {
    ReportFailureAt(kName, at, "directory record could not be read");
    return false;
  }
  CFileBaseBlock_Compressed block;
  block.storedSize = LoadU32be(bytes, 0, at);
  block.unpackedSize = LoadU32be(bytes, 4, at);
  block.offset = LoadU32be(bytes, 8, at);
  // The same rule as for an open package: data outside the file, or inside the header or the
  // directory, fail the read.
  const std::string fault = RecordFault(block, directory.count, fileSize);
  if (!fault.empty()) {
    ReportFailureAt(kName, at, "entry " + std::to_string(index) + ": " + fault);
    return false;
  }
  record.storedSize = block.storedSize;
  record.unpackedSize = block.unpackedSize;
  record.offset = block.offset;
  return true;
}

// The first `length` bytes (at most the entry's unpacked size) of the
// entry into `buffer`.
bool ReadLsRecordData(LsRecord& record, uint8_t* buffer, uint32_t length) {
  // Returns before touching the file, so a zero capacity or an empty entry reads nothing.
  if (length == 0) return true;
  CAbstractFile& file = *record.file;
  // For a plain entry the length is at most the stored size, which RecordFault has checked against
  // the file.
  if (record.storedSize == record.unpackedSize) {
    if (!TryReadExactAt(file, record.offset, buffer, length)) {
      ReportFailureAt(kName, record.offset, "entry data could not be read");
      return false;
    }
    return true;
  }
  // Only as much of the stream as `length` output bytes can need.
  const auto streamBytes =
      static_cast<uint32_t>(std::min<uint64_t>(record.storedSize, uint64_t{length} * kMostStreamPerByte));
  std::vector<uint8_t> stream(std::max<uint32_t>(streamBytes, 1));
  if (!TryReadExactAt(file, record.offset, stream.data(), streamBytes)) {
    ReportFailureAt(kName, record.offset, "entry data could not be read");
    return false;
  }
  // Decoding stops after exactly `length` bytes and cuts a match there, so a prefix of the entry
  // decodes without the rest of the stream.
  return LsDecodeStream(stream.data(), streamBytes, record.table, buffer, length);
}

}  // namespace

bool ReadLsEntry(const char* path, uint32_t index, uint8_t* buffer, uint32_t capacity, uint32_t& unpackedSize,
                 CFileSystem* files) {
  // A null buffer is allowed only with zero capacity, which then only reports the entry's size.
  if (buffer == nullptr && capacity != 0) {
    ReportFailure(kName, "no buffer given");
    return false;
  }
  LsRecord record;
  try {
    if (!FindLsRecord(path, index, files, record)) return false;
    // Worked: a capacity of 768 and an entry of 500 bytes reads 500 bytes and leaves the last 268
    // untouched.
    if (!ReadLsRecordData(record, buffer, std::min(capacity, record.unpackedSize))) return false;
  } catch (const DataError& error) {
    ReportFailureAt(kName, error.offset(), error.what());
    return false;
  }
  // unpackedSize is set only on success; a failure leaves it as it was.
  unpackedSize = record.unpackedSize;
  return true;
}

bool ReadLsEntry(const char* path, uint32_t index, std::vector<uint8_t>& out, uint64_t maxLength, CFileSystem* files) {
  LsRecord record;
  try {
    if (!FindLsRecord(path, index, files, record)) return false;
    // The size is checked before the buffer is made, so a claimed size over the limit allocates
    // nothing.
    if (record.unpackedSize > maxLength) {
      ReportFailure(kName, "entry " + std::to_string(index) + " of " + std::to_string(record.unpackedSize) +
                               " bytes is larger than " + std::to_string(maxLength));
      return false;
    }
    std::vector<uint8_t> bytes(record.unpackedSize);
    if (!ReadLsRecordData(record, bytes.data(), record.unpackedSize)) return false;
    // `out` is replaced only after the whole entry has been read.
    out = std::move(bytes);
  } catch (const DataError& error) {
    ReportFailureAt(kName, error.offset(), error.what());
    return false;
  }
  return true;
}

}  // namespace zentrova
