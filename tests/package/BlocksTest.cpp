/*
 * Checks the package block helpers: TruncateToCharacters cuts a UTF-8 string after n code points
 * rather than n bytes and never inside a sequence, the Ex name blocks keep at most their template
 * count of characters through SetName, and each block kind reports compression, sizes, offset and
 * name from its own fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/Blocks.h"

namespace zentrova {
namespace {

TEST(PackageBlocks, TruncateToCharactersCountsCodePoints) {
  struct Case {
    const char* what;
    std::string input;
    size_t n;
    std::string expected;
  } cases[] = {
      {"ascii cut", "ABCDEFGH.BMP", 8, "ABCDEFGH"},
      {"ascii shorter than n", "A.BMP", 9, "A.BMP"},
      {"exactly n", "ABC", 3, "ABC"},
      {"zero", "ABC", 0, ""},
      {"empty", "", 5, ""},
      // U+6F22 U+5B57 (3 bytes each) then ASCII.
      {"cjk not split", "\xE6\xBC\xA2\xE5\xAD\x97.bmp", 1, "\xE6\xBC\xA2"},
      {"cjk two", "\xE6\xBC\xA2\xE5\xAD\x97.bmp", 2, "\xE6\xBC\xA2\xE5\xAD\x97"},
      {"cjk and dot", "\xE6\xBC\xA2\xE5\xAD\x97.bmp", 3, "\xE6\xBC\xA2\xE5\xAD\x97."},
      // U+1F600 (4 bytes) counts as one character.
      {"four-byte sequence", "a\xF0\x9F\x98\x80z", 2, "a\xF0\x9F\x98\x80"},
      // A truncated sequence at the end is kept as it is.
      {"dangling lead byte", "ab\xE6", 3, "ab\xE6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TruncateToCharacters(c.input, c.n), c.expected);
  }
}

TEST(PackageBlocks, ExBlocksKeepAtMostNCharacters) {
  // With a count of 9, the 14-character name keeps its first nine characters, so LONGNAME01.PIC
  // becomes LONGNAME0.
  CFileBaseBlock_PlainEx<9> plain;
  plain.SetName("LONGNAME01.PIC");
  EXPECT_STREQ(plain.Name(), "LONGNAME0");
  CFileBaseBlock_CompressedEx<2> packed;
  packed.SetName("\xE6\xBC\xA2\xE5\xAD\x97\xE5\xAD\x97");
  EXPECT_STREQ(packed.Name(), "\xE6\xBC\xA2\xE5\xAD\x97");
}

TEST(PackageBlocks, FlagsOfTheBlockKinds) {
  CFileBaseBlock_YJL yjl;
  // 0x180 reads as compressed and 0x17F does not, so Compressed is not a test for any nonzero
  // flags.
  yjl.flags = 0x180;
  EXPECT_TRUE(yjl.Compressed());
  yjl.flags = 0x17F;
  EXPECT_FALSE(yjl.Compressed());
  CFileBaseBlock_HAC hac;
  EXPECT_FALSE(hac.Compressed());
  hac.compressed = 2;
  EXPECT_TRUE(hac.Compressed());
  // The plain block is built from its unpacked size, then its offset, and carries no name, so Name
  // gives null.
  CFileBaseBlock_Plain plainBlock{12, 34};
  EXPECT_EQ(plainBlock.UnpackedSize(), 12u);
  EXPECT_EQ(plainBlock.Offset(), 34u);
  EXPECT_EQ(plainBlock.Name(), nullptr);
}

}  // namespace
}  // namespace zentrova
