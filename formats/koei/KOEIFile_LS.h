// The LS package of the KOEI games: a 256-byte literal table, a big-endian
// directory of nameless entries, and entries that are plain or packed with
// the LS coder (LsDecode.h).
//
//   offset 0       4        "LS10", "LS11" or "Ls12" (all read alike)
//          4       12       not read
//          16      256      literal table: byte k is the output of literal code k
//          272     12 x n   directory, n records
//   272 + 12 n     4        not read (closes the directory)
//   after that              entry data, at the offsets of the records
//
//   record (big-endian): u32 stored size, u32 unpacked size, u32 offset of
//   the entry's data from the start of the file
//
// The count is not stored: the first entry's data begin right after the
// directory and its closing 4 bytes, so n = ((offset0 - 272) / 4 - 1) / 3,
// rounded down. An entry is packed exactly when its two sizes differ.
//
// Open refuses a file shorter than its header and the first record, a
// wrong signature, a first offset below 276 (which would wrap the count)
// and a directory that does not fit in the file. A record whose data run
// past the end of the file, or begin inside the header or the directory,
// is damaged on its own: the entry keeps its number (picture i is entry
// i) but is excluded, and EntryFault says why.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "file/FileSystem.h"
#include "formats/koei/LsDecode.h"
#include "package/Blocks.h"
#include "package/FileTemplates.h"

namespace zentrova {

inline constexpr uint32_t kLsHeaderBytes = 272;
inline constexpr uint32_t kLsTableOffset = 16;
inline constexpr uint32_t kLsRecordBytes = 12;
// The smallest first offset: an empty directory and its closing 4 bytes.
inline constexpr uint32_t kLsFirstDataOffset = 276;

// True for the three LS signatures.
bool IsLsSignature(const uint8_t* first4);

// The entry count that a first record's offset gives (offset >= 276).
uint32_t LsEntryCount(uint32_t firstOffset);

class CKOEIFile_LS : public CFileCompressedBase<CFileBase_Array<CFileBaseBlock_Compressed>> {
 public:
  bool Open(const char* path, uint32_t flags) override;
  void Close() override;
  // Stored size != unpacked size.
  bool IsEntryCompressed(uint32_t index) override;
  // True for a damaged entry (see above).
  bool IsEntryExcluded(uint32_t index) override;
  // LsDecode with the package's literal table into the preallocated
  // destination; false without one.
  bool Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
              uint32_t& destinationLength) override;
  // Writes the new records (big-endian, 12 x count bytes at offset 272) in
  // one write and takes them into the in-memory directory; the header and
  // the closing 4 bytes stay. A replaced entry has equal sizes, so it reads
  // back plain. Refused (nothing written) when the count differs from the
  // directory's, an offset exceeds 32 bits, or entry 0 would move: its
  // offset gives the count, so the directory would read back otherwise.
  bool CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                    const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>& newUnpackedSizes,
                    uint32_t count, int64_t sizeChange) override;

  // Why entry `index` cannot be read, or "" when it is sound (or no entry).
  std::string EntryFault(uint32_t index) const;
  // The literal table of the open package.
  const uint8_t* LiteralTable() const { return lsHeader.data() + kLsTableOffset; }

  // The first 272 bytes of the file: signature, unread bytes, literal table.
  std::array<uint8_t, kLsHeaderBytes> lsHeader{};

 private:
  // Marks the entries whose data do not lie in the file after the directory.
  void CheckEntries();

  std::vector<std::string> faults_;  // per entry, "" when sound; empty when all are
  uint64_t fileSize_ = 0;
};

// Reads entry `index` of the LS package at `path` without a reader object
// (through `files`, or the default file system): at most `capacity` bytes
// of the unpacked entry go into `buffer` (an entry larger than the buffer
// is cut there; the bytes of a shorter one past its end are left as they
// were). `unpackedSize` receives the entry's unpacked size. False, with a
// failure detail, when the file cannot be opened or is no LS package, the
// index lies outside the directory, the entry's data lie outside the file,
// or a packed entry does not decode.
bool ReadLsEntry(const char* path, uint32_t index, uint8_t* buffer, uint32_t capacity, uint32_t& unpackedSize,
                 CFileSystem* files = nullptr);

// The same, into a new buffer of the entry's unpacked size; refused when
// that exceeds `maxLength`.
bool ReadLsEntry(const char* path, uint32_t index, std::vector<uint8_t>& out, uint64_t maxLength,
                 CFileSystem* files = nullptr);

}  // namespace zentrova
