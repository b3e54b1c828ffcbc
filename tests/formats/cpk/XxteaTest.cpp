// XXTEA decryption: the published known answers, round trips with the test
// kit's independent encryption at every length, and the key's byte order.
#include "formats/cpk/Xxtea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/ByteReader.h"
#include "support/CpkWriter.h"

namespace zentrova {
namespace {

// Lays the words out with StoreU32le four bytes apart, so a list of n words becomes 4n bytes in
// list order; the vectors below are written as words and compared as bytes.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  size_t at = 0;
  for (uint32_t word : words) {
    StoreU32le(bytes.data() + at, word);
    at += 4;
  }
  return bytes;
}

// Two-word vectors of the cipher's reference results.
TEST(Xxtea, KnownAnswers) {
  struct Case {
    test::CpkKey key;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> enciphered;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, Words({0x00000000, 0x00000000}), Words({0x053704AB, 0x575D8C80})},
      {{0, 0, 0, 0}, Words({0x01020304, 0x05060708}), Words({0xE6911910, 0x0C35DCDA})},
  };
  // Each case pins both directions: the test kit's encipher must give the reference bytes, and
  // XxteaDecipher run in place on those bytes must give the plain words back.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.plain;
    test::XxteaEncipher(bytes.data(), bytes.size(), c.key);
    EXPECT_EQ(bytes, c.enciphered);
    XxteaDecipher(bytes.data(), bytes.size(), XxteaKey{c.key[0], c.key[1], c.key[2], c.key[3]});
    EXPECT_EQ(bytes, c.plain);
  }
}

TEST(Xxtea, DeciphersWholeWordsAndLeavesTrailingBytes) {
  const XxteaKey key{test::kTestCpkKey[0], test::kTestCpkKey[1], test::kTestCpkKey[2], test::kTestCpkKey[3]};
  // The lengths cover no words, one word with and without trailing bytes, exactly two words, two
  // words plus 1 or 3 bytes, and larger blocks with and without a tail.
  for (size_t length : {0, 1, 4, 7, 8, 9, 11, 12, 52, 53, 4096, 4099}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> plain(length);
    for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 29 + 5);
    std::vector<uint8_t> bytes = plain;
    test::XxteaEncipher(bytes.data(), bytes.size(), test::kTestCpkKey);
    // Only whole words count: 4099 bytes are 1024 words and 3 trailing bytes, and 7 bytes are one
    // word, which the test expects left as it was.
    const size_t words = length / 4;
    if (words >= 2) {
      EXPECT_NE(bytes, plain);
    } else {
      EXPECT_EQ(bytes, plain) << "fewer than two words are left as they are";
    }
    // The bytes after the last whole word are never touched.
    EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(words * 4), bytes.end(),
                           plain.begin() + static_cast<long>(words * 4)));
    XxteaDecipher(bytes.data(), bytes.size(), key);
    EXPECT_EQ(bytes, plain);
  }
}

TEST(Xxtea, KeyIsFourLittleEndianWordsFirstWordFirst) {
  const std::vector<uint8_t> bytes = test::CpkKeyBytes();
  ASSERT_EQ(bytes.size(), kXxteaKeyBytes);
  // With the first word stored first and little-endian, bytes 0 and 3 are its lowest and highest
  // bytes.
  EXPECT_EQ(bytes[0], 0x67);
  EXPECT_EQ(bytes[3], 0x01);
  const std::optional<XxteaKey> key = XxteaKeyFromBytes(bytes);
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[0], test::kTestCpkKey[0]);
  EXPECT_EQ((*key)[3], test::kTestCpkKey[3]);
  // None of these sizes gives a key; an empty optional is the refusal.
  for (size_t size : {0, 15, 17, 32}) {
    EXPECT_FALSE(XxteaKeyFromBytes(std::vector<uint8_t>(size, 1))) << size;
  }
}

}  // namespace
}  // namespace zentrova
