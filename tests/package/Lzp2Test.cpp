// LZP2 decoding: round trips through the test-side encoder in both the
// caller-buffer and the allocating form, the header checks, the allocation
// limits, the control-byte forms, and hostile streams.
#include "package/Lzp2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/GuardedBuffer.h"
#include "support/Lzp2Encoder.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

// Decoder lengths are 32-bit, so vector sizes are narrowed here; every buffer in these tests is
// far below 4 GiB, so nothing is lost.
uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// Puts a header that declares `unpackedSize` in front of a hand-written body. Control-byte and
// hostile cases can then be decoded without the test encoder, and the declared size can be made to
// disagree with what the body produces.
Bytes Stream(uint32_t unpackedSize, const Bytes& body) {
  Bytes out = zt::Lzp2Header(unpackedSize);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

struct Sample {
  std::string name;
  Bytes data;
};

// Covers the empty case, a single byte, incompressible data, text with matches, mixed runs, and
// one run longer than the largest run a single control byte can encode.
std::vector<Sample> Samples() {
  return {
      {"empty", {}},
      {"one byte", {9}},
      {"random", zt::RandomBytes(10000, 1)},
      {"text", zt::TextLike(50000, 2)},
      {"runs", zt::Runs(100000, 20000, 3)},
      {"one long run", Bytes(50000, 0xAB)},
  };
}

// The guarded buffer has exactly the declared size, so a write one byte past the end shows up as a
// damaged guard. The size query must also report the length that the header declares.
TEST(PackageLzp2, DecodesWhatTheEncoderMadeIntoACallerBuffer) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const Bytes packed = zt::Lzp2Encode(sample.data);
    zt::GuardedBuffer out(sample.data.size());
    ASSERT_TRUE(Lzp2Decode(packed.data(), Size(packed), out.data(), out.size()));
    EXPECT_EQ(out.Contents(), sample.data);
    EXPECT_TRUE(out.GuardIntact());
    EXPECT_EQ(Lzp2UnpackedSize(packed.data(), Size(packed)), sample.data.size());
  }
}

// In the allocating form the decoder sizes and fills `destination` itself and reports the size
// through `length`.
TEST(PackageLzp2, AllocatesTheUnpackedSizeWhenGivenNoBuffer) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const Bytes packed = zt::Lzp2Encode(sample.data);
    std::unique_ptr<uint8_t[]> destination;
    uint32_t length = 0;
    ASSERT_TRUE(Lzp2Decode(packed.data(), Size(packed), destination, length));
    ASSERT_NE(destination, nullptr);
    ASSERT_EQ(length, sample.data.size());
    EXPECT_EQ(Bytes(destination.get(), destination.get() + length), sample.data);
  }
}

// Round trips only prove much if the encoder really emits matches and runs.
TEST(PackageLzp2, EncoderUsesEveryForm) {
  // Guards the round trips against an encoder that emits literals only.
  const Bytes text = zt::TextLike(50000, 2);
  EXPECT_LT(zt::Lzp2Encode(text).size(), text.size() / 2);
  // The expected size is the 16-byte header, plus four runs of three bytes each (control byte,
  // count byte, value byte), plus the terminating zero byte. The longest run is 0x3F * 256 + 255 +
  // 4 = 16,387 bytes.
  EXPECT_EQ(zt::Lzp2Encode(Bytes(50000, 0xAB)).size(), 16u + 4u * 3u + 1u);  // 3 runs of 16,387 and one of 839
}

// Control bytes 0x01 to 0x3F mean that many literals follow, 0x40 to 0x7F start a run, 0x80 and
// above start a match, and 0x00 ends the stream.
TEST(PackageLzp2, ControlByteForms) {
  struct Case {
    const char* name;
    Bytes body;
    Bytes expected;
  };
  const Case cases[] = {
      {"literals", {0x03, 'a', 'b', 'c', 0x00}, {'a', 'b', 'c'}},
      {"63 literals",
       [] {
         // 0x3F is the largest literal count that a control byte below 0x40 can carry.
         Bytes b = {0x3F};
         b.insert(b.end(), 63, 'L');
         b.push_back(0);
         return b;
       }(),
       Bytes(63, 'L')},
      // Run: (c & 0x3F) * 256 + next + 4 copies of the byte after.
      {"shortest run", {0x40, 0x00, 'r', 0x00}, Bytes(4, 'r')},
      {"run of 261", {0x41, 0x01, 'r', 0x00}, Bytes(256 + 1 + 4, 'r')},
      {"longest run", {0x7F, 0xFF, 'r', 0x00}, Bytes(0x3F * 256 + 255 + 4, 'r')},
      // Match: ((c >> 3) & 15) + 3 bytes at distance (c & 7) * 256 + next + 1.
      {"overlapping match", {0x01, 'x', 0x80, 0x00, 0x00}, Bytes(4, 'x')},
      {"longest match", {0x01, 'x', 0xF8, 0x00, 0x00}, Bytes(19, 'x')},
      {"match at distance 2", {0x02, 'a', 'b', 0x88, 0x01, 0x00}, {'a', 'b', 'a', 'b', 'a', 'b'}},
      {"match at distance 2048",
       [] {
         // This run puts 'z' at offsets 0 to 3, so the match below can only find 'z' by reaching
         // back to offset 0.
         Bytes b = {0x40, 0x00, 'z'};  // 4 'z'
         // Each group of a literal control 0x04 and four bytes adds 4 bytes, and 511 groups add
         // 2,044. The output is then exactly 2,048 bytes long when the match is read.
         for (int i = 0; i < 2044 / 4; ++i) b.insert(b.end(), {0x04, 'a', 'b', 'c', 'd'});
         // For 0x87 the length is ((0x87 >> 3) & 15) + 3 = 3 and the distance is 7 * 256 + 0xFF +
         // 1 = 2,048, the farthest a match can reach.
         b.insert(b.end(), {0x87, 0xFF, 0x00});  // 3 bytes from 2,048 back: "zzz"
         return b;
       }(),
       [] {
         Bytes e(4, 'z');
         for (int i = 0; i < 2044 / 4; ++i) e.insert(e.end(), {'a', 'b', 'c', 'd'});
         e.insert(e.end(), 3, 'z');
         return e;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The declared size equals the expected output. The decoder must produce exactly that many
    // bytes before the terminator.
    const Bytes packed = Stream(Size(c.expected), c.body);
    zt::GuardedBuffer out(c.expected.size());
    ASSERT_TRUE(Lzp2Decode(packed.data(), Size(packed), out.data(), out.size()));
    EXPECT_EQ(out.Contents(), c.expected);
  }
}

// Every case must fail in both forms. The caller buffer must keep its guard, and the allocating
// form must leave `destination` null and `length` unchanged.
TEST(PackageLzp2, HostileStreamsFail) {
  struct Case {
    const char* name;
    uint32_t size;
    Bytes body;
  };
  // The declared size and the body disagree in each case. For example, "match reaching one too
  // far" copies from distance 0 * 256 + 1 + 1 = 2 after only one byte has been written, and "run
  // past the size" gives 0 * 256 + 1 + 4 = 5 bytes for a size of 4. "empty body" shows that even a
  // zero-length stream needs its terminator.
  const Case cases[] = {
      {"no terminator", 3, {0x03, 'a', 'b', 'c'}},
      {"terminator too early", 4, {0x03, 'a', 'b', 'c', 0x00}},
      {"literals past the data", 3, {0x03, 'a', 'b'}},
      {"literals past the size", 2, {0x03, 'a', 'b', 'c', 0x00}},
      {"match before the start", 3, {0x80, 0x00, 0x00}},
      {"match reaching one too far", 4, {0x01, 'a', 0x80, 0x01, 0x00}},
      {"match past the size", 3, {0x01, 'a', 0x80, 0x00, 0x00}},
      {"match cut off", 4, {0x01, 'a', 0x80}},
      {"run past the size", 4, {0x40, 0x01, 'r', 0x00}},
      {"run cut off", 4, {0x40, 0x00}},
      {"empty body", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = Stream(c.size, c.body);
    zt::GuardedBuffer out(c.size);
    EXPECT_FALSE(Lzp2Decode(packed.data(), Size(packed), out.data(), out.size()));
    EXPECT_TRUE(out.GuardIntact());
    std::unique_ptr<uint8_t[]> destination;
    // A sentinel value, so that a failing call that still writes `length` is caught.
    uint32_t length = 77;
    EXPECT_FALSE(Lzp2Decode(packed.data(), Size(packed), destination, length));
    EXPECT_EQ(destination, nullptr);
    EXPECT_EQ(length, 77u);
  }
}

// Changes single bytes in the first two header words of a valid stream. Each change must make both
// the size query and the decode fail.
TEST(PackageLzp2, HeaderChecks) {
  const Bytes good = zt::Lzp2Encode(zt::TextLike(100, 4));
  struct Case {
    const char* name;
    size_t offset;  // byte to change
    uint8_t value;
  };
  const Case cases[] = {{"magic", 0, 'l'}, {"magic digit", 3, '3'}, {"constant", 4, 0xAF}, {"constant top", 7, 0x40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    bad[c.offset] = c.value;
    EXPECT_FALSE(Lzp2UnpackedSize(bad.data(), Size(bad)).has_value());
    uint8_t out[100];
    EXPECT_FALSE(Lzp2Decode(bad.data(), Size(bad), out, 100));
  }
  // Any source shorter than the 16-byte header has no unpacked size.
  for (uint32_t length = 0; length < 16; ++length) {
    EXPECT_FALSE(Lzp2UnpackedSize(good.data(), length).has_value()) << length;
  }
  // The fourth header word is ignored.
  Bytes other = good;
  other[12] = 0xFF;
  other[15] = 0x99;
  uint8_t out[100];
  EXPECT_TRUE(Lzp2Decode(other.data(), Size(other), out, 100));
}

// Decoding stops at the terminator. The appended bytes would form an impossible match if they were
// read.
TEST(PackageLzp2, TrailingBytesAreIgnored) {
  const Bytes data = zt::TextLike(1000, 5);
  Bytes packed = zt::Lzp2Encode(data);
  packed.insert(packed.end(), {0x80, 0xFF, 0x7F});
  zt::GuardedBuffer out(data.size());
  ASSERT_TRUE(Lzp2Decode(packed.data(), Size(packed), out.data(), out.size()));
  EXPECT_EQ(out.Contents(), data);
}

// A caller buffer whose length is not the declared size is refused before any byte is written.
// This is shown by the 0x11 fill surviving, including for a zero-length buffer.
TEST(PackageLzp2, CallerBufferOfTheWrongLengthFailsBeforeDecoding) {
  const Bytes data = zt::TextLike(1000, 6);
  const Bytes packed = zt::Lzp2Encode(data);
  for (const size_t length : {data.size() - 1, data.size() + 1, size_t{0}}) {
    SCOPED_TRACE(length);
    zt::GuardedBuffer out(length, 0x11);
    EXPECT_FALSE(Lzp2Decode(packed.data(), Size(packed), out.data(), out.size()));
    EXPECT_EQ(out.Contents(), Bytes(length, 0x11)) << "nothing may be decoded";

    auto destination = std::make_unique<uint8_t[]>(length + 1);
    uint8_t* const given = destination.get();
    uint32_t destinationLength = static_cast<uint32_t>(length);
    // The allocating form is handed a buffer it already holds, together with a mismatched length.
    // On failure the pointer it held must still be there.
    EXPECT_FALSE(Lzp2Decode(packed.data(), Size(packed), destination, destinationLength));
    EXPECT_EQ(destination.get(), given);
  }
}

// The last argument caps the size the allocating form may allocate. The cap is inclusive: a cap
// one below the declared size fails, and a cap equal to it succeeds.
TEST(PackageLzp2, AllocationLimits) {
  const Bytes data(100000, 'q');
  const Bytes packed = zt::Lzp2Encode(data);
  std::unique_ptr<uint8_t[]> destination;
  uint32_t length = 0;
  // Above the caller's cap: refused before anything is allocated.
  EXPECT_FALSE(Lzp2Decode(packed.data(), Size(packed), destination, length, data.size() - 1));
  EXPECT_EQ(destination, nullptr);
  ASSERT_TRUE(Lzp2Decode(packed.data(), Size(packed), destination, length, data.size()));
  EXPECT_EQ(length, data.size());

  // A header that claims more than its data could ever produce.
  destination.reset();
  // The body is one longest run of 16,387 bytes, so a declared size near 4 GiB is refused without
  // allocating, even with no cap.
  const Bytes claim = Stream(0xFFFFFFF0u, {0x7F, 0xFF, 'r', 0x00});
  EXPECT_FALSE(Lzp2Decode(claim.data(), Size(claim), destination, length, UINT64_MAX));
  EXPECT_EQ(destination, nullptr);
  // A declared size one byte more than the single run can give, with no terminator, also fails.
  const Bytes justTooMuch = Stream(16387 + 1, {0x7F, 0xFF, 'r'});
  EXPECT_FALSE(Lzp2Decode(justTooMuch.data(), Size(justTooMuch), destination, length, UINT64_MAX));
  // The default cap is the largest entry read into memory.
  const Bytes huge = Stream(static_cast<uint32_t>(limits::kMaxDecodedEntry + 1), Bytes(10000, 0x7F));
  EXPECT_FALSE(Lzp2Decode(huge.data(), Size(huge), destination, length));
  EXPECT_EQ(destination, nullptr);
}

// Every cut shorter than the whole stream must fail, including cuts inside the header. A single
// flipped bit in the body must never write past the buffer.
TEST(PackageLzp2, TruncatedAndCorruptedStreamsStayInside) {
  const Bytes data = zt::Runs(5000, 100, 7);
  const Bytes packed = zt::Lzp2Encode(data);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    zt::GuardedBuffer out(data.size());
    ASSERT_FALSE(Lzp2Decode(packed.data(), static_cast<uint32_t>(cut), out.data(), out.size())) << cut;
    EXPECT_TRUE(out.GuardIntact());
    std::unique_ptr<uint8_t[]> destination;
    uint32_t length = 0;
    EXPECT_FALSE(Lzp2Decode(packed.data(), static_cast<uint32_t>(cut), destination, length));
  }
  zt::SampleRandom random(8);
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes bad = packed;
    // Only bytes after the header are flipped. Header damage is covered by HeaderChecks.
    const size_t at = kLzp2HeaderSize + random.Below(Size(bad) - kLzp2HeaderSize);
    bad[at] ^= static_cast<uint8_t>(1u << random.Below(8));
    zt::GuardedBuffer out(data.size());
    (void)Lzp2Decode(bad.data(), Size(bad), out.data(), out.size());
    ASSERT_TRUE(out.GuardIntact()) << "trial " << trial;
  }
}

TEST(PackageLzp2, RefusesBadArguments) {
  Bytes packed = zt::Lzp2Encode(Bytes(8, 'a'));
  // Zero padding extends the vector to 64 bytes, so the 20-byte source windows used below stay
  // inside it. The trailing bytes are ignored when the whole vector is decoded.
  packed.resize(64);
  uint8_t out[8];
  EXPECT_FALSE(Lzp2Decode(nullptr, 20, out, 8));
  EXPECT_FALSE(Lzp2Decode(packed.data(), 20, static_cast<uint8_t*>(nullptr), 8));
  // A destination starting at the source, or inside its first 20 bytes, overlaps the source and is
  // refused.
  EXPECT_FALSE(Lzp2Decode(packed.data(), 20, packed.data(), 8));
  EXPECT_FALSE(Lzp2Decode(packed.data(), 20, packed.data() + 19, 8));
  EXPECT_TRUE(Lzp2Decode(packed.data(), Size(packed), out, 8));
  std::unique_ptr<uint8_t[]> destination;
  uint32_t length = 0;
  EXPECT_FALSE(Lzp2Decode(nullptr, 20, destination, length));
}

}  // namespace
}  // namespace zentrova
