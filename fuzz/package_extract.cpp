// Runs the extraction pipeline over a package whose directory is the fuzz
// input itself, so every offset, size, flag and decoder result is hostile.
//
// Package layout (all little-endian): u32 count (at most 64 are used), then
// count records of 16 bytes: u32 offset, u32 stored size, u32 unpacked
// size, u32 flags. The whole input is the package file, served by a
// file system of its own as a read-only memory file.
//
// Flags: bit 0 compressed; bits 8-10 cipher mode (5-7 are not valid modes
// and must not break anything); bit 16 excluded; bit 17 directory; bit 18
// decipher check fails; bits 24-26 decoder behaviour (see Unpack).
//
// For every entry: ExtractEntryTo into a vector-backed file and into a
// memory file that already holds data, ReadEntryToMemory, and the archive
// file system's OpenEntry, reading the opened file to its end. Results must
// stay within the declared sizes, the limits and the real data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "fuzz/FuzzSupport.h"
#include "package/ArchiveFileSystem.h"
#include "package/FileBase.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint32_t kMaxEntries = 64;
constexpr uint32_t kMaxDecoded = 1u << 20;  // the caller's limit for one entry

struct Record {
  uint32_t offset, stored, unpacked, flags;
};

class FuzzReader : public CFileBase {
 public:
  bool Open(const char* path, uint32_t flags) override {
    records.clear();
    if (!CFileBase::Open(path, flags)) return false;
    uint8_t header[4];
    if (!file->ReadExact(header, 4)) return false;
    uint32_t count = std::min(LoadU32le(header, 0), kMaxEntries);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t raw[16];
      if (!file->ReadExact(raw, 16)) break;
      records.push_back({LoadU32le(raw, 0), LoadU32le(raw, 4), LoadU32le(raw, 8), LoadU32le(raw, 12)});
    }
    return true;
  }
  void Close() override {
    records.clear();
    CFileBase::Close();
  }
  uint32_t GetEntryCount() override { return static_cast<uint32_t>(records.size()); }
  uint64_t GetEntryOffset(uint32_t i) override { return records[i].offset; }
  uint32_t GetEntrySize(uint32_t i) override { return records[i].stored; }
  uint32_t GetEntryUnpackedSize(uint32_t i) override { return records[i].unpacked; }
  bool IsEntryCompressed(uint32_t i) override { return (records[i].flags & 1) != 0; }
  uint32_t GetEntryCipherMode(uint32_t i) override { return (records[i].flags >> 8) & 7; }
  bool IsEntryExcluded(uint32_t i) override { return (records[i].flags >> 16) & 1; }
  bool IsEntryDirectory(uint32_t i) override { return (records[i].flags >> 17) & 1; }

  bool DecipherEntry(uint32_t i, uint8_t* buffer, uint32_t length) override {
    if ((records[i].flags >> 18) & 1) return false;
    for (uint32_t k = 0; k < length; ++k) buffer[k] ^= 0x5A;
    return true;
  }

  // Run-length pairs (count, value). Behaviour by flag bits 24-26:
  // 0 honest; 1 reports one byte more than decoded; 2 reports 0; 3 always
  // allocates its own buffer; 4 fails; 5 reports half the decoded length;
  // 6 reports UINT32_MAX; 7 succeeds but drops the destination buffer.
  // The wrong lengths are reported only over the caller's preallocated
  // buffer, whose size the pipeline knows: a buffer the decoder allocates
  // itself is defined by the length the decoder gives it.
  bool UnpackEntry(uint32_t i, const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
                   uint32_t& destinationLength) override {
    uint32_t behaviour = (records[i].flags >> 24) & 7;
    if (behaviour == 4) return false;
    if (behaviour == 7) {
      destination.reset();
      return true;
    }
    uint64_t total = 0;
    for (uint32_t k = 0; k + 1 < sourceLength; k += 2) total += source[k];
    // A real decoder bounds its own output too.
    if (total == 0 || total > kMaxDecoded) return false;
    bool own = destination == nullptr || behaviour == 3;
    if (own) {
      destination = std::make_unique<uint8_t[]>(total);
    } else if (total > destinationLength) {
      return false;
    }
    size_t out = 0;
    for (uint32_t k = 0; k + 1 < sourceLength; k += 2) {
      std::memset(destination.get() + out, source[k + 1], source[k]);
      out += source[k];
    }
    if (own) behaviour = 0;
    switch (behaviour) {
      case 1:
        destinationLength = static_cast<uint32_t>(total + 1);
        break;
      case 2:
        destinationLength = 0;
        break;
      case 5:
        destinationLength = static_cast<uint32_t>(total / 2);
        break;
      case 6:
        destinationLength = UINT32_MAX;
        break;
      default:
        destinationLength = static_cast<uint32_t>(total);
        break;
    }
    return true;
  }

  std::vector<Record> records;
};

// An output that is not a memory file: collects what is written.
class VectorFile : public CAbstractFile32 {
 public:
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Write(const void* buffer, uint32_t count) override {
    if (buffer == nullptr || count == 0) return 0;
    ZENTROVA_FUZZ_CHECK(bytes.size() + count <= (uint64_t{16} << 20));
    const auto* in = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), in, in + count);
    return count;
  }
  bool SeekBegin32(int32_t) override { return false; }
  bool SeekCurrent32(int32_t) override { return false; }
  bool SeekEnd32(int32_t) override { return false; }
  uint32_t GetPosition32() override { return static_cast<uint32_t>(bytes.size()); }
  uint32_t GetSize32() override { return static_cast<uint32_t>(bytes.size()); }
  bool SetSize32(uint32_t) override { return false; }
  std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem fs(data, size);
  FuzzReader reader;
  reader.fileSystem = &fs;
  if (!reader.Open("package", FSO_READ)) return 0;

  const uint32_t count = reader.GetEntryCount();
  for (uint32_t i = 0; i <= count; ++i) {  // one past the end as well
    const uint32_t unpacked = reader.EntryUnpackedSize(i);
    const uint64_t offset = reader.EntryOffset(i);
    const bool plainCopy = i < count && !reader.EntryCompressed(i) && reader.EntryCipherMode(i) == 0;

    {
      VectorFile output;
      uint32_t delivered = ExtractEntryTo(reader, i, output, kMaxDecoded);
      ZENTROVA_FUZZ_CHECK(delivered == output.bytes.size() || delivered == 0);
      ZENTROVA_FUZZ_CHECK(delivered <= kMaxDecoded);
      if (delivered != 0 && plainCopy) {
        ZENTROVA_FUZZ_CHECK(delivered == unpacked);
        ZENTROVA_FUZZ_CHECK(offset + delivered <= size);
        ZENTROVA_FUZZ_CHECK(std::memcmp(output.bytes.data(), data + offset, delivered) == 0);
      }
    }
    {
      CMemoryFile memory;
      const uint8_t old[3] = {1, 2, 3};
      memory.Write(old, 3);
      uint32_t delivered = ExtractEntryTo(reader, i, memory, kMaxDecoded);
      if (delivered != 0) {
        ZENTROVA_FUZZ_CHECK(memory.GetSize32() == delivered);
        ZENTROVA_FUZZ_CHECK(memory.GetPosition32() == 0);
      }
      ZENTROVA_FUZZ_CHECK(memory.GetSize32() <= memory.capacity());
    }
    {
      EntryData entry = ReadEntryToMemory(reader, i, kMaxDecoded);
      ZENTROVA_FUZZ_CHECK((entry.length == 0) == (entry.data == nullptr));
      ZENTROVA_FUZZ_CHECK(entry.length <= kMaxDecoded);
      if (entry && plainCopy) {
        ZENTROVA_FUZZ_CHECK(entry.length == unpacked);
        ZENTROVA_FUZZ_CHECK(std::memcmp(entry.data.get(), data + offset, entry.length) == 0);
      }
      // Touch every byte so the sanitizers see any overrun.
      uint32_t sum = 0;
      for (uint32_t k = 0; k < entry.length; ++k) sum += entry.data[k];
      (void)sum;
    }
    {
      CFileSystem_Archive archive(&reader);
      archive.maxEntryLength = kMaxDecoded;
      std::unique_ptr<CAbstractFile> file = archive.OpenEntry(i);
      if (file) {
        ZENTROVA_FUZZ_CHECK(i < count);
        uint64_t length = file->GetSize64();
        if (dynamic_cast<CRangedFile*>(file.get()) != nullptr) {
          ZENTROVA_FUZZ_CHECK(offset + length <= size);
        } else {
          ZENTROVA_FUZZ_CHECK(length != 0 && length <= kMaxDecoded);
        }
        std::vector<uint8_t> buffer(65536);
        uint64_t total = 0;
        for (;;) {
          uint32_t got = file->Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
          if (got == 0) break;
          total += got;
          ZENTROVA_FUZZ_CHECK(total <= length);
        }
        ZENTROVA_FUZZ_CHECK(total == length);
      }
    }
  }
  return 0;
}
