// The YJ_1 decompressor: the format's own examples, round trips through the
// test-side encoder, the block-position rule, and every check on damaged
// streams.
#include "formats/mkf/Yj1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "support/GuardedBuffer.h"
#include "support/SampleData.h"
#include "support/Yj1Encoder.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;

// One node (children the literals 'a' and 'b'), one stored block "xyz".
const Bytes kStoredExample = {0x59, 0x4A, 0x5F, 0x31, 0x03, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x01, 0x00,
                              0x00, 0x01, 0x61, 0x62, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x78, 0x79, 0x7A};

// One compressed block: literals a, b, then a match of L[3] = 6 at distance
// 2, then a literal count of K0 = 0 that ends the block.
const Bytes kCompressedExample = {0x59, 0x4A, 0x5F, 0x31, 0x08, 0x00, 0x00, 0x00, 0x34, 0x00, 0x00, 0x00, 0x01,
                                  0x00, 0x00, 0x01, 0x61, 0x62, 0x00, 0x00, 0x08, 0x00, 0x20, 0x00, 0x03, 0x00,
                                  0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x04, 0x07, 0x0A, 0x0E, 0x05, 0x08, 0x0C,
                                  0x02, 0x05, 0x0F, 0x01, 0x00, 0xC1, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Tests the YJ_1 decompressor by decoding two hand-built streams, round-tripping generated data
// through the test-side encoder in several block and parameter modes, and feeding it patched, cut
// and damaged streams. Every decode goes through Decode, which sizes a guarded, zero-filled
// destination, clears the recorded failure, runs DecompressYJ1 and returns its verdict, output and
// failure text. Damage is made by overwriting bytes at fixed header offsets with Set16, Set32 or
// the changed lambda. Where a patch alters a size, the test usually also rewrites the total at
// offset 4 or the compressed size at offset 8, so that only the intended check fails.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Writes the low 16 bits of v little-endian and drops anything higher; for example, 3005 (0x0BBD)
// becomes 0xBD, 0x0B.
void Set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Writes v as four little-endian bytes; for example, 6005 (0x1775) becomes 0x75, 0x17, 0x00, 0x00.
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// The reason field holds LastFailure().what read right after the call, so it reflects only this
// decode because Decode clears the failure first.
struct Result {
  bool ok;
  Bytes bytes;
  std::string reason;
};

// Decodes into a cleared, guarded destination of `room` bytes (the header's
// uncompressed size by default).
Result Decode(const Bytes& stream, int64_t room = -1) {
  Yj1Header header;
  // A negative room takes the header's unpackedSize, or 0 if the header cannot be read; a test
  // that wants a destination smaller than the header's size, such as 7 for the 8-byte example,
  // passes room explicitly.
  const uint32_t size =
      room >= 0
          ? static_cast<uint32_t>(room)
          : (ReadYj1Header(stream.data(), static_cast<uint32_t>(stream.size()), header) ? header.unpackedSize : 0);
  test::GuardedBuffer out(size, 0);
  // Clearing first keeps a failure recorded by an earlier case from appearing as this case's
  // reason.
  ClearFailure();
  const bool ok = DecompressYJ1(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), size);
  // Checked on failures too, so a rejected stream still must not write past `size` bytes.
  EXPECT_TRUE(out.GuardIntact());
  return {ok, out.Contents(), LastFailure().what};
}

TEST(Yj1Decompressor, DecodesTheFormatExamples) {
  Result stored = Decode(kStoredExample);
  EXPECT_TRUE(stored.ok) << stored.reason;
  EXPECT_EQ(stored.bytes, Text("xyz"));

  // Two literals give "ab"; the six-byte match at distance 2 then copies bytes it is itself
  // producing, which yields eight bytes in all.
  Result compressed = Decode(kCompressedExample);
  EXPECT_TRUE(compressed.ok) << compressed.reason;
  EXPECT_EQ(compressed.bytes, Text("abababab"));
}

TEST(Yj1Decompressor, ReadsTheHeader) {
  Yj1Header header;
  // The header occupies 16 bytes, so 15 bytes are too few to read it, while the signature check
  // needs only the first 4 bytes.
  ASSERT_TRUE(ReadYj1Header(kCompressedExample.data(), 16, header));
  EXPECT_EQ(header.unpackedSize, 8u);
  EXPECT_EQ(header.packedSize, 52u);
  EXPECT_EQ(header.blockCount, 1u);
  EXPECT_EQ(header.nodeCount, 1u);
  EXPECT_FALSE(ReadYj1Header(kCompressedExample.data(), 15, header));
  EXPECT_TRUE(IsYj1Stream(kCompressedExample.data(), 4));
  EXPECT_FALSE(IsYj1Stream(kCompressedExample.data(), 3));
  EXPECT_FALSE(IsYj1Stream(Text("YJ_2").data(), 4));
}

TEST(Yj1Decompressor, RoundTrips) {
  struct Data {
    const char* label;
    Bytes bytes;
  };
  const Data data[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"one repeated byte (distance 1)", Bytes(70000, 0x33)},
      {"random", test::RandomBytes(100000, 3)},
      {"text", test::TextLike(200000, 4)},
      {"runs", test::Runs(150000, 2000, 5)},
      {"steep frequencies (codes limited to 16 bits)", test::SteepFrequencies(300000, 6)},
      {"mixed", test::MixedData(1 << 20, 7)},
  };
  struct Mode {
    const char* label;
    test::Yj1EncodeOptions options;
  };
  // This builds 5 modes, and each is run against all 8 inputs, including the empty one, for 40
  // decodes.
  std::vector<Mode> modes;
  modes.push_back({"compressed", {}});
  test::Yj1EncodeOptions stored;
  stored.blocks = test::Yj1Blocks::kStored;
  stored.blockSize = 65535;
  modes.push_back({"stored", stored});
  test::Yj1EncodeOptions alternate;
  alternate.blocks = test::Yj1Blocks::kAlternate;
  alternate.blockSize = 5000;
  modes.push_back({"alternate", alternate});
  // These field widths go up to 16, the widest width the decoder accepts; the damaged-stream cases
  // show that 17 is rejected.
  test::Yj1EncodeOptions wide;
  wide.blockSize = 65535;
  wide.parameters.length = {3, 9, 18, 33};
  wide.parameters.distanceWidth = {1, 6, 13, 16};
  wide.parameters.lengthWidth = {2, 12, 16};
  wide.parameters.countWidth = {1, 12, 16};
  wide.parameters.countOne = 3;
  wide.parameters.countZero = 0;
  modes.push_back({"other parameters", wide});
  test::Yj1EncodeOptions literals;
  literals.matches = false;
  literals.parameters.countZero = 7;  // a terminating 0 then needs a field
  modes.push_back({"literals only", literals});

  for (const Mode& mode : modes) {
    for (const Data& d : data) {
      SCOPED_TRACE(std::string(mode.label) + ", " + d.label);
      const test::Yj1Encoded encoded = test::Yj1EncodeDetailed(d.bytes, mode.options);
      const Result r = Decode(encoded.bytes);
      EXPECT_TRUE(r.ok) << r.reason;
      EXPECT_TRUE(r.bytes == d.bytes);
    }
  }
}

TEST(Yj1Decompressor, EachBlockStartsWhereThePreviousOneDeclaredItsEnd) {
  // Two compressed blocks; the first now declares 5 more bytes than its
  // codes produce. The second block's output starts after those 5 bytes,
  // which keep what the destination held.
  const Bytes data = test::TextLike(6000, 8);
  test::Yj1EncodeOptions options;
  options.blockSize = 3000;
  test::Yj1Encoded encoded = test::Yj1EncodeDetailed(data, options);
  ASSERT_EQ(encoded.blockOffsets.size(), 2u);
  ASSERT_TRUE(encoded.blockCompressed[0] && encoded.blockCompressed[1]);
  // blockOffsets[0] points at the first block's 16-bit length; raising it from 3000 to 3005 leaves
  // the codes unchanged.
  Set16(encoded.bytes, encoded.blockOffsets[0], 3005);
  // Raises the total from 6000 to 6005 so the block lengths still add up to the header's
  // uncompressed size.
  Set32(encoded.bytes, 4, 6005);

  Bytes expected(data.begin(), data.begin() + 3000);
  // The five bytes the block declares but never writes keep the zeros that the guarded buffer
  // starts with.
  expected.insert(expected.end(), 5, 0);
  expected.insert(expected.end(), data.begin() + 3000, data.end());
  const Result r = Decode(encoded.bytes);
  EXPECT_TRUE(r.ok) << r.reason;
  EXPECT_TRUE(r.bytes == expected);
}

TEST(Yj1Decompressor, DamagedStreamsFailWithoutWritingOutside) {
  struct Case {
    const char* label;
    Bytes stream;
    int64_t room;
    const char* reason;  // part of the recorded failure
  };
  // Takes the stream by value and overwrites consecutive bytes starting at `at`, so the shared
  // example is never altered.
  auto changed = [](Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  auto cut = [](Bytes b, size_t length) {
    b.resize(length);
    return b;
  };
  const Bytes& c = kCompressedExample;
  // Without a tree (n = 0), the same block: its first literal has no code.
  Bytes treeless(c.begin(), c.begin() + 16);
  treeless.insert(treeless.end(), c.begin() + 20, c.end());
  treeless[15] = 0;
  Set32(treeless, 8, static_cast<uint32_t>(treeless.size()));
  // Only the first bit-stream word: the match's last distance bit is missing.
  Bytes shortBits = cut(c, 46);
  Set32(shortBits, 8, 46);
  Set16(shortBits, 22, 26);

  const Case cases[] = {
      {"no signature", changed(c, 3, {'2'}), -1, "no YJ_1 header"},
      {"header cut short", cut(c, 15), 8, "no YJ_1 header"},
      {"compressed size beyond the data", changed(c, 8, {53}), -1, "compressed size"},
      {"compressed size inside the header", changed(c, 8, {15}), -1, "compressed size"},
      {"uncompressed size beyond the destination", c, 7, "beyond the destination"},
      {"tree child names a missing node", changed(c, 18, {0x00, 0x80}), -1, "tree child"},
      {"tree beyond the stream", changed(c, 15, {40}), -1, "literal tree beyond"},
      {"distance width 0", changed(c, 32, {0}), -1, "field width 0"},
      {"distance width 17", changed(c, 32, {17}), -1, "field width 17"},
      {"count width 0", changed(c, 39, {0}), -1, "field width 0"},
      {"distance 0", changed(c, 44, {0xC0}), -1, "distance 0"},
      {"distance before the output", changed(c, 46, {0x00, 0x80}), -1, "before the start"},
      {"match past the block's length", changed(c, 30, {7}), -1, "more bytes than its length"},
      {"block count beyond the blocks", changed(c, 12, {2}), -1, "block header beyond"},
      {"block longer than the total", changed(c, 20, {9}), -1, "more than the uncompressed size"},
      {"blocks shorter than the total", changed(c, 4, {9}), -1, "add up to 8 of 9"},
      {"compressed block beyond the stream", changed(c, 22, {0x30}), -1, "compressed block beyond"},
      {"compressed block shorter than its parameters", changed(c, 22, {10}), -1, "shorter than its parameters"},
      {"bit stream ends early", shortBits, -1, "ends early"},
      {"literal without a tree", treeless, -1, "without a literal tree"},
  };
  // A case passes only if the decode fails and the recorded reason contains the expected phrase as
  // a substring.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const Result r = Decode(k.stream, k.room);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find(k.reason), std::string::npos) << r.reason;
  }
  // The stored example with a block that claims more bytes than follow.
  Bytes longStored = changed(kStoredExample, 20, {4});
  Set32(longStored, 4, 4);
  const Result r = Decode(longStored);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.reason.find("stored block beyond"), std::string::npos) << r.reason;
}

TEST(Yj1Decompressor, CutStreamsNeverDecode) {
  const Bytes data = test::MixedData(40000, 12);
  test::Yj1EncodeOptions options;
  options.blocks = test::Yj1Blocks::kAlternate;
  options.blockSize = 7000;
  const Bytes stream = test::Yj1Encode(data, options);
  // Cuts the stream at 16, 347, 678 bytes and onward in steps of 331, so the cuts land at many
  // positions inside headers, parameters and bit streams.
  for (size_t keep = 16; keep < stream.size(); keep += 331) {
    SCOPED_TRACE(keep);
    Bytes cutStream(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(keep));
    // Rewriting the compressed size to the cut length, and passing the full data size as room,
    // leaves a truncated block as the only thing that can make the decode fail.
    Set32(cutStream, 8, static_cast<uint32_t>(keep));
    EXPECT_FALSE(Decode(cutStream, static_cast<int64_t>(data.size())).ok);
  }
}

}  // namespace
}  // namespace zentrova
