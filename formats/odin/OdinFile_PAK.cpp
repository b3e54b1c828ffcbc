// The PAKS package readers of the Odin games (layout in OdinFile_PAK.h).
#include "formats/odin/OdinFile_PAK.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "formats/odin/OdinLzw.h"
#include "package/Inflate.h"
#include "package/zip/PackageKeys.h"
#include "platform/CodePage.h"

namespace zentrova {

namespace {

constexpr const char* kName = "PAKS";
constexpr uint32_t kSignature = 'P' | 'A' << 8 | 'K' << 16 | 'S' << 24;

// Each LZW code takes at least 9 bits and stands for a string of at most
// 8,193 bytes (the dictionary's depth), so a stream of L bytes unpacks to
// fewer than 7,283 L bytes.
constexpr uint64_t kLzwMaxRatio = 7283;
// A zlib stream unpacks to at most about 1,032 times its length.
constexpr uint64_t kZlibMaxRatio = 1032;
// A stream this short is copied, not decoded (OdinLzw.h).
constexpr uint32_t kLzwCopyLength = 9;

// Says how the header's flag at offset 20 is used: PlainOnly refuses any non-zero flag, PlainOrLzw
// compresses only when it is non-zero, and KeyedZlib compresses whatever the flag says.
enum class Coding : uint8_t { PlainOnly, PlainOrLzw, KeyedZlib };

// One reader's directory shape. nameAt and nameSize give the name field inside a record; each
// nameAt + nameSize equals its recordSize (24 + 40 = 64, 12 + 32 = 44). The name sizes match the
// CFilePlainEx name sizes of the classes.
struct Variant {
  uint32_t recordSize;
  uint32_t nameAt;
  uint32_t nameSize;
  Coding coding;
  bool dropPrefix;
  bool thirdFieldZero;  // the u32 at 8 must be 0 in a compressed directory
};

constexpr Variant kPak{kOdinPaksRecordSize, 24, 40, Coding::PlainOnly, false, false};
constexpr Variant kHsl1{kOdinPaksShortRecordSize, 12, 32, Coding::PlainOrLzw, true, true};
constexpr Variant kHsl2{kOdinPaksRecordSize, 24, 40, Coding::KeyedZlib, true, false};
constexpr Variant kFallang{kOdinPaksRecordSize, 24, 40, Coding::PlainOrLzw, true, false};

bool Refuse(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

// Reads the directory bytes of `count` records: plain from the directory
// position, or unpacked from the stream that runs from there to the end of
// the file.
bool ReadDirectory(CAbstractFile& file, const Variant& variant, uint32_t count, uint32_t position, bool compressed,
                   std::vector<uint8_t>& out) {
  const uint64_t fileSize = file.GetSize64();
  // The product is taken in 64 bits: 44 or 64 times a count of up to 2^32 - 1 cannot wrap.
  const uint64_t bytes = uint64_t{count} * variant.recordSize;
  if (count > limits::kMaxEntries)
    return Refuse(4, std::to_string(count) + " entries are more than a package may have");
  // This check runs before the split, so the stream length below, fileSize minus position, is
  // never negative.
  if (position > fileSize) return Refuse(8, "directory position " + std::to_string(position) + " lies past the file");
  if (!compressed) {
    if (!limits::RangeFits(position, bytes, fileSize)) {
      return Refuse(position, std::to_string(count) + " directory records of " + std::to_string(variant.recordSize) +
                                  " bytes do not fit in the file");
    }
    out = ReadBytesAt(file, position, bytes);
    return true;
  }

  const uint64_t streamLength = fileSize - position;
  // An empty directory needs no decoding, even when the header marks it compressed.
  if (count == 0) {
    out.clear();
    return true;
  }
  const uint64_t ratio = variant.coding == Coding::KeyedZlib ? kZlibMaxRatio : kLzwMaxRatio;
  // A stream past 32 bits cannot be handed to the decoders. Too many records for the stream's
  // length are refused before any read; for example, a 5-byte zlib stream unpacks to at most 5,160
  // bytes, so 100 records of 64 bytes (6,400 bytes) are refused. LZW streams of 9 bytes or fewer
  // are refused outright.
  if (streamLength > UINT32_MAX || bytes > streamLength * ratio ||
      (variant.coding != Coding::KeyedZlib && streamLength <= kLzwCopyLength)) {
    return Refuse(position, "a compressed directory of " + std::to_string(streamLength) + " bytes cannot unpack to " +
                                std::to_string(count) + " records");
  }
  // Only as much of the rest of the file as the records can take: an LZW
  // byte code takes at most 14 bits (the escapes a few codes more), a zlib
  // stream a few bytes per stored block of 65,535.
  const uint64_t room = bytes + bytes / (variant.coding == Coding::KeyedZlib ? 1024 : 1) + 65536;
  // The read never passes the end of the file. For example, 100 records of 64 bytes allow 6,400 +
  // 6,400 + 65,536 = 78,336 stream bytes with LZW, and 6,400 + 6 + 65,536 = 71,942 with zlib.
  std::vector<uint8_t> stream = ReadBytesAt(file, position, std::min(streamLength, room));
  // Sized to exactly the directory; both decoders are asked to produce this exact length.
  out.assign(static_cast<size_t>(bytes), 0);
  if (variant.coding == Coding::KeyedZlib) {
    const std::vector<uint8_t> key = GetPackageKey(kKeyOdinDirectory);
    if (key.size() != kOdinDirectoryKeySize) {
      return Refuse(position, "the compressed directory " +
                                  KeySettingMessage(kKeyOdinDirectory, kOdinDirectoryKeySize, key.size()));
    }
    // Only the stream's first byte is keyed: XOR with the key's first byte restores it before
    // inflation. The stream is not empty here, because a zero-length stream fails the ratio check.
    if (!stream.empty()) stream[0] ^= key[0];
    if (!InflateExact(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), static_cast<uint32_t>(bytes),
                      kZlibStream)) {
      return Refuse(position, "the compressed directory does not inflate to " + std::to_string(bytes) + " bytes");
    }
    return true;
  }
  if (!LzwDecode(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), static_cast<uint32_t>(bytes))) {
    return Refuse(position, "the compressed directory does not unpack to " + std::to_string(bytes) + " bytes");
  }
  return true;
}

// Shared by all four readers. N is the name capacity of the block type, and the variant chooses
// record shape, coding and name rule. A DataError thrown while loading fields is turned into a
// refusal at its offset.
template <size_t N>
bool ReadPaks(CAbstractFile& file, CFileBase_Array<CFileBaseBlock_PlainEx<N>>& blocks, const Variant& variant,
              uint32_t& directoryPosition) {
  try {
    uint8_t head[kOdinPaksHeaderSize];
    if (!TryReadExactAt(file, 0, head, sizeof head)) return Refuse(0, "file shorter than the 24-byte header");
    if (LoadU32le(head, 0) != kSignature) return Refuse(0, "no \"PAKS\" signature");
    const uint32_t count = LoadU32le(head, 4);
    const uint32_t position = LoadU32le(head, 8);
    const uint32_t flag = LoadU32le(head, 20);
    TraceField(kName, 4, "entries", count);
    TraceField(kName, 8, "directory position", position);
    TraceField(kName, 20, "directory compression", flag);
    bool compressed = false;
    switch (variant.coding) {
      case Coding::PlainOnly:
        if (flag != 0) return Refuse(20, "directory compression flag " + std::to_string(flag) + " is not 0");
        break;
      case Coding::PlainOrLzw:
        compressed = flag != 0;
        break;
      case Coding::KeyedZlib:
        compressed = true;
        break;
    }

    // With entries present, a directory position inside the 24-byte header is refused. With no
    // entries, any position up to the file size passes.
    if (count != 0 && position < kOdinPaksHeaderSize) {
      return Refuse(8, "directory position " + std::to_string(position) + " lies inside the header");
    }
    std::vector<uint8_t> directory;
    if (!ReadDirectory(file, variant, count, position, compressed, directory)) return false;
    // Entries are allocated only after the directory bytes have been read and sized.
    if (!blocks.Allocate(count)) return Refuse(4, "more entries than a package may have");

    const uint64_t fileSize = file.GetSize64();
    const std::span<const uint8_t> bytes(directory);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = size_t{i} * variant.recordSize;
      // Offsets in details: the record's place in the file when the
      // directory is plain, in the unpacked directory otherwise.
      const uint64_t where = compressed ? at : position + at;
      CFileBaseBlock_PlainEx<N>& block = blocks[i];
      block.size = LoadU32le(bytes, at);
      block.offset = LoadU32le(bytes, at + 4);
      // This rule applies only to HSL1 (44-byte records), and only when its directory came out of
      // an LZW stream.
      if (variant.thirdFieldZero && compressed && LoadU32le(bytes, at + 8) != 0) {
        return Refuse(where + 8, "entry " + std::to_string(i) + ": the field at 8 of a compressed record is not 0");
      }
      // Each entry's data must lie inside the file; offset and size are 32-bit fields, checked in
      // 64 bits.
      if (!limits::RangeFits(block.offset, block.size, fileSize)) {
        return Refuse(where, "entry " + std::to_string(i) + ": " + std::to_string(block.size) + " bytes at offset " +
                                 std::to_string(block.offset) + " lie beyond the end of the file");
      }
      // The subspan stays inside the record, because each variant's name field ends at the
      // record's end.
      std::string name = OdinFieldName(bytes.subspan(at + variant.nameAt, variant.nameSize));
      block.SetName(variant.dropPrefix ? DropOdinNamePrefix(name) : name);
    }
    // The position is handed back only on success; the HSL readers discard it.
    directoryPosition = position;
    return true;
  } catch (const DataError& error) {
    return Refuse(error.offset(), error.what());
  }
}

}  // namespace

std::string OdinFieldName(std::span<const uint8_t> field) {
  // The last byte is never used, so a 40-byte field with no NUL yields 39 bytes. An empty field
  // gives an empty name instead of an underflowed length.
  const size_t usable = field.empty() ? 0 : field.size() - 1;
  size_t length = 0;
  while (length < usable && field[length] != 0) ++length;
  return platform::ToUtf8(std::string_view(reinterpret_cast<const char*>(field.data()), length),
                          platform::CodePage::Big5);
}

// Counts code points by skipping UTF-8 continuation bytes, and returns the rest starting at the
// lead byte of the fourth one. For example, "abcde" gives "de", and a name of three code points or
// fewer gives an empty string.
std::string DropOdinNamePrefix(std::string_view utf8) {
  size_t characters = 0;
  for (size_t k = 0; k < utf8.size(); ++k) {
    if ((static_cast<uint8_t>(utf8[k]) & 0xC0) == 0x80) continue;  // continuation byte
    if (characters == 3) return std::string(utf8.substr(k));
    ++characters;
  }
  return {};
}

bool COdinFile_PAK::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  // Only this reader keeps the directory position, because CommitLayout needs it to find the old
  // directory.
  if (!ReadPaks(*file, blocks, kPak, directoryPosition_)) {
    Close();
    return false;
  }
  return true;
}

void COdinFile_PAK::Close() {
  // Cleared so that a later CommitLayout without a successful Open cannot use a stale position.
  directoryPosition_ = 0;
  CFilePlainEx<40>::Close();
}

// Uses the blocks' old offsets and sizes together with directoryPosition_, so it must run before
// the entry list is updated. For example, with the directory at 1,000 and an entry at 100 growing
// from 50 to 80 bytes, the shift is +30 and the directory is expected at 1,030. Entries changed
// after the directory do not move it.
bool COdinFile_PAK::CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                                 const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>&,
                                 uint32_t count, int64_t) {
  if (file == nullptr || count != blocks.size() || newOffsets.size() < count || newStoredSizes.size() < count) {
    return false;
  }
  // Where the relayout put the directory: it moved by the size change of
  // every changed entry that ended at or before it. A changed entry inside
  // it would have been written over it.
  const uint64_t directoryBytes = uint64_t{count} * kOdinPaksRecordSize;
  const uint64_t oldStart = directoryPosition_;
  const uint64_t oldEnd = oldStart + directoryBytes;
  int64_t shift = 0;
  for (const EntryChange& change : changes) {
    if (change.entry >= count) return false;
    const CFileBaseBlock_PlainEx<40>& block = blocks[change.entry];
    const uint64_t end = uint64_t{block.offset} + block.size;
    // A zero-size entry that stays zero-size may sit at a low offset; any other changed entry
    // there would cover the header.
    if (block.offset < kOdinPaksHeaderSize && (block.size != 0 || change.newStoredSize != 0)) {
      return Refuse(block.offset, "changed entry " + std::to_string(change.entry) + " overlaps the header");
    }
    if (end <= oldStart) {
      shift += int64_t{change.newStoredSize} - int64_t{block.size};
    } else if (block.offset < oldEnd && directoryBytes != 0) {
      return Refuse(block.offset, "changed entry " + std::to_string(change.entry) + " overlaps the directory");
    }
  }
  const int64_t moved = static_cast<int64_t>(oldStart) + shift;
  const uint64_t fileSize = file->GetSize64();
  // With no records, a negative position is clamped to 0 below rather than refused.
  if (moved < static_cast<int64_t>(kOdinPaksHeaderSize) && count != 0) {
    return Refuse(8, "the directory would move in front of the header");
  }
  const auto newStart = static_cast<uint64_t>(std::max<int64_t>(moved, 0));
  // The check uses the file's current size, because the relayout has already written the data and
  // the directory must be there now.
  if (newStart > UINT32_MAX || !limits::RangeFits(newStart, directoryBytes, fileSize)) {
    return Refuse(8, "the directory would move to offset " + std::to_string(newStart) +
                         ", beyond the file or what the header can record");
  }

  std::vector<uint8_t> directory(static_cast<size_t>(directoryBytes));
  // The directory is read back from its new place so that names and unused bytes are kept; only
  // each record's size and offset are replaced.
  if (!directory.empty() && !TryReadExactAt(*file, newStart, directory.data(), directoryBytes)) {
    return Refuse(newStart, "cannot read the directory at its new position");
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Offsets are checked while the local copy is being filled, so a refusal here happens before
    // anything is written to the file.
    if (newOffsets[i] > UINT32_MAX) return Refuse(newStart, "entry " + std::to_string(i) + " offset beyond 32 bits");
    StoreU32le(&directory[size_t{i} * kOdinPaksRecordSize], newStoredSizes[i]);
    StoreU32le(&directory[size_t{i} * kOdinPaksRecordSize + 4], static_cast<uint32_t>(newOffsets[i]));
  }
  uint8_t field[4];
  StoreU32le(field, static_cast<uint32_t>(newStart));
  if (!file->SeekBegin64(8) || !file->WriteExact(field, sizeof field)) {
    return Refuse(8, "cannot write the directory position");
  }
  if (!directory.empty() && (!file->SeekBegin64(static_cast<int64_t>(newStart)) ||
                             !file->WriteExact(directory.data(), static_cast<uint32_t>(directory.size())))) {
    return Refuse(newStart, "cannot write the directory");
  }
  // Blocks are updated only after both writes succeed, so every failure above leaves the entry
  // list as it was.
  for (uint32_t i = 0; i < count; ++i) {
    blocks[i].size = newStoredSizes[i];
    blocks[i].offset = static_cast<uint32_t>(newOffsets[i]);
  }
  directoryPosition_ = static_cast<uint32_t>(newStart);
  return true;
}

bool COdinFile_PAK_HSL1::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  uint32_t position = 0;
  if (!ReadPaks(*file, blocks, kHsl1, position)) {
    Close();
    return false;
  }
  return true;
}

bool COdinFile_PAK_HSL2::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  uint32_t position = 0;
  if (!ReadPaks(*file, blocks, kHsl2, position)) {
    Close();
    return false;
  }
  return true;
}

bool COdinFile_PAK_FALLANG::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  uint32_t position = 0;
  if (!ReadPaks(*file, blocks, kFallang, position)) {
    Close();
    return false;
  }
  return true;
}

}  // namespace zentrova
