// The LS decoder: the number code, literals through the table, matches,
// the plain-copy rule, and damaged streams (distance 0, distances before
// the output, cut-off streams, over-wide numbers, overlong matches).
#include "formats/koei/LsDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "support/GuardedBuffer.h"
#include "support/KoeiLsWriters.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using testkit::Bytes;
using testkit::LsBitWriter;
using testkit::LsTable;

// A stream from a string of '0' and '1' (spaces ignored), padded with 0 bits.
Bytes FromBits(const std::string& text) {
  // Only '0' and '1' become bits, so spaces merely group the prefix and value for reading.
  LsBitWriter out;
  for (char c : text) {
    if (c == '0' || c == '1') out.Bit(c == '1' ? 1 : 0);
  }
  return out.Finish();
}

// Decodes through the stream decoder into a guarded buffer of `length`
// bytes; the guard after it must stay intact whatever happens.
struct Decoded {
  bool ok = false;
  Bytes bytes;
};
Decoded DecodeGuarded(const Bytes& stream, const LsTable& table, uint32_t length) {
  zt::GuardedBuffer out(length);
  // An empty stream is passed as a 1-byte buffer with length 0. The decoder then gets a real
  // pointer and has to fail on the missing bits rather than on the pointer.
  Bytes source = stream.empty() ? Bytes(1, 0) : stream;
  Decoded result;
  result.ok = LsDecodeStream(source.data(), static_cast<uint32_t>(stream.size()), table.data(), out.data(), length);
  // Checked after every decode, successful or not.
  EXPECT_TRUE(out.GuardIntact());
  result.bytes = out.Contents();
  return result;
}

struct NumberCase {
  uint64_t number;
  const char* bits;
};

// The code of each example number, and the decoder reading it as a literal
// (numbers below 256) with the identity table.
TEST(LsDecode, NumberCodeTable) {
  // A number with k leading 1 bits and a 0 is followed by k + 1 value bits, added to 2^(k+1) - 2.
  // "110 111" has k = 2, base 6 and value 7, giving 13; "11111110 00000001" has k = 7 and base
  // 254, giving 255.
  const NumberCase cases[] = {{0, "0 0"},
                              {1, "0 1"},
                              {2, "10 00"},
                              {5, "10 11"},
                              {6, "110 000"},
                              {13, "110 111"},
                              {14, "1110 0000"},
                              {255, "11111110 00000001"},
                              {256, "11111110 00000010"},
                              {257, "11111110 00000011"}};
  const LsTable table = testkit::IdentityLsTable();
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(testkit::LsNumberBits(c.number), c.bits);
    // 256 and above are not literals, so they cannot be decoded on their own.
    if (c.number >= 256) continue;
    // With the identity table, a literal's byte is the number itself.
    const Decoded decoded = DecodeGuarded(FromBits(c.bits), table, 1);
    ASSERT_TRUE(decoded.ok) << LastFailure().ToString();
    EXPECT_EQ(decoded.bytes[0], c.number);
  }
}

TEST(LsDecode, Number257ThenZeroRepeatsTheLastByteThreeTimes) {
  LsBitWriter out;
  out.Literal('A');
  // 257 is distance 1, and the following 0 gives a length of 3, so 'A' is copied three more times.
  out.Number(257);
  out.Number(0);
  const Decoded decoded = DecodeGuarded(out.Finish(), testkit::IdentityLsTable(), 4);
  ASSERT_TRUE(decoded.ok) << LastFailure().ToString();
  EXPECT_EQ(decoded.bytes, Bytes({'A', 'A', 'A', 'A'}));
}

TEST(LsDecode, Number256IsAZeroDistanceAndFails) {
  LsBitWriter out;
  out.Literal('A');
  // 256 encodes a distance of 0, which is refused with that reason.
  out.Number(256);
  out.Number(0);
  ClearFailure();
  EXPECT_FALSE(DecodeGuarded(out.Finish(), testkit::IdentityLsTable(), 4).ok);
  EXPECT_NE(LastFailure().ToString().find("distance 0"), std::string::npos) << LastFailure().ToString();
}

TEST(LsDecode, MatchReachingBeforeTheOutputFails) {
  LsBitWriter out;
  out.Literal('A');
  out.Literal('B');
  // After two bytes, distance 3 points one byte before the start of the output.
  out.Match(3, 3);
  ClearFailure();
  EXPECT_FALSE(DecodeGuarded(out.Finish(), testkit::IdentityLsTable(), 5).ok);
  EXPECT_FALSE(LastFailure().empty());
  // A match right at the start reaches back before anything.
  LsBitWriter first;
  first.Match(1, 3);
  EXPECT_FALSE(DecodeGuarded(first.Finish(), testkit::IdentityLsTable(), 3).ok);
}

TEST(LsDecode, MatchLongerThanTheDestinationIsCutThere) {
  LsBitWriter out;
  out.Literal('x');
  out.Literal('y');
  // Distance-2 copies overlap the bytes they produce, repeating "xy". The 1000-byte length is cut
  // at the 7-byte destination and still counts as success.
  out.Match(2, 1000);
  const Decoded decoded = DecodeGuarded(out.Finish(), testkit::IdentityLsTable(), 7);
  ASSERT_TRUE(decoded.ok) << LastFailure().ToString();
  EXPECT_EQ(decoded.bytes, Bytes({'x', 'y', 'x', 'y', 'x', 'y', 'x'}));
  // The same with an absurd length (2^32 + 3): still cut, nothing beyond.
  LsBitWriter huge;
  huge.Literal('z');
  huge.Match(1, (uint64_t{1} << 32) + 3);
  const Decoded cut = DecodeGuarded(huge.Finish(), testkit::IdentityLsTable(), 9);
  ASSERT_TRUE(cut.ok) << LastFailure().ToString();
  EXPECT_EQ(cut.bytes, Bytes(9, 'z'));
}

TEST(LsDecode, NumbersWiderThan32BitsFail) {
  for (uint32_t width : {33u, 40u, 64u}) {
    SCOPED_TRACE(width);
    LsBitWriter out;
    out.Literal('a');
    // RawNumber writes a number code of the given width. The 64 zero bits after it keep the stream
    // from ending first, so the failure is about the width.
    out.RawNumber(width, 0);
    out.Bits(0, 64);
    ClearFailure();
    EXPECT_FALSE(DecodeGuarded(out.Finish(), testkit::IdentityLsTable(), 4).ok);
    EXPECT_NE(LastFailure().ToString().find("wider than 32 bits"), std::string::npos) << LastFailure().ToString();
  }
  // A source of nothing but 1 bits: the prefix never ends.
  EXPECT_FALSE(DecodeGuarded(Bytes(100, 0xFF), testkit::IdentityLsTable(), 4).ok);
}

TEST(LsDecode, EveryCutOffStreamFailsCleanly) {
  const Bytes data = zt::MixedData(3000, 7);
  const LsTable table = testkit::ShuffledLsTable(3);
  const Bytes stream = testkit::LsEncode(data, table);
  // The full stream decodes first, so each failure below comes from the cut alone.
  ASSERT_TRUE(DecodeGuarded(stream, table, static_cast<uint32_t>(data.size())).ok);
  // Every prefix, from empty to one byte short, must fail with a reason, which shows the decoder
  // needs the stream's last byte to fill the destination.
  for (size_t keep = 0; keep < stream.size(); ++keep) {
    const Bytes cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(keep));
    ClearFailure();
    ASSERT_FALSE(DecodeGuarded(cut, table, static_cast<uint32_t>(data.size())).ok) << keep;
    ASSERT_FALSE(LastFailure().empty());
  }
}

TEST(LsDecode, EqualLengthsAreCopiedEvenWhenTheBytesWouldDecode) {
  LsBitWriter out;
  out.Literal('A');
  out.Number(257);
  out.Number(0);
  const Bytes stream = out.Finish();
  // Source and destination lengths are equal, which LsDecode treats as a plain entry and copies,
  // even though the bytes form a valid stream.
  Bytes destination(stream.size(), 0);
  const LsTable table = testkit::IdentityLsTable();
  ASSERT_TRUE(LsDecode(stream.data(), static_cast<uint32_t>(stream.size()), table.data(), destination.data(),
                       static_cast<uint32_t>(destination.size())));
  EXPECT_EQ(destination, stream);
  // No table is needed for a plain entry.
  EXPECT_TRUE(LsDecode(stream.data(), static_cast<uint32_t>(stream.size()), nullptr, destination.data(),
                       static_cast<uint32_t>(destination.size())));
}

TEST(LsDecode, LiteralsIndexTheGivenTable) {
  const Bytes data = zt::TextLike(500, 4);
  const LsTable table = testkit::ShuffledLsTable(1);
  const LsTable other = testkit::ShuffledLsTable(2);
  const Bytes stream = testkit::LsEncode(data, table);
  // Only the table differs, and the wrong one gives 500 bytes of different content.
  const Decoded mine = DecodeGuarded(stream, table, 500);
  const Decoded theirs = DecodeGuarded(stream, other, 500);
  ASSERT_TRUE(mine.ok && theirs.ok);
  EXPECT_EQ(mine.bytes, data);
  EXPECT_NE(theirs.bytes, data);
}

TEST(LsDecode, RoundTripsRandomData) {
  struct Kind {
    const char* name;
    Bytes data;
    bool matches;
  };
  // matches false makes the encoder write literals only; "one byte" covers the smallest input.
  const Kind kinds[] = {{"random", zt::RandomBytes(20000, 11), true}, {"text", zt::TextLike(50000, 12), true},
                        {"runs", zt::Runs(40000, 300, 13), true},     {"mixed", zt::MixedData(100000, 14), true},
                        {"literals", zt::TextLike(5000, 15), false},  {"one byte", Bytes(1, 9), true}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (uint64_t seed : {0u, 5u}) {
      // Seed 0 pairs each kind with the identity table and seed 5 with a shuffled one.
      const LsTable table = seed == 0 ? testkit::IdentityLsTable() : testkit::ShuffledLsTable(seed);
      testkit::LsEncodeOptions options;
      options.matches = kind.matches;
      const Bytes stream = testkit::LsEncode(kind.data, table, options);
      const Decoded decoded = DecodeGuarded(stream, table, static_cast<uint32_t>(kind.data.size()));
      ASSERT_TRUE(decoded.ok) << LastFailure().ToString();
      EXPECT_EQ(decoded.bytes, kind.data);
      // A shorter destination gives the first bytes.
      const auto half = static_cast<uint32_t>(kind.data.size() / 2);
      const Decoded prefix = DecodeGuarded(stream, table, half);
      ASSERT_TRUE(prefix.ok);
      EXPECT_EQ(prefix.bytes, Bytes(kind.data.begin(), kind.data.begin() + half));
    }
  }
}

TEST(LsDecode, RefusesMissingOrOverlappingBuffers) {
  const LsTable table = testkit::IdentityLsTable();
  Bytes buffer(64, 0);
  // A null source and a null destination are both refused.
  EXPECT_FALSE(LsDecode(nullptr, 4, table.data(), buffer.data(), 8));
  EXPECT_FALSE(LsDecode(buffer.data(), 4, table.data(), nullptr, 8));
  // A null table is refused when the lengths differ (4 and 8), since the bytes must then be
  // decoded.
  EXPECT_FALSE(LsDecode(buffer.data(), 4, nullptr, buffer.data() + 32, 8));
  // Equal lengths are refused here because source and destination are the same bytes.
  EXPECT_FALSE(LsDecode(buffer.data(), 8, table.data(), buffer.data(), 8));
  // Source bytes 0-15 and destination bytes 8-27 overlap.
  EXPECT_FALSE(LsDecode(buffer.data(), 16, table.data(), buffer.data() + 8, 20));
}

}  // namespace
}  // namespace zentrova
