// The chunk table of the animations: chunk ranges, the tables and chunks it
// refuses, and the frame count bounded by what the entry can hold.
#include "formats/mkf/MkfChunkTable.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "formats/mkf/MkfTestSupport.h"

namespace zentrova {
namespace {

using mkftest::Bytes;

TEST(MkfChunkTable, Ranges) {
  // d = {16, 16, 20, 23}: three chunks, the first empty.
  Bytes table = {16, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0, 23, 0, 0, 0};
  table.resize(23, 0x22);
  const auto parsed = MkfChunkTable::Parse(table);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Count(), 3u);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(parsed->Range(0, start, end));
  EXPECT_EQ(start, end);
  ASSERT_TRUE(parsed->Range(2, start, end));
  EXPECT_EQ(start, 20u);
  EXPECT_EQ(end, 23u);
  EXPECT_FALSE(parsed->Range(3, start, end));

  EXPECT_FALSE(MkfChunkTable::Parse(std::span<const uint8_t>(table).first(3)));
  Bytes beyond = table;
  beyond[0] = 40;  // a table of 40 bytes in 23
  EXPECT_FALSE(MkfChunkTable::Parse(beyond));
  Bytes reversed = table;
  reversed[8] = 12;  // d[2] = 12 < d[1] = 16
  const auto r = MkfChunkTable::Parse(reversed);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Range(1, start, end));
  Bytes past = table;
  past[12] = 99;  // d[3] beyond the entry
  const auto p = MkfChunkTable::Parse(past);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Range(2, start, end));
  const Bytes tiny = {4, 0, 0, 0};
  ASSERT_TRUE(MkfChunkTable::Parse(tiny));
  EXPECT_EQ(MkfChunkTable::Parse(tiny)->Count(), 0u);
}

// A table of `frames` chunks of 20 to 26 bytes each.
Bytes LongAnimation(uint32_t frames) {
  Bytes entry(4 * (size_t{frames} + 1));
  uint32_t offset = static_cast<uint32_t>(entry.size());
  for (uint32_t k = 0; k <= frames; ++k) {
    for (int b = 0; b < 4; ++b) entry[4 * k + b] = static_cast<uint8_t>(offset >> (8 * b));
    offset += 20 + k % 7;
  }
  entry.resize(offset - (20 + frames % 7), 0x33);
  return entry;
}

TEST(MkfChunkTable, FrameCountIsBoundedByWhatTheEntryHolds) {
  const Bytes sound = LongAnimation(3000);
  ASSERT_GT(sound.size(), 65536u);  // room for a table that claims 16,000 frames
  struct Case {
    const char* label;
    size_t at;  // the damaged byte
    uint8_t value;
    uint32_t claimed;
    uint32_t count;
  };
  const Case cases[] = {
      {"sound table", 0, sound[0], 3000, 3000},
      // d[0] = 0xFFE4: the table claims 16,376 frames, and chunk 0 runs
      // backwards from there; no frame can be shown.
      {"one byte of d[0]", 1, 0xFF, 16376, 1},
      // d[1000] beyond the entry: frame 999 fails, the frames after it
      // cannot be built.
      {"one byte of d[1000]", 4 * 1000 + 3, 0x7F, 3000, 1000},
      // d[1000] before d[999]: the same.
      {"d[1000] reversed", 4 * 1000 + 1, 0x00, 3000, 1000},
      // d[0] one slot smaller: chunk 0 starts inside the real table, which
      // is sound for the table (the chunk just does not unpack).
      {"d[0] one slot smaller", 0, static_cast<uint8_t>(sound[0] - 4), 2999, 2999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes entry = sound;
    entry[c.at] = c.value;
    const auto table = MkfChunkTable::Parse(entry);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->ClaimedCount(), c.claimed);
    EXPECT_EQ(table->Count(), c.count);
    uint32_t start = 0;
    uint32_t end = 0;
    // Every counted frame but the last has a sound chunk.
    for (uint32_t k = 0; k + 1 < table->Count(); ++k) ASSERT_TRUE(table->Range(k, start, end)) << k;
    if (table->Count() < table->ClaimedCount()) {
      EXPECT_FALSE(table->Range(table->Count() - 1, start, end));
    }
  }

  // A chunk that starts inside the table is unsound on its own.
  const Bytes inside = {12, 0, 0, 0, 8, 0, 0, 0, 14, 0, 0, 0, 1, 2};
  const auto table = MkfChunkTable::Parse(inside);
  ASSERT_TRUE(table);
  uint32_t start = 0;
  uint32_t end = 0;
  EXPECT_FALSE(table->Range(1, start, end));
  EXPECT_EQ(table->Count(), 1u);
}

}  // namespace
}  // namespace zentrova
