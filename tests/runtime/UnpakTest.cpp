// The runtime library's decompressor: the format vectors, round trips
// through the rescale, damaged streams, and how far into a block it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/QebApi.h"
#include "runtime/Unpak.h"
#include "support/GuardedBuffer.h"
#include "support/SampleData.h"
#include "support/UnpakEncoder.h"
#include "support/UnpakVectors.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using qeb::UnpakDecode;
using qeb::UnpakStatus;

struct Decoded {
  UnpakStatus status;
  Bytes bytes;
};

// Decodes into a guarded destination of `room` bytes (the declared size
// by default) and checks that nothing was written past it.
Decoded Decode(const Bytes& block, int64_t room = -1) {
  const size_t size = room >= 0 ? static_cast<size_t>(room) : qeb::UnpakDeclaredSize(block.data());
  test::GuardedBuffer out(size);
  const qeb::UnpakResult result = UnpakDecode(block.data(), block.size(), out.data(), size);
  EXPECT_TRUE(out.GuardIntact());
  EXPECT_LE(result.written, size);
  return {result.status, out.Prefix(result.written)};
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

void SetDeclaredSize(Bytes& block, uint32_t size) {
  for (int k = 0; k < 4; ++k) block[static_cast<size_t>(k)] = static_cast<uint8_t>(size >> (8 * k));
}

using Vector = test::UnpakVector;

std::vector<Vector> FormatVectors() { return test::UnpakFormatVectors(); }

TEST(RuntimeUnpak, DecodesTheFormatVectors) {
  for (const Vector& v : FormatVectors()) {
    SCOPED_TRACE(v.label);
    const Decoded d = Decode(v.block);
    EXPECT_EQ(d.status, UnpakStatus::kOk);
    EXPECT_EQ(d.bytes, v.expected);
  }
}

TEST(RuntimeUnpak, TheTestEncoderWritesTheFormatVectors) {
  // The vectors were written by another coder; the test-side model must
  // produce them bit for bit, or every round trip below proves little.
  test::UnpakStreamWriter empty;
  empty.End();
  EXPECT_EQ(empty.Finish(0), FormatVectors()[0].block);

  test::UnpakStreamWriter abc;
  for (char c : std::string("abc")) abc.Literal(static_cast<uint8_t>(c));
  abc.Match(6, 3);
  abc.End();
  EXPECT_EQ(abc.Finish(9), FormatVectors()[1].block);

  test::UnpakStreamWriter run;
  run.Literal('a');
  run.Match(9, 1);
  run.End();
  EXPECT_EQ(run.Finish(10), FormatVectors()[2].block);
}

// Bits given in stream order, packed first bit least significant.
Bytes BlockOfBits(const std::string& bits, uint32_t declared) {
  test::UnpakStreamWriter writer;
  for (char c : bits) writer.Bits(c == '1' ? 1u : 0u, 1);
  return writer.Finish(declared);
}

TEST(RuntimeUnpak, InitialCodesOfTheFirstAndLastLiteral) {
  // Read straight from bits, independent of any encoder: literal 0 has the
  // 9-bit code 101111110, literal 255 the 8-bit code 01111101. With
  // nothing after the code the stream ends early, having written the byte.
  struct Case {
    std::string bits;
    uint32_t written;
    uint8_t byte;
  };
  for (const Case& c : {Case{"101111110", 1, 0x00}, Case{"01111101", 1, 0xFF}, Case{"10111111", 0, 0}}) {
    SCOPED_TRACE(c.bits);
    const Decoded d = Decode(BlockOfBits(c.bits, 4));
    EXPECT_EQ(d.status, UnpakStatus::kTruncated);
    ASSERT_EQ(d.bytes.size(), c.written);
    if (c.written != 0) {
      EXPECT_EQ(d.bytes[0], c.byte);
    }
  }

  test::UnpakModel model;
  EXPECT_EQ(model.RootCount(), 321u);
  int eight = 0;
  int nine = 0;
  for (unsigned s = 0; s < test::kUnpakSymbolCount; ++s) {
    const size_t length = model.Code(s).size();
    eight += length == 8;
    nine += length == 9;
  }
  EXPECT_EQ(eight, 191);
  EXPECT_EQ(nine, 130);
}

TEST(RuntimeUnpak, EndMarkerAfterEveryLengthSymbol) {
  for (unsigned symbol = 256; symbol <= 320; ++symbol) {
    SCOPED_TRACE(symbol);
    test::UnpakStreamWriter writer;
    for (uint8_t b : Text("xyz")) writer.Literal(b);
    writer.End(symbol);
    const Decoded d = Decode(writer.Finish(3));
    EXPECT_EQ(d.status, UnpakStatus::kOk);
    EXPECT_EQ(d.bytes, Text("xyz"));
  }
}

TEST(RuntimeUnpak, RoundTripsThroughTheRescale) {
  struct Case {
    const char* label;
    Bytes data;
    bool matches;
    size_t minimumSymbols;
  };
  const Case cases[] = {
      {"random literals", test::RandomBytes(45000, 7), false, 40000},
      {"steep frequencies", test::SteepFrequencies(120000, 3), false, 100000},
      {"text with matches", test::TextLike(400000, 5), true, 40000},
      {"long runs", test::Runs(300000, 300, 9), true, 10000},
      {"mixed", test::MixedData(1 << 20, 11), true, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::UnpakEncodeOptions options;
    options.matches = c.matches;
    size_t symbols = 0;
    options.symbolCount = &symbols;
    const Bytes block = test::UnpakEncode(c.data, options);
    // Every case passes the first rescale, at symbol 32,448.
    EXPECT_GE(symbols, c.minimumSymbols);
    const Decoded d = Decode(block);
    EXPECT_EQ(d.status, UnpakStatus::kOk);
    EXPECT_TRUE(d.bytes == c.data) << "decoded " << d.bytes.size() << " of " << c.data.size() << " bytes";
  }
}

TEST(RuntimeUnpak, TheEncoderModelRescalesWhereTheDecoderMust) {
  // 32,447 symbols leave the root at 0x8000; the next one rescales first.
  test::UnpakStreamWriter writer;
  const Bytes data = test::RandomBytes(32447, 1);
  for (uint8_t b : data) writer.Literal(b);
  EXPECT_EQ(writer.model().RootCount(), 0x8000u);
  EXPECT_EQ(writer.model().rescales(), 0u);
  writer.Literal(0x41);
  EXPECT_EQ(writer.model().rescales(), 1u);
  writer.End();
  Bytes expected = data;
  expected.push_back(0x41);
  const Decoded d = Decode(writer.Finish(static_cast<uint32_t>(expected.size())));
  EXPECT_EQ(d.status, UnpakStatus::kOk);
  EXPECT_TRUE(d.bytes == expected);
}

TEST(RuntimeUnpak, DamagedStreamsFailInsideTheirBuffers) {
  const Bytes data = test::TextLike(5000, 2);
  const Bytes good = test::UnpakEncode(data);

  // A match before the first byte.
  test::UnpakStreamWriter early;
  early.Literal('q');
  early.Match(3, 2);
  early.End();
  EXPECT_EQ(Decode(early.Finish(4)).status, UnpakStatus::kBadDistance);

  // More output than the destination holds: stops at its end.
  const Decoded shortRoom = Decode(good, 4000);
  EXPECT_EQ(shortRoom.status, UnpakStatus::kOutputFull);
  EXPECT_TRUE(std::equal(shortRoom.bytes.begin(), shortRoom.bytes.end(), data.begin()));
  EXPECT_EQ(Decode(good, 0).status, UnpakStatus::kOutputFull);

  // Every truncation ends early (the end marker is the only terminator).
  for (size_t keep = 0; keep < good.size(); keep += 97) {
    SCOPED_TRACE(keep);
    const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(keep));
    if (cut.size() < qeb::kUnpakSizeField) {
      EXPECT_EQ(UnpakDecode(cut.data(), cut.size(), nullptr, 0).status, UnpakStatus::kBadArguments);
      continue;
    }
    test::GuardedBuffer out(data.size());
    const qeb::UnpakResult result = UnpakDecode(cut.data(), cut.size(), out.data(), data.size());
    EXPECT_EQ(result.status, UnpakStatus::kTruncated);
    EXPECT_TRUE(out.GuardIntact());
  }
}

// How far into a block the decoder reads: the bound the library's
// two-argument form, which has no block length, relies on. Its argument is
// that no code is longer than 21 bits.
TEST(RuntimeUnpak, CodesStayWithin21BitsAndReadsStayWithinTheBound) {
  // Symbol frequencies that grow like the Fibonacci numbers make the
  // deepest tree the counts allow; rescales keep the root at 0x8000 or
  // below.
  test::UnpakModel model;
  test::UnpakStreamWriter writer;
  Bytes literals;
  size_t longest = 0;
  uint64_t previous = 1;
  uint64_t current = 1;
  for (int round = 0; round < 3; ++round) {
    previous = 1;
    current = 1;
    for (unsigned s = 0; s < 24; ++s) {
      for (uint64_t k = 0; k < previous; ++k) {
        model.Update(s);
        writer.Literal(static_cast<uint8_t>(s));
        literals.push_back(static_cast<uint8_t>(s));
      }
      const uint64_t next = previous + current;
      previous = current;
      current = next;
      for (unsigned symbol = 0; symbol < test::kUnpakSymbolCount; ++symbol) {
        longest = std::max(longest, model.Code(symbol).size());
      }
    }
  }
  EXPECT_LE(longest, 21u);
  EXPECT_GE(longest, 16u) << "the sequence no longer builds a deep tree";
  writer.End();
  const Bytes deep = writer.Finish(static_cast<uint32_t>(literals.size()));
  test::GuardedBuffer out(literals.size());
  const qeb::UnpakResult decoded = UnpakDecode(deep.data(), deep.size(), out.data(), literals.size());
  ASSERT_EQ(decoded.status, UnpakStatus::kOk);
  EXPECT_TRUE(out.Contents() == literals);
  EXPECT_EQ(decoded.read, deep.size());
  EXPECT_LE(decoded.read, qeb::UnpakMaxBlockRead(static_cast<uint32_t>(literals.size())));

  // Damaged streams: random bits under every declared size, read as far as
  // their length allows (as the two-argument form would).
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    for (uint32_t declared : {0u, 1u, 3u, 40u, 1000u}) {
      Bytes block = test::RandomBytes(4 + 8000, seed);
      SetDeclaredSize(block, declared);
      Bytes room(declared);
      const qeb::UnpakResult result = UnpakDecode(block.data(), block.size(), room.data(), room.size());
      ASSERT_LE(result.read, qeb::UnpakMaxBlockRead(declared)) << seed << " " << declared;
    }
  }
}

}  // namespace
}  // namespace zentrova
