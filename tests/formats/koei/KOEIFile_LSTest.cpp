// The LS package reader: the three signatures, the count from the first
// offset, packed and plain entries through the package's own table, the
// checks on the directory and the records, the reader-less entry read with
// its buffer cap, the palette, and saving replaced entries through the
// working copy.
#include "formats/koei/KOEIFile_LS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "formats/koei/KoeiPalette.h"
#include "package/EntryReplacement.h"
#include "platform/ScratchFolder.h"
#include "support/GuardedBuffer.h"
#include "support/KoeiLsWriters.h"
#include "support/SampleData.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using testkit::Bytes;
using testkit::LsPackage;
using testkit::LsTable;
using testkit::WriteLsPackage;
using testkit::WriteLsRecords;

// The path under which each test registers its package in the in-memory file system. ReadLsEntry
// and LoadLsPalette take it as a plain path with the file system passed alongside.
constexpr const char* kPath = "/game/DATA.LS";

// Registers the bytes at kPath and points the reader at the in-memory file system. fileSystem has
// to be set before Open, which resolves the path through it.
bool OpenOver(CKOEIFile_LS& reader, zt::MemoryFileSystem& files, const Bytes& bytes) {
  files.Add(kPath, bytes);
  reader.fileSystem = &files;
  return reader.Open(kPath, FSO_READ);
}

// Reads through ReadEntryToMemory and returns an empty vector on failure. That looks the same as
// an empty entry, so failure tests also check LastFailure.
Bytes ReadEntry(CFileBase& reader, uint32_t index) {
  EntryData entry = ReadEntryToMemory(reader, index);
  if (!entry) return {};
  return Bytes(entry.data.get(), entry.data.get() + entry.length);
}

// A packed 3000-byte text entry, a plain 500-byte random one and a packed 9000-byte mixed one. The
// bool is the pack flag, which EntryCompressed must report back.
std::vector<testkit::LsPackageEntry> ThreeEntries() {
  return {{zt::TextLike(3000, 1), true}, {zt::RandomBytes(500, 2), false}, {zt::MixedData(9000, 3), true}};
}

TEST(KOEIFile_LS, ReadsPackedAndPlainEntriesUnderEverySignature) {
  // One shuffled literal table serves all three signatures, so only the signature changes between
  // passes.
  const LsTable table = testkit::ShuffledLsTable(7);
  const auto entries = ThreeEntries();
  for (const char* signature : {"LS10", "LS11", "Ls12"}) {
    SCOPED_TRACE(signature);
    const LsPackage package = WriteLsPackage(entries, table, signature);
    zt::MemoryFileSystem files;
    CKOEIFile_LS reader;
    ASSERT_TRUE(OpenOver(reader, files, package.bytes)) << LastFailure().ToString();
    ASSERT_EQ(reader.GetEntryCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // Offsets and stored sizes come from the writer's own layout; unpacked sizes come from the
      // original data.
      EXPECT_EQ(reader.EntryOffset(i), package.dataAt[i]);
      EXPECT_EQ(reader.EntrySize(i), package.storedSizes[i]);
      EXPECT_EQ(reader.EntryUnpackedSize(i), entries[i].data.size());
      EXPECT_EQ(reader.EntryCompressed(i), entries[i].pack);
      EXPECT_FALSE(reader.EntryExcluded(i));
      // Directory records hold only sizes and an offset, so every entry reports a null name.
      EXPECT_EQ(reader.EntryName(i), nullptr);
      EXPECT_EQ(ReadEntry(reader, i), entries[i].data) << LastFailure().ToString();
    }
  }
}

TEST(KOEIFile_LS, RefusesOtherSignaturesAndShortFiles) {
  const LsPackage package = WriteLsPackage(ThreeEntries(), testkit::IdentityLsTable());
  // Signatures match exactly. "LS12" differs from the accepted "Ls12" only in case, and "LS1"
  // copies its terminating zero as the fourth byte.
  for (const char* signature : {"LS12", "ls11", "LS1", "PACK"}) {
    SCOPED_TRACE(signature);
    Bytes bytes = package.bytes;
    std::copy_n(signature, 4, bytes.begin());
    zt::MemoryFileSystem files;
    CKOEIFile_LS reader;
    EXPECT_FALSE(OpenOver(reader, files, bytes));
    EXPECT_FALSE(reader.IsOpen());
  }
  // 272 bytes precede the directory, so 271 and 272 stop before any record, and 283 stops one byte
  // short of the first 12-byte record.
  for (size_t size : {0u, 4u, 271u, 272u, 283u}) {
    SCOPED_TRACE(size);
    zt::MemoryFileSystem files;
    CKOEIFile_LS reader;
    // Cleared so a message left by an earlier pass cannot satisfy the check below.
    ClearFailure();
    EXPECT_FALSE(OpenOver(reader, files, Bytes(package.bytes.begin(), package.bytes.begin() + size)));
    EXPECT_FALSE(LastFailure().empty());
  }
}

// The count follows from the first record's offset, rounding down.
TEST(KOEIFile_LS, DirectoryCountFollowsTheFirstOffset) {
  // The count is (first offset - 276) / 12, where 276 is the 272 bytes before the directory plus 4
  // closing bytes. So 288 leaves room for one record, 292 still one (16 / 12), and 300 and 304
  // two.
  EXPECT_EQ(LsEntryCount(276), 0u);
  EXPECT_EQ(LsEntryCount(288), 1u);
  EXPECT_EQ(LsEntryCount(292), 1u);
  EXPECT_EQ(LsEntryCount(300), 2u);
  EXPECT_EQ(LsEntryCount(304), 2u);
  struct Case {
    uint32_t firstOffset;
    uint32_t count;
  };
  for (const Case c : {Case{292, 1}, Case{304, 2}}) {
    SCOPED_TRACE(c.firstOffset);
    // The records, the closing bytes and 4 more bytes before the first
    // entry's data.
    std::vector<std::array<uint32_t, 3>> records;
    // Each record is stored size, unpacked size and offset. Equal sizes of 4 mark a plain entry,
    // and entry i's data follows entry i-1's.
    for (uint32_t i = 0; i < c.count; ++i) records.push_back({4, 4, c.firstOffset + 4 * i});
    // The 4 zero bytes fill the gap between the closing bytes and the first offset; the 0x33 bytes
    // are the entries' data.
    Bytes data(4, 0);
    data.resize(4 + 4 * c.count, 0x33);
    const Bytes bytes = WriteLsRecords(records, data, testkit::IdentityLsTable());
    // Confirms the writer put the data right after that gap: 292 + 4 for one entry, 304 + 8 for
    // two.
    ASSERT_EQ(bytes.size(), c.firstOffset + 4 * c.count);
    zt::MemoryFileSystem files;
    CKOEIFile_LS reader;
    ASSERT_TRUE(OpenOver(reader, files, bytes)) << LastFailure().ToString();
    EXPECT_EQ(reader.GetEntryCount(), c.count);
    EXPECT_EQ(ReadEntry(reader, 0), Bytes(4, 0x33));
  }
}

// A first offset below 276 would wrap the count in 32 bits; a count whose
// records the file cannot hold is refused before anything is allocated.
TEST(KOEIFile_LS, RefusesAWrappingOrOversizedDirectory) {
  // 0, 4, 272 and 275 lie below 276 and would wrap the count's subtraction. 0x10000000 gives
  // (268,435,456 - 276) / 12 = 22,369,598 records in a file of a few hundred bytes.
  for (uint32_t first : {0u, 4u, 272u, 275u, 0x10000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(first);
    const Bytes bytes = WriteLsRecords({{4, 4, first}}, Bytes(100, 1), testkit::IdentityLsTable());
    zt::MemoryFileSystem files;
    CKOEIFile_LS reader;
    ClearFailure();
    EXPECT_FALSE(OpenOver(reader, files, bytes));
    // A failed open leaves an empty directory rather than a partial one.
    EXPECT_EQ(reader.GetEntryCount(), 0u);
    EXPECT_FALSE(LastFailure().empty());
  }
}

// A record whose data lie outside the file or inside the directory is
// excluded; the entries around it keep their numbers and read as usual.
TEST(KOEIFile_LS, DamagedRecordsAreExcludedOneByOne) {
  // Four 12-byte records put the first data at 324, and the 64 data bytes end the file at 388.
  const uint32_t first = 276 + 12 * 4;
  const Bytes data = zt::RandomBytes(64, 9);
  // Entry 1 starts at 384 and needs 16 bytes, passing the end. Entry 2 starts at 280, inside the
  // directory. Entries 0 and 3 read bytes 0-15 and 16-23 of the data.
  const Bytes bytes = WriteLsRecords({{16, 16, first}, {16, 16, first + 60}, {16, 16, 280}, {8, 8, first + 16}}, data,
                                     testkit::IdentityLsTable());
  zt::MemoryFileSystem files;
  CKOEIFile_LS reader;
  ASSERT_TRUE(OpenOver(reader, files, bytes)) << LastFailure().ToString();
  ASSERT_EQ(reader.GetEntryCount(), 4u);
  EXPECT_FALSE(reader.EntryExcluded(0));
  EXPECT_TRUE(reader.EntryExcluded(1));
  EXPECT_NE(reader.EntryFault(1).find("past the end"), std::string::npos) << reader.EntryFault(1);
  EXPECT_TRUE(reader.EntryExcluded(2));
  EXPECT_NE(reader.EntryFault(2).find("directory"), std::string::npos) << reader.EntryFault(2);
  EXPECT_FALSE(reader.EntryExcluded(3));
  EXPECT_EQ(ReadEntry(reader, 0), Bytes(data.begin(), data.begin() + 16));
  // An excluded entry reads as empty.
  EXPECT_TRUE(ReadEntry(reader, 1).empty());
  EXPECT_EQ(ReadEntry(reader, 3), Bytes(data.begin() + 16, data.begin() + 24));
}

// No stored bytes make only an empty entry; a record that claims more is
// excluded with its reason rather than failing its reads without one.
TEST(KOEIFile_LS, NoStoredBytesForUnpackedBytesIsExcluded) {
  // Two records put the data at 300. Both store 0 bytes; entry 0 unpacks to 0, while entry 1
  // claims 300.
  const uint32_t first = 276 + 12 * 2;
  const Bytes bytes =
      WriteLsRecords({{0, 0, first}, {0, 300, first}}, zt::RandomBytes(8, 3), testkit::IdentityLsTable());
  zt::MemoryFileSystem files;
  CKOEIFile_LS reader;
  ASSERT_TRUE(OpenOver(reader, files, bytes)) << LastFailure().ToString();
  ASSERT_EQ(reader.GetEntryCount(), 2u);
  EXPECT_FALSE(reader.EntryExcluded(0));
  EXPECT_TRUE(reader.EntryExcluded(1));
  EXPECT_NE(reader.EntryFault(1).find("no stored bytes"), std::string::npos) << reader.EntryFault(1);
  EXPECT_TRUE(ReadEntry(reader, 1).empty());
}

TEST(KOEIFile_LS, APackedEntryThatDoesNotDecodeReadsNothing) {
  // A literal, then the number 256, which the decoder takes as a match of distance 0 and refuses.
  testkit::LsBitWriter stream;
  stream.Literal(1);
  stream.Number(256);  // distance 0
  stream.Number(0);
  const Bytes bad = stream.Finish();
  // Open checks only record bounds, so it succeeds; the damage shows when the entry is read.
  const Bytes bytes = WriteLsRecords({{static_cast<uint32_t>(bad.size()), 10, 288}}, bad, testkit::IdentityLsTable());
  zt::MemoryFileSystem files;
  CKOEIFile_LS reader;
  ASSERT_TRUE(OpenOver(reader, files, bytes));
  ClearFailure();
  EXPECT_TRUE(ReadEntry(reader, 0).empty());
  EXPECT_FALSE(LastFailure().empty());
}

// The same stream under two packages' tables gives two different entries.
TEST(KOEIFile_LS, LiteralsUseThePackagesOwnTable) {
  const Bytes data = zt::TextLike(400, 5);
  const LsTable table = testkit::ShuffledLsTable(1);
  const Bytes stream = testkit::LsEncode(data, table);
  const std::array<uint32_t, 3> record{static_cast<uint32_t>(stream.size()), 400, 288};
  zt::MemoryFileSystem files;
  CKOEIFile_LS mine, other;
  // Both packages hold the same stream and record but carry different literal tables.
  files.Add("/game/OTHER.LS", WriteLsRecords({record}, stream, testkit::ShuffledLsTable(2)));
  ASSERT_TRUE(OpenOver(mine, files, WriteLsRecords({record}, stream, table)));
  other.fileSystem = &files;
  ASSERT_TRUE(other.Open("/game/OTHER.LS", FSO_READ));
  EXPECT_EQ(ReadEntry(mine, 0), data);
  const Bytes theirs = ReadEntry(other, 0);
  // Lengths and matches do not depend on the table, so the wrong table still gives 400 bytes, just
  // different ones.
  EXPECT_EQ(theirs.size(), 400u);
  EXPECT_NE(theirs, data);
}

// ---------------------------------------------------------------------------
// Reading one entry without a reader, and palettes.

TEST(ReadLsEntry, NeverWritesPastTheCallersBuffer) {
  const Bytes big = zt::MixedData(5000, 4);
  const LsPackage package =
      WriteLsPackage({{big, true}, {big, false}, {Bytes(100, 7), true}}, testkit::ShuffledLsTable(4));
  zt::MemoryFileSystem files;
  files.Add(kPath, package.bytes);
  // Entries 0 (packed) and 1 (plain) hold the same 5000 bytes. Each read into the 768-byte buffer
  // must stop at 768 bytes yet report the full unpacked size of 5000.
  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    // The guard after the 768 bytes shows nothing was written past them.
    zt::GuardedBuffer buffer(768, 0);
    uint32_t unpacked = 0;
    ASSERT_TRUE(ReadLsEntry(kPath, index, buffer.data(), 768, unpacked, &files)) << LastFailure().ToString();
    EXPECT_EQ(unpacked, 5000u);
    EXPECT_TRUE(buffer.GuardIntact());
    EXPECT_EQ(buffer.Contents(), Bytes(big.begin(), big.begin() + 768));
  }
  // A shorter entry leaves the rest of the buffer as it was.
  zt::GuardedBuffer buffer(768, 0);
  uint32_t unpacked = 0;
  // Only 100 bytes are written, and unpacked reports 100.
  ASSERT_TRUE(ReadLsEntry(kPath, 2, buffer.data(), 768, unpacked, &files));
  EXPECT_EQ(unpacked, 100u);
  Bytes expected(768, 0);
  std::fill_n(expected.begin(), 100, 7);
  EXPECT_EQ(buffer.Contents(), expected);
  // The whole entry into a new buffer, within a limit.
  Bytes whole;
  // This overload allocates the whole entry itself and refuses entries over the given limit: 1 MiB
  // passes, while 4999 is one byte short of 5000.
  ASSERT_TRUE(ReadLsEntry(kPath, 0, whole, 1u << 20, &files));
  EXPECT_EQ(whole, big);
  EXPECT_FALSE(ReadLsEntry(kPath, 0, whole, 4999, &files));
}

TEST(ReadLsEntry, FailsForIndexesOutsideTheDirectoryAndDamagedEntries) {
  testkit::LsBitWriter stream;
  // Distance 5 with nothing decoded yet reaches before the output.
  stream.Match(5, 3);  // before the output
  const Bytes bad = stream.Finish();
  const Bytes bytes =
      WriteLsRecords({{static_cast<uint32_t>(bad.size()), 768, 300}, {4, 4, 5000}}, bad, testkit::IdentityLsTable());
  zt::MemoryFileSystem files;
  files.Add(kPath, bytes);
  Bytes buffer(768, 0);
  uint32_t unpacked = 0;
  // Entry 0's stream is bad, entry 1's offset 5000 lies past the file, and index 2 is past the
  // two-record directory. 12 x 0x15555555 is 0xFFFFFFFC, so adding the 272 bytes before the
  // directory passes 32 bits.
  for (uint32_t index : {0u, 1u, 2u, 0x15555555u}) {
    SCOPED_TRACE(index);
    ClearFailure();
    EXPECT_FALSE(ReadLsEntry(kPath, index, buffer.data(), 768, unpacked, &files));
    EXPECT_FALSE(LastFailure().empty());
  }
  // A path the file system does not hold fails as well.
  EXPECT_FALSE(ReadLsEntry("/game/MISSING.LS", 0, buffer.data(), 768, unpacked, &files));
}

TEST(LoadLsPalette, ConvertsBlueRedGreenWithoutAlpha) {
  const Bytes palette = testkit::KoeiPaletteRamp();
  const LsPackage package =
      WriteLsPackage({{Bytes(10, 1), false}, {palette, true}}, testkit::ShuffledLsTable(8), "Ls12");
  zt::MemoryFileSystem files;
  files.Add(kPath, package.bytes);
  FrameHeader header;
  // Reserved bytes start at 0x77 so the checks below show the loader sets them to 0.
  for (RGBQUAD& color : header.bmiColors) color.rgbReserved = 0x77;
  // Entry 1 is packed in an Ls12 package, and a return of 1 means it loaded.
  ASSERT_EQ(LoadLsPalette(kPath, 1, header, &files), 1) << LastFailure().ToString();
  for (uint32_t i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    // Each colour takes 3 bytes in the order blue, red, green, which the loader moves into
    // RGBQUAD's own fields.
    EXPECT_EQ(header.bmiColors[i].rgbBlue, palette[i * 3]);
    EXPECT_EQ(header.bmiColors[i].rgbRed, palette[i * 3 + 1]);
    EXPECT_EQ(header.bmiColors[i].rgbGreen, palette[i * 3 + 2]);
    EXPECT_EQ(header.bmiColors[i].rgbReserved, 0);
  }
}

TEST(LoadLsPalette, APaletteThatDoesNotDecodeIsAnErrorAndLeavesTheHeader) {
  testkit::LsBitWriter stream;
  // Ten literals, then the number 256: a distance-0 match that stops decoding.
  for (int i = 0; i < 10; ++i) stream.Literal(3);
  stream.Number(256);
  const Bytes bad = stream.Finish();
  // An unpacked size of 768 is one 256-colour palette at 3 bytes a colour.
  const Bytes bytes = WriteLsRecords({{static_cast<uint32_t>(bad.size()), 768, 288}}, bad, testkit::IdentityLsTable());
  zt::MemoryFileSystem files;
  files.Add(kPath, bytes);
  FrameHeader header;
  header.bmiColors[0].rgbRed = 42;
  // -1 reports failure. No colour is written, not even the literals decoded before the fault.
  EXPECT_EQ(LoadLsPalette(kPath, 0, header, &files), -1);
  EXPECT_EQ(header.bmiColors[0].rgbRed, 42);
  EXPECT_EQ(header.bmiColors[0].rgbBlue, 0);
}

TEST(LsPaletteFileName, FollowsTheOpenedFilesName) {
  struct Case {
    LsPaletteRule rule;
    const char* opened;
    const char* palette;
  };
  // Matching ignores the case of the opened name (MMap.e5, mmap.E3). E4 returns Logo.e4 and
  // ACERTWP.E4 as their own palette names with their spelling. Sk1 gives an empty name for Edlogo
  // and MAP and map.sk1 for other files.
  const Case cases[] = {
      {LsPaletteRule::Nobu3, "/g/x.nb3", "PALETTE.NB3"},   {LsPaletteRule::SouSou, "/g/LOGO.E5", "logo_p.e5"},
      {LsPaletteRule::SouSou, "/g/MMap.e5", "pmpalet.e5"}, {LsPaletteRule::SouSou, "/g/meff01.e5", "spalet.e5"},
      {LsPaletteRule::E3, "/g/mmap.E3", "pmpalet.e3"},     {LsPaletteRule::E3, "/g/Face.e3", "spalet.e3"},
      {LsPaletteRule::E4, "/g/MMap.e4", "pmpalet.e4"},     {LsPaletteRule::E4, "/g/Logo.e4", "Logo.e4"},
      {LsPaletteRule::E4, "/g/ACERTWP.E4", "ACERTWP.E4"},  {LsPaletteRule::E4, "/g/Face.e4", "spalet.e4"},
      {LsPaletteRule::Sk1, "/g/Edlogo.sk1", ""},           {LsPaletteRule::Sk1, "/g/MAP.SK1", ""},
      {LsPaletteRule::Sk1, "/g/face.sk1", "map.sk1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    EXPECT_EQ(LsPaletteFileName(c.rule, c.opened), c.palette);
  }
}

// ---------------------------------------------------------------------------
// Saving replaced entries: the directory is rewritten big-endian through
// the working copy, and a replaced entry reads back plain.

TEST(KOEIFile_LS, SavedReplacementsReadBackPlainAndTheOthersUnchanged) {
  // Works on real files in a scratch folder. The package is opened read-write so
  // SaveEntryReplacements can rewrite it.
  platform::testing::ScratchFolder scratch;
  const auto entries = ThreeEntries();
  const LsPackage package = WriteLsPackage(entries, testkit::ShuffledLsTable(6));
  const std::string path = scratch.WriteFile("game/DATA.LS", std::string(package.bytes.begin(), package.bytes.end()));
  // 7000 bytes replace the 500-byte entry 1, so the entry cannot keep its old size.
  const Bytes grown = zt::RandomBytes(7000, 21);
  const std::string grownPath = scratch.WriteFile("new/grown.bin", std::string(grown.begin(), grown.end()));
  CKOEIFile_LS reader;
  ASSERT_TRUE(reader.Open(path.c_str(), FSO_READWRITE)) << LastFailure().ToString();
  // Each replacement gives the entry index, the path of the new data and its size.
  ASSERT_EQ(SaveEntryReplacements(reader, {{1, grownPath, grown.size()}}), SaveStatus::Saved)
      << LastFailure().ToString();
  // A fresh reader sees only what reached the disk.
  CKOEIFile_LS fresh;
  ASSERT_TRUE(fresh.Open(path.c_str(), FSO_READ));
  ASSERT_EQ(fresh.GetEntryCount(), 3u);
  // The replaced entry is stored plain. Untouched entry 2 stays packed, and entries 0 and 2 still
  // decode to their original data.
  EXPECT_FALSE(fresh.EntryCompressed(1));
  EXPECT_EQ(ReadEntry(fresh, 1), grown);
  EXPECT_EQ(ReadEntry(fresh, 0), entries[0].data);
  EXPECT_EQ(ReadEntry(fresh, 2), entries[2].data);
  EXPECT_TRUE(fresh.EntryCompressed(2));
  // The header, literal table and closing bytes are as they were.
  const std::string text = scratch.ReadFile(path);
  const Bytes saved(text.begin(), text.end());
  ASSERT_GT(saved.size(), 300u);
  // The first 272 bytes, everything before the directory, are unchanged.
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 272), Bytes(package.bytes.begin(), package.bytes.begin() + 272));
  // The field 4 bytes into entry 1's 12-byte record is its unpacked size, now 7000 and written
  // big-endian.
  EXPECT_EQ(LoadU32be(saved, 272 + 12 + 4), grown.size());
}

}  // namespace
}  // namespace zentrova
