// The three 4 KiB LZSS decompressors: round trips through the test-side
// encoders, the window rules (fill bytes, zero positions, runs that wrap the
// window), the end-of-source rules, and hostile streams that must fail
// without writing past the destination.
#include "package/Lzss.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/GuardedBuffer.h"
#include "support/LzssEncoder.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

// A named input for the round-trip loops; the name is traced when an assertion fails.
struct Sample {
  std::string name;
  Bytes data;
};

// A block of random bytes repeated, so that matches reach back exactly
// `period` bytes (4,096 is the farthest a window reference can see).
Bytes Periodic(size_t period, size_t copies, uint64_t seed) {
  // The block is random, so the only long matches sit exactly one period back.
  const Bytes block = zt::RandomBytes(period, seed);
  Bytes out;
  for (size_t i = 0; i < copies; ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

// The fill-byte sample lets the encoder use the initial window. The 4,096 and 4,095 periods place
// matches at and just under the farthest distance the window allows.
std::vector<Sample> Samples(uint8_t fill) {
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"random", zt::RandomBytes(5000, 1)},
      {"text", zt::TextLike(30000, 2)},
      {"runs", zt::Runs(30000, 300, 3)},
      {"fill bytes", Bytes(5000, fill)},
      {"zeros", Bytes(5000, 0)},
      {"period 4096", Periodic(4096, 3, 4)},
      {"period 4095", Periodic(4095, 3, 5)},
      {"period 17", Periodic(17, 300, 6)},
  };
}

// A pointer that is never null, even for an empty vector.
const uint8_t* Source(const Bytes& bytes) {
  // The decoders refuse a null source, so an empty stream must still be passed as a valid pointer;
  // this static byte serves as one.
  static const uint8_t kNothing = 0;
  return bytes.empty() ? &kNothing : bytes.data();
}

// The decoders take 32-bit lengths; every test buffer fits easily.
uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// ---------------------------------------------------------------------------
// LzssDecode

struct ClassicParams {
  // `lookahead` is the F that places the first write at 4096 - F. `fill` is the byte the window
  // starts with, and `useInitialWindow` lets the encoder refer to that window before anything has
  // been written.
  uint32_t lookahead;
  uint8_t fill;
  bool useInitialWindow;
};

class PackageLzssRoundTrip : public ::testing::TestWithParam<ClassicParams> {};

// Each sample is encoded with the same F and fill byte that are then given to the decoder. Any
// mismatch between encoder and decoder rules fails the comparison or damages the guard.
TEST_P(PackageLzssRoundTrip, DecodesWhatTheEncoderMade) {
  const ClassicParams p = GetParam();
  for (const Sample& sample : Samples(p.fill)) {
    SCOPED_TRACE(sample.name);
    const Bytes packed = zt::LzssEncode(sample.data, p.lookahead, p.fill, {p.useInitialWindow});
    zt::GuardedBuffer out(sample.data.size());
    ASSERT_TRUE(LzssDecode(Source(packed), Size(packed), out.data(), out.size(), p.lookahead, p.fill));
    EXPECT_EQ(out.Contents(), sample.data);
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST_P(PackageLzssRoundTrip, StreamsUseReferences) {
  // Guards against an encoder that silently emits only literals.
  const ClassicParams p = GetParam();
  const Bytes text = zt::TextLike(30000, 2);
  // Text must shrink below half its size, which needs references.
  EXPECT_LT(zt::LzssEncode(text, p.lookahead, p.fill, {p.useInitialWindow}).size(), text.size() / 2);
  if (p.useInitialWindow) {
    // A first stretch of fill bytes is taken from the initial window.
    const Bytes fills(p.lookahead, p.fill);
    // One flag byte plus one two-byte reference: a run of F fill bytes is copied from the initial
    // window without any literal.
    EXPECT_EQ(zt::LzssEncode(fills, p.lookahead, p.fill).size(), 3u);
  }
}

// F of 16 and 18 with three fill bytes each, plus one case per F in which the encoder may not use
// the initial window.
INSTANTIATE_TEST_SUITE_P(AllLookaheadsAndFills, PackageLzssRoundTrip,
                         ::testing::Values(ClassicParams{16, 0x00, true}, ClassicParams{16, 0x20, true},
                                           ClassicParams{16, 0xFF, true}, ClassicParams{16, 0x20, false},
                                           ClassicParams{18, 0x00, true}, ClassicParams{18, 0x20, true},
                                           ClassicParams{18, 0xFF, true}, ClassicParams{18, 0x20, false}));

// A set flag bit means a literal, so 0xFF makes all eight items of the group literals.
TEST(PackageLzss, FlagByteOfLiteralsCopiesEightBytes) {
  const Bytes packed = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  zt::GuardedBuffer out(8);
  ASSERT_TRUE(LzssDecode(packed.data(), Size(packed), out.data(), out.size(), 18, 0));
  EXPECT_EQ(out.Contents(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A clear flag bit means a two-byte reference. Its position is the first byte plus the high nibble
// of the second shifted into bits 8 to 11, and its length is the low nibble + 3, so 0x00 0x00
// gives position 0 and length 3.
TEST(PackageLzss, InitialWindowHoldsTheFillByte) {
  // Flag bit 0, reference to position 0, length 3.
  const Bytes packed = {0x00, 0x00, 0x00};
  for (const uint8_t fill : {uint8_t{0x20}, uint8_t{0x00}}) {
    zt::GuardedBuffer out(3);
    ASSERT_TRUE(LzssDecode(packed.data(), Size(packed), out.data(), out.size(), 18, fill));
    EXPECT_EQ(out.Contents(), Bytes(3, fill));
  }
}

TEST(PackageLzss, LastLookaheadPositionsStartAsZero) {
  // Position 4095 lies in the last F positions, which hold zero; the copy
  // then wraps to positions 0 and 1, which hold the fill byte.
  const Bytes packed = {0x00, 0xFF, 0xF0};
  for (const uint32_t lookahead : {16u, 18u}) {
    zt::GuardedBuffer out(3);
    ASSERT_TRUE(LzssDecode(packed.data(), Size(packed), out.data(), out.size(), lookahead, 0x20));
    EXPECT_EQ(out.Contents(), (Bytes{0x00, 0x20, 0x20}));
  }
}

// For F = 18 the first byte lands at 4096 - 18 = 4078; for F = 16 it lands at 4080. Each stream
// refers back to its own position for 3 more bytes, giving 4 'A'.
TEST(PackageLzss, WritePositionDependsOnLookahead) {
  // Literal 'A' lands at 4096 - F; a reference there repeats it.
  const Bytes for18 = {0x01, 'A', 0xEE, 0xF0};  // position 0xFEE = 4078
  const Bytes for16 = {0x01, 'A', 0xF0, 0xF0};  // position 0xFF0 = 4080
  zt::GuardedBuffer out(4);
  ASSERT_TRUE(LzssDecode(for18.data(), Size(for18), out.data(), out.size(), 18, 0));
  EXPECT_EQ(out.Contents(), (Bytes{'A', 'A', 'A', 'A'}));
  ASSERT_TRUE(LzssDecode(for16.data(), Size(for16), out.data(), out.size(), 16, 0));
  EXPECT_EQ(out.Contents(), (Bytes{'A', 'A', 'A', 'A'}));
}

// The classic stream carries no length of its own. An item the remaining source cannot complete
// ends decoding successfully, and `written` reports how much was produced.
TEST(PackageLzss, StreamEndsWhereTheSourceCannotFeedTheNextItem) {
  struct Case {
    const char* name;
    Bytes packed;
    Bytes expected;
  };
  const Case cases[] = {
      {"empty source", {}, {}},
      {"flag byte only", {0xFF}, {}},
      {"half a reference", {0x00, 0x05}, {}},
      {"literal then half a reference", {0x01, 'A', 0x00}, {'A'}},
      {"literal then nothing", {0x01, 'A'}, {'A'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zt::GuardedBuffer out(16);
    // The sentinel must be overwritten with the real count, which is 0 in the first three cases.
    uint32_t written = 99;
    ASSERT_TRUE(LzssDecode(Source(c.packed), Size(c.packed), out.data(), out.size(), 18, 0, &written));
    EXPECT_EQ(out.Prefix(written), c.expected);
  }
}

// Without `written`, the output must fill the destination exactly. With it, a larger destination
// is allowed, but a smaller one still fails.
TEST(PackageLzss, OutputLengthRule) {
  const Bytes data = zt::TextLike(1000, 7);
  const Bytes packed = zt::LzssEncode(data, 18, 0);
  {
    // Without `written` the output must fill the destination exactly.
    zt::GuardedBuffer out(data.size() + 1);
    EXPECT_FALSE(LzssDecode(packed.data(), Size(packed), out.data(), out.size(), 18, 0));
  }
  {
    zt::GuardedBuffer out(data.size() + 100);
    uint32_t written = 0;
    ASSERT_TRUE(LzssDecode(packed.data(), Size(packed), out.data(), out.size(), 18, 0, &written));
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(out.Prefix(written), data);
  }
  for (const size_t room : {size_t{0}, data.size() / 2, data.size() - 1}) {
    SCOPED_TRACE(room);
    zt::GuardedBuffer out(room);
    // A failed decode must leave `written` unchanged, so 12345 survives.
    uint32_t written = 12345;
    EXPECT_FALSE(LzssDecode(packed.data(), Size(packed), out.data(), out.size(), 18, 0, &written));
    EXPECT_EQ(written, 12345u);
    EXPECT_TRUE(out.GuardIntact());
  }
}

// Every cut must succeed with `written` and give a strict prefix of the data. Without `written`,
// the same cut fails, because the buffer is not filled.
TEST(PackageLzss, TruncatedStreamGivesAPrefixOrFails) {
  // The classic stream has no length of its own: a cut stream decodes to a
  // prefix of the data, and fails when the whole length is required.
  const Bytes data = zt::TextLike(3000, 8);
  const Bytes packed = zt::LzssEncode(data, 18, 0x20);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    SCOPED_TRACE(cut);
    zt::GuardedBuffer out(data.size());
    uint32_t written = 0;
    ASSERT_TRUE(LzssDecode(packed.data(), static_cast<uint32_t>(cut), out.data(), out.size(), 18, 0x20, &written));
    ASSERT_LT(written, data.size());
    EXPECT_EQ(out.Prefix(written), Bytes(data.begin(), data.begin() + written));
    EXPECT_FALSE(LzssDecode(packed.data(), static_cast<uint32_t>(cut), out.data(), out.size(), 18, 0x20));
  }
}

TEST(PackageLzss, CorruptedStreamsStayInsideTheDestination) {
  const Bytes data = zt::Runs(2000, 40, 9);
  const Bytes packed = zt::LzssEncode(data, 18, 0);
  zt::SampleRandom random(10);
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes bad = packed;
    // One to three bit flips anywhere, including flag bytes, so that literals and references swap
    // roles.
    for (int flips = 1 + static_cast<int>(random.Below(3)); flips > 0; --flips) {
      bad[random.Below(Size(bad))] ^= static_cast<uint8_t>(1u << random.Below(8));
    }
    zt::GuardedBuffer out(data.size());
    uint32_t written = 0;
    // A corrupted stream may still decode; if so, it must report no more bytes than the
    // destination holds.
    if (LzssDecode(bad.data(), Size(bad), out.data(), out.size(), 18, 0, &written)) {
      EXPECT_LE(written, data.size());
    }
    ASSERT_TRUE(out.GuardIntact()) << "trial " << trial;
  }
}

TEST(PackageLzss, RefusesBadArguments) {
  Bytes buffer(64, 0xFF);
  uint8_t out[16];
  EXPECT_FALSE(LzssDecode(nullptr, 4, out, 16, 18, 0));
  EXPECT_FALSE(LzssDecode(buffer.data(), 4, nullptr, 16, 18, 0));
  EXPECT_FALSE(LzssDecode(buffer.data(), 9, buffer.data(), 16, 18, 0));      // same buffer
  EXPECT_FALSE(LzssDecode(buffer.data(), 9, buffer.data() + 4, 16, 18, 0));  // overlapping
  EXPECT_FALSE(LzssDecode(buffer.data() + 8, 9, buffer.data(), 9, 18, 0));   // overlapping, the other way
  // Only F of 16 or 18 is accepted; each neighbour and both extremes are refused.
  for (const uint32_t lookahead : {0u, 15u, 17u, 19u, 4096u}) {
    EXPECT_FALSE(LzssDecode(buffer.data(), 9, out, 8, lookahead, 0)) << lookahead;
  }
  // Adjacent buffers do not overlap.
  EXPECT_TRUE(LzssDecode(buffer.data(), 9, buffer.data() + 9, 8, 18, 0));
}

// ---------------------------------------------------------------------------
// LzssRunDecode

Bytes RunSampleData() {
  // Runs of the lengths where the coding changes, and matches into them.
  Bytes out;
  // The lengths sit on either side of the points where the run coding changes form, up to 69,649,
  // the longest single extended run, and beyond.
  const size_t lengths[] = {3, 4, 17, 18, 19, 4094, 4095, 4096, 4111, 4112, 4113, 4114, 5000, 69649, 70000, 1};
  uint8_t byte = 'a';
  for (const size_t length : lengths) {
    out.insert(out.end(), length, byte++);
    // `byte` has already been incremented, so each separating stretch of text uses a different
    // seed. The text stops neighbouring runs from merging into one longer run.
    const Bytes text = zt::TextLike(100, byte);
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

// The parameter selects the extended run coding in both the encoder and the decoder.
class PackageLzssRun : public ::testing::TestWithParam<bool> {};

TEST_P(PackageLzssRun, DecodesWhatTheEncoderMade) {
  const bool extended = GetParam();
  const Sample samples[] = {
      {"empty", {}},
      {"random", zt::RandomBytes(5000, 11)},
      {"text", zt::TextLike(30000, 12)},
      {"runs", zt::Runs(50000, 5000, 13)},
      {"run lengths", RunSampleData()},
      {"period 4096", Periodic(4096, 3, 14)},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    // The stream is encoded and decoded with the same `extended` flag; the two codings are not
    // compatible.
    const Bytes packed = zt::LzssRunEncode(sample.data, extended);
    zt::GuardedBuffer out(sample.data.size());
    ASSERT_TRUE(LzssRunDecode(Source(packed), Size(packed), out.data(), out.size(), extended));
    EXPECT_EQ(out.Contents(), sample.data);
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST_P(PackageLzssRun, RunsAreCompact) {
  // Guards against an encoder that silently avoids runs: 70,000 equal bytes
  // take 2 runs extended (69,649 + 351) and 18 plain ones (of 4,095 at most).
  const bool extended = GetParam();
  const Bytes data(70000, 'r');
  // Extended: one flag byte, a five-byte longest run, and a three-byte run of 351 = 333 + 18.
  // Plain: three flag bytes for 18 items, and 18 three-byte runs, since 17 * 4,095 = 69,615 falls
  // short.
  EXPECT_EQ(zt::LzssRunEncode(data, extended).size(), extended ? 1u + 5u + 3u : 3u + 18u * 3u);
}

TEST_P(PackageLzssRun, TruncatedAndCorruptedStreamsStayInside) {
  const bool extended = GetParam();
  const Bytes data = zt::Runs(3000, 600, 15);
  const Bytes packed = zt::LzssRunEncode(data, extended);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    zt::GuardedBuffer out(data.size());
    uint32_t written = 0;
    // As with the classic decoder, a cut stream must decode to a strict prefix when `written` is
    // given and fail when the whole length is required.
    ASSERT_TRUE(LzssRunDecode(packed.data(), static_cast<uint32_t>(cut), out.data(), out.size(), extended, &written));
    ASSERT_LT(written, data.size());
    EXPECT_EQ(out.Prefix(written), Bytes(data.begin(), data.begin() + written)) << cut;
    EXPECT_FALSE(LzssRunDecode(packed.data(), static_cast<uint32_t>(cut), out.data(), out.size(), extended));
  }
  zt::SampleRandom random(16);
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes bad = packed;
    // One bit flip anywhere; success must not report more than the destination holds.
    bad[random.Below(Size(bad))] ^= static_cast<uint8_t>(1u << random.Below(8));
    zt::GuardedBuffer out(data.size());
    uint32_t written = 0;
    if (LzssRunDecode(bad.data(), Size(bad), out.data(), out.size(), extended, &written)) {
      EXPECT_LE(written, data.size());
    }
    ASSERT_TRUE(out.GuardIntact()) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(ExtendedAndNot, PackageLzssRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           // Names the instances for test output instead of numbering them 0 and
                           // 1.
                           return param.param ? "Extended" : "NotExtended";
                         });

// A reference whose second byte has low nibble 15 is a run of the fill byte that follows. In the
// plain form the run length is the position; in the extended form it is position + 18.
TEST(PackageLzssRunForms, RunLengthsOfEachForm) {
  struct Case {
    const char* name;
    Bytes packed;
    bool extended;
    size_t length;
  };
  const Case cases[] = {
      // Nibble 15, position 2, fill byte 0x41.
      {"extended position 2", {0x00, 0x02, 0x0F, 0x41}, true, 20},
      {"plain position 2", {0x00, 0x02, 0x0F, 0x41}, false, 2},
      {"plain position 0", {0x00, 0x00, 0x0F, 0x41}, false, 0},
      {"plain position 4095", {0x00, 0xFF, 0xFF, 0x41}, false, 4095},
      {"extended position 4094", {0x00, 0xFE, 0xFF, 0x41}, true, 4112},
      // Position 4095 extended: c0 = 0x34, c1 = 0x01 -> (17 << 8 | 0x34) + 18.
      {"extended long form", {0x00, 0xFF, 0xFF, 0x41, 0x34, 0x01}, true, (17u << 8 | 0x34) + 18},
      {"extended longest form", {0x00, 0xFF, 0xFF, 0x41, 0xFF, 0xFF}, true, (271u << 8 | 0xFF) + 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zt::GuardedBuffer out(c.length);
    ASSERT_TRUE(LzssRunDecode(c.packed.data(), Size(c.packed), out.data(), out.size(), c.extended));
    EXPECT_EQ(out.Contents(), Bytes(c.length, 0x41));
    EXPECT_TRUE(out.GuardIntact());
  }
}

// The run item is 0xFE 0xFF 'A': position 4094, extended, 4094 + 18 = 4112 bytes.
TEST(PackageLzssRunForms, LongRunMovesTheWritePosition) {
  // An extended run of 4,112 bytes fills the whole window and moves the
  // write position from 0xFF0 to (0xFF0 + 4112) mod 4096 = 0. The literal
  // 'B' then lands at position 0, and a reference to position 0 repeats it.
  const Bytes packed = {0x02, 0xFE, 0xFF, 'A', 'B', 0x00, 0x00};
  // Flag bits: 0 (run), 1 (literal), 0 (reference).
  zt::GuardedBuffer out(4112 + 4);
  ASSERT_TRUE(LzssRunDecode(packed.data(), Size(packed), out.data(), out.size(), true));
  Bytes expected(4112, 'A');
  expected.insert(expected.end(), {'B', 'B', 'B', 'B'});
  EXPECT_EQ(out.Contents(), expected);

  // Every window position holds the run afterwards: position 0x800 reads 'A'.
  const Bytes spread = {0x00, 0xFE, 0xFF, 'A', 0x00, 0x80};
  zt::GuardedBuffer out2(4112 + 3);
  ASSERT_TRUE(LzssRunDecode(spread.data(), Size(spread), out2.data(), out2.size(), true));
  EXPECT_EQ(out2.Contents(), Bytes(4115, 'A'));
}

TEST(PackageLzssRunForms, ShortRunWrapsTheWindow) {
  // Writing starts at 0xFF0: a plain run of 20 bytes covers 0xFF0 ... 0xFFF
  // and 0 ... 3. References to 0xFFE and to 1 read it back.
  const Bytes packed = {0x00, 0x14, 0x0F, 'C', 0xFE, 0xF0, 0x01, 0x00};
  zt::GuardedBuffer out(26);
  ASSERT_TRUE(LzssRunDecode(packed.data(), Size(packed), out.data(), out.size(), false));
  EXPECT_EQ(out.Contents(), Bytes(26, 'C'));
}

TEST(PackageLzssRunForms, RunPastTheDestinationFails) {
  // The longest extended run, one byte more than the destination holds, must fail without writing
  // past it.
  const Bytes packed = {0x00, 0xFF, 0xFF, 0x41, 0xFF, 0xFF};  // 69,649 bytes
  zt::GuardedBuffer out(69648);
  uint32_t written = 0;
  EXPECT_FALSE(LzssRunDecode(packed.data(), Size(packed), out.data(), out.size(), true, &written));
  EXPECT_TRUE(out.GuardIntact());
}

// A run whose fill byte or extension bytes are missing ends the stream the way a half reference
// does: it succeeds with nothing written.
TEST(PackageLzssRunForms, RunCutOffEndsTheStream) {
  struct Case {
    Bytes packed;
    bool extended;
  };
  const Case cases[] = {
      {{0x00, 0x02, 0x0F}, false},             // fill byte missing
      {{0x00, 0xFF, 0xFF, 0x41}, true},        // c0 c1 missing
      {{0x00, 0xFF, 0xFF, 0x41, 0x00}, true},  // c1 missing
  };
  for (const Case& c : cases) {
    zt::GuardedBuffer out(100000);
    uint32_t written = 7;
    ASSERT_TRUE(LzssRunDecode(c.packed.data(), Size(c.packed), out.data(), out.size(), c.extended, &written));
    EXPECT_EQ(written, 0u);
  }
}

TEST(PackageLzssRunForms, RefusesBadArguments) {
  Bytes buffer(64, 0xFF);
  uint8_t out[16];
  EXPECT_FALSE(LzssRunDecode(nullptr, 4, out, 16, true));
  EXPECT_FALSE(LzssRunDecode(buffer.data(), 4, nullptr, 16, true));
  EXPECT_FALSE(LzssRunDecode(buffer.data(), 9, buffer.data(), 16, false));
  // A source starting one byte into the destination still overlaps it and is refused.
  EXPECT_FALSE(LzssRunDecode(buffer.data() + 1, 9, buffer.data(), 16, false));
}

// ---------------------------------------------------------------------------
// LzssHeaderDecode

TEST(PackageLzssHeader, DecodesWhatTheEncoderMade) {
  const Sample samples[] = {
      {"empty", {}},
      {"one byte", {7}},
      {"random", zt::RandomBytes(5000, 21)},
      {"text", zt::TextLike(30000, 22)},
      {"zeros", Bytes(9000, 0)},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    const Bytes packed = zt::LzssHeaderEncode(sample.data);
    zt::GuardedBuffer out(sample.data.size());
    ASSERT_TRUE(LzssHeaderDecode(packed.data(), Size(packed), out.data(), out.size()));
    EXPECT_EQ(out.Contents(), sample.data);
    EXPECT_TRUE(out.GuardIntact());
  }
}

// The four header bytes play no part in decoding, whatever value they hold.
TEST(PackageLzssHeader, HeaderIsSkippedWhateverItHolds) {
  const Bytes data = zt::TextLike(500, 23);
  for (const uint32_t header : {0u, 0xFFFFFFFFu, 0x12345678u}) {
    const Bytes packed = zt::LzssHeaderEncode(data, header, 0xEE);
    zt::GuardedBuffer out(data.size());
    ASSERT_TRUE(LzssHeaderDecode(packed.data(), Size(packed), out.data(), out.size()));
    EXPECT_EQ(out.Contents(), data);
  }
}

// Decoding stops before the final source byte. An item that needs that byte is lost, and one
// trailing pad byte keeps it.
TEST(PackageLzssHeader, LastSourceByteIsNeverUsed) {
  struct Case {
    const char* name;
    Bytes packed;
    Bytes expected;
  };
  const Case cases[] = {
      {"last literal lost", {1, 2, 3, 4, 0x03, 'A', 'B'}, {'A'}},
      {"padding keeps it", {1, 2, 3, 4, 0x03, 'A', 'B', 0}, {'A', 'B'}},
      // A reference whose second byte is the last byte is dropped.
      {"last reference lost", {1, 2, 3, 4, 0x01, 'A', 0xEE, 0xF0}, {'A'}},
      {"reference kept", {1, 2, 3, 4, 0x01, 'A', 0xEE, 0xF0, 0}, {'A', 'A', 'A', 'A'}},
      {"header only", {1, 2, 3, 4}, {}},
      {"header and one byte", {1, 2, 3, 4, 0xFF}, {}},
      // The window starts zero-filled.
      {"zero window", {1, 2, 3, 4, 0x00, 0x00, 0x00, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zt::GuardedBuffer out(16);
    uint32_t written = 0;
    ASSERT_TRUE(LzssHeaderDecode(c.packed.data(), Size(c.packed), out.data(), out.size(), &written));
    EXPECT_EQ(out.Prefix(written), c.expected);
  }
}

// A source shorter than the header fails. A destination one byte too small fails without crossing
// its guard, and one byte too large fails when `written` is not given.
TEST(PackageLzssHeader, FailsOnShortHeaderOverrunAndBadArguments) {
  const Bytes tiny = {1, 2, 3};
  uint8_t out[8];
  uint32_t written = 0;
  EXPECT_FALSE(LzssHeaderDecode(tiny.data(), Size(tiny), out, 8, &written));

  const Bytes data = zt::TextLike(2000, 24);
  const Bytes packed = zt::LzssHeaderEncode(data);
  zt::GuardedBuffer small(data.size() - 1);
  EXPECT_FALSE(LzssHeaderDecode(packed.data(), Size(packed), small.data(), small.size(), &written));
  EXPECT_TRUE(small.GuardIntact());
  zt::GuardedBuffer large(data.size() + 1);
  EXPECT_FALSE(LzssHeaderDecode(packed.data(), Size(packed), large.data(), large.size()));

  Bytes buffer(64, 0xFF);
  EXPECT_FALSE(LzssHeaderDecode(nullptr, 8, out, 8));
  EXPECT_FALSE(LzssHeaderDecode(buffer.data(), 8, nullptr, 8));
  // A destination starting 8 bytes into a 16-byte source overlaps it and is refused.
  EXPECT_FALSE(LzssHeaderDecode(buffer.data(), 16, buffer.data() + 8, 8));
}

TEST(PackageLzssHeader, TruncatedAndCorruptedStreamsStayInside) {
  const Bytes data = zt::TextLike(3000, 25);
  const Bytes packed = zt::LzssHeaderEncode(data);
  // Cuts start at 4 so that the header is always present. Each cut must decode to a prefix of the
  // data.
  for (size_t cut = 4; cut < packed.size(); ++cut) {
    zt::GuardedBuffer out(data.size());
    uint32_t written = 0;
    ASSERT_TRUE(LzssHeaderDecode(packed.data(), static_cast<uint32_t>(cut), out.data(), out.size(), &written));
    EXPECT_EQ(out.Prefix(written), Bytes(data.begin(), data.begin() + written)) << cut;
  }
  zt::SampleRandom random(26);
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes bad = packed;
    bad[random.Below(Size(bad))] ^= static_cast<uint8_t>(1u << random.Below(8));
    zt::GuardedBuffer out(data.size());
    uint32_t written = 0;
    (void)LzssHeaderDecode(bad.data(), Size(bad), out.data(), out.size(), &written);
    ASSERT_TRUE(out.GuardIntact()) << "trial " << trial;
  }
}

}  // namespace
}  // namespace zentrova
