// The extraction pipeline: ExtractEntryTo, ExtractEntry, CopyPlainEntry and
// ReadEntryToMemory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "package/FileBase.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using test::BuildTestPackage;
using test::CompressionRule;
using test::PatternBytes;
using test::ShortReadFile;
using test::TestEntry;
using test::TestPackageReader;
using test::VectorOutputFile;

// Copies by the file's size, not its position, so a test sees everything the extraction left in
// the memory file.
std::vector<uint8_t> Contents(CMemoryFile& file) {
  return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize32());
}

std::vector<uint8_t> Contents(const EntryData& entry) {
  return std::vector<uint8_t>(entry.data.get(), entry.data.get() + entry.length);
}

// Every combination of packing and cipher mode round-trips to every kind of
// output, with the decipher step called where the mode says.
struct RoundTripCase {
  const char* what;
  bool compressed;
  // One of the kCipher constants; it decides when the decipher step runs and over which length.
  uint32_t mode;
  bool decipherBeforeDecoding;  // for packed entries: over the stored length
};

// There are five cipher modes, each plain or packed. Only the stored modes of packed entries
// decipher the stored length before decoding. Decoded modes of packed entries, and all modes of
// plain entries, decipher the 3000 decoded bytes; for plain entries the stored and decoded lengths
// are the same.
const RoundTripCase kRoundTrips[] = {
    {"plain", false, kCipherNone, false},
    {"plain, pieces", false, kCipherStoredPieces, false},
    {"plain, whole", false, kCipherStoredWhole, false},
    {"plain, decoded pieces", false, kCipherDecodedPieces, false},
    {"plain, decoded whole", false, kCipherDecodedWhole, false},
    {"packed", true, kCipherNone, false},
    {"packed, stored pieces", true, kCipherStoredPieces, true},
    {"packed, stored whole", true, kCipherStoredWhole, true},
    {"packed, decoded pieces", true, kCipherDecodedPieces, false},
    {"packed, decoded whole", true, kCipherDecodedWhole, false},
};

TEST(PackageExtract, EveryModeRoundTripsToMemoryAndToAFile) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data = PatternBytes(3000, 7);
    std::vector<TestEntry> entries = {{"e", data, c.compressed, c.mode}};
    TestPackageReader reader;
    ASSERT_TRUE(reader.OpenImage(BuildTestPackage(entries)));
    // The size in the package; for a packed entry it differs from 3000, so the length of the
    // decipher call shows which side of decoding it ran on.
    uint32_t stored = reader.EntrySize(0);

    EntryData entry = ReadEntryToMemory(reader, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(Contents(entry), data);
    if (c.mode == kCipherNone) {
      EXPECT_TRUE(reader.decipherCalls.empty());
    } else {
      ASSERT_EQ(reader.decipherCalls.size(), 1u);
      EXPECT_EQ(reader.decipherCalls[0], c.decipherBeforeDecoding ? stored : 3000u);
    }
    // The decoder runs exactly once for a packed entry and never for a plain one.
    EXPECT_EQ(reader.unpackCalls, c.compressed ? 1 : 0);

    VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(reader, 0, output), 3000u);
    EXPECT_EQ(output.bytes, data);
  }
}

TEST(PackageExtract, PlainEntriesAreCopiedInHalfMebibytePieces) {
  const uint32_t size = 1300000;
  std::vector<uint8_t> data = PatternBytes(size, 3);
  // 1300000 = 2 × 524288 + 251424, so the piece-wise modes read, decipher and write three pieces,
  // while the whole modes decipher and write all 1300000 bytes in a single call.
  struct Case {
    uint32_t mode;
    std::vector<uint32_t> decipherCalls;
    std::vector<uint32_t> writeCalls;
  } cases[] = {
      {kCipherNone, {}, {524288, 524288, 251424}},
      {kCipherStoredPieces, {524288, 524288, 251424}, {524288, 524288, 251424}},
      {kCipherDecodedPieces, {524288, 524288, 251424}, {524288, 524288, 251424}},
      {kCipherStoredWhole, {size}, {size}},
      {kCipherDecodedWhole, {size}, {size}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TestPackageReader reader;
    ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"big", data, false, c.mode}})));
    VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(reader, 0, output), size);
    EXPECT_EQ(reader.decipherCalls, c.decipherCalls);
    EXPECT_EQ(output.writeCalls, c.writeCalls);
    EXPECT_EQ(output.bytes, data);
  }
}

TEST(PackageExtract, APlainEntryReachesAMemoryFileInOnePiece) {
  const uint32_t size = 1300000;
  std::vector<uint8_t> data = PatternBytes(size, 4);
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"big", data, false, kCipherStoredPieces}})));
  CMemoryFile memory;
  // A memory file takes the entry as one buffer. Even in a piece-wise mode, decipher runs once
  // over all 1300000 bytes and the position is left at 0 for reading.
  EXPECT_EQ(ExtractEntryTo(reader, 0, memory), size);
  EXPECT_EQ(reader.decipherCalls, std::vector<uint32_t>{size});
  EXPECT_EQ(memory.GetSize32(), size);
  EXPECT_EQ(memory.capacity(), size);  // handed over, not grown by writes
  EXPECT_EQ(memory.GetPosition32(), 0u);
  EXPECT_EQ(Contents(memory), data);
}

TEST(PackageExtract, DecipheringAfterDecodingCoversTheDecodedLength) {
  std::vector<uint8_t> data = PatternBytes(5000, 5);
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"p", data, true, kCipherDecodedPieces}})));
  // The packed size must differ from 5000; then a decipher call of 5000 can only have covered the
  // decoded bytes.
  ASSERT_NE(reader.EntrySize(0), 5000u);
  EntryData entry = ReadEntryToMemory(reader, 0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(reader.decipherCalls, std::vector<uint32_t>{5000});
  EXPECT_EQ(Contents(entry), data);
}

TEST(PackageExtract, ExtractingIntoAMemoryFileReplacesItsContents) {
  std::vector<uint8_t> data = PatternBytes(700, 6);
  for (bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    TestPackageReader reader;
    ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"p", data, compressed}})));
    CMemoryFile memory;
    std::vector<uint8_t> old = PatternBytes(2000, 9);
    ASSERT_EQ(memory.Write(old.data(), 2000), 2000u);
    // The file holds 2000 old bytes with the position at 1500. Extraction replaces them, so the
    // size becomes 700, not 2000 or 2200, and the position returns to 0.
    ASSERT_TRUE(memory.SeekBegin32(1500));
    EXPECT_EQ(ExtractEntryTo(reader, 0, memory), 700u);
    EXPECT_EQ(memory.GetPosition32(), 0u);
    EXPECT_EQ(memory.GetSize32(), 700u);
    EXPECT_EQ(Contents(memory), data);
  }
}

TEST(PackageExtract, AMemoryFileOverACallersBlockIsWrittenNotReplaced) {
  std::vector<uint8_t> data = PatternBytes(300, 6);
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"p", data, true}, {"q", data}})));
  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    std::vector<uint8_t> block(300, 0);
    // The memory file writes into the caller's 300-byte block. The test checks that its buffer
    // stays that block, for a packed and a plain entry alike.
    CMemoryFile memory(block.data(), 300, false);
    EXPECT_EQ(ExtractEntryTo(reader, index, memory), 300u);
    EXPECT_EQ(memory.GetBuffer(), block.data());
    EXPECT_EQ(block, data);
  }
  // Too small a block cannot take the entry: the short write fails it.
  std::vector<uint8_t> small(100, 0);
  CMemoryFile memory(small.data(), 100, false);
  EXPECT_EQ(ExtractEntryTo(reader, 0, memory), 0u);
}

TEST(PackageExtract, EqualSizesUnderTheSizeRuleAreCopiedWithoutDecoding) {
  std::vector<uint8_t> data = PatternBytes(256, 8);
  std::vector<uint8_t> image = BuildTestPackage({{"same", data}});
  // Record 0 starts after the 8-byte header, and byte 12 within it holds the packed flag in this
  // layout.
  image[8 + 12] = 1;  // flagged compressed; the size rule ignores the flag
  TestPackageReader reader;
  // Under SizesDiffer an entry counts as packed only when its stored and unpacked sizes differ;
  // here both are 256, so the entry is copied and never decoded.
  reader.rule = CompressionRule::SizesDiffer;
  ASSERT_TRUE(reader.OpenImage(image));
  VectorOutputFile output;
  EXPECT_EQ(ExtractEntryTo(reader, 0, output), 256u);
  EXPECT_EQ(reader.unpackCalls, 0);
  EXPECT_EQ(output.bytes, data);
}

TEST(PackageExtract, ZeroSizeEntriesDeliverNothing) {
  TestPackageReader reader;
  // A plain and a packed entry of zero bytes: neither makes a write or a memory read, and the
  // packed one never reaches the decoder.
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"empty", {}}, {"emptyPacked", {}, true}})));
  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(reader.IsEntryEmpty(index));
    VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(reader, index, output), 0u);
    EXPECT_TRUE(output.writeCalls.empty());
    EXPECT_FALSE(ReadEntryToMemory(reader, index));
  }
  EXPECT_EQ(reader.unpackCalls, 0);
  VectorOutputFile output;
  EXPECT_EQ(ExtractEntryTo(reader, 2, output), 0u);  // out of range
}

TEST(PackageExtract, ADirectoryPointingPastTheFileFails) {
  struct Case {
    const char* what;
    size_t field;  // byte within record 0: 0 offset, 4 stored, 8 unpacked
    uint32_t value;
    bool compressed;
  } cases[] = {
      {"plain offset", 0, 0x7FFFFFF0u, false},
      {"plain unpacked size", 8, 100000, false},
      {"packed offset", 0, 0xFFFFFFFFu, true},
      {"packed stored size", 4, 100000, true},
  };
  // Offsets of 0x7FFFFFF0 and 0xFFFFFFFF lie far past the end, and a size of 100000 claims more
  // than the 100 bytes stored. Each must be caught before any output or decoding, with a failure
  // recorded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = BuildTestPackage({{"x", PatternBytes(100), c.compressed}});
    // Adding 8 skips the package header, so field is the byte within record 0.
    StoreU32le(&image[8 + c.field], c.value);
    TestPackageReader reader;
    ASSERT_TRUE(reader.OpenImage(image));
    ClearFailure();
    VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(reader, 0, output), 0u);
    EXPECT_TRUE(output.bytes.empty());
    EXPECT_FALSE(LastFailure().empty());
    EXPECT_FALSE(ReadEntryToMemory(reader, 0));
    EXPECT_EQ(reader.unpackCalls, 0);
  }
}

TEST(PackageExtract, AShortPackageReadFails) {
  std::vector<uint8_t> data = PatternBytes(2000, 2);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    std::vector<TestEntry> entries = {{"x", data, compressed}};
    std::vector<uint8_t> image = BuildTestPackage(entries);
    TestPackageReader reader;
    ASSERT_TRUE(reader.OpenImage(image));
    // The file claims its full size, but its last bytes never arrive.
    reader.file = std::make_unique<ShortReadFile>(image, image.size() - 10);
    ClearFailure();
    EXPECT_FALSE(ReadEntryToMemory(reader, 0));
    EXPECT_FALSE(LastFailure().empty());
    VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(reader, 0, output), 0u);
    // A short read fails before decoding, so even the packed entry never reaches the decoder.
    EXPECT_EQ(reader.unpackCalls, 0);
  }
}

TEST(PackageExtract, AShortReadInALaterPieceFailsTheCopy) {
  const uint32_t size = 1300000;
  std::vector<uint8_t> image = BuildTestPackage({{"big", PatternBytes(size)}});
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(image));
  reader.file = std::make_unique<ShortReadFile>(image, image.size() - 1);
  VectorOutputFile output;
  // The file ends one byte early, so of the pieces 524288, 524288 and 251424 only the third read
  // comes up short.
  EXPECT_EQ(ExtractEntryTo(reader, 0, output), 0u);
  // The first two pieces were written before the third came up short.
  EXPECT_EQ(output.writeCalls.size(), 2u);
}

TEST(PackageExtract, AFailedDecipherCheckFailsTheExtraction) {
  for (const RoundTripCase& c : kRoundTrips) {
    // kCipherNone has no decipher step to fail, so it is skipped; every other mode must turn a
    // failed check into a failed extraction.
    if (c.mode == kCipherNone) continue;
    SCOPED_TRACE(c.what);
    TestPackageReader reader;
    ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"e", PatternBytes(1000), c.compressed, c.mode}})));
    reader.failDecipher = true;
    VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(reader, 0, output), 0u);
    EXPECT_FALSE(ReadEntryToMemory(reader, 0));
  }
}

TEST(PackageExtract, AFailedWriteFailsTheExtraction) {
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"plain", PatternBytes(1300000)}, {"p", PatternBytes(900), true}})));
  VectorOutputFile plainOutput;
  // Each limit is below the entry's size (1300000 and 900), so some write comes up short, and a
  // short write must fail the whole extraction rather than give a partial count.
  plainOutput.writeLimit = 600000;
  EXPECT_EQ(ExtractEntryTo(reader, 0, plainOutput), 0u);
  VectorOutputFile packedOutput;
  packedOutput.writeLimit = 10;
  EXPECT_EQ(ExtractEntryTo(reader, 1, packedOutput), 0u);
}

TEST(PackageExtract, TheDecodersOwnLengthCounts) {
  std::vector<uint8_t> data = PatternBytes(1000, 1);
  struct Case {
    const char* what;
    uint32_t reported;
    uint32_t expected;
  } cases[] = {
      {"shorter than promised", 600, 600},
      {"as promised", 1000, 1000},
      {"longer than the buffer", 1001, 0},
      {"nothing", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPackageReader reader;
    ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"p", data, true}})));
    // The length the decoder reports producing. Fewer than the 1000 promised gives a shorter
    // entry. More than the buffer holds fails the entry. Zero gives nothing, both in memory and in
    // a file.
    reader.reportedLength = c.reported;
    EntryData entry = ReadEntryToMemory(reader, 0);
    EXPECT_EQ(entry.length, c.expected);
    if (entry) {
      EXPECT_EQ(Contents(entry), std::vector<uint8_t>(data.begin(), data.begin() + c.expected));
    }
    VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(reader, 0, output), c.expected);
    EXPECT_EQ(output.bytes.size(), c.expected);
  }
}

TEST(PackageExtract, ADecoderMaySizeItsOwnOutput) {
  std::vector<uint8_t> data = PatternBytes(4000, 2);
  TestEntry entry{"p", data, true};
  // The directory's unpacked size stays 0, so the decoder must size its own output. Once the 4000
  // bytes are known, a limit of 3999 still refuses them and 4000 allows them.
  entry.declareUnpackedSize = false;
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({entry})));
  EXPECT_EQ(reader.EntryUnpackedSize(0), 0u);
  EntryData out = ReadEntryToMemory(reader, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(Contents(out), data);
  // The caller's limit still applies once the size is known.
  EXPECT_FALSE(ReadEntryToMemory(reader, 0, 3999));
  EXPECT_TRUE(ReadEntryToMemory(reader, 0, 4000));
}

TEST(PackageExtract, ReadEntryToMemoryRefusesEntriesAboveTheLimitBeforeReading) {
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"p", PatternBytes(5000), true}, {"q", PatternBytes(5000)}})));
  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    ClearFailure();
    EXPECT_FALSE(ReadEntryToMemory(reader, index, 4999));
    EXPECT_FALSE(LastFailure().empty());
    EXPECT_TRUE(ReadEntryToMemory(reader, index, 5000));
  }
  // Only one decode across both limits: the 4999 limit refuses the packed entry before decoding,
  // and only the 5000 read decodes it.
  EXPECT_EQ(reader.unpackCalls, 1);

  // A declared size of nearly 4 GiB is refused without allocating it.
  std::vector<uint8_t> image = BuildTestPackage({{"huge", PatternBytes(100), true}});
  // Byte 8 of record 0 is the unpacked size. 0xFFFFFFF0 is checked against the 1 MiB limit and
  // refused, both in memory and to a file, without decoding.
  StoreU32le(&image[8 + 8], 0xFFFFFFF0u);
  TestPackageReader liar;
  ASSERT_TRUE(liar.OpenImage(image));
  EXPECT_FALSE(ReadEntryToMemory(liar, 0, 1 << 20));
  VectorOutputFile output;
  EXPECT_EQ(ExtractEntryTo(liar, 0, output, 1 << 20), 0u);
  EXPECT_EQ(liar.unpackCalls, 0);
}

// Excluded and directory entries are never read into memory.
class HidingReader : public TestPackageReader {
 public:
  // Entry 0 counts as excluded and entry 1 as a directory; entry 2 is read as usual.
  bool IsEntryExcluded(uint32_t index) override { return index == 0; }
  bool IsEntryDirectory(uint32_t index) override { return index == 1; }
};

TEST(PackageExtract, ExcludedAndDirectoryEntriesAreNotRead) {
  HidingReader reader;
  ASSERT_TRUE(reader.OpenImage(
      BuildTestPackage({{"hidden", PatternBytes(10)}, {"folder", PatternBytes(10)}, {"shown", PatternBytes(10)}})));
  EXPECT_FALSE(ReadEntryToMemory(reader, 0));
  EXPECT_FALSE(ReadEntryToMemory(reader, 1));
  EXPECT_TRUE(ReadEntryToMemory(reader, 2));
}

TEST(PackageExtract, ExtractEntryWithoutStoredBytesDeliversNothing) {
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"p", PatternBytes(10), true}})));
  VectorOutputFile output;
  // Both calls get no stored bytes, so they write nothing, even though the entry was built with 10
  // bytes.
  EXPECT_EQ(reader.ExtractEntry(output, 0, 10, 0, kCipherNone), 0u);
  EXPECT_EQ(CopyPlainEntry(reader, output, 0, 0, kCipherNone), 0u);
  EXPECT_TRUE(output.writeCalls.empty());
}

}  // namespace
}  // namespace zentrova
