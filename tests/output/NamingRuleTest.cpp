// File names of batch exports: the placeholders, the minimum digit counts,
// movies, and the advanced export's checks of a naming.
#include <gtest/gtest.h>

#include <string>

#include "output/NamingRule.h"

namespace zentrova {
namespace {

// The digit counts are minimum lengths, padded with leading zeros; the extension is appended after
// a dot.
struct NameCase {
  const char* rule;
  uint32_t pictureDigits;
  uint32_t frameDigits;
  const char* extension;
  uint64_t picture;
  uint64_t frame;
  const char* expected;
};

// From the rows below: a count of 0 pads nothing, counts above 10 act as 10, ids past the 32-bit
// range are written in full, placeholders match case-sensitively, and each is replaced once
// without rescanning.
const NameCase kNameCases[] = {
    {"{$PICID}-{$FRAMEID}", 1, 1, "png", 3, 2, "3-2.png"},
    {"{$PICID}-{$FRAMEID}", 3, 2, "png", 3, 2, "003-02.png"},
    {"{$PICID}-{$FRAMEID}", 2, 2, "bmp", 1, 1, "01-01.bmp"},
    {"{$PICID}-{$FRAMEID}", 2, 1, "bmp", 123, 45, "123-45.bmp"},  // a minimum, not a width
    {"{$PICID}-{$FRAMEID}", 10, 10, "jpg", 7, 8, "0000000007-0000000008.jpg"},
    {"{$PICID}-{$FRAMEID}", 99, 0, "jpg", 7, 8, "0000000007-8.jpg"},  // counts beyond 10 are bounded
    {"pic{$PICID}", 1, 1, "png", 4, 1, "pic4.png"},
    {"pic{$PICID}", 1, 1, "png", 4, 9, "pic4.png"},  // every frame the same name
    {"{$FRAMEID}_{$PICID}_{$FRAMEID}", 1, 3, "shp", 5, 6, "006_5_006.shp"},
    {"{$picid}-{$FrameId}", 1, 1, "png", 1, 1, "{$picid}-{$FrameId}.png"},  // case-sensitive
    {"{${$PICID}PICID}", 1, 1, "png", 2, 1, "{$2PICID}.png"},               // replaced text is not searched again
    {"{$PICID", 1, 1, "png", 2, 1, "{$PICID.png"},
    {"name", 1, 1, "bmp", 4294967296ull, 1, "name.bmp"},
    {"{$PICID}", 1, 1, "bmp", 4294967296ull, 1, "4294967296.bmp"},
};

TEST(OutputNamingRule, ExpandsFrameNamesWithDigitCounts) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.picture) + "/" + std::to_string(c.frame));
    const ExportNaming naming{c.rule, c.pictureDigits, c.frameDigits};
    EXPECT_EQ(ExpandFrameName(naming, c.extension, c.picture, c.frame), c.expected);
  }
}

TEST(OutputNamingRule, MovieNamesKeepTheFramePlaceholder) {
  // A picture name expands only the picture placeholder and leaves the frame placeholder in the
  // text, so the default rule gives 3-{$FRAMEID}.mng; 12 with a minimum of 4 digits gives 0012.
  EXPECT_EQ(ExpandPictureName(ExportNaming{}, "mng", 3), "3-{$FRAMEID}.mng");
  EXPECT_EQ(ExpandPictureName(ExportNaming{"a{$PICID}", 4, 2}, "mng", 12), "a0012.mng");
}

TEST(OutputNamingRule, DefaultsAreTheDialogsInitialValues) {
  const ExportNaming naming;
  EXPECT_EQ(naming.rule, "{$PICID}-{$FRAMEID}");
  EXPECT_EQ(naming.pictureDigits, 1u);
  EXPECT_EQ(naming.frameDigits, 1u);
  EXPECT_EQ(ExpandFrameName(naming, "png", 1, 1), "1-1.png");
}

// Digit counts are accepted from 1 to 10, but an empty rule is reported first even when its digit
// counts are also out of range.
TEST(OutputNamingRule, AdvancedExportChecksEmptyRuleBeforeDigitCounts) {
  struct CheckCase {
    ExportNaming naming;
    const char* expected;  // null: accepted
  };
  const CheckCase cases[] = {
      {{"{$PICID}", 1, 1}, nullptr},      {{"x", 10, 10}, nullptr},          {{"", 1, 1}, kEmptyNamingRule},
      {{"", 0, 11}, kEmptyNamingRule},    {{"x", 0, 1}, kInvalidDigitCount}, {{"x", 1, 11}, kInvalidDigitCount},
      {{"x", 11, 1}, kInvalidDigitCount},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.naming.rule + " " + std::to_string(c.naming.pictureDigits) + " " +
                 std::to_string(c.naming.frameDigits));
    const char* got = CheckNaming(c.naming);
    // A null expectation means the naming is accepted and CheckNaming must return null.
    if (c.expected == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.expected);
    }
  }
  // The two messages are compared by content as well as being returned by the checks above.
  EXPECT_STREQ(kEmptyNamingRule, "命名规则不能为空");
  EXPECT_STREQ(kInvalidDigitCount, "无效的序号最小长度");
}

}  // namespace
}  // namespace zentrova
