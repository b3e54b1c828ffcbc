// The PAK package of the single-player sword-and-chivalry games (type ids
// 129, "*.pak" under Data\, and 130, "*.dat" under Data\): a nameless
// package whose entries are packed in blocks of 64 KiB.
//
// All integers little-endian.
//
//   offset 0    "PACK"
//          4    u32 entry count n, or the bytes "AGE" 0
//          8    after "AGE": u32 entry count n
//         12    after "AGE": u32 method, 2 (blocks may be packed) or 0 (every
//               block stored); without "AGE" the method is 2
//   8 or 16     n records of 12 bytes: u32 identifier (not used), u32 data
//               offset, u32 unpacked size. A record whose offset is 0 is an
//               empty entry (its unpacked size counts as 0).
//
// Entry data, at the data offset: b = ceil(unpacked size / 65,536) u16
// block sizes, then the b blocks in order. Block k unpacks to
// min(65,536, unpacked size - 65,536 k) bytes. A block whose size is 0, and
// every block when the method is 0, is stored: its unpacked length of
// bytes follows as it is. Any other block is an LZO1X stream of the given
// size that must unpack to exactly the block's length.
//
// Every entry counts as packed with a stored size of 0 (the block table
// tells the real one). Open refuses a wrong signature, a short header, a
// method other than 0 and 2, and records that do not fit in the file. An
// entry is checked when it is read: its block table and every block must
// lie inside the file, and a packed block must be able to give its length
// (LZO1X yields at most 256 bytes per stream byte) before anything is
// allocated for the entry.
#pragma once

#include <cstdint>
#include <vector>

#include "package/FileBase.h"

namespace zentrova {

inline constexpr uint32_t kKingSoftPakBlockSize = 65536;
inline constexpr uint32_t kKingSoftPakMethodPacked = 2;
inline constexpr uint32_t kKingSoftPakMethodStored = 0;

class CKingSoftFile_PAK : public CFileBase {
 public:
  struct Record {
    uint32_t identifier = 0;
    uint32_t offset = 0;
    uint32_t unpackedSize = 0;
  };

  bool Open(const char* path, uint32_t flags) override;
  void Close() override;
  uint32_t GetEntryCount() override;
  uint64_t GetEntryOffset(uint32_t index) override;
  // Always 0: only the block table tells how many bytes an entry takes.
  uint32_t GetEntrySize(uint32_t index) override;
  uint32_t GetEntryUnpackedSize(uint32_t index) override;
  bool IsEntryCompressed(uint32_t index) override;
  // Unpacks the blocks: into one buffer for an owning memory output,
  // otherwise block by block through one 64 KiB buffer. Returns the
  // unpacked size, 0 on failure.
  uint32_t ExtractEntry(CAbstractFile& output, uint32_t storedSize, uint32_t unpackedSize, uint32_t index,
                        uint32_t cipherMode) override;
  // Streams the blocks to the output (no whole-entry cap), after the ratio
  // rule has seen the entry's real stored bytes (its block table and blocks).
  ExtractResult ExtractEntryStreamed(uint32_t index, CAbstractFile& output, const ExtractLimits& limits) override;

  // 2 or 0 while open.
  uint32_t method = kKingSoftPakMethodPacked;
  // True when the header carried the "AGE" form.
  bool ageForm = false;
  std::vector<Record> records;

 private:
  // One block of an entry: where its bytes are, how many, and what it
  // unpacks to.
  struct Block {
    uint64_t offset = 0;
    uint32_t storedLength = 0;
    uint32_t length = 0;
    bool packed = false;
  };
  // Reads and checks the block table of entry `index`; false (with a
  // failure detail) when the table or a block lies beyond the file or a
  // packed block cannot give its length. `payload` receives the bytes the
  // entry occupies (table and blocks).
  bool ReadBlockTable(uint32_t index, std::vector<Block>& blocks, uint64_t& payload);
  uint32_t UnpackBlocks(uint32_t index, const std::vector<Block>& blocks, CAbstractFile& output);
};

}  // namespace zentrova
