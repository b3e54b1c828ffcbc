// Extraction of ZIP entries to files: every route streamed in bounded
// pieces, each entry's CRC-32 checked (compared with `unzip -t` on the same
// damaged archive), empty deflated entries, the ratio rule, and hostile
// names that cost only their own entry.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "package/ExtractToFolder.h"
#include "package/FileBase.h"
#include "package/Inflate.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipTestSupport.h"
#include "package/zip/ZipVariants.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::Bytes;
using test::InMemoryZip;
using test::ScopedPackageKey;
using test::VectorOutputFile;
using test::WriteZip;
using test::ZipLayout;
using test::ZipWriterEntry;
using test::ZipWriterOptions;

constexpr uint32_t kMiB = 1u << 20;

// Pseudo-random but compressible bytes. A linear congruential state steps once per byte. When its
// top four bits are zero (about one byte in sixteen) the byte comes from the state; otherwise it
// comes from the repeating phrase at position i. The same seed always gives the same bytes, so
// tests can compare what was extracted with the input.
std::vector<uint8_t> Text(size_t n, uint32_t seed) {
  static const std::string kWords = "the pictures of a game kept in its own package files ";
  std::vector<uint8_t> bytes(n);
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = (state >> 28) == 0 ? static_cast<uint8_t>(state >> 16) : static_cast<uint8_t>(kWords[i % kWords.size()]);
  }
  return bytes;
}

// Method 0 stores the entry and 8 deflates it; the tests pass a password only for the entries they
// mean to encipher.
ZipWriterEntry Entry(std::string name, std::vector<uint8_t> data, uint16_t method, std::string password = {}) {
  ZipWriterEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.method = method;
  entry.password = std::move(password);
  return entry;
}

// An output that keeps nothing: counts the bytes and the largest write.
class CountingOutput : public CAbstractFile32 {
 public:
  // Reads return nothing and every seek reports failure, so this output supports only forward
  // writes. Position and size both report the running total cut to 32 bits, which is enough for
  // the 64 MiB the ratio test writes.
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Write(const void*, uint32_t count) override {
    total += count;
    // The largest single write is what the tests compare with InflateStream::kOutputPiece.
    largestWrite = std::max(largestWrite, count);
    return count;
  }
  bool SeekBegin32(int32_t) override { return false; }
  bool SeekCurrent32(int32_t) override { return false; }
  bool SeekEnd32(int32_t) override { return false; }
  uint32_t GetPosition32() override { return static_cast<uint32_t>(total); }
  uint32_t GetSize32() override { return static_cast<uint32_t>(total); }
  bool SetSize32(uint32_t) override { return false; }

  uint64_t total = 0;
  uint32_t largestWrite = 0;
};

// Largest single write recorded by a VectorOutputFile, or 0 when it saw no writes.
uint32_t LargestWrite(const VectorOutputFile& output) {
  uint32_t largest = 0;
  for (uint32_t call : output.writeCalls) largest = std::max(largest, call);
  return largest;
}

// Raw deflate of `data` at a zlib level (0 writes stored blocks, whose
// bytes can be damaged without damaging the stream).
std::vector<uint8_t> DeflateAtLevel(const std::vector<uint8_t>& data, int level) {
  z_stream stream{};
  // Window bits of -15 select raw deflate with no zlib header or trailer, the form that ZIP method
  // 8 keeps.
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the most output this input can need, so the single Z_FINISH call below must
  // finish the stream; total_out then trims the buffer to the real length.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// An archive whose one entry holds `stream` as deflate data that unpack to
// `unpackedSize` bytes with CRC-32 `crc` (the writer's own deflater would
// compress again, so the entry is written stored and its fields patched).
std::vector<uint8_t> ZipOfDeflateStream(const std::string& name, std::vector<uint8_t> stream, uint32_t unpackedSize,
                                        uint32_t crc) {
  ZipLayout layout;
  // Written as method 0 so the writer copies the stream unchanged. The stored size then already
  // equals the stream length, and only the method, CRC and unpacked size need patching.
  std::vector<uint8_t> bytes = WriteZip({Entry(name, std::move(stream), 0)}, {}, &layout);
  const size_t local = layout.localHeaders[0];
  const size_t central = layout.centralRecords[0];
  // The local header holds the method at offset 8, the CRC-32 at 14 and the uncompressed size at
  // 22. The central record holds them at 10, 16 and 24, and both copies are patched so they agree.
  test::Put16(bytes, local + 8, 8);
  test::Put32(bytes, local + 14, crc);
  test::Put32(bytes, local + 22, unpackedSize);
  test::Put16(bytes, central + 10, 8);
  test::Put32(bytes, central + 16, crc);
  test::Put32(bytes, central + 24, unpackedSize);
  return bytes;
}

// ---------------------------------------------------------------------------

TEST(PackageZipStream, EveryRouteStreamsInBoundedPieces) {
  ScopedPackageKey password(kKeyZipPassword, Bytes("open sesame"));
  // Just over 3 MiB with an odd tail of 12345 bytes, so every route needs many output pieces and
  // ends on a partial one.
  const std::vector<uint8_t> big = Text(3 * kMiB + 12345, 5);
  ZipWriterEntry described = Entry("described.txt", Text(1500000, 9), 8);
  // A data descriptor puts the sizes and CRC after the data, which sends the entry down another
  // route through the reader.
  described.dataDescriptor = true;
  const std::vector<ZipWriterEntry> entries = {
      Entry("stored.bin", big, 0),
      Entry("deflated.txt", big, 8),
      Entry("enciphered-stored.bin", Text(700000, 7), 0, "open sesame"),
      Entry("enciphered-deflated.txt", big, 8, "open sesame"),
      described,
  };
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(entries))) << LastFailure().ToString();
  for (uint32_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    // Cleared for each entry so that any failure message belongs to that entry.
    ClearFailure();
    VectorOutputFile output;
    ExtractResult result = ExtractEntryToFile(zip.reader, i, output);
    ASSERT_TRUE(result.ok) << LastFailure().ToString();
    EXPECT_EQ(result.length, entries[i].data.size());
    EXPECT_TRUE(output.bytes == entries[i].data);
    // More than one write shows the entry went out in pieces, not in one buffer. No write may
    // exceed one inflate output piece, and that holds for stored entries too.
    EXPECT_GT(output.writeCalls.size(), 1u);
    EXPECT_LE(LargestWrite(output), InflateStream::kOutputPiece);
  }
}

TEST(PackageZipStream, TheDisguisedVariantStreamsToo) {
  std::vector<uint8_t> table(kPakXorTableSize);
  // Any byte pattern serves as the table. The same table goes to the reader as the package key and
  // into the transform applied to the written data below.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 37 + 1);
  ScopedPackageKey key(kKeyPakXorTable, table);
  const auto xorWithTable = [table](std::vector<uint8_t>& stored) {
    // Each stored entry's first 32 bytes (or all of them, if fewer) are XORed with the table row
    // chosen by its length modulo 32. For the 40-byte entry, 40 % 32 = 8, so its row starts at
    // table[256].
    const size_t row = (stored.size() % 32) * 32;
    for (size_t i = 0; i < std::min<size_t>(stored.size(), 32); ++i) stored[i] ^= table[row + i];
  };
  std::vector<ZipWriterEntry> entries = {Entry("forty.bin", Text(40, 3), 0), Entry("big.dds", Text(900000, 4), 8),
                                         Entry("large.raw", Text(600000, 6), 0)};
  for (ZipWriterEntry& entry : entries) entry.transformStored = xorWithTable;
  ZipWriterOptions options;
  options.invertSignatures = true;
  InMemoryZip<CFarCryFile_PAK> pak;
  ASSERT_TRUE(pak.Open(WriteZip(entries, options))) << LastFailure().ToString();
  for (uint32_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    VectorOutputFile output;
    ASSERT_TRUE(ExtractEntryToFile(pak.reader, i, output).ok) << LastFailure().ToString();
    EXPECT_TRUE(output.bytes == entries[i].data);
  }
}

// A damaged byte inside an entry's data: the entry fails its CRC-32 (or
// its deflate stream) here exactly when `unzip -t` finds it bad too.
TEST(PackageZipStream, DamagedEntriesFailTheirCrcCheckAsUnzipFindsThem) {
  ScratchFolder scratch;
  const std::vector<uint8_t> plain = Text(300000, 11);
  const uint32_t crc = test::ZipCrc(plain);
  // Flipping one bit in the middle of the stored bytes leaves the headers and sizes intact, so
  // only the data checks can catch it.
  const auto flipMiddle = [](std::vector<uint8_t>& stored) { stored[stored.size() / 2] ^= 0x20; };

  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    bool crcMessage;  // the failure must name the CRC (not a damaged stream)
  };
  ZipWriterEntry stored = Entry("stored.bin", plain, 0);
  stored.transformStored = flipMiddle;
  ZipWriterEntry deflated = Entry("deflated.txt", plain, 8);
  deflated.transformStored = flipMiddle;
  // At level 0 the middle byte lands inside a stored block's literal payload, so the stream still
  // inflates and only the CRC-32 can fail. In deflated.txt the same flip may break the stream
  // instead, which is why that case does not demand the CRC message.
  std::vector<uint8_t> storedBlocks = DeflateAtLevel(plain, 0);
  flipMiddle(storedBlocks);
  std::vector<Case> cases;
  cases.push_back({"stored.bin", WriteZip({stored}), true});
  cases.push_back({"deflated.txt", WriteZip({deflated}), false});
  cases.push_back(
      {"blocks.txt", ZipOfDeflateStream("blocks.txt", storedBlocks, static_cast<uint32_t>(plain.size()), crc), true});
  const bool haveUnzip = test::HaveTool("unzip", "-v");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryZip zip;
    ASSERT_TRUE(zip.Open(c.archive)) << LastFailure().ToString();
    ClearFailure();
    // CountingOutput keeps no bytes, so a failing extraction is judged only by its result and its
    // message.
    CountingOutput output;
    EXPECT_FALSE(ExtractEntryToFile(zip.reader, 0, output).ok);
    if (c.crcMessage) {
      EXPECT_NE(LastFailure().what.find("CRC-32 mismatch"), std::string::npos) << LastFailure().ToString();
    }
    // Read whole into memory, a deflated entry is checked the same way.
    if (zip.reader.IsEntryCompressed(0)) {
      EXPECT_FALSE(ReadEntryToMemory(zip.reader, 0));
    }

    // Without unzip the reader's own verdict is still checked; only the comparison with unzip is
    // skipped.
    if (!haveUnzip) continue;
    const std::string path = scratch.Path(std::string(c.name) + ".zip");
    scratch.WriteFile(std::string(c.name) + ".zip", std::string(c.archive.begin(), c.archive.end()));
    std::optional<platform::ProcessResult> tested = platform::RunProcess({"unzip", "-t", path});
    ASSERT_TRUE(tested);
    // unzip -t exits with a nonzero status when any entry tests bad.
    EXPECT_NE(tested->exitCode, 0) << tested->out;
    if (c.crcMessage) {
      EXPECT_NE(tested->out.find("bad CRC"), std::string::npos) << tested->out;
    }
  }

  // Undamaged, both agree the other way.
  InMemoryZip good;
  ASSERT_TRUE(good.Open(WriteZip({Entry("good.txt", plain, 8), Entry("good.bin", plain, 0)})));
  for (uint32_t i = 0; i < 2; ++i) {
    CountingOutput output;
    EXPECT_TRUE(ExtractEntryToFile(good.reader, i, output).ok) << LastFailure().ToString();
  }
}

TEST(PackageZipStream, EmptyDeflatedEntriesExtractAsEmptyFiles) {
  ScratchFolder scratch;
  InMemoryZip zip;
  ZipLayout layout;
  ASSERT_TRUE(zip.Open(WriteZip({Entry("empty.txt", {}, 8), Entry("after.txt", Bytes("after"), 8)}, {}, &layout)));
  ASSERT_EQ(layout.storedSizes[0], 2u);  // the two-byte empty stream 03 00
  // The reader reports the 2-byte stream as the packed size and 0 as the unpacked size, so the
  // entry is compressed data that unpacks to nothing.
  ASSERT_EQ(zip.reader.GetEntrySize(0), 2u);
  ASSERT_EQ(zip.reader.GetEntryUnpackedSize(0), 0u);

  VectorOutputFile output;
  ExtractResult result = ExtractEntryToFile(zip.reader, 0, output);
  EXPECT_TRUE(result.ok) << LastFailure().ToString();
  EXPECT_EQ(result.length, 0u);
  EXPECT_TRUE(output.bytes.empty());

  // The entry after the empty one must still be written.
  ExtractAllSummary summary = ExtractAllToFolderEx(zip.reader, scratch.root());
  EXPECT_EQ(summary.written, 2u);
  EXPECT_TRUE(summary.failed.empty());
  EXPECT_EQ(platform::FileSize(scratch.Path("empty.txt")), 0u);
  EXPECT_EQ(scratch.ReadFile(scratch.Path("after.txt")), "after");
}

// A deflate "bomb": refused by the ratio rule unless the caller turns it
// off, and then streamed in bounded pieces.
TEST(PackageZipStream, TheRatioRuleRefusesABombUnlessTurnedOff) {
  // 64 MiB of zeros deflates to a stream small enough that unpacked size over packed size exceeds
  // kDefaultMaxRatio. The assertion below confirms this before the test relies on it.
  const uint32_t size = 64 * kMiB;
  std::vector<uint8_t> zeros(size, 0);
  const std::vector<uint8_t> stream = DeflateAtLevel(zeros, 9);
  const uint32_t crc = test::ZipCrc(zeros);
  // The zeros are released once the stream and CRC are taken, so only the small stream stays in
  // memory during extraction.
  zeros.clear();
  zeros.shrink_to_fit();
  ASSERT_GT(uint64_t{size}, uint64_t{stream.size()} * kDefaultMaxRatio);

  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(ZipOfDeflateStream("zeros.bin", stream, size, crc)));
  ClearFailure();
  CountingOutput refused;
  ExtractResult result = ExtractEntryToFile(zip.reader, 0, refused);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.refused);
  // The refusal comes before any byte is written, so nothing reaches the output.
  EXPECT_EQ(refused.total, 0u);
  EXPECT_NE(LastFailure().what.find("ratio limit"), std::string::npos) << LastFailure().ToString();

  ExtractLimits off;
  // A maxRatio of 0 turns the rule off.
  off.maxRatio = 0;
  CountingOutput output;
  result = ExtractEntryToFile(zip.reader, 0, output, off);
  EXPECT_TRUE(result.ok) << LastFailure().ToString();
  // All 64 MiB arrive, still in writes no larger than one output piece.
  EXPECT_EQ(output.total, size);
  EXPECT_LE(output.largestWrite, InflateStream::kOutputPiece);

  // A larger limit lets it through as well; small entries never meet the rule.
  ExtractLimits generous;
  generous.maxRatio = 2000;
  CountingOutput again;
  EXPECT_TRUE(ExtractEntryToFile(zip.reader, 0, again, generous).ok);
}

TEST(PackageZipStream, AHostileNameCostsOnlyItsOwnEntry) {
  ScratchFolder scratch;
  // The 60000-byte name is over the name limit and the NUL name can be repaired; the entries on
  // either side must be unaffected.
  const std::vector<ZipWriterEntry> entries = {
      Entry("first.txt", Bytes("first"), 0),
      Entry(std::string(60000, 'n'), Bytes("long"), 0),
      Entry(std::string("a\0b.txt", 7), Bytes("nul"), 8),
      Entry("last.txt", Bytes("last"), 0),
  };
  InMemoryZip zip;
  ClearFailure();
  ASSERT_TRUE(zip.Open(WriteZip(entries))) << LastFailure().ToString();
  ASSERT_EQ(zip.reader.GetEntryCount(), 4u);

  // The over-long name excludes the entry. It keeps its index but has an empty name and a problem
  // text giving its length, and it cannot be read.
  EXPECT_TRUE(zip.reader.IsEntryExcluded(1));
  EXPECT_STREQ(zip.reader.GetEntryName(1), "");
  EXPECT_NE(zip.reader.GetEntryNameProblem(1).find("60000 bytes"), std::string::npos);
  EXPECT_FALSE(ReadEntryToMemory(zip.reader, 1));

  EXPECT_FALSE(zip.reader.IsEntryExcluded(2));
  // The NUL is replaced by an underscore and the entry stays readable, with the problem recorded.
  EXPECT_STREQ(zip.reader.GetEntryName(2), "a_b.txt");
  EXPECT_NE(zip.reader.GetEntryNameProblem(2).find("NUL"), std::string::npos);
  EXPECT_TRUE(zip.reader.GetEntryNameProblem(0).empty());

  ExtractOutcome skipped = ExtractEntryToFolderEx(zip.reader, 1, scratch.root());
  EXPECT_EQ(skipped.status, ExtractStatus::SkippedName);
  EXPECT_NE(skipped.note.find("longer than the limit"), std::string::npos);
  ExtractOutcome renamed = ExtractEntryToFolderEx(zip.reader, 2, scratch.root());
  EXPECT_EQ(renamed.status, ExtractStatus::Written);
  EXPECT_TRUE(renamed.nameAltered);
  EXPECT_NE(renamed.note.find("NUL"), std::string::npos);

  // Three of the four entries are written, and only index 1 is listed as skipped.
  ExtractAllSummary summary = ExtractAllToFolderEx(zip.reader, scratch.root());
  EXPECT_EQ(summary.written, 3u);
  EXPECT_EQ(summary.skipped, std::vector<uint32_t>{1});
  EXPECT_EQ(scratch.ReadFile(scratch.Path("first.txt")), "first");
  EXPECT_EQ(scratch.ReadFile(scratch.Path("a_b.txt")), "nul");
  EXPECT_EQ(scratch.ReadFile(scratch.Path("last.txt")), "last");
  // No file named a exists, so the name was not cut short at the NUL.
  EXPECT_FALSE(platform::Exists(scratch.Path("a")));
}

}  // namespace
}  // namespace zentrova
