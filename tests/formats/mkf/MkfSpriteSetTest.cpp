// The word-offset table of the sprite sets: sprite ranges and the tables
// and ranges it refuses.
#include "formats/mkf/MkfSpriteSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/mkf/MkfTestSupport.h"

namespace zentrova {
namespace {

using mkftest::Bytes;

TEST(MkfSpriteSet, Ranges) {
  // w = {4, 6, 8, 0}: three sprites at bytes 8, 12 and 16 (the last one to
  // the end of the data).
  Bytes set = {4, 0, 6, 0, 8, 0, 0, 0};
  set.resize(20, 0x11);
  const auto parsed = MkfSpriteSet::Parse(set);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Count(), 3u);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_TRUE(parsed->Range(0, start, end));
  EXPECT_EQ(start, 8u);
  EXPECT_EQ(end, 12u);
  ASSERT_TRUE(parsed->Range(2, start, end));
  EXPECT_EQ(start, 16u);
  EXPECT_EQ(end, 20u);
  EXPECT_FALSE(parsed->Range(3, start, end));

  struct Case {
    const char* label;
    Bytes data;
    bool parses;
    uint32_t count;
    int badFrame;  // a frame whose range is refused, or -1
  };
  const Case cases[] = {
      {"table larger than the data", {9, 0, 1, 0}, false, 0, -1},
      {"one byte", {1}, false, 0, -1},
      {"w[0] = 0: no sprites", {0, 0, 1, 2}, true, 0, -1},
      {"w[0] = 1: no sprites", {1, 0, 1, 2}, true, 0, -1},
      {"reversed range", {3, 0, 2, 0, 0, 0, 1, 2, 3, 4}, true, 2, 0},
      {"empty range", {3, 0, 3, 0, 3, 0, 1, 2}, true, 2, 0},
      {"range past the data", {3, 0, 9, 0, 0, 0, 1, 2}, true, 2, 0},
      {"last sprite starts at the end", {2, 0, 2, 0}, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto table = MkfSpriteSet::Parse(c.data);
    ASSERT_EQ(table.has_value(), c.parses);
    if (!table) continue;
    EXPECT_EQ(table->Count(), c.count);
    if (c.badFrame >= 0) {
      EXPECT_FALSE(table->Range(static_cast<uint32_t>(c.badFrame), start, end));
    }
  }
}

}  // namespace
}  // namespace zentrova
