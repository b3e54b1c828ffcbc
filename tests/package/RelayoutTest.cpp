// Relayout of a package whose entries change size: the plan (moves, new
// offsets), the order the moves run in, and the bytes that result.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "package/PackageSaveSupport.h"
#include "package/Relayout.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::FixedLayoutReader;
using test::LayoutTestReader;
using test::PatternBytes;

using Layout = std::vector<std::pair<uint64_t, uint32_t>>;

// The bytes a relayout must produce: every unchanged entry's bytes (and the
// gaps and tail between them) at the new place; changed entries' new room
// is left as it is, so the comparison skips it.
struct ExampleCase {
  const char* what;
  uint64_t fileSize;
  Layout entries;
  std::vector<EntryChange> changes;
  // Each move is {source, destination, length}, the same order MoveRange reads them in further
  // down.
  std::vector<MoveRecord> moves;     // as planned
  std::vector<MoveRecord> runOrder;  // as executed
  std::vector<uint64_t> newOffsets;
  // Signed: the new file size minus the old, negative when entries shrink.
  int64_t sizeChange;
};

// Third case traced: entry 1 grows from 100 to 150 bytes, so entry 2 shifts by 50 (200 to 250) and
// so does entry 4 (320 to 370). Changed entry 3 is placed at 350 without a move. The plan lists
// moves in source order. Running 200 to 250 first would write 250..350 over 320..350 before those
// bytes moved, so the expected run order puts the later move first.
const ExampleCase kExamples[] = {
    {"one entry grows by 50",
     5000,
     {{0, 1000}, {1000, 100}, {1100, 3900}},
     {{1, 150, 150}},
     {{1100, 1150, 3900}},
     {{1100, 1150, 3900}},
     {0, 1000, 1150},
     50},
    {"one entry shrinks by 60",
     5000,
     {{0, 1000}, {1000, 100}, {1100, 3900}},
     {{1, 40, 40}},
     {{1100, 1040, 3900}},
     {{1100, 1040, 3900}},
     {0, 1000, 1040},
     -60},
    {"two changes, both moves deferred",
     400,
     {{0, 100}, {100, 100}, {200, 100}, {300, 20}, {320, 80}},
     {{1, 150, 150}, {3, 20, 20}},
     {{200, 250, 100}, {320, 370, 80}},
     {{320, 370, 80}, {200, 250, 100}},
     {0, 100, 250, 350, 370},
     50},
};

// Each example is checked at three levels: the plan alone, the order its moves run in, and the
// bytes after a full relayout on an in-memory reader.
TEST(PackageRelayout, ExamplesPlanMovesAndLayOutTheFile) {
  for (const ExampleCase& c : kExamples) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> before = PatternBytes(c.fileSize, 3);
    FixedLayoutReader reader(before, c.entries);

    std::optional<RelayoutPlan> plan = PlanRelayout(reader, c.changes);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->moves, c.moves);
    EXPECT_EQ(plan->offsets, c.newOffsets);
    EXPECT_EQ(plan->sizeChange, c.sizeChange);
    // The run order is checked on its own, apart from the bytes the full relayout leaves.
    std::optional<std::vector<MoveRecord>> order = OrderMoves(plan->moves);
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, c.runOrder);

    ASSERT_TRUE(RelayoutPackage(reader, c.changes));
    std::vector<uint8_t> after = reader.Bytes();
    // For the first example this is 5000 + 50 = 5050. The sum is unsigned, so a negative
    // sizeChange wraps and still gives 5000 - 60 = 4940 in the second.
    ASSERT_EQ(after.size(), c.fileSize + c.sizeChange);
    // The directory is rewritten exactly once, with the planned offsets and size change.
    EXPECT_EQ(reader.commitCalls, 1);
    EXPECT_EQ(reader.committedOffsets, c.newOffsets);
    EXPECT_EQ(reader.committedSizeChange, c.sizeChange);
    // Every entry that did not change holds its old bytes at its new offset.
    for (uint32_t i = 0; i < c.entries.size(); ++i) {
      bool changed = false;
      // Linear scan: an entry counts as changed if any change in the list names it.
      for (const EntryChange& change : c.changes) changed = changed || change.entry == i;
      if (changed) continue;
      auto [offset, size] = c.entries[i];
      std::vector<uint8_t> expected(before.begin() + offset, before.begin() + offset + size);
      // Read at the new offset, so a wrong offset and a wrong move both fail this comparison.
      std::vector<uint8_t> actual(after.begin() + c.newOffsets[i], after.begin() + c.newOffsets[i] + size);
      EXPECT_EQ(actual, expected) << "entry " << i;
    }
  }
}

// Each layout is one the planner must reject. Both the plan and the relayout fail, with nothing
// written and nothing committed.
TEST(PackageRelayout, RefusesDirectoriesItCannotMoveAndLeavesTheFileAlone) {
  struct Case {
    const char* what;
    Layout entries;
  };
  // Against a 200-byte file: 0..100 and 50..150 overlap, 100 + 150 = 250 and 300 both lie past
  // 200, and UINT64_MAX - 10 + 100 wraps around to 89.
  const Case cases[] = {
      {"two entries share bytes", {{0, 100}, {50, 100}, {150, 50}}},
      {"an entry ends past the file", {{0, 100}, {100, 150}}},
      {"an entry starts past the file", {{0, 100}, {300, 1}}},
      {"offset plus size wraps", {{0, 100}, {UINT64_MAX - 10, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> before = PatternBytes(200, 5);
    FixedLayoutReader reader(before, c.entries);
    // A real change to entry 0, so the planner has something to plan and the refusal comes from
    // the layout.
    EXPECT_FALSE(PlanRelayout(reader, {{0, 120, 120}}));
    EXPECT_FALSE(RelayoutPackage(reader, {{0, 120, 120}}));
    EXPECT_EQ(reader.Bytes(), before);
    EXPECT_EQ(reader.commitCalls, 0);
  }
}

TEST(PackageRelayout, AChangeListNamingAnEntryTwiceKeepsTheLastChange) {
  FixedLayoutReader reader(PatternBytes(300, 1), {{0, 100}, {100, 100}, {200, 100}});
  // Entry 1 is named twice and only {1, 120, 130} survives. Offsets follow from its 120: entry 0
  // shrinks to 10, entry 1 spans 10..130, and the file becomes 10 + 120 + 100 = 230 bytes, 70
  // fewer than 300. Committed changes come back one per entry, in entry order.
  std::vector<EntryChange> changes = {{1, 500, 500}, {0, 10, 10}, {1, 120, 130}};
  ASSERT_TRUE(RelayoutPackage(reader, changes));
  ASSERT_EQ(reader.committedChanges.size(), 2u);
  EXPECT_EQ(reader.committedChanges[0].entry, 0u);
  EXPECT_EQ(reader.committedChanges[1].entry, 1u);
  EXPECT_EQ(reader.committedChanges[1].newStoredSize, 120u);
  EXPECT_EQ(reader.committedOffsets, (std::vector<uint64_t>{0, 10, 130}));
  EXPECT_EQ(reader.committedSizeChange, -70);
  EXPECT_EQ(reader.Bytes().size(), 230u);
}

// Entry 7 is past the two-entry directory. The call still succeeds, but nothing is committed or
// written, as with an empty list.
TEST(PackageRelayout, ChangesOfUnknownEntriesAreIgnored) {
  std::vector<uint8_t> before = PatternBytes(300, 1);
  FixedLayoutReader reader(before, {{0, 100}, {100, 200}});
  EXPECT_TRUE(RelayoutPackage(reader, {{7, 50, 50}}));
  EXPECT_EQ(reader.commitCalls, 0);
  EXPECT_EQ(reader.Bytes(), before);
}

// A directory commit that reports failure makes the whole relayout report failure.
TEST(PackageRelayout, AFailingDirectoryRewriteIsReported) {
  FixedLayoutReader reader(PatternBytes(300, 1), {{0, 100}, {100, 200}});
  reader.commitResult = false;
  EXPECT_FALSE(RelayoutPackage(reader, {{0, 50, 50}}));
}

// Moves must come sorted by source, with neither sources nor destinations overlapping. In the
// second call 0..100 and 50..60 overlap as sources; in the third, 100..110 and 105..115 overlap as
// destinations.
TEST(PackageRelayout, OrderMovesRefusesUnsortedOrOverlappingMoves) {
  EXPECT_FALSE(OrderMoves({{100, 150, 50}, {0, 10, 10}}));  // sources unsorted
  EXPECT_FALSE(OrderMoves({{0, 10, 100}, {50, 200, 10}}));  // sources overlap
  EXPECT_FALSE(OrderMoves({{0, 100, 10}, {20, 105, 10}}));  // destinations overlap
  // Sources 5..15 and 20..25 and destinations 5..15 and 16..21 are all apart, so this list is
  // accepted.
  std::optional<std::vector<MoveRecord>> same = OrderMoves({{5, 5, 10}, {20, 16, 5}});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, (std::vector<MoveRecord>{{20, 16, 5}}));  // the move onto itself is skipped
}

// With a shift of only 100 bytes, each piece's destination overlaps source bytes not yet copied,
// in both directions. A copy run in the wrong order would show up as corrupted bytes.
TEST(PackageRelayout, MoveRangeKeepsOverlappingRangesIntactInBothDirections) {
  // Larger than one 512 KiB piece, shifted by less than a piece.
  constexpr uint64_t kLength = 1'300'000;
  for (bool towardEnd : {true, false}) {
    SCOPED_TRACE(towardEnd ? "toward the end" : "toward the start");
    std::vector<uint8_t> bytes = PatternBytes(kLength + 100, 9);
    // No entries are needed: MoveRange works on the reader's file directly.
    FixedLayoutReader reader(bytes, {});
    MoveRecord move = towardEnd ? MoveRecord{0, 100, kLength} : MoveRecord{100, 0, kLength};
    ASSERT_TRUE(MoveRange(*reader.file, move));
    std::vector<uint8_t> after = reader.Bytes();
    ASSERT_EQ(after.size(), bytes.size());
    // Compares the whole destination range with the original source range, not just its ends.
    EXPECT_TRUE(std::equal(after.begin() + move.destination, after.begin() + move.destination + kLength,
                           bytes.begin() + move.source));
  }
}

// Empty entries that stay empty pass even where they sit inside another entry or past the file,
// and they still get shifted. In the first case entry 1 at 50 moves to 100 as entry 0 grows by 50;
// in the second, 900 past the 200-byte file becomes 950. An empty entry that is to get 20 bytes
// inside another entry is refused.
TEST(PackageRelayout, EmptyEntriesThatStayEmptyAreLeftOutOfTheOverlapCheck) {
  struct Case {
    const char* what;
    Layout entries;
    std::vector<EntryChange> changes;
    bool planned;
    std::vector<uint64_t> newOffsets;
  };
  const Case cases[] = {
      {"an empty entry inside another", {{0, 100}, {50, 0}, {100, 100}}, {{0, 150, 150}}, true, {0, 100, 150}},
      {"an empty entry past the end of the file",
       {{0, 100}, {100, 100}, {900, 0}},
       {{0, 150, 150}},
       true,
       {0, 150, 950}},
      {"an empty entry that is to get bytes, inside another",
       {{0, 100}, {50, 0}, {100, 100}},
       {{1, 20, 20}},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> before = PatternBytes(200, 4);
    FixedLayoutReader reader(before, c.entries);
    std::optional<RelayoutPlan> plan = PlanRelayout(reader, c.changes);
    ASSERT_EQ(plan.has_value(), c.planned);
    // A refused plan must also mean the relayout fails and the bytes stay untouched.
    if (!c.planned) {
      EXPECT_FALSE(RelayoutPackage(reader, c.changes));
      EXPECT_EQ(reader.Bytes(), before);
      continue;
    }
    EXPECT_EQ(plan->offsets, c.newOffsets);
    ASSERT_TRUE(RelayoutPackage(reader, c.changes));
    EXPECT_EQ(reader.committedOffsets, c.newOffsets);
    // The full entry after the changed one kept its bytes.
    const std::vector<uint8_t> after = reader.Bytes();
    // In both planned cases the full 100-byte entry that started at 100 now starts at 150.
    EXPECT_TRUE(std::equal(after.begin() + 150, after.begin() + 250, before.begin() + 100));
  }
}

// A directory of 64-bit offsets.
class WideOffsetReader : public FixedLayoutReader {
 public:
  using FixedLayoutReader::FixedLayoutReader;
  // Lifts the largest offset the directory can hold. The base reader, as the next test shows,
  // accepts UINT32_MAX but nothing beyond it.
  uint64_t GetMaxEntryOffset() override { return UINT64_MAX; }
};

// Entry 1 keeps the 100-byte gap after entry 0. Growing entry 0 to UINT32_MAX puts entry 1 at
// UINT32_MAX + 100, past what the base reader records, while UINT32_MAX - 100 puts it exactly at
// UINT32_MAX. The wide reader is only planned for, so no 4 GiB file is written.
TEST(PackageRelayout, OffsetsBeyondWhatTheDirectoryRecordsAreRefused) {
  const Layout entries = {{0, 100}, {200, 100}};
  const std::vector<uint8_t> before = PatternBytes(300, 2);
  // Entry 0 grows to 4 GiB - 1 bytes: entry 1 would start past 4 GiB.
  const std::vector<EntryChange> grow = {{0, UINT32_MAX, UINT32_MAX}};
  FixedLayoutReader narrow(before, entries);
  EXPECT_FALSE(PlanRelayout(narrow, grow));
  EXPECT_FALSE(RelayoutPackage(narrow, grow));
  EXPECT_EQ(narrow.commitCalls, 0);
  EXPECT_EQ(narrow.Bytes(), before);

  // The last offset a 32-bit directory records is still fine.
  const std::vector<EntryChange> edge = {{0, UINT32_MAX - 100, UINT32_MAX - 100}};
  std::optional<RelayoutPlan> plan = PlanRelayout(narrow, edge);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->offsets[1], uint64_t{UINT32_MAX});

  WideOffsetReader wide(before, entries);
  plan = PlanRelayout(wide, grow);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->offsets[1], uint64_t{UINT32_MAX} + 100);
}

// A package opened from disk read-write is refused by both entry points, with no commit, and the
// file stays byte for byte as written.
TEST(PackageRelayout, APackageOnDiskIsNeverLaidOutInPlace) {
  ScratchFolder scratch;
  const std::vector<uint8_t> image = test::BuildTestPackage({{"a", PatternBytes(300, 1)}, {"b", PatternBytes(50, 2)}});
  const std::string original(image.begin(), image.end());
  const std::string path = scratch.WriteFile("p.tpk", original);
  LayoutTestReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), FSO_READWRITE));
  EXPECT_FALSE(RelayoutPackage(reader, {{0, 500, 500}}));
  EXPECT_EQ(LayOutPackage(reader, {{0, 500, 500}}), RelayoutOutcome::Refused);
  EXPECT_EQ(reader.commitCalls, 0);
  EXPECT_EQ(scratch.ReadFile(path), original);
}

}  // namespace
}  // namespace zentrova
