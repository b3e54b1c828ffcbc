// DecodeHeroRuns: plain images, run rows at the stride, masks, and row
// counts checked against the data.
#include "formats/softworld/HeroRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SoftWorldWriters.h"

namespace zentrova {
namespace {

using testkit::Bytes;

TEST(HeroRuns, WidthTenHasRowsOfTwelveBytes) {
  Bytes indices(10 * 2, 0);
  for (int x = 2; x < 10; ++x) indices[x] = static_cast<uint8_t>(x * 3);
  indices[10 + 0] = 99;
  indices[10 + 9] = 98;
  const Bytes runs = testkit::EncodeHeroRuns(10, 2, indices, true);
  Bytes out(24, 0xEE);
  std::fill(out.begin(), out.end(), 0);
  // The arguments are the data and its length, the row count, the output and its length, the
  // width, and true to keep the indices as they are rather than draw a mask. Width 10 gives a
  // 12-byte stride, so row 1 lands at byte 12, and bytes 10, 11, 22 and 23 stay 0.
  ASSERT_TRUE(DecodeHeroRuns(runs.data(), runs.size(), 2, out.data(), out.size(), 10, true));
  Bytes want(24, 0);
  std::copy_n(indices.begin(), 10, want.begin());
  std::copy_n(indices.begin() + 10, 10, want.begin() + 12);
  EXPECT_EQ(out, want);
}

TEST(HeroRuns, AnImageAsLongAsTheOutputIsCopiedAsItIs) {
  Bytes image(24);
  for (size_t k = 0; k < image.size(); ++k) image[k] = static_cast<uint8_t>(k + 1);
  Bytes out(24, 0);
  // The 24 bytes equal 2 rows of the 12-byte stride, so no run decoding happens and the bytes are
  // copied one for one.
  ASSERT_TRUE(DecodeHeroRuns(image.data(), image.size(), 2, out.data(), out.size(), 10, true));
  EXPECT_EQ(out, image);
}

TEST(HeroRuns, MasksDrawTwoHundredFiftyFive) {
  const Bytes indices = {0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  const Bytes runs = testkit::EncodeHeroRuns(4, 3, indices, false);
  // Encoded data of exactly 12 bytes would match the 3 rows of the 4-byte stride and be copied
  // plainly, so the runs must differ in length for the mask path to be exercised.
  ASSERT_NE(runs.size(), 12u);
  Bytes out(12, 0);
  // With false, each nonzero index is drawn as 255 and each zero index stays 0.
  ASSERT_TRUE(DecodeHeroRuns(runs.data(), runs.size(), 3, out.data(), out.size(), 4, false));
  EXPECT_EQ(out, (Bytes{0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0}));
}

TEST(HeroRuns, PairsPastTheWidthAreCut) {
  // One row of width 3: skip 2, then 4 indices (two past the width), then
  // a pair cut short by the row's end.
  const Bytes runs = {8, 0, 2, 4, 1, 2, 3, 4, 0, 5};
  Bytes out(4, 0);
  ASSERT_TRUE(DecodeHeroRuns(runs.data(), runs.size(), 1, out.data(), out.size(), 3, true));
  // The skip of 2 puts the first index, 1, at x 2. Indices 2, 3 and 4 fall past width 3, and byte
  // 3, the stride padding, stays 0.
  EXPECT_EQ(out, (Bytes{0, 0, 1, 0}));
}

TEST(HeroRuns, RowCountsAreCheckedAgainstTheData) {
  std::string why;
  Bytes out(8, 0);
  const Bytes claims = {9, 0, 1, 1, 5};
  // Each row starts with its byte count in two bytes. Here 9, 0 asks for 9 bytes, but only 3
  // follow.
  EXPECT_FALSE(DecodeHeroRuns(claims.data(), claims.size(), 2, out.data(), out.size(), 4, true, &why));
  EXPECT_NE(why.find("row 0 claims 9 bytes"), std::string::npos) << why;
  const Bytes oneRow = {2, 0, 1, 1, 5};
  // Row 0 takes its 2 bytes, 1 and 1. The single byte 5 left over is too short to hold row 1's
  // count.
  EXPECT_FALSE(DecodeHeroRuns(oneRow.data(), oneRow.size(), 2, out.data(), out.size(), 4, true, &why));
  EXPECT_NE(why.find("ends before row 1"), std::string::npos) << why;
  // The same data asked for 3 rows fails with a message that names the requested row count.
  EXPECT_FALSE(DecodeHeroRuns(oneRow.data(), oneRow.size(), 3, out.data(), out.size(), 4, true, &why));
  EXPECT_NE(why.find("fewer than 3 rows"), std::string::npos) << why;
}

}  // namespace
}  // namespace zentrova
