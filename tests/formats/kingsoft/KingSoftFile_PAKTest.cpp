// The single-player PAK reader: both header forms and methods, the 64 KiB
// blocks (packed, stored by a size of 0, and all stored), empty entries,
// and the checks on records, block tables and blocks.
#include "formats/kingsoft/KingSoftFile_PAK.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "formats/kingsoft/KingSoftTestSupport.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using kstest::Bytes;
using kstest::OpenOver;
using kstest::ReadEntry;
using testkit::KingSoftPak;
using testkit::KingSoftPakOptions;
using testkit::WriteKingSoftPak;

// The sizes sit around the 64 KiB block. They are 100 bytes, 70,000 (two blocks), 10 random bytes
// that do not shrink, exactly one block of 65,536, and exactly two blocks, 131,072.
std::vector<Bytes> FiveEntries() {
  return {zt::TextLike(100, 1), zt::MixedData(70000, 2), zt::RandomBytes(10, 3), Bytes(65536, 7),
          zt::TextLike(131072, 5)};
}

// The block sizes of an entry as written.
std::vector<uint16_t> BlockSizes(const KingSoftPak& pak, size_t entry, size_t count) {
  // Each entry's data start with one little-endian 16-bit size per 64 KiB block, and this reads
  // the first `count` of them.
  std::vector<uint16_t> sizes;
  for (size_t k = 0; k < count; ++k) sizes.push_back(LoadU16le(pak.bytes, pak.dataAt[entry] + 2 * k));
  return sizes;
}

TEST(KingSoftFile_PAK, CountWithoutAgeMeansRecordsAtEightAndMethodTwo) {
  const std::vector<Bytes> entries = FiveEntries();
  const KingSoftPak pak = WriteKingSoftPak(entries);
  ASSERT_EQ(LoadU32le(pak.bytes, 4), 5u);
  // Without the "AGE" header the count is at 4 and the records start at 8.
  EXPECT_EQ(pak.recordsAt, 8u);
  test::MemoryFileSystem files;
  CKingSoftFile_PAK reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes)) << LastFailure().ToString();
  EXPECT_FALSE(reader.ageForm);
  EXPECT_EQ(reader.method, kKingSoftPakMethodPacked);
  ASSERT_EQ(reader.GetEntryCount(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reader.EntryOffset(i), pak.dataAt[i]);
    // Records hold no stored size and no name, so EntrySize is 0 while the unpacked size is the
    // entry's length.
    EXPECT_EQ(reader.EntrySize(i), 0u);
    EXPECT_EQ(reader.EntryUnpackedSize(i), entries[i].size());
    EXPECT_TRUE(reader.EntryCompressed(i));
    EXPECT_EQ(reader.EntryName(i), nullptr);
    EXPECT_EQ(ReadEntry(reader, i), entries[i]) << LastFailure().ToString();
  }
  // The text-like entries were packed; the random one did not shrink.
  EXPECT_NE(BlockSizes(pak, 0, 1)[0], 0);
  EXPECT_EQ(BlockSizes(pak, 2, 1)[0], 0);
}

TEST(KingSoftFile_PAK, AgeFormWithMethodZeroStoresEveryBlockWhateverItsSize) {
  const std::vector<Bytes> entries = FiveEntries();
  KingSoftPakOptions options;
  options.ageForm = true;
  options.method = kKingSoftPakMethodStored;
  KingSoftPak pak = WriteKingSoftPak(entries, options);
  // The "AGE" form puts the count at 8 and the method at 12, so records begin at 16.
  EXPECT_EQ(pak.recordsAt, 16u);
  // Size fields that would name packed blocks under method 2 change nothing.
  StoreU16le(pak.bytes.data() + pak.dataAt[1], 0x1234);
  StoreU16le(pak.bytes.data() + pak.dataAt[1] + 2, 0x0010);
  test::MemoryFileSystem files;
  CKingSoftFile_PAK reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes)) << LastFailure().ToString();
  EXPECT_TRUE(reader.ageForm);
  EXPECT_EQ(reader.method, kKingSoftPakMethodStored);
  ASSERT_EQ(reader.GetEntryCount(), 5u);
  // Every entry reads back unchanged, patched entry 1 included.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ReadEntry(reader, i), entries[i]) << i;
}

TEST(KingSoftFile_PAK, AgeFormWithMethodTwoPacksBlocks) {
  const std::vector<Bytes> entries = FiveEntries();
  KingSoftPakOptions options;
  options.ageForm = true;
  const KingSoftPak pak = WriteKingSoftPak(entries, options);
  test::MemoryFileSystem files;
  CKingSoftFile_PAK reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  EXPECT_EQ(reader.method, kKingSoftPakMethodPacked);
  // Entry 4 is two full blocks of text-like bytes, and a non-zero size for the second shows it was
  // packed under the "AGE" header too.
  EXPECT_NE(BlockSizes(pak, 4, 2)[1], 0);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ReadEntry(reader, i), entries[i]) << i;
}

TEST(KingSoftFile_PAK, AnEntryOf65537BytesHasTwoBlocksTheSecondOfOneByte) {
  const Bytes data = zt::TextLike(65537, 9);
  const KingSoftPak pak = WriteKingSoftPak({data});
  // Two size fields; the one-byte block does not shrink and is stored.
  const std::vector<uint16_t> sizes = BlockSizes(pak, 0, 2);
  ASSERT_NE(sizes[0], 0);
  EXPECT_EQ(sizes[1], 0);
  // The file ends with 4 bytes for the two sizes, the packed first block, and then the lone last
  // byte stored as it is.
  EXPECT_EQ(pak.bytes.size(), pak.dataAt[0] + 4u + sizes[0] + 1u);
  EXPECT_EQ(pak.bytes.back(), data.back());
  test::MemoryFileSystem files;
  CKingSoftFile_PAK reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  EXPECT_EQ(ReadEntry(reader, 0), data);
}

TEST(KingSoftFile_PAK, ASizeOfZeroInAMethodTwoPackageIsAStoredBlockOfFullLength) {
  KingSoftPakOptions options;
  options.packBlocks = false;
  const Bytes data = zt::TextLike(150000, 4);
  const KingSoftPak pak = WriteKingSoftPak({data}, options);
  // 150,000 bytes make blocks of 65,536, 65,536 and 18,928, all with size 0. The file holds 6
  // bytes of sizes followed by the data unchanged, so a 0 means a stored block of the block's full
  // length, which is shorter for the last one.
  EXPECT_EQ(BlockSizes(pak, 0, 3), std::vector<uint16_t>({0, 0, 0}));
  EXPECT_EQ(pak.bytes.size(), pak.dataAt[0] + 6u + data.size());
  test::MemoryFileSystem files;
  CKingSoftFile_PAK reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  EXPECT_EQ(reader.method, kKingSoftPakMethodPacked);
  EXPECT_EQ(ReadEntry(reader, 0), data);
}

TEST(KingSoftFile_PAK, ARecordWithOffsetZeroIsEmpty) {
  KingSoftPak pak = WriteKingSoftPak({zt::TextLike(300, 1), zt::TextLike(200, 2), {}});
  StoreU32le(pak.bytes.data() + pak.recordsAt + 12 + 4, 0);  // entry 1's offset
  test::MemoryFileSystem files;
  CKingSoftFile_PAK reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  ASSERT_EQ(reader.GetEntryCount(), 3u);
  // An offset of 0 makes the record empty whatever size it holds. unpackedSize reads 0 and the
  // read fails, as for the truly empty entry 2, while entry 0 is unaffected.
  EXPECT_EQ(reader.records[1].unpackedSize, 0u);
  EXPECT_TRUE(reader.IsEntryEmpty(1));
  EXPECT_TRUE(reader.IsEntryEmpty(2));
  EXPECT_FALSE(ReadEntryToMemory(reader, 1));
  EXPECT_EQ(ReadEntry(reader, 0), zt::TextLike(300, 1));
}

TEST(KingSoftFile_PAK, HeadersThatDoNotHoldAreRefused) {
  const KingSoftPak good = WriteKingSoftPak({zt::TextLike(50, 1), zt::TextLike(60, 2)});
  KingSoftPakOptions ageOptions;
  ageOptions.ageForm = true;
  const KingSoftPak age = WriteKingSoftPak({zt::TextLike(50, 1)}, ageOptions);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // Takes the bytes by value, so each case starts from its own copy.
  auto patched = [](Bytes bytes, size_t at, uint32_t value) {
    StoreU32le(bytes.data() + at, value);
    return bytes;
  };
  // One flipped bit of the signature is refused. Twelve bytes of an "AGE" file stop before the
  // method at 12, and only methods 2 and 0 open. A count of 1,000 asks for 12,000 bytes of 12-byte
  // records, and 0x7FFFFFFF gets its own reason about the number of entries.
  const std::vector<Case> cases = {
      {"empty", {}, "shorter than its header"},
      {"seven bytes", Bytes(good.bytes.begin(), good.bytes.begin() + 7), "shorter than its header"},
      {"signature", patched(good.bytes, 0, 0x4B434150 ^ 1), "signature"},
      {"AGE header cut", Bytes(age.bytes.begin(), age.bytes.begin() + 12), "\"AGE\" header"},
      {"method 1", patched(age.bytes, 12, 1), "neither 2 nor 0"},
      {"method 3", patched(age.bytes, 12, 3), "neither 2 nor 0"},
      {"records past the end", patched(good.bytes, 4, 1000), "do not fit"},
      {"count 0x7FFFFFFF", patched(good.bytes, 4, 0x7FFFFFFF), "more entries"},
      {"AGE count past the end", patched(age.bytes, 8, 0x00100000), "do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryFileSystem files;
    CKingSoftFile_PAK reader;
    ClearFailure();
    EXPECT_FALSE(OpenOver(reader, files, c.bytes));
    EXPECT_EQ(reader.GetEntryCount(), 0u);
    EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().ToString();
  }
}

TEST(KingSoftFile_PAK, BlockTablesAndBlocksAreCheckedBeforeAnythingIsAllocated) {
  const Bytes data = zt::TextLike(140000, 3);
  const KingSoftPak pak = WriteKingSoftPak({data});
  // 140,000 bytes make three blocks: 65,536, 65,536 and 8,928.
  const std::vector<uint16_t> sizes = BlockSizes(pak, 0, 3);
  ASSERT_NE(sizes[0], 0);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // Rewrites entry 0's record, with the offset at +4 and the unpacked size at +8.
  auto withRecord = [&](uint32_t offset, uint32_t size) {
    Bytes bytes = pak.bytes;
    StoreU32le(bytes.data() + pak.recordsAt + 4, offset);
    StoreU32le(bytes.data() + pak.recordsAt + 8, size);
    return bytes;
  };
  auto withBlockSize = [&](size_t block, uint16_t size) {
    Bytes bytes = pak.bytes;
    StoreU16le(bytes.data() + pak.dataAt[0] + 2 * block, size);
    return bytes;
  };
  Bytes cut = pak.bytes;
  cut.resize(cut.size() - 1);
  // A table at size - 2 has room for one of its three sizes, and 0xFFFFFFFF bytes would need
  // 65,536 sizes. Cutting the file's last byte shortens the last block. A 1-byte packed block
  // cannot make 65,536 bytes, 0xFFFF for block 1 reaches past the file, and one byte off block 0
  // loses the stream's end.
  const std::vector<Case> cases = {
      {"table beyond the file", withRecord(static_cast<uint32_t>(pak.bytes.size()) - 2, 140000), "block table"},
      // 65,536 blocks of 64 KiB need a 128 KiB table.
      {"4 GiB entry", withRecord(pak.dataAt[0], 0xFFFFFFFF), "block table"},
      {"last block cut", cut, "lies beyond the file"},
      {"packed block cannot give its length", withBlockSize(0, 1), "cannot unpack to 65536"},
      {"block size past the end", withBlockSize(1, 0xFFFF), "lies beyond the file"},
      // One byte short: the stream loses its end marker (the decoder says so).
      {"cut stream", withBlockSize(0, static_cast<uint16_t>(sizes[0] - 1)), "stream cut off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryFileSystem files;
    CKingSoftFile_PAK reader;
    // Open still succeeds, so each fault surfaces only when the entry is read, and extraction to a
    // file fails as well.
    ASSERT_TRUE(OpenOver(reader, files, c.bytes));
    ClearFailure();
    EXPECT_FALSE(ReadEntryToMemory(reader, 0));
    EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().ToString();
    CMemoryFile output;
    ClearFailure();
    EXPECT_FALSE(ExtractEntryToFile(reader, 0, output));
  }
}

TEST(KingSoftFile_PAK, StreamedExtractionWritesBlockByBlock) {
  const Bytes data = zt::MixedData(200000, 8);
  const KingSoftPak pak = WriteKingSoftPak({data});
  test::MemoryFileSystem files;
  CKingSoftFile_PAK reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  // A memory file over a caller's block cannot take a buffer over: the
  // blocks are written into it one by one.
  Bytes target(data.size() + 10, 0);
  // The target is 10 bytes longer than the entry. The reported length and the first 200,000 bytes
  // show that exactly the entry was written, across four blocks: three full and one of 3,392.
  CMemoryFile output(target.data(), static_cast<uint32_t>(target.size()), false);
  const ExtractResult result = ExtractEntryToFile(reader, 0, output);
  ASSERT_TRUE(result) << LastFailure().ToString();
  EXPECT_EQ(result.length, data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), target.begin()));
}

}  // namespace
}  // namespace zentrova
