// The online PAK readers' shared index, and the first online games' packed
// fields: plain entries, NRV2B entries and packed "SPR" sprites.
#include "formats/kingsoft/KingSoftFile_PAKOL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/MemoryFile.h"
#include "formats/kingsoft/KingSoftTestSupport.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"

#ifdef ZENTROVA_HAVE_UCL
#include "support/UclEncoder.h"
#endif

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using kstest::Bytes;
using kstest::OpenOver;
using kstest::ReadEntry;
using testkit::KingSoftOnlineEntry;
using testkit::KingSoftOnlinePak;
using testkit::OnlineField;
using testkit::WriteKingSoftOnlinePak;

// An NRV2B stream of exactly 16 bytes that gives "AAAA": the worked
// example's 9 bytes and 7 bytes of padding after the end code.
const Bytes kSixteenByteStream = {0x98, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12,
                                  0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

// A sprite of two 8-bit frames with a three-colour palette.
testkit::SprSprite TwoFrameSprite() {
  // Two frames of different sizes, 5 x 3 and 7 x 4, sit on a 12 x 9 canvas. Row 1 of the second
  // frame cycles colour numbers 0, 1 and 2, so every palette colour appears.
  testkit::SprSprite sprite;
  sprite.canvasWidth = 12;
  sprite.canvasHeight = 9;
  sprite.palette = {{{10, 20, 30}}, {{40, 50, 60}}, {{70, 80, 90}}};
  testkit::IndexCanvas first(5, 3, 1);
  first.Set(0, 0, -1);
  first.Set(4, 2, 2);
  testkit::IndexCanvas second(7, 4, -1);
  for (int x = 0; x < 7; ++x) second.Set(x, 1, x % 3);
  sprite.frames = {testkit::EncodeSprFrame(first, 2, 1), testkit::EncodeSprFrame(second, -3, 4)};
  return sprite;
}

// The index lists the entries as 2, 0, 1 while their data follow in written order. The reader
// numbers entries by data offset, so entry i is back at dataAt[i] with its own bytes.
TEST(KingSoftFile_PAKOL, EntriesAreOrderedByOffsetKeepingIndexOrderAmongEqualOffsets) {
  std::vector<KingSoftOnlineEntry> entries = {testkit::PlainOnlineEntry(Bytes(10, 1)),
                                              testkit::PlainOnlineEntry(Bytes(20, 2)),
                                              testkit::PlainOnlineEntry(Bytes(30, 3))};
  KingSoftOnlinePak pak = WriteKingSoftOnlinePak(entries, {2, 0, 1});
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes)) << LastFailure().ToString();
  ASSERT_EQ(reader.GetEntryCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.EntryOffset(i), pak.dataAt[i]);
    EXPECT_EQ(ReadEntry(reader, i), entries[i].stored);
  }

  // Index records 1 (entry 0's data) and 2 now point at the same data, with
  // sizes 7 and 5; record 0 (entry 2's data) still comes last.
  StoreU32le(pak.bytes.data() + pak.indexAt + 32 + 4, pak.dataAt[0]);
  // Index records are 16 bytes, with the offset at +4, the unpacked size at +8 and the packed
  // field at +12. Records 1 and 2 therefore both point at entry 0's data, as plain entries of 7
  // and 5 bytes.
  StoreU32le(pak.bytes.data() + pak.indexAt + 16 + 8, 7);
  StoreU32le(pak.bytes.data() + pak.indexAt + 16 + 12, 7);
  StoreU32le(pak.bytes.data() + pak.indexAt + 32 + 8, 5);
  StoreU32le(pak.bytes.data() + pak.indexAt + 32 + 12, 5);
  test::MemoryFileSystem files2;
  CKingSoftFile_PAKOL again;
  ASSERT_TRUE(OpenOver(again, files2, pak.bytes));
  // Equal offsets keep index order: record 1 (7) becomes entry 0 and record 2 (5) entry 1. Record
  // 0, whose data come last, becomes entry 2 with its 30 bytes.
  EXPECT_EQ(again.EntryUnpackedSize(0), 7u);
  EXPECT_EQ(again.EntryUnpackedSize(1), 5u);
  EXPECT_EQ(again.EntryUnpackedSize(2), 30u);
}

// The top byte of a field is the method or flags and the low three bytes the stored size. So
// 0x01000010 is NRV2B with 16 stored bytes, 0x00000010 is 16 plain bytes, and 0x10000020 is a
// 32-byte packed sprite.
TEST(KingSoftFile_PAKOL, PackedFieldsOfTheWrittenExamples) {
  const Bytes plain = zt::RandomBytes(16, 4);
  // A 16-bit sprite with no frames gives a packed entry of only 32 bytes, and reading it returns
  // exactly those bytes.
  const testkit::SprSprite empty = [] {
    testkit::SprSprite sprite;
    sprite.depth = 16;
    return sprite;
  }();
  const Bytes sprite = testkit::WritePackedSprEntry(empty, {});
  ASSERT_EQ(sprite.size(), 32u);
  const std::vector<KingSoftOnlineEntry> entries = {
      {kSixteenByteStream, 4, 0x01000010},
      {plain, 16, 0x00000010},
      {sprite, 32, 0x10000020},
  };
  const KingSoftOnlinePak pak = WriteKingSoftOnlinePak(entries);
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  ASSERT_EQ(reader.GetEntryCount(), 3u);
  // EntrySize is the stored size from the field, not the unpacked size, so the 4-byte NRV2B entry
  // reports 16.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(reader.EntrySize(i), i == 2 ? 32u : 16u) << i;
  EXPECT_TRUE(reader.EntryCompressed(0));
  EXPECT_FALSE(reader.EntryCompressed(1));
  EXPECT_TRUE(reader.EntryCompressed(2));
  EXPECT_EQ(ReadEntry(reader, 0), Bytes({'A', 'A', 'A', 'A'})) << LastFailure().ToString();
  EXPECT_EQ(ReadEntry(reader, 1), plain);
  EXPECT_EQ(ReadEntry(reader, 2), sprite) << LastFailure().ToString();
}

// Whether the frames are NRV2B streams or stored, and even when the index claims a larger unpacked
// size, each entry rebuilds the same file the writer makes directly.
TEST(KingSoftFile_PAKOL, PackedSpriteEntriesRebuildTheSpriteFile) {
  const testkit::SprSprite sprite = TwoFrameSprite();
  const Bytes file = testkit::WriteSprFile(sprite);
  // Frames as NRV2B streams (flags 0x11), and with the frames stored (0x10).
  const Bytes packed = testkit::WritePackedSprEntry(
      sprite, {testkit::Nrv2bLiteralStream(sprite.frames[0]), testkit::Nrv2bLiteralStream(sprite.frames[1])});
  const Bytes stored = testkit::WritePackedSprEntry(sprite, {{}, {}});
  const auto size = static_cast<uint32_t>(file.size());
  const KingSoftOnlinePak pak =
      WriteKingSoftOnlinePak({{packed, size, OnlineField(0x11, static_cast<uint32_t>(packed.size()))},
                              {stored, size, OnlineField(0x10, static_cast<uint32_t>(stored.size()))},
                              // A larger unpacked size: the entry is the rebuilt file.
                              {stored, size + 100, OnlineField(0x10, static_cast<uint32_t>(stored.size()))}});
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ReadEntry(reader, i), file) << i << ": " << LastFailure().ToString();
}

// The stream unpacks to exactly 3,000 bytes, and indexed sizes of 2,999, 3,001 and 0 must each
// fail with a reason.
TEST(KingSoftFile_PAKOL, NrvEntriesMustFillTheirUnpackedSize) {
  const Bytes data = zt::TextLike(3000, 2);
  const Bytes stream = testkit::Nrv2bLiteralStream(data);
  const auto length = static_cast<uint32_t>(stream.size());
  const KingSoftOnlinePak pak = WriteKingSoftOnlinePak({{stream, 3000, OnlineField(1, length)},
                                                        {stream, 2999, OnlineField(1, length)},
                                                        {stream, 3001, OnlineField(1, length)},
                                                        {stream, 0, OnlineField(1, length)}});
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  EXPECT_EQ(ReadEntry(reader, 0), data);
  for (uint32_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Clearing per entry keeps a failure left by an earlier read from satisfying the check.
    ClearFailure();
    EXPECT_FALSE(ReadEntryToMemory(reader, i));
    EXPECT_FALSE(LastFailure().empty());
  }
}

TEST(KingSoftFile_PAKOL, UnpackedSizesAreCappedBeforeAnythingIsAllocated) {
  const Bytes stream = testkit::Nrv2bLiteralStream(Bytes(100, 1));
  const KingSoftOnlinePak pak =
      WriteKingSoftOnlinePak({{stream, 0xFFFFFFF0, OnlineField(1, static_cast<uint32_t>(stream.size()))}});
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  // Given the cap, an unpacked size of 0xFFFFFFF0 is flagged tooLarge rather than just failing,
  // and file extraction reports it as refused.
  const EntryData entry = ReadEntryToMemory(reader, 0, limits::kMaxDecodedEntry);
  EXPECT_FALSE(entry);
  EXPECT_TRUE(entry.tooLarge);
  CMemoryFile output;
  const ExtractResult result = ExtractEntryToFile(reader, 0, output);
  EXPECT_FALSE(result);
  EXPECT_TRUE(result.refused);
}

TEST(KingSoftFile_PAKOL, IndexesThatDoNotHoldAreRefused) {
  const KingSoftOnlinePak pak =
      WriteKingSoftOnlinePak({testkit::PlainOnlineEntry(Bytes(10, 1)), testkit::PlainOnlineEntry(Bytes(20, 2))});
  // Returns a copy with one 32-bit value replaced: position 4 is the entry count and position 8
  // the index position.
  auto patched = [&](size_t at, uint32_t value) {
    Bytes bytes = pak.bytes;
    StoreU32le(bytes.data() + at, value);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // Eleven bytes are one short of the 12-byte header. indexAt + 1 shifts the index so its last
  // record overruns the file, and a count of 3 asks for a third 16-byte record that is not there.
  const std::vector<Case> cases = {
      {"empty", {}, "shorter than its header"},
      {"eleven bytes", Bytes(pak.bytes.begin(), pak.bytes.begin() + 11), "shorter than its header"},
      {"signature", patched(0, 0x4B434151), "signature"},
      {"index position beyond the file", patched(8, static_cast<uint32_t>(pak.bytes.size()) + 1), "beyond the file"},
      {"index position 0xFFFFFFFF", patched(8, 0xFFFFFFFF), "beyond the file"},
      {"index runs past the end", patched(8, pak.indexAt + 1), "do not fit"},
      {"count one too many", patched(4, 3), "do not fit"},
      {"count 0x7FFFFFFF", patched(4, 0x7FFFFFFF), "do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryFileSystem files;
    CKingSoftFile_PAKOL reader;
    ClearFailure();
    EXPECT_FALSE(OpenOver(reader, files, c.bytes));
    // A refused open leaves no entries, and the reason names the check that failed.
    EXPECT_EQ(reader.GetEntryCount(), 0u);
    EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().ToString();
  }
}

TEST(KingSoftFile_PAKOL, EntriesBeyondTheFileReadNothing) {
  KingSoftOnlinePak pak =
      WriteKingSoftOnlinePak({testkit::PlainOnlineEntry(Bytes(10, 1)), {Bytes(12, 2), 40, OnlineField(1, 12)}});
  // Entry 1's stored size runs past the end of the file.
  StoreU32le(pak.bytes.data() + pak.indexAt + 16 + 12, OnlineField(1, 0x00FFFFFF));
  StoreU32le(pak.bytes.data() + pak.indexAt + 8, 0x7FFFFFFF);  // entry 0's unpacked size
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  // Entry 0 holds 10 plain bytes but claims 0x7FFFFFFF unpacked, and entry 1's stored size of
  // 0xFFFFFF runs past the file. Both reads fail.
  EXPECT_FALSE(ReadEntryToMemory(reader, 0));
  EXPECT_FALSE(ReadEntryToMemory(reader, 1));
}

#ifdef ZENTROVA_HAVE_UCL

// Under flags 0x20 the entry is one NRV2B stream. Under 0x1F it is a packed sprite whose frame 0
// is an NRV2B stream and whose frame 1 is stored.
TEST(KingSoftFile_PAKOL, LibuclStreamsAsEntriesAndSpriteFrames) {
  const Bytes data = zt::MixedData(50000, 3);
  const Bytes stream = zt::UclNrv2bEncode(data);
  const testkit::SprSprite sprite = TwoFrameSprite();
  const Bytes file = testkit::WriteSprFile(sprite);
  // Frame 0 packed by libucl, frame 1 stored inside a packed entry.
  const Bytes packed = testkit::WritePackedSprEntry(sprite, {zt::UclNrv2bEncode(sprite.frames[0]), {}});
  const KingSoftOnlinePak pak = WriteKingSoftOnlinePak(
      {{stream, static_cast<uint32_t>(data.size()), OnlineField(0x20, static_cast<uint32_t>(stream.size()))},
       {packed, static_cast<uint32_t>(file.size()), OnlineField(0x1F, static_cast<uint32_t>(packed.size()))}});
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  EXPECT_EQ(ReadEntry(reader, 0), data);
  EXPECT_EQ(ReadEntry(reader, 1), file) << LastFailure().ToString();
}

#endif

}  // namespace
}  // namespace zentrova
