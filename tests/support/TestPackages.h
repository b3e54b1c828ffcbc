// Test-side package readers and files, shared by the file, package and
// picture tests.
//
// The "TPK1" test package is a tiny made-up format, written by
// BuildTestPackage and read by TestPackageReader:
//
//   offset 0   "TPK1"
//          4   u32 count
//          8   count records: u32 offset, u32 stored size, u32 unpacked
//              size, u8 flags (bit 0: compressed), u8 cipher mode,
//              u16 name length, name bytes (UTF-8; length 0: no name)
//          ..  entry data, in entry order
//
// Compressed entries are stored with a trivial reversible "decoder": runs of
// (count 1..255, byte value) pairs. Ciphered entries are XORed with 0x5A,
// which works on any piece of an entry on its own. Mode 1/2 entries are
// enciphered after encoding (so they are deciphered before decoding), mode
// 3/4 entries before encoding.
//
// Typical use:
//   TestPackageReader reader;
//   ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"A.BMP", bytes}})));
//   EntryData entry = ReadEntryToMemory(reader, 0);
//
// The reader accepts any offsets and sizes its directory declares (it does
// not check them against the file), so tests can exercise the bounds checks
// of the extraction pipeline itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "package/Blocks.h"
#include "package/FileTemplates.h"

namespace zentrova::test {

inline constexpr uint8_t kTestCipherKey = 0x5A;

// Run-length encoding as the test decoder reads it: (count, value) pairs.
std::vector<uint8_t> RunLengthEncode(std::span<const uint8_t> data);
// XORs every byte with kTestCipherKey (its own inverse).
std::vector<uint8_t> XorCipher(std::span<const uint8_t> data);
// Bytes 0..n-1 of a fixed pattern with both runs and non-runs in it.
std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed = 1);

struct TestEntry {
  std::string name;           // empty: the entry has no name
  std::vector<uint8_t> data;  // the content a caller should get back
  bool compressed = false;    // stored run-length encoded
  uint32_t cipherMode = 0;    // 0 to 4
  // false: the directory declares an unpacked size of 0 and the decoder
  // sizes its own output.
  bool declareUnpackedSize = true;
};

// Writes a TPK1 image holding the entries.
std::vector<uint8_t> BuildTestPackage(const std::vector<TestEntry>& entries);
// Offset of entry `index`'s data in an image built from `entries`.
uint64_t TestEntryOffset(const std::vector<TestEntry>& entries, size_t index);

// Serves byte images by name (compared without regard to letter case).
// Only reads are supported: FSO_READ gives a CReadOnlyMemoryFile over a
// copy of the image; any other flags give null, so callers that try write
// access first fall back to reading.
class MemoryFileSystem : public CFileSystem {
 public:
  void Add(const std::string& name, std::vector<uint8_t> bytes);
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override;
  int openCount = 0;

 private:
  std::map<std::string, std::vector<uint8_t>> images_;
};

// How the reader decides that an entry is compressed.
enum class CompressionRule {
  Flag,         // the flag bit of the record
  SizesDiffer,  // stored size != unpacked size (the flag is ignored)
};

struct TestBlock {
  uint32_t offset = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  bool compressedFlag = false;
  uint32_t cipherMode = 0;
  std::optional<std::string> name;

  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return storedSize; }
  uint32_t UnpackedSize() const { return unpackedSize; }
  const char* Name() const { return name ? name->c_str() : nullptr; }
};

class TestPackageReader : public CFileCompressedBaseName<std::vector<TestBlock>> {
 public:
  TestPackageReader();

  // Opens a TPK1 image held in memory (served by the reader's own memory
  // file system under the name "memory.tpk").
  bool OpenImage(std::vector<uint8_t> image);
  bool Open(const char* path, uint32_t flags) override;

  bool IsEntryCompressed(uint32_t index) override;
  uint32_t GetEntryCipherMode(uint32_t index) override;
  bool Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
              uint32_t& destinationLength) override;
  // XORs the buffer and records the length it was called with.
  bool DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length) override;

  CompressionRule rule = CompressionRule::Flag;
  // Lengths DecipherEntry was called with, in order.
  std::vector<uint32_t> decipherCalls;
  int unpackCalls = 0;
  // Fault injection: DecipherEntry reports a failed check.
  bool failDecipher = false;
  // Fault injection: the decoder reports success with this length instead
  // of the length it decoded.
  std::optional<uint32_t> reportedLength;

 private:
  MemoryFileSystem images_;
};

// A file whose size claims more bytes than a read can deliver: reads stop at
// `readable` bytes (as when the file shrinks under the reader).
class ShortReadFile : public CAbstractFile64 {
 public:
  ShortReadFile(std::vector<uint8_t> bytes, uint64_t readable) : bytes_(std::move(bytes)), readable_(readable) {}
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void*, uint32_t) override { return 0; }
  bool SeekBegin64(int64_t distance) override;
  bool SeekCurrent64(int64_t distance) override;
  bool SeekEnd64(int64_t distance) override;
  uint64_t GetPosition64() override { return position_; }
  uint64_t GetSize64() override { return bytes_.size(); }
  bool SetSize64(uint64_t) override { return false; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t readable_;
  uint64_t position_ = 0;
};

// An output file (not a memory file) that appends what is written to a
// vector and records each Write. With `writeLimit` set, it accepts only
// that many bytes in total (a full disk).
class VectorOutputFile : public CAbstractFile32 {
 public:
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool SeekBegin32(int32_t) override { return false; }
  bool SeekCurrent32(int32_t) override { return false; }
  bool SeekEnd32(int32_t) override { return false; }
  uint32_t GetPosition32() override { return static_cast<uint32_t>(bytes.size()); }
  uint32_t GetSize32() override { return static_cast<uint32_t>(bytes.size()); }
  bool SetSize32(uint32_t) override { return false; }

  std::vector<uint8_t> bytes;
  std::vector<uint32_t> writeCalls;
  std::optional<uint64_t> writeLimit;
};

}  // namespace zentrova::test
