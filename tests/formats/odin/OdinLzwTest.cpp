// The Odin LZW: the reference streams (codes 65, 66, 257; a code used
// before it is complete; the width escape; short streams copied), the free
// escape and its free list, round trips through the test-side encoder, and
// hostile streams (bad escapes, too wide codes, unknown codes, broken and
// looping chains, a full dictionary, short sources, small destinations).
#include "formats/odin/OdinLzw.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Diagnostics.h"
#include "support/OdinWriters.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using Codes = std::vector<std::pair<uint32_t, uint32_t>>;
using testkit::LzwEncode;
using testkit::LzwOptions;
using testkit::PackLzwCodes;

// Decodes into exactly `length` bytes; nothing when the decode fails (the
// reason is then in `why`).
std::optional<Bytes> Decode(const Bytes& stream, size_t length, std::string* why = nullptr) {
  Bytes out(length + 1, 0xEE);  // one guard byte past the destination
  ClearFailure();
  const bool ok =
      LzwDecode(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), static_cast<uint32_t>(length));
  EXPECT_EQ(out[length], 0xEE) << "written past the destination";
  if (why != nullptr) *why = LastFailure().what;
  if (!ok) {
    EXPECT_FALSE(LastFailure().what.empty()) << "a failure without a reason";
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Codes all of width 9.
Codes Nine(std::initializer_list<uint32_t> codes) {
  Codes out;
  for (uint32_t c : codes) out.emplace_back(c, 9);
  return out;
}

TEST(OdinLzw, CodesOfNineBitsBuildTheDictionary) {
  // Codes 65, 66, 257 at 9 bits: 257 is (65, 'B').
  const Bytes stream = {0x41, 0x84, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(PackLzwCodes(Nine({65, 66, 257})), stream);
  EXPECT_EQ(Decode(stream, 4), Ascii("ABAB"));
}

TEST(OdinLzw, ACodeUsedBeforeItIsCompleteRepeatsThePreviousString) {
  // 65, 257, 258: each of 257 and 258 is the next code when it is read.
  const Bytes stream = {0x41, 0x02, 0x0A, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(PackLzwCodes(Nine({65, 257, 258})), stream);
  EXPECT_EQ(Decode(stream, 6), Ascii("AAAAAA"));
}

TEST(OdinLzw, TheWidthEscapeWidensTheFollowingCodes) {
  const Bytes stream = PackLzwCodes({{65, 9}, {256, 9}, {1, 9}, {66, 10}, {257, 10}});
  EXPECT_EQ(Decode(stream, 4), Ascii("ABAB"));
  // The test-side encoder's own stream of the same text.
  EXPECT_EQ(Decode(LzwEncode(Ascii("ABAB")), 4), Ascii("ABAB"));
}

TEST(OdinLzw, StreamsOfNineBytesOrLessAreCopied) {
  const Bytes nine = {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};  // an escape, then 511s
  EXPECT_EQ(Decode(nine, 9), nine);
  // A larger destination keeps its bytes past the copy.
  Bytes out(12, 0x55);
  ASSERT_TRUE(LzwDecode(nine.data(), 9, out.data(), 12));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), nine);
  EXPECT_EQ(out[9], 0x55);
  // A smaller one takes what it holds.
  EXPECT_EQ(Decode(nine, 4), Bytes(nine.begin(), nine.begin() + 4));
  // Ten bytes are LZW: the same bytes and a zero are not copied.
  Bytes ten = nine;
  ten.push_back(0);
  EXPECT_FALSE(Decode(ten, 10).has_value());
}

TEST(OdinLzw, TheFreeEscapeReturnsChildlessCodesSmallestFirst) {
  // A, B (257 = AB), 257 (258 = BA), 65 (259 = ABA, so 257 has a child),
  // free: every code but 257 goes back, 258 first; 257 (258 = AA), 258
  // (259 = ABA again), 259 (260 = AAA), then 261 used before it is
  // complete (the previous string ABA and A).
  const Codes before = Nine({65, 66, 257, 65, 256, 2});
  Codes codes = before;
  for (uint32_t c : {257u, 258u, 259u, 261u}) codes.emplace_back(c, 9);
  EXPECT_EQ(Decode(PackLzwCodes(codes), 16), Ascii("ABABAABAAABAABAA"));

  // 259 (ABA before the free) is free again: only 258 may follow.
  codes = before;
  codes.emplace_back(259, 9);
  std::string why;
  EXPECT_FALSE(Decode(PackLzwCodes(codes), 12, &why).has_value());
  EXPECT_NE(why.find("neither assigned nor the next"), std::string::npos) << why;
}

TEST(OdinLzw, AFreeWithNoCodeInUseDoesNotFitTheFreeList) {
  // All 7,936 dictionary codes are childless: the free would need one
  // position more than the list has.
  std::string why;
  EXPECT_FALSE(Decode(PackLzwCodes(Nine({65, 256, 2, 66})), 2, &why).has_value());
  EXPECT_NE(why.find("free list"), std::string::npos) << why;
}

TEST(OdinLzw, RoundTripsThroughTheEncoder) {
  // Text with repeats (long strings, the next-code case), noise (many
  // codes, wider codes), and small free thresholds (many frees).
  Bytes text;
  for (int i = 0; i < 3000; ++i) {
    const std::string word = "word" + std::to_string(i % 37) + (i % 5 == 0 ? "\n" : " ");
    text.insert(text.end(), word.begin(), word.end());
  }
  Bytes noise(60000);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>((seed >> 16) % 24);
  }
  const Bytes runs(5000, 'x');
  const Bytes one = {'Q'};
  struct Case {
    const char* name;
    const Bytes& data;
    LzwOptions options;
  };
  const Case cases[] = {
      {"text", text, {}},
      {"text, no next code", text, {8191, false}},
      {"text, frees every 300 codes", text, {557, true}},
      {"noise", noise, {}},
      {"noise, frees every 1000 codes", noise, {1257, true}},
      {"runs", runs, {}},
      {"one byte", one, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = LzwEncode(c.data, c.options);
    EXPECT_EQ(Decode(stream, c.data.size()), c.data);
  }
  // Large enough that the width reaches 13 bits and the default threshold
  // frees at least once.
  EXPECT_GT(LzwEncode(noise).size(), noise.size() / 2);
}

TEST(OdinLzw, HostileStreamsFailWithAReason) {
  std::vector<uint32_t> full = {65};
  full.insert(full.end(), 7937, 65);  // 7,936 codes fill the dictionary
  Codes fullCodes;
  for (uint32_t c : full) fullCodes.emplace_back(c, 9);
  struct Case {
    const char* name;
    Codes codes;
    size_t length;
    const char* reason;
  };
  const Case cases[] = {
      {"escape then 3", Nine({65, 256, 3, 66}), 2, "escape followed by 3"},
      {"width past 14 bits",
       {{65, 9},
        {256, 9},
        {1, 9},
        {256, 10},
        {1, 10},
        {256, 11},
        {1, 11},
        {256, 12},
        {1, 12},
        {256, 13},
        {1, 13},
        {256, 14},
        {1, 14}},
       2,
       "14 bits"},
      {"first code not a byte", Nine({300, 65}), 2, "first code"},
      {"first code an escape", Nine({256, 1, 65}), 2, "first code"},
      {"unknown code", Nine({65, 66, 300}), 4, "neither assigned nor the next"},
      {"code past the dictionary",
       {{65, 9},
        {256, 9},
        {1, 9},
        {256, 10},
        {1, 10},
        {256, 11},
        {1, 11},
        {256, 12},
        {1, 12},
        {256, 13},
        {1, 13},
        {9000, 14}},
       4,
       "neither assigned nor the next"},
      // 258 is freed while it is the previous code, and comes back as the
      // first free code with itself as parent.
      {"looping chain", Nine({65, 66, 257, 258, 256, 2, 65, 258}), 100, "loop"},
      // 259 is freed while it is the previous code; 257 comes back with it
      // as parent.
      {"broken chain", Nine({65, 66, 65, 258, 66, 259, 256, 2, 65, 257}), 100, "broken"},
      {"dictionary full", fullCodes, 10000, "no free code"},
      {"stream ends early", Nine({65, 66}), 100, "stream ends after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(Decode(PackLzwCodes(c.codes), c.length, &why).has_value());
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(OdinLzw, OutputStopsAtTheDestinationAndInputAtTheSource) {
  // The last string is cut where the destination ends.
  const Bytes stream = PackLzwCodes(Nine({65, 66, 257}));
  EXPECT_EQ(Decode(stream, 3), Ascii("ABA"));
  EXPECT_EQ(Decode(stream, 1), Ascii("A"));
  EXPECT_EQ(Decode(stream, 0), Bytes{});
  // A code cut by the end of the source is not read: 12 bytes hold ten
  // 9-bit codes and 6 bits.
  Bytes text = Ascii("ABCDEFGHIJK");
  Bytes encoded = PackLzwCodes(Nine({65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75}), 0);
  ASSERT_EQ(encoded.size(), 13u);
  encoded.resize(12);
  std::string why;
  EXPECT_FALSE(Decode(encoded, text.size(), &why).has_value());
  EXPECT_NE(why.find("stream ends after 10 of 11"), std::string::npos) << why;
}

TEST(OdinLzw, MissingOrSharedBuffersFail) {
  Bytes data = PackLzwCodes(Nine({65, 66, 257}));
  Bytes out(4);
  EXPECT_FALSE(LzwDecode(nullptr, 10, out.data(), 4));
  EXPECT_FALSE(LzwDecode(data.data(), 10, nullptr, 4));
  EXPECT_FALSE(LzwDecode(data.data(), 10, data.data(), 4));
  EXPECT_FALSE(LzwDecode(data.data(), 10, data.data() + 5, 4));
  EXPECT_TRUE(LzwDecode(data.data(), 10, out.data(), 4));
}

}  // namespace
}  // namespace zentrova
