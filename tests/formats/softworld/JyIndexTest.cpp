// The JY index files: sibling names, the "mmap.grp" lengths, GRP and MAP
// ends and the ends refused.
#include "formats/softworld/JyIndex.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/ErrorTable.h"
#include "support/SoftWorldWriters.h"

namespace zentrova {
namespace {

using testkit::U32List;

// Flattens the entries to (offset, size) pairs so a whole list can be compared in one EXPECT_EQ.
std::vector<std::pair<uint32_t, uint32_t>> Pairs(const std::vector<JyEntry>& entries) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const JyEntry& e : entries) out.emplace_back(e.offset, e.size);
  return out;
}

TEST(JyIndex, SiblingNames) {
  // The extension is replaced by a lowercase ".idx" while the stem keeps its case. A name with no
  // dot comes back unchanged.
  EXPECT_EQ(GrpIndexName("hdgrp.grp"), "hdgrp.idx");
  EXPECT_EQ(GrpIndexName("FIGHT001.GRP"), "FIGHT001.idx");
  EXPECT_EQ(GrpIndexName("title"), "title");
  // Each "MP" becomes "DX", even after a lowercase letter and even when there are two. A name
  // without "MP" gives nullopt.
  EXPECT_EQ(MapIndexName("SMP001"), "SDX001");
  EXPECT_EQ(MapIndexName("WMP012"), "WDX012");
  EXPECT_EQ(MapIndexName("smp003"), "sDX003");
  EXPECT_EQ(MapIndexName("MPMP"), "DXDX");
  EXPECT_EQ(MapIndexName("S001"), std::nullopt);
}

TEST(JyIndex, MmapIndexLengths) {
  // The ends start 34924 bytes before the file's end: 357948503 - 34924 = 357913579. A length
  // shorter than 34924, or a length of 34928, gives no offset.
  EXPECT_EQ(MmapEndsOffset(34924), 0u);
  EXPECT_EQ(MmapEndsOffset(357948503), 357913579u);
  EXPECT_EQ(MmapEndsOffset(14924), std::nullopt);
  EXPECT_EQ(MmapEndsOffset(34928), std::nullopt);
}

TEST(JyIndex, GrpEndsHundredAndHundredGiveAnEmptySecondPicture) {
  std::vector<JyEntry> entries;
  JyIndexFault fault;
  // Each entry runs from the previous end (0 at first) to its own end, so the equal ends 100 and
  // 100 make the entry (100, 0).
  ASSERT_TRUE(BuildGrpEntries(U32List({100, 100, 250}), 0, 250, entries, fault));
  EXPECT_EQ(Pairs(entries), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 100}, {100, 0}, {100, 150}}));
}

TEST(JyIndex, GrpEndsThatAreZeroDecreaseOrPassTheFileAreRefused) {
  struct Case {
    std::vector<uint32_t> ends;
    uint64_t offset;
    const char* reason;
  };
  const Case cases[] = {
      {{0, 10}, 0, "end 0 is 0"},
      {{10, 0}, 4, "end 1 is 0"},
      {{10, 30, 20}, 8, "lies before the end before it"},
      {{10, 301}, 4, "beyond the 300-byte picture file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<JyEntry> entries;
    JyIndexFault fault;
    EXPECT_FALSE(BuildGrpEntries(U32List(c.ends), 0, 300, entries, fault));
    EXPECT_EQ(fault.code, kPicBadData);
    // The fault offset is 4 times the position of the failing end: end 0 at 0, end 1 at 4, end 2
    // at 8. The end 301 passes the 300-byte file.
    EXPECT_EQ(fault.offset, c.offset);
    EXPECT_NE(fault.what.find(c.reason), std::string::npos) << fault.what;
  }
}

TEST(JyIndex, MapEndsMakePicturesOnlyWhereTheyMove) {
  std::vector<JyEntry> entries;
  JyIndexFault fault;
  // A 12-byte index 100, 100, 500: its first two values are the ends.
  ASSERT_TRUE(BuildMapEntries(U32List({100, 100}), 100, entries, fault));
  EXPECT_EQ(Pairs(entries), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 100}}));
  // The leading end 0 also moves nothing, so 0, 10, 10, 30 keeps only the steps to 10 and to 30.
  ASSERT_TRUE(BuildMapEntries(U32List({0, 10, 10, 30}), 30, entries, fault));
  EXPECT_EQ(Pairs(entries), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 10}, {10, 20}}));
  // 5 lies before 10, and the fault points at that second end, byte 4.
  EXPECT_FALSE(BuildMapEntries(U32List({10, 5}), 30, entries, fault));
  EXPECT_EQ(fault.offset, 4u);
  EXPECT_FALSE(BuildMapEntries(U32List({10, 31}), 30, entries, fault));
  EXPECT_NE(fault.what.find("beyond"), std::string::npos);
}

}  // namespace
}  // namespace zentrova
