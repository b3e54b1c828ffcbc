// The PCK package reader and rewriter of the Odin games (layout in
// OdinFile_PCK.h).
#include "formats/odin/OdinFile_PCK.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "package/Inflate.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipCrypto.h"
#include "platform/CodePage.h"

namespace zentrova {

namespace {

constexpr const char* kName = "PCK";
constexpr uint32_t kSignatureSize = 4;
// The tail after the entry data is the 4-byte signature in front of the compressed directory plus
// the end record that follows it.
constexpr uint32_t kTailOverhead = kOdinPckEndRecordSize + kSignatureSize;
constexpr uint16_t kLowPk = 0x4B50;
constexpr uint16_t kLowOd = 0x444F;
// A directory larger than this is not believed, whatever the file size.
constexpr uint64_t kMaxDirectoryBytes = 1u << 30;
// A zlib stream unpacks to at most about 1,032 times its length.
constexpr uint64_t kZlibMaxRatio = 1032;

// Central record fields the rewrite touches.
constexpr uint32_t kRecordFlags = 8;
constexpr uint32_t kRecordMethod = 10;
constexpr uint32_t kRecordCrc = 16;
constexpr uint32_t kRecordStored = 20;
constexpr uint32_t kRecordUnpacked = 24;
constexpr uint32_t kRecordOffset = 42;
// ZIP general-purpose flag bits: bit 0 traditional encryption, bit 3 data descriptor, bit 6 strong
// encryption.
constexpr uint16_t kFlagEnciphered = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;

bool Refuse(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

// Byte i from 4 to the record's end is XORed with a byte derived from i and the two key bytes. The
// signature stays readable, and since XOR undoes itself, the same call unscrambles in ReadTail and
// scrambles in WriteTail.
void Scramble(uint8_t* record, uint8_t a, uint8_t b) {
  for (uint32_t i = 4; i < kOdinPckEndRecordSize; ++i) record[i] ^= OdinPckScrambleByte(i, a, b);
}

}  // namespace

bool COdinFile_PCK::LoadKeys() {
  // The end-record key is required before anything is read. The directory key is only noted here,
  // so a missing one fails later, and only when a non-empty directory has to be inflated or
  // written.
  const std::vector<uint8_t> end = GetPackageKey(kKeyOdinEndRecord);
  if (end.size() != kOdinEndRecordKeySize) {
    return Refuse(
        0, "the package's end record " + KeySettingMessage(kKeyOdinEndRecord, kOdinEndRecordKeySize, end.size()));
  }
  endKeyA_ = end[0];
  endKeyB_ = end[1];
  const std::vector<uint8_t> directoryKey = GetPackageKey(kKeyOdinDirectory);
  haveDirectoryKey_ = directoryKey.size() == kOdinDirectoryKeySize;
  directoryKey_ = haveDirectoryKey_ ? directoryKey[0] : 0;
  return true;
}

// Only the two known low halves are recognised. The high half is classified as in ZIP, by giving
// the base the value with the "PK" low half.
uint32_t COdinFile_PCK::ClassifySignature(uint32_t value) {
  const uint32_t low = value & 0xFFFF;
  if (low != kLowPk && low != kLowOd) return kZipOtherSignature;
  // The high half as in ZIP, asked of the base with the "PK" low half.
  return CZipFileBase::ClassifySignature((value & 0xFFFF0000u) | kLowPk);
}

// Directory offsets point straight at entry data (no local headers), so localHeader and dataOffset
// are set to the same value.
uint64_t COdinFile_PCK::GetEntryOffset(uint32_t index) { return blocks[index].localHeader; }

bool COdinFile_PCK::Open(const char* path, uint32_t flags) {
  // Clears any earlier package so that state from a previous Open does not survive a failed one.
  Close();
  if (!LoadKeys()) return false;
  if (!OpenPackageFile(path, flags)) return Refuse(0, "cannot open the package file");
  bool opened = false;
  try {
    opened = ReadPackage();
  } catch (const DataError& error) {
    ReportFailureAt(kName, error.offset(), error.what());
  }
  if (!opened) Close();
  return opened;
}

void COdinFile_PCK::Close() {
  // crcPending_ stays: see the header.
  signature_ = 0;
  compressedSize_ = 0;
  directoryPositionField_ = 0;
  entryCount_ = 0;
  CZipFile::Close();
}

bool COdinFile_PCK::ReadPackage() {
  nameCodePage = platform::CodePage::Big5;
  if (!ReadTail(false)) return false;
  if (entryCount_ == 0) return true;

  DirectoryLayout layout;
  // The compressed directory's file position is found from the end. For example, a 10,000-byte
  // file with a 500-byte compressed directory puts it at 9,478. Entry data must end before the
  // signature at 9,474 (dataLimit).
  layout.position = file->GetSize64() - kOdinPckEndRecordSize - compressedSize_;
  layout.entryCount = entryCount_;
  layout.exactCount = false;
  layout.offsetBias = 0;
  layout.dataLimit = layout.position - kSignatureSize;
  layout.localHeaders = false;
  return ParseDirectory(layout);
}

// With check false, fills the end-record state and the inflated directory. With check true, the
// same reading is compared against what WriteTail just wrote, and nothing is stored.
bool COdinFile_PCK::ReadTail(bool check) {
  const uint64_t fileSize = file->GetSize64();
  if (fileSize < kOdinPckEndRecordSize) return Refuse(0, "file shorter than an end record");
  const uint64_t endAt = fileSize - kOdinPckEndRecordSize;
  uint8_t record[kOdinPckEndRecordSize];
  if (!TryReadExactAt(*file, endAt, record, sizeof record)) return Refuse(endAt, "cannot read the end record");
  const uint32_t signature = LoadU32le(record, 0);
  if (ClassifySignature(signature) != kZipEndRecord) {
    return Refuse(endAt, "the last 22 bytes are not an end record");
  }
  // Counts as scrambled when the low half is the alternative one, or when the u16 at offset 4 (a
  // disk number in ZIP, normally 0) is non-zero. A "PK" record with 0 there is taken as plain ZIP
  // and refused.
  const bool scrambled = (signature & 0xFFFF) == kLowOd || LoadU16le(record, 4) != 0;
  if (!scrambled) return Refuse(endAt, "the end record is not scrambled (a plain ZIP end record)");
  Scramble(record, endKeyA_, endKeyB_);

  const uint32_t compressed = LoadU32le(record, 4);
  const uint16_t count = LoadU16le(record, 8);
  const uint16_t total = LoadU16le(record, 10);
  const uint32_t unpacked = LoadU32le(record, 12);
  const uint32_t position = LoadU32le(record, 16);
  const uint16_t comment = LoadU16le(record, 20);
  TraceField(kName, endAt + 4, "compressed directory size", compressed);
  TraceField(kName, endAt + 8, "entries", count);
  TraceField(kName, endAt + 10, "total entries", total);
  TraceField(kName, endAt + 12, "directory size", unpacked);
  TraceField(kName, endAt + 16, "directory position", position);
  TraceField(kName, endAt + 20, "comment length", comment);
  if (count != total) {
    return Refuse(endAt + 8, "entry counts differ (" + std::to_string(count) + " and " + std::to_string(total) + ")");
  }
  if (comment != 0) {
    return Refuse(endAt + 20, "comment length " + std::to_string(comment) + ", but the end record ends the file");
  }
  // With entries, the signature must fit too. For example, a 100-byte compressed directory with 3
  // entries in a 120-byte file needs 126 bytes and is refused.
  if (uint64_t{compressed} + (count == 0 ? kOdinPckEndRecordSize : kTailOverhead) > fileSize) {
    return Refuse(endAt + 4,
                  "a compressed directory of " + std::to_string(compressed) + " bytes does not fit the file");
  }
  const uint64_t directoryAt = endAt - compressed;
  if (position > directoryAt) {
    return Refuse(endAt + 16, "directory position " + std::to_string(position) + " lies past the directory");
  }
  if (check) {
    if (signature != signature_ || compressed != compressedSize_ || count != entryCount_ || unpacked != directorySize ||
        position != directoryPositionField_) {
      return Refuse(endAt, "the rewritten end record does not read back as written");
    }
  } else {
    signature_ = signature;
    compressedSize_ = compressed;
    entryCount_ = count;
    directoryPositionField_ = position;
    // The old directory is dropped before inflating, so a failure below leaves none behind.
    directorySize = 0;
    directory.reset();
  }
  if (count == 0) return true;

  const uint64_t signatureAt = directoryAt - kSignatureSize;
  uint8_t mark[kSignatureSize];
  if (!TryReadExactAt(*file, signatureAt, mark, sizeof mark) ||
      ClassifySignature(LoadU32le(mark, 0)) != kZipEndRecord) {
    return Refuse(signatureAt, "no end-record signature in front of the compressed directory");
  }
  // For example, a 10-byte stream may claim at most 10,320 unpacked bytes. It must also claim at
  // least one central record, and no more than 1 GiB.
  if (unpacked < kCentralRecordSize || unpacked > kMaxDirectoryBytes ||
      uint64_t{unpacked} > uint64_t{compressed} * kZlibMaxRatio || compressed > compressBound(unpacked)) {
    return Refuse(endAt + 12, "a compressed directory of " + std::to_string(compressed) + " bytes cannot unpack to " +
                                  std::to_string(unpacked));
  }
  if (!haveDirectoryKey_) {
    return Refuse(directoryAt,
                  "the compressed directory " + KeySettingMessage(kKeyOdinDirectory, kOdinDirectoryKeySize, 0));
  }
  std::vector<uint8_t> stream = ReadBytesAt(*file, directoryAt, compressed);
  // The stream has at least one byte here: compressed 0 would allow at most 0 unpacked bytes,
  // which fails the check above.
  stream[0] ^= directoryKey_;
  auto inflated = std::make_unique<uint8_t[]>(unpacked);
  if (!InflateExact(stream.data(), compressed, inflated.get(), unpacked, kZlibStream)) {
    return Refuse(directoryAt, "the compressed directory does not inflate to " + std::to_string(unpacked) + " bytes");
  }
  if (check) {
    // Read-back: the re-inflated bytes must match the in-memory directory exactly.
    if (std::memcmp(inflated.get(), directory.get(), unpacked) != 0) {
      return Refuse(directoryAt, "the rewritten directory does not read back as written");
    }
    return true;
  }
  directory = std::move(inflated);
  directorySize = unpacked;
  return true;
}

// Rewrites the tail in place: the compressed directory starts where the old one did, right after
// the unchanged signature, followed by a new scrambled end record. It needs compressedSize_ to
// describe the tail currently on disk.
bool COdinFile_PCK::WriteTail() {
  const uint64_t fileSize = file->GetSize64();
  if (uint64_t{compressedSize_} + kTailOverhead > fileSize) return Refuse(0, "the package lost its directory");
  const uint64_t directoryAt = fileSize - kOdinPckEndRecordSize - compressedSize_;
  uint8_t mark[kSignatureSize];
  if (!TryReadExactAt(*file, directoryAt - kSignatureSize, mark, sizeof mark) ||
      ClassifySignature(LoadU32le(mark, 0)) != kZipEndRecord) {
    return Refuse(directoryAt - kSignatureSize, "the signature in front of the directory is gone");
  }
  if (!haveDirectoryKey_) {
    return Refuse(directoryAt, "the directory " + KeySettingMessage(kKeyOdinDirectory, kOdinDirectoryKeySize, 0));
  }

  uLongf packed = compressBound(directorySize);
  std::vector<uint8_t> tail(static_cast<size_t>(packed) + kOdinPckEndRecordSize);
  if (compress2(tail.data(), &packed, directory.get(), directorySize, Z_DEFAULT_COMPRESSION) != Z_OK ||
      packed > UINT32_MAX - kTailOverhead) {
    return Refuse(directoryAt, "zlib could not compress the directory");
  }
  tail[0] ^= directoryKey_;
  const auto newSize = static_cast<uint32_t>(packed);
  uint8_t* record = tail.data() + newSize;
  StoreU32le(record, signature_);
  StoreU32le(record + 4, newSize);
  StoreU16le(record + 8, entryCount_);
  // Both entry-count fields get the same value, which ReadTail requires.
  StoreU16le(record + 10, entryCount_);
  StoreU32le(record + 12, directorySize);
  StoreU32le(record + 16, directoryPositionField_);
  StoreU16le(record + 20, 0);
  Scramble(record, endKeyA_, endKeyB_);
  // The buffer was sized for compressBound; cutting it to the actual size puts the end record
  // last.
  tail.resize(size_t{newSize} + kOdinPckEndRecordSize);

  if (!file->SeekBegin64(static_cast<int64_t>(directoryAt)) ||
      !file->WriteExact(tail.data(), static_cast<uint32_t>(tail.size()))) {
    return Refuse(directoryAt, "cannot write the directory");
  }
  // A longer tail extends the file through the write itself; a shorter one leaves old bytes
  // behind, so the file is cut.
  if (newSize < compressedSize_ && !file->SetSize64(directoryAt + tail.size())) {
    return Refuse(directoryAt, "cannot shorten the package file");
  }
  compressedSize_ = newSize;
  return true;
}

// Puts each entry's new sizes and offset into the in-memory records, and moves the directory
// position field by `sizeChange`. Changed entries become stored and not enciphered, and are queued
// in crcPending_. The tail is written with their old CRCs, and FinishChangedEntries must run once
// their new bytes are in place.
bool COdinFile_PCK::CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                                 const std::vector<uint32_t>& newStoredSizes,
                                 const std::vector<uint32_t>& newUnpackedSizes, uint32_t count, int64_t sizeChange) {
  if (file == nullptr || count != blocks.size() || newOffsets.size() < count || newStoredSizes.size() < count ||
      newUnpackedSizes.size() < count) {
    return false;
  }
  // The queue is emptied first, so an earlier unfinished list is not finished against the new
  // layout.
  crcPending_.clear();
  if (count == 0) return true;
  const int64_t position = int64_t{directoryPositionField_} + sizeChange;
  if (position < 0 || position > int64_t{UINT32_MAX}) {
    return Refuse(0, "the directory position would leave 32 bits");
  }
  for (uint32_t i = 0; i < count; ++i) {
    // 0xFFFFFFFF in a field means "see the ZIP64 extra field".
    if (newOffsets[i] >= UINT32_MAX || newStoredSizes[i] == UINT32_MAX || newUnpackedSizes[i] == UINT32_MAX) {
      return Refuse(0, EntryLabel(i) + ": its new offset or sizes do not fit the directory's 32-bit fields");
    }
  }
  std::vector<bool> changed(count, false);
  for (const EntryChange& change : changes) {
    if (change.entry >= count) return false;
    changed[change.entry] = true;
  }

  for (uint32_t i = 0; i < count; ++i) {
    CFileBaseBlock_Zip& block = blocks[i];
    uint8_t* record = directory.get() + block.record;
    StoreU32le(record + kRecordStored, newStoredSizes[i]);
    StoreU32le(record + kRecordUnpacked, newUnpackedSizes[i]);
    StoreU32le(record + kRecordOffset, static_cast<uint32_t>(newOffsets[i]));
    block.localHeader = newOffsets[i];
    block.dataOffset = newOffsets[i];
    block.storedSize = newStoredSizes[i];
    block.unpackedSize = newUnpackedSizes[i];
    if (!changed[i]) continue;
    // Replaced data are written as they are: stored, not enciphered.
    block.method = 0;
    block.flags = static_cast<uint16_t>(block.flags & ~(kFlagEnciphered | kFlagStrongEncryption));
    // A replaced entry whose stored and unpacked sizes differ cannot be read as stored data, so
    // its route marks it inconsistent.
    block.route = block.storedSize == block.unpackedSize ? ZipRoute::Stored : ZipRoute::Inconsistent;
    StoreU16le(record + kRecordMethod, 0);
    StoreU16le(record + kRecordFlags, block.flags);
    crcPending_.push_back(i);
  }
  directoryPositionField_ = static_cast<uint32_t>(position);
  return WriteTail();
}

bool COdinFile_PCK::FinishChangedEntries() {
  if (crcPending_.empty()) return true;
  if (file == nullptr || directory == nullptr) return false;
  // The queue is taken out before any work, so a refusal part way through is not retried on the
  // next call.
  const std::vector<uint32_t> pending = std::move(crcPending_);
  crcPending_.clear();
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(limits::kCopyPiece);
  for (uint32_t index : pending) {
    if (index >= blocks.size()) return Refuse(0, "a replaced entry is no longer in the directory");
    CFileBaseBlock_Zip& block = blocks[index];
    if (block.route != ZipRoute::Stored || block.flags & kFlagEnciphered) {
      return Refuse(block.localHeader, EntryLabel(index) + ": a replaced entry is not stored as it is");
    }
    uint32_t crc = 0;
    // The CRC-32 is computed over the stored bytes in pieces of limits::kCopyPiece, starting at
    // the entry's offset.
    for (uint64_t done = 0; done < block.storedSize;) {
      const auto piece = static_cast<uint32_t>(std::min<uint64_t>(block.storedSize - done, limits::kCopyPiece));
      if (!TryReadExactAt(*file, block.localHeader + done, buffer.get(), piece)) {
        return Refuse(block.localHeader + done, EntryLabel(index) + ": cannot read the new bytes");
      }
      crc = Crc32Update(crc, buffer.get(), piece);
      done += piece;
    }
    block.crc = crc;
    // Without a data descriptor, the check byte is the CRC's high byte; with one, it keeps its
    // earlier value.
    block.checkByte = (block.flags & kFlagDataDescriptor) != 0 ? block.checkByte : static_cast<uint8_t>(crc >> 24);
    StoreU32le(directory.get() + block.record + kRecordCrc, crc);
  }
  // After the new CRCs are stored in the records, the tail is written again and read back for
  // comparison.
  return WriteTail() && ReadTail(true);
}

}  // namespace zentrova
