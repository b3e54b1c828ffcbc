// LZO1X decoding: round trips through the library's own compressors, exact
// output length in both directions, cut-off and padded streams, hostile
// streams, and the allocation checks of the allocating form.
#include "package/Lzo1x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "support/GuardedBuffer.h"
#include "support/LzoEncoder.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

struct Sample {
  std::string name;
  Bytes data;
};

std::vector<Sample> Samples() {
  return {
      {"empty", {}},
      {"one byte", {9}},
      {"random", zt::RandomBytes(10000, 1)},
      {"text", zt::TextLike(50000, 2)},
      {"runs", zt::Runs(100000, 20000, 3)},
      {"one long run", Bytes(300000, 0)},
  };
}

// Decodes into a guarded buffer of `room` bytes; the guard must survive
// whatever the result.
bool DecodeGuarded(const Bytes& stream, size_t room, Bytes* out = nullptr, LzoInput input = LzoInput::Exact) {
  // The stream alone in a heap block of its length (at least one byte, so
  // an empty stream is not a null pointer): ASan sees any read beyond it.
  auto exact = std::make_unique<uint8_t[]>(stream.empty() ? 1 : stream.size());
  std::copy(stream.begin(), stream.end(), exact.get());
  zt::GuardedBuffer buffer(room);
  ClearFailure();
  const bool ok = Lzo1xDecompress(exact.get(), Size(stream), buffer.data(), buffer.size(), input);
  EXPECT_TRUE(buffer.GuardIntact());
  if (out != nullptr) *out = buffer.Contents();
  if (!ok) {
    EXPECT_EQ(LastFailure().format, "LZO1X");
    EXPECT_FALSE(LastFailure().what.empty());
  }
  return ok;
}

TEST(PackageLzo1x, DecodesWhatTheLibraryCompressed) {
  for (zt::LzoLevel level : {zt::LzoLevel::Fast, zt::LzoLevel::Best}) {
    for (const Sample& sample : Samples()) {
      SCOPED_TRACE(sample.name + (level == zt::LzoLevel::Best ? " (999)" : " (1)"));
      const Bytes stream = zt::LzoEncode(sample.data, level);
      Bytes out;
      ASSERT_TRUE(DecodeGuarded(stream, sample.data.size(), &out));
      EXPECT_EQ(out, sample.data);

      std::unique_ptr<uint8_t[]> unpacked = Lzo1xUnpack(stream.data(), Size(stream), Size(sample.data));
      ASSERT_NE(unpacked, nullptr);
      EXPECT_EQ(Bytes(unpacked.get(), unpacked.get() + sample.data.size()), sample.data);
    }
  }
}

TEST(PackageLzo1x, EncoderCompresses) {
  // Guards the round trips against streams of literals only.
  const Bytes text = zt::TextLike(50000, 2);
  EXPECT_LT(zt::LzoEncode(text).size(), text.size() / 2);
  EXPECT_EQ(zt::LzoEncode({}), Bytes(std::begin(zt::kLzoEndMarker), std::end(zt::kLzoEndMarker)));
}

TEST(PackageLzo1x, OutputMustHaveExactlyTheExpectedLength) {
  const Bytes data = zt::TextLike(20000, 5);
  const Bytes stream = zt::LzoEncode(data);
  struct Case {
    const char* name;
    size_t room;
    const char* message;  // part of the failure detail
  } cases[] = {
      {"one byte short", data.size() - 1, "more than"},
      {"half", data.size() / 2, "more than"},
      {"no room", 0, "more than"},
      {"one byte long", data.size() + 1, "ends after 20000 of 20001 bytes"},
      {"twice", data.size() * 2, "ends after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeGuarded(stream, c.room));
    EXPECT_NE(LastFailure().what.find(c.message), std::string::npos) << LastFailure().what;
  }
}

TEST(PackageLzo1x, EveryCutOffStreamFails) {
  const Bytes data = zt::TextLike(3000, 7);
  const Bytes stream = zt::LzoEncode(data);
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Bytes prefix(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    // Exactly the prefix on the heap, so ASan sees any read beyond it.
    auto exact = std::make_unique<uint8_t[]>(cut == 0 ? 1 : cut);
    std::copy(prefix.begin(), prefix.end(), exact.get());
    zt::GuardedBuffer out(data.size());
    EXPECT_FALSE(Lzo1xDecompress(exact.get(), static_cast<uint32_t>(cut), out.data(), out.size()));
    EXPECT_FALSE(
        Lzo1xDecompress(exact.get(), static_cast<uint32_t>(cut), out.data(), out.size(), LzoInput::TrailingBytes));
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST(PackageLzo1x, BytesAfterTheEndMarkerFailUnlessTheFormatAllowsThem) {
  const Bytes data = zt::Runs(5000, 300, 8);
  Bytes stream = zt::LzoEncode(data);
  stream.insert(stream.end(), {0x00, 0x11, 0x7F});
  EXPECT_FALSE(DecodeGuarded(stream, data.size()));
  EXPECT_NE(LastFailure().what.find("follow the end"), std::string::npos);
  Bytes out;
  ASSERT_TRUE(DecodeGuarded(stream, data.size(), &out, LzoInput::TrailingBytes));
  EXPECT_EQ(out, data);
  // Padding does not excuse a wrong length.
  EXPECT_FALSE(DecodeGuarded(stream, data.size() + 1, nullptr, LzoInput::TrailingBytes));
}

TEST(PackageLzo1x, HostileStreams) {
  struct Case {
    const char* name;
    Bytes stream;
    size_t room;
    const char* message;
  } cases[] = {
      {"empty source", {}, 4, "cut off"},
      {"end marker only, room for one", {0x11, 0x00, 0x00}, 1, "ends after 0 of 1"},
      {"literal run longer than the source", {0x15, 'a', 'b'}, 4, "cut off"},
      {"match before any output", {0x12, 'a', 0x40, 0x08, 0x11, 0x00, 0x00}, 16, "reaches back"},
      {"end marker cut", {0x15, 'a', 'b', 'c', 'd', 0x11, 0x00}, 4, "cut off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeGuarded(c.stream, c.room));
    EXPECT_NE(LastFailure().what.find(c.message), std::string::npos) << LastFailure().what;
  }
  // The same literal run, complete, decodes.
  Bytes out;
  ASSERT_TRUE(DecodeGuarded({0x15, 'a', 'b', 'c', 'd', 0x11, 0x00, 0x00}, 4, &out));
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 'd'}));
}

TEST(PackageLzo1x, GarbageNeverDecodesNorOverruns) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes garbage = zt::RandomBytes(1 + seed * 7 % 600, seed);
    EXPECT_FALSE(DecodeGuarded(garbage, 4096));
  }
  // Damage inside a real stream: every single flipped byte either fails or
  // still yields exactly the expected length, never more.
  const Bytes data = zt::TextLike(4000, 9);
  const Bytes stream = zt::LzoEncode(data);
  for (size_t i = 0; i < stream.size(); ++i) {
    Bytes damaged = stream;
    damaged[i] ^= 0x5A;
    DecodeGuarded(damaged, data.size());
  }
}

TEST(PackageLzo1x, RefusesBadArguments) {
  const Bytes stream = zt::LzoEncode(Bytes(100, 'x'));
  uint8_t out[100];
  EXPECT_FALSE(Lzo1xDecompress(nullptr, 3, out, 100));
  EXPECT_FALSE(Lzo1xDecompress(stream.data(), Size(stream), nullptr, 100));
  // The destination overlapping the source (the same block for both).
  Bytes shared(200);
  std::copy(stream.begin(), stream.end(), shared.begin());
  ClearFailure();
  EXPECT_FALSE(Lzo1xDecompress(shared.data(), Size(stream), shared.data() + 4, 100));
  EXPECT_NE(LastFailure().what.find("overlap"), std::string::npos);
  EXPECT_FALSE(Lzo1xDecompress(shared.data(), Size(stream), shared.data(), 100));
  EXPECT_EQ(Lzo1xUnpack(nullptr, 3, 10), nullptr);
}

TEST(PackageLzo1x, UnpackChecksTheSizeBeforeAllocating) {
  const Bytes end(std::begin(zt::kLzoEndMarker), std::end(zt::kLzoEndMarker));
  // A 3-byte stream cannot give 2 GiB: refused by the ratio bound even
  // with no size limit.
  ClearFailure();
  EXPECT_EQ(Lzo1xUnpack(end.data(), Size(end), 0x7FFFFFFF, LzoInput::Exact, UINT64_MAX), nullptr);
  EXPECT_NE(LastFailure().what.find("beyond what 3 source bytes can give"), std::string::npos);
  // Above the caller's limit.
  const Bytes zeros(1 << 20, 0);
  const Bytes stream = zt::LzoEncode(zeros);
  ClearFailure();
  EXPECT_EQ(Lzo1xUnpack(stream.data(), Size(stream), Size(zeros), LzoInput::Exact, Size(zeros) - 1), nullptr);
  EXPECT_NE(LastFailure().what.find("above the limit"), std::string::npos);
  EXPECT_NE(Lzo1xUnpack(stream.data(), Size(stream), Size(zeros), LzoInput::Exact, Size(zeros)), nullptr);
  // The densest stream the library makes stays inside the bound.
  EXPECT_LE(zeros.size(), Lzo1xMaxUnpacked(Size(stream)));
  // The empty stream unpacks to 0 bytes.
  EXPECT_NE(Lzo1xUnpack(end.data(), Size(end), 0), nullptr);
}

}  // namespace
}  // namespace zentrova
