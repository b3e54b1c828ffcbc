// The range texts of batch exports: which texts are accepted, what they
// select, and which are refused, against files of a given picture count.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "output/RangeList.h"

namespace zentrova {
namespace {

struct RangeCase {
  const char* text;
  uint32_t pictureCount;
  std::vector<PictureRange> expected;  // empty: the text is refused
};

// 1-based texts, 0-based results.
const RangeCase kRangeCases[] = {
    // Accepted.
    {"3", 20, {{2, 2}}},
    {"1-1", 20, {{0, 0}}},
    {"2-5,7-9", 20, {{1, 4}, {6, 8}}},
    {"1-10,12", 20, {{0, 9}, {11, 11}}},
    {"3-5,6", 20, {{2, 4}, {5, 5}}},
    {"1,,3", 20, {{0, 0}, {2, 2}}},  // a run of commas is one separator
    {"1,,,,3", 20, {{0, 0}, {2, 2}}},
    {"007", 20, {{6, 6}}},   // leading zeros are digits
    {"20", 20, {{19, 19}}},  // the last picture
    {"1-4294967295", 4294967295u, {{0, 4294967294u}}},
    // Refused.
    {"", 20, {}},
    {",1", 20, {}},
    {"1,", 20, {}},
    {",", 20, {}},
    {"1-", 20, {}},
    {"-1", 20, {}},
    {"1--2", 20, {}},
    {"1-2-3", 20, {}},
    {"0", 20, {}},
    {"0-3", 20, {}},
    {"5-3", 20, {}},
    {"1, 2", 20, {}},
    {" 1", 20, {}},
    {"1-2 ", 20, {}},
    {"3-5,4-6", 20, {}},  // overlapping
    {"3-5,5", 20, {}},    // touching
    {"5,3", 20, {}},      // descending
    {"2,2", 20, {}},
    {"1-10,12", 11, {}},  // 12 is beyond the file: the whole text fails
    {"21", 20, {}},
    {"1", 0, {}},
    {"+1", 20, {}},
    {"1a", 20, {}},
    {"ALL", 20, {}},  // the keyword is the callers' business
    {"all", 20, {}},
    {"4294967296", 4294967295u, {}},  // above 32 bits
    {"99999999999999999999999", 20, {}},
};

TEST(OutputRangeList, AcceptsAndRefusesTheTableOfTexts) {
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\", " + std::to_string(c.pictureCount) + " pictures");
    const std::optional<RangeList> parsed = ParseRangeList(c.text, c.pictureCount);
    if (c.expected.empty()) {
      EXPECT_FALSE(parsed.has_value());
    } else {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, c.expected);
    }
  }
}

TEST(OutputRangeList, JobRangesTreatTheExactKeywordAsEveryPicture) {
  EXPECT_EQ(RangesForText("ALL", 7), (RangeList{{0, 6}}));
  EXPECT_TRUE(RangesForText("All", 7).empty());
  EXPECT_TRUE(RangesForText("all", 7).empty());
  EXPECT_TRUE(RangesForText("ALL", 0).empty());
  EXPECT_TRUE(RangesForText("1-3", 0).empty());
  EXPECT_TRUE(RangesForText("1-", 7).empty());  // a bad text gives a job with nothing to do
  EXPECT_EQ(RangesForText("2-3,5", 7), (RangeList{{1, 2}, {4, 4}}));
}

TEST(OutputRangeList, CountsAndIndexesThePicturesOfAList) {
  const RangeList list = *ParseRangeList("1-10,12", 20);
  EXPECT_EQ(CountPictures(list), 11u);
  EXPECT_EQ(PictureAt(list, 0), 0u);
  EXPECT_EQ(PictureAt(list, 9), 9u);
  EXPECT_EQ(PictureAt(list, 10), 11u);
  EXPECT_FALSE(PictureAt(list, 11).has_value());
  EXPECT_EQ(CountPictures({}), 0u);

  const uint32_t most = std::numeric_limits<uint32_t>::max();
  const RangeList every = RangesForText("ALL", most);
  EXPECT_EQ(CountPictures(every), most);
  EXPECT_EQ(PictureAt(every, most - 1), most - 1);
}

}  // namespace
}  // namespace zentrova
