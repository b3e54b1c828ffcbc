// The second online game's packed fields: stored entries, NRV2B entries,
// frame lists and the methods that cannot be unpacked.
#include "formats/kingsoft/KingSoftFile_PAKOL2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Diagnostics.h"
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
using testkit::FrameListFrame;
using testkit::KingSoftOnlineEntry;
using testkit::KingSoftOnlinePak;
using testkit::Online2Field;
using testkit::WriteKingSoftOnlinePak;

// These are the same 16 bytes as in the first online reader's tests. Entries 0, 1 and 4 carry
// them, and under method 2 they unpack to "AAAA".
const Bytes kSixteenByteStream = {0x98, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12,
                                  0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

TEST(KingSoftFile_PAKOL2, PackedFieldsOfTheWrittenExamples) {
  const Bytes plain = zt::RandomBytes(40, 1);
  // The top four bits of a field pick the method and the low bits the stored size. So 0x20000010
  // is method 2 with 16 stored bytes, 0x40000010 is method 4, 0xE0000010 is method 14, and
  // Online2Field(0, 40) is a stored entry of 40.
  const std::vector<KingSoftOnlineEntry> entries = {
      {kSixteenByteStream, 4, 0x20000010},
      {kSixteenByteStream, 4, 0x40000010},
      {plain, 40, Online2Field(0, 40)},
      // The largest field that is not packed: stored size bits 0-26 only.
      {plain, 40, (0x0FFFFFFFu & ~0x07FFFFFFu) | 40u},
      {kSixteenByteStream, 4, 0xE0000010},
  };
  const KingSoftOnlinePak pak = WriteKingSoftOnlinePak(entries);
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL2 reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes)) << LastFailure().ToString();
  ASSERT_EQ(reader.GetEntryCount(), 5u);
  EXPECT_EQ(reader.EntrySize(0), 16u);
  EXPECT_TRUE(reader.EntryCompressed(0));
  EXPECT_EQ(ReadEntry(reader, 0), Bytes({'A', 'A', 'A', 'A'})) << LastFailure().ToString();

  EXPECT_EQ(reader.EntrySize(1), 16u);
  EXPECT_TRUE(reader.EntryCompressed(1));
  // Clearing the last failure means the message checked next can only come from this read.
  ClearFailure();
  EXPECT_FALSE(ReadEntryToMemory(reader, 1));
  // The refused method's number appears in the reason.
  EXPECT_NE(LastFailure().what.find("method 4"), std::string::npos) << LastFailure().ToString();

  EXPECT_FALSE(reader.EntryCompressed(2));
  EXPECT_EQ(ReadEntry(reader, 2), plain);
  EXPECT_FALSE(reader.EntryCompressed(3));
  // (0x0FFFFFFF & ~0x07FFFFFF) | 40 is 0x08000028, with bit 27 set above the size. It still reads
  // as a stored entry of 40 bytes.
  EXPECT_EQ(reader.EntrySize(3), 40u);
  EXPECT_EQ(ReadEntry(reader, 3), plain);
  EXPECT_FALSE(ReadEntryToMemory(reader, 4));  // method 14
}

// The list holds an NRV2B frame of a, a stored frame of b, an NRV2B frame of c and an empty frame.
// The join is therefore a, b and c back to back, with nothing from the last frame.
TEST(KingSoftFile_PAKOL2, FrameListsJoinTheirFrames) {
  const Bytes a = zt::TextLike(500, 1);
  const Bytes b = zt::RandomBytes(77, 2);
  const Bytes c = zt::TextLike(1200, 3);
  const Bytes list = testkit::WriteFrameList({{testkit::Nrv2bLiteralStream(a), Size(a), 2},
                                              {b, Size(b), 0},
                                              {testkit::Nrv2bLiteralStream(c), Size(c), 2},
                                              {{}, 0, 0}},
                                             5);
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  joined.insert(joined.end(), c.begin(), c.end());
  // Methods 1, 3 and 15 (bit 28 set) all mean a frame list.
  const KingSoftOnlinePak pak = WriteKingSoftOnlinePak({{list, Size(joined), Online2Field(1, Size(list))},
                                                        {list, Size(joined), Online2Field(3, Size(list))},
                                                        {list, Size(joined), Online2Field(15, Size(list))}});
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL2 reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  // All three method numbers decode the same list to the same 500 + 77 + 1,200 = 1,777 bytes.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ReadEntry(reader, i), joined) << i << ": " << LastFailure().ToString();
}

#ifdef ZENTROVA_HAVE_UCL

// These streams come from the real encoder rather than being literal: a 70,000-byte entry under
// method 2, and a one-frame list under method 1.
TEST(KingSoftFile_PAKOL2, LibuclStreamsAsEntriesAndFrames) {
  const Bytes data = zt::MixedData(70000, 4);
  const Bytes stream = zt::UclNrv2bEncode(data);
  const Bytes frame = zt::TextLike(9000, 5);
  const Bytes list = testkit::WriteFrameList({{zt::UclNrv2bEncode(frame), Size(frame), 2}});
  const KingSoftOnlinePak pak = WriteKingSoftOnlinePak(
      {{stream, Size(data), Online2Field(2, Size(stream))}, {list, Size(frame), Online2Field(1, Size(list))}});
  test::MemoryFileSystem files;
  CKingSoftFile_PAKOL2 reader;
  ASSERT_TRUE(OpenOver(reader, files, pak.bytes));
  EXPECT_EQ(ReadEntry(reader, 0), data);
  EXPECT_EQ(ReadEntry(reader, 1), frame);
}

#endif

}  // namespace
}  // namespace zentrova
