// NRV2B decoding: the worked example, hand-made streams for every failure,
// the test kit's literal streams, and agreement with libucl (its compressor
// makes the streams, its decompressor reads them too) on data of many
// sizes and kinds.
#include "formats/kingsoft/Nrv2b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "support/GuardedBuffer.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"

#ifdef ZENTROVA_HAVE_UCL
#include "support/UclEncoder.h"
#endif

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// Decodes into a guarded buffer of `room` bytes from a heap block of
// exactly the stream's length; the guard must survive whatever the result,
// and a failure must say why.
bool DecodeGuarded(const Bytes& stream, size_t room, Bytes* out = nullptr) {
  auto exact = std::make_unique<uint8_t[]>(stream.empty() ? 1 : stream.size());
  std::copy(stream.begin(), stream.end(), exact.get());
  zt::GuardedBuffer buffer(room);
  ClearFailure();
  const bool ok = Nrv2bDecompress(exact.get(), Size(stream), buffer.data(), buffer.size());
  EXPECT_TRUE(buffer.GuardIntact());
  if (out != nullptr) *out = buffer.Contents();
  if (!ok) {
    EXPECT_EQ(LastFailure().format, "NRV2B");
    EXPECT_FALSE(LastFailure().what.empty());
  }
  return ok;
}

// "98 41" begins with a literal 'A' and a three-byte match at the initial
// last offset 1; the remaining bits and bytes are the end code (offset
// code 0x1000002 and the byte 0xFF).
const Bytes kFourA = {0x98, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xFF};

TEST(Nrv2b, WorkedExampleGivesFourA) {
  Bytes out;
  ASSERT_TRUE(DecodeGuarded(kFourA, 4, &out)) << LastFailure().ToString();
  EXPECT_EQ(out, Bytes({'A', 'A', 'A', 'A'}));
}

TEST(Nrv2b, EmptySourceSucceedsOnlyForAnEmptyDestination) {
  EXPECT_TRUE(Nrv2bDecompress(nullptr, 0, nullptr, 0));
  uint8_t one = 0;
  EXPECT_FALSE(Nrv2bDecompress(nullptr, 0, &one, 1));
  EXPECT_FALSE(DecodeGuarded({}, 1));
}

TEST(Nrv2b, TheDestinationMustBeFilledExactly) {
  EXPECT_FALSE(DecodeGuarded(kFourA, 3));  // the match would pass the end
  EXPECT_FALSE(DecodeGuarded(kFourA, 5));  // the end code comes one byte early
  const Bytes literal = testkit::Nrv2bLiteralStream(Bytes{1, 2, 3});
  EXPECT_FALSE(DecodeGuarded(literal, 2));  // the third literal would pass the end
  EXPECT_TRUE(DecodeGuarded(literal, 3));
}

TEST(Nrv2b, BytesAfterTheEndCodeAreIgnored) {
  Bytes padded = kFourA;
  padded.insert(padded.end(), {0xEE, 0xEE});
  Bytes out;
  ASSERT_TRUE(DecodeGuarded(padded, 4, &out));
  EXPECT_EQ(out, Bytes({'A', 'A', 'A', 'A'}));
}

TEST(Nrv2b, HostileStreamsFailWithTheirReason) {
  struct Case {
    const char* name;
    Bytes stream;
    uint32_t room;
    const char* reason;
  };
  const Case cases[] = {
      // Bit 0 first: a match at the last offset (1) before anything was written.
      {"match before the output", {0x30, 0x00}, 8, "reaches before the output"},
      // A literal, then a match with offset code 3 and offset byte 5: offset 6 > 1 byte written.
      {"offset beyond the output", {0xB8, 0x41, 0x05}, 8, "reaches before the output"},
      // Zero bits forever in an offset code: it grows past the end code.
      {"offset code out of range", Bytes(16, 0x00), 8, "offset code out of range"},
      // Cut-off streams.
      {"cut inside a literal", {0x80}, 8, "stream ends inside a literal"},
      {"cut inside the end code", {0x98, 0x41, 0x00, 0x00}, 4, "stream ends inside an offset code"},
      {"cut before the offset byte",
       {0x98, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12},
       4,
       "stream ends before an offset byte"},
      // A literal, then a long match length (1, 3, 7, 15) at the last
      // offset: room for 7 more bytes.
      {"match beyond the destination", {0x92, 0x41, 0xA0}, 8, "match beyond the destination"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeGuarded(c.stream, c.room));
    EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().ToString();
  }
}

TEST(Nrv2b, OverlappingOrMissingBuffersAreRefused) {
  Bytes buffer = kFourA;
  buffer.resize(32);
  EXPECT_FALSE(Nrv2bDecompress(buffer.data(), Size(kFourA), buffer.data() + 4, 4));
  EXPECT_FALSE(Nrv2bDecompress(nullptr, 4, buffer.data(), 4));
  EXPECT_FALSE(Nrv2bDecompress(kFourA.data(), Size(kFourA), nullptr, 4));
}

TEST(Nrv2b, LiteralStreamsOfTheTestKitRoundTrip) {
  for (const size_t size : {0, 1, 7, 8, 9, 1000}) {
    SCOPED_TRACE(size);
    const Bytes data = zt::RandomBytes(size, size + 1);
    Bytes out;
    ASSERT_TRUE(DecodeGuarded(testkit::Nrv2bLiteralStream(data), size, &out)) << LastFailure().ToString();
    EXPECT_EQ(out, data);
  }
}

#ifdef ZENTROVA_HAVE_UCL

// libucl's safe decompressor, as the reference reader of a stream.
bool UclDecode(const Bytes& stream, Bytes& out) {
  ucl_uint length = static_cast<ucl_uint>(out.size());
  const int status = ucl_nrv2b_decompress_safe_8(stream.data(), Size(stream), out.data(), &length, nullptr);
  return status == UCL_E_OK && length == out.size();
}

std::vector<std::pair<std::string, Bytes>> UclSamples() {
  std::vector<std::pair<std::string, Bytes>> samples;
  // Many sizes around the bit-byte and length-code boundaries.
  for (const size_t size : {1, 2, 3, 4, 5, 8, 15, 16, 17, 100, 255, 256, 257, 1000, 3328, 3329, 4096, 65535, 65537}) {
    samples.emplace_back("random " + std::to_string(size), zt::RandomBytes(size, size));
    samples.emplace_back("mixed " + std::to_string(size), zt::MixedData(size, size));
  }
  samples.emplace_back("text", zt::TextLike(200000, 2));
  samples.emplace_back("runs", zt::Runs(300000, 40000, 3));
  samples.emplace_back("one long run", Bytes(1 << 20, 0x41));
  // Repeats farther back than 0xD00 bytes: the long-offset length rule.
  Bytes far = zt::RandomBytes(8000, 9);
  for (int round = 0; round < 4; ++round) far.insert(far.end(), far.begin(), far.begin() + 5000);
  samples.emplace_back("far repeats", far);
  samples.emplace_back("mixed 1 MiB", zt::MixedData(1 << 20, 11));
  return samples;
}

TEST(Nrv2b, AgreesWithLibuclOnDataOfManySizes) {
  for (const auto& [name, data] : UclSamples()) {
    SCOPED_TRACE(name);
    for (const int level : {1, 10}) {
      SCOPED_TRACE(level);
      const Bytes stream = zt::UclNrv2bEncode(data, level);
      Bytes reference(data.size());
      ASSERT_TRUE(UclDecode(stream, reference));
      ASSERT_EQ(reference, data);
      Bytes out;
      ASSERT_TRUE(DecodeGuarded(stream, data.size(), &out)) << LastFailure().ToString();
      EXPECT_EQ(out, data);
    }
  }
}

TEST(Nrv2b, EveryCutOfALibuclStreamFailsInsideItsBounds) {
  const Bytes data = zt::MixedData(3000, 5);
  const Bytes stream = zt::UclNrv2bEncode(data);
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(DecodeGuarded(Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut)), data.size()));
  }
}

TEST(Nrv2b, ALibuclStreamNeverWritesPastASmallerDestination) {
  const Bytes data = zt::MixedData(20000, 6);
  const Bytes stream = zt::UclNrv2bEncode(data);
  for (const size_t room : {size_t{0}, size_t{1}, size_t{100}, data.size() / 2, data.size() - 1}) {
    SCOPED_TRACE(room);
    Bytes out;
    EXPECT_FALSE(DecodeGuarded(stream, room, &out));
    // What was written is the start of the data.
    if (room != 0 && out.size() == room) {
      EXPECT_TRUE(
          std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(std::min<size_t>(room, 64)), data.begin()));
    }
  }
}

TEST(Nrv2b, DamagedLibuclStreamsFailCleanlyOrDecodeWithinBounds) {
  const Bytes data = zt::TextLike(5000, 8);
  const Bytes stream = zt::UclNrv2bEncode(data);
  zt::SampleRandom random(77);
  for (int round = 0; round < 2000; ++round) {
    Bytes damaged = stream;
    const int flips = 1 + static_cast<int>(random.Below(4));
    for (int k = 0; k < flips; ++k) damaged[random.Below(Size(damaged))] ^= static_cast<uint8_t>(1u << random.Below(8));
    DecodeGuarded(damaged, data.size());
  }
}

#else

TEST(Nrv2b, AgreesWithLibuclOnDataOfManySizes) { GTEST_SKIP() << "libucl is not installed"; }

#endif

}  // namespace
}  // namespace zentrova
