// The JY sprite rows: skips and draws, the transparent twin, items cut at
// the width, rows that run past the entry refused.
#include "formats/softworld/JySprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "support/SoftWorldWriters.h"

namespace zentrova {
namespace {

using testkit::Bytes;

Bytes Decode(const Bytes& sprite, const JySpriteColours& colours, uint32_t stride) {
  const JySpriteSize size = ReadJySpriteHead(sprite, 0);
  Bytes out(size_t{stride} * size.height, 0);
  DecodeJySpriteRows(sprite, 0, size, stride, colours, out.data());
  return out;
}

TEST(JySprite, SkipsAndDrawsWithoutATwinLeaveUndrawnPixelsZero) {
  const std::vector<int> pixels = {-1, 5,  6,  -1, 7,   //
                                   -1, -1, -1, -1, -1,  //
                                   1,  2,  3,  -1, -1};
  const Bytes sprite = testkit::WriteJySprite(5, 3, pixels);
  const Bytes out = Decode(sprite, {}, 8);
  const Bytes want = {0, 5, 6, 0, 7, 0, 0, 0,  //
                      0, 0, 0, 0, 0, 0, 0, 0,  //
                      1, 2, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(out, want);
}

TEST(JySprite, WithATwinUndrawnPixelsTakeTheTransparentEntryAndItsValueItsTwin) {
  const std::vector<int> pixels = {-1, 200, 6,  -1, -1,  //
                                   3,  -1,  -1, -1, -1};
  const Bytes sprite = testkit::WriteJySprite(5, 2, pixels);
  const Bytes out = Decode(sprite, {true, 200, 3}, 8);
  const Bytes want = {200, 3,   6,   200, 200, 0, 0, 0,  //
                      3,   200, 200, 200, 200, 0, 0, 0};
  EXPECT_EQ(out, want);
}

TEST(JySprite, ItemsPastTheWidthOrTheRowsBytesAreCut) {
  // Width 4: skip 2, draw 5 (three cut); then a row whose draw claims 9
  // indices but its row holds 2 of them.
  Bytes sprite = {4, 0, 2, 0, 0, 0, 0, 0};
  const Bytes row0 = {7, 2, 5, 11, 12, 13, 14, 15};
  const Bytes row1 = {4, 1, 9, 21, 22};
  sprite.insert(sprite.end(), row0.begin(), row0.end());
  sprite.insert(sprite.end(), row1.begin(), row1.end());
  const Bytes out = Decode(sprite, {}, 4);
  const Bytes want = {0, 0, 11, 12, 0, 21, 22, 0};
  EXPECT_EQ(out, want);
}

TEST(JySprite, RowsThatRunPastTheEntryAreRefusedWithTheOffset) {
  const Bytes sprite = testkit::WriteJySprite(3, 2, {1, 2, 3, 4, 5, 6});
  // Each prefix after the head is too short for the rows.
  for (size_t length = 8; length < sprite.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(sprite.begin(), sprite.begin() + static_cast<ptrdiff_t>(length));
    Bytes out(8, 0);
    EXPECT_THROW(DecodeJySpriteRows(cut, 100, {3, 2}, 4, {}, out.data()), DataError);
  }
  try {
    Bytes out(8, 0);
    DecodeJySpriteRows(Bytes(sprite.begin(), sprite.begin() + 9), 100, {3, 2}, 4, {}, out.data());
  } catch (const DataError& error) {
    EXPECT_EQ(error.offset(), 108u);
    EXPECT_NE(std::string(error.what()).find("row 0 claims 5 bytes"), std::string::npos) << error.what();
  }
  EXPECT_THROW(ReadJySpriteHead(Bytes(7, 1), 0), DataError);
}

}  // namespace
}  // namespace zentrova
