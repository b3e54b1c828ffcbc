// InflateBuffer / InflateExact over streams made here with zlib's own
// deflater: zlib and raw framing, the status codes (dictionary, truncation,
// small destination), the exact-length rule, and damaged streams that must
// fail without writing past the destination.
#include "package/Inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/GuardedBuffer.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

// Narrows a size for the 32-bit length arguments of zlib and of `InflateBuffer`.
uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// windowBits as zlib's deflateInit2 takes them: 15 for a zlib stream, -15
// for raw deflate.
Bytes Deflate(const Bytes& data, int level, int windowBits, const Bytes& dictionary = {}) {
  // Memory level 8 and the default strategy. With a dictionary and window bits of 15, zlib writes
  // a header that announces the preset dictionary.
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (!dictionary.empty()) {
    EXPECT_EQ(deflateSetDictionary(&stream, dictionary.data(), Size(dictionary)), Z_OK);
  }
  // `deflateBound` gives the worst-case output size, so a single `Z_FINISH` call must end the
  // stream.
  Bytes out(deflateBound(&stream, data.size()) + 16);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = Size(data);
  stream.next_out = out.data();
  stream.avail_out = Size(out);
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to the bytes that were actually produced.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// `compress2` output carries the zlib header and the Adler-32 trailer.
Bytes Compress2(const Bytes& data, int level) {
  uLongf length = compressBound(data.size());
  Bytes out(length);
  EXPECT_EQ(compress2(out.data(), &length, data.data(), data.size(), level), Z_OK);
  out.resize(length);
  return out;
}

struct Sample {
  std::string name;
  Bytes data;
};

// The samples range from no bytes and a single byte up to large random, text-like and run-heavy
// inputs.
std::vector<Sample> Samples() {
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"random", zt::RandomBytes(70000, 1)},
      {"text", zt::TextLike(200000, 2)},
      {"runs", zt::Runs(100000, 2000, 3)},
  };
}

// Level 0 yields stored blocks, so that path is covered too. The destination is exactly the output
// size, so any write past it would break the guard. Status 0 means success, and `length` then
// holds the bytes produced.
TEST(PackageInflate, ZlibStreamsFromCompress2) {
  for (const Sample& sample : Samples()) {
    for (const int level : {0, 1, 6, 9}) {
      SCOPED_TRACE(sample.name + " level " + std::to_string(level));
      const Bytes packed = Compress2(sample.data, level);
      zt::GuardedBuffer out(sample.data.size());
      uint32_t length = out.size();
      ASSERT_EQ(InflateBuffer(packed.data(), Size(packed), out.data(), length, kZlibStream), 0);
      EXPECT_EQ(length, sample.data.size());
      EXPECT_EQ(out.Contents(), sample.data);
      EXPECT_TRUE(out.GuardIntact());
    }
  }
}

// Decoding a raw stream as zlib fails on the header check, and the zlib stream decoded as raw
// fails on its header bytes. Both give `Z_DATA_ERROR`.
TEST(PackageInflate, RawDeflate) {
  for (const Sample& sample : Samples()) {
    for (const int level : {1, 9}) {
      SCOPED_TRACE(sample.name + " level " + std::to_string(level));
      const Bytes packed = Deflate(sample.data, level, -15);
      zt::GuardedBuffer out(sample.data.size());
      ASSERT_TRUE(InflateExact(packed.data(), Size(packed), out.data(), out.size(), kRawDeflate));
      EXPECT_EQ(out.Contents(), sample.data);
      // The framing must match the window bits.
      uint32_t length = out.size();
      EXPECT_EQ(InflateBuffer(packed.data(), Size(packed), out.data(), length, kZlibStream), Z_DATA_ERROR);
    }
  }
  const Bytes zlibStream = Compress2(zt::TextLike(1000, 4), 6);
  zt::GuardedBuffer out(1000);
  uint32_t length = out.size();
  EXPECT_EQ(InflateBuffer(zlibStream.data(), Size(zlibStream), out.data(), length, kRawDeflate), Z_DATA_ERROR);
}

// On entry, `length` is the room available; on success it becomes the produced size, so 1000 spare
// bytes are not counted.
TEST(PackageInflate, ReportsTheBytesProducedInALargerDestination) {
  const Bytes data = zt::TextLike(5000, 5);
  const Bytes packed = Compress2(data, 6);
  zt::GuardedBuffer out(data.size() + 1000);
  uint32_t length = out.size();
  ASSERT_EQ(InflateBuffer(packed.data(), Size(packed), out.data(), length, kZlibStream), 0);
  EXPECT_EQ(length, data.size());
  EXPECT_EQ(out.Prefix(length), data);
}

// Five bytes after the end of the stream are left unread, and decoding still succeeds.
TEST(PackageInflate, IgnoresBytesAfterTheStream) {
  const Bytes data = zt::TextLike(5000, 6);
  Bytes packed = Compress2(data, 6);
  packed.insert(packed.end(), {1, 2, 3, 4, 5});
  zt::GuardedBuffer out(data.size());
  EXPECT_TRUE(InflateExact(packed.data(), Size(packed), out.data(), out.size(), kZlibStream));
  EXPECT_EQ(out.Contents(), data);
}

// A stream that needs a preset dictionary is refused as a data error, since none can be supplied.
TEST(PackageInflate, DictionaryStreamIsADataError) {
  const Bytes data = zt::TextLike(3000, 7);
  const Bytes packed = Deflate(data, 6, 15, zt::TextLike(500, 8));
  zt::GuardedBuffer out(data.size());
  uint32_t length = out.size();
  EXPECT_EQ(InflateBuffer(packed.data(), Size(packed), out.data(), length, kZlibStream), Z_DATA_ERROR);
  EXPECT_EQ(length, data.size()) << "the length changes only on success";
}

// Every cut from 0 bytes up to one byte short is refused. There are 10 spare output bytes, so the
// failure comes from the truncated input and not from a lack of room.
TEST(PackageInflate, EveryTruncationIsADataError) {
  const Bytes data = zt::TextLike(4000, 9);
  struct Framing {
    Bytes packed;
    int windowBits;
  };
  const Framing framings[] = {{Compress2(data, 9), kZlibStream}, {Deflate(data, 9, -15), kRawDeflate}};
  for (const Framing& f : framings) {
    for (size_t cut = 0; cut < f.packed.size(); ++cut) {
      SCOPED_TRACE(cut);
      zt::GuardedBuffer out(data.size() + 10);
      uint32_t length = out.size();
      ASSERT_EQ(InflateBuffer(f.packed.data(), static_cast<uint32_t>(cut), out.data(), length, f.windowBits),
                Z_DATA_ERROR);
      EXPECT_TRUE(out.GuardIntact());
      EXPECT_FALSE(InflateExact(f.packed.data(), static_cast<uint32_t>(cut), out.data(), Size(data), f.windowBits));
    }
  }
}

// Any room short of the full output, including none, gives `Z_BUF_ERROR` and nothing past the end
// is written.
TEST(PackageInflate, SmallDestinationIsABufferError) {
  const Bytes data = zt::TextLike(20000, 10);
  const Bytes packed = Compress2(data, 6);
  for (const size_t room : {size_t{0}, size_t{1}, data.size() / 2, data.size() - 1}) {
    SCOPED_TRACE(room);
    zt::GuardedBuffer out(room);
    uint32_t length = out.size();
    EXPECT_EQ(InflateBuffer(packed.data(), Size(packed), out.data(), length, kZlibStream), Z_BUF_ERROR);
    EXPECT_TRUE(out.GuardIntact());
  }
}

// `InflateExact` succeeds only when the output fills the given length exactly; one byte too many,
// one too few, or zero all fail.
TEST(PackageInflate, ExactLengthRule) {
  const Bytes data = zt::TextLike(3000, 11);
  const Bytes packed = Compress2(data, 6);
  struct Case {
    size_t expected;
    bool ok;
  };
  const Case cases[] = {{data.size(), true}, {data.size() - 1, false}, {data.size() + 1, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    zt::GuardedBuffer out(c.expected);
    EXPECT_EQ(InflateExact(packed.data(), Size(packed), out.data(), out.size(), kZlibStream), c.ok);
    EXPECT_TRUE(out.GuardIntact());
  }
}

// Over 3000 trials, one to three random bits are flipped. A decode that still succeeds must not
// exceed the original length. A failure must be a data or buffer error, and more than 1000 of the
// trials are expected to fail.
TEST(PackageInflate, CorruptedStreamsStayInsideTheDestination) {
  const Bytes data = zt::TextLike(6000, 12);
  const Bytes packed = Deflate(data, 6, -15);
  zt::SampleRandom random(13);
  int failures = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes bad = packed;
    for (int flips = 1 + static_cast<int>(random.Below(3)); flips > 0; --flips) {
      bad[random.Below(Size(bad))] ^= static_cast<uint8_t>(1u << random.Below(8));
    }
    zt::GuardedBuffer out(data.size());
    uint32_t length = out.size();
    const int status = InflateBuffer(bad.data(), Size(bad), out.data(), length, kRawDeflate);
    if (status == 0) {
      EXPECT_LE(length, data.size());
    } else {
      ++failures;
      EXPECT_TRUE(status == Z_DATA_ERROR || status == Z_BUF_ERROR) << status;
    }
    ASSERT_TRUE(out.GuardIntact()) << "trial " << trial;
  }
  EXPECT_GT(failures, 1000);
}

TEST(PackageInflate, HeaderDamageIsADataError) {
  Bytes packed = Compress2(zt::TextLike(100, 14), 6);
  packed[1] ^= 1;  // header check bits no longer divide
  zt::GuardedBuffer out(100);
  uint32_t length = out.size();
  EXPECT_EQ(InflateBuffer(packed.data(), Size(packed), out.data(), length, kZlibStream), Z_DATA_ERROR);
  Bytes checksum = Compress2(zt::TextLike(100, 14), 6);
  checksum.back() ^= 0x80;  // Adler-32 trailer
  length = out.size();
  EXPECT_EQ(InflateBuffer(checksum.data(), Size(checksum), out.data(), length, kZlibStream), Z_DATA_ERROR);
}

// The stream is padded with 200 bytes so the source is long enough for the overlap cases.
TEST(PackageInflate, RefusesBadArguments) {
  Bytes packed = Compress2(zt::TextLike(100, 15), 6);
  packed.resize(packed.size() + 200);
  uint8_t out[100];
  uint32_t length = 100;
  // A null source, a null destination, a destination equal to the source, or one starting 20 bytes
  // into the 50-byte source are all refused with `Z_STREAM_ERROR`.
  EXPECT_EQ(InflateBuffer(nullptr, 10, out, length, kZlibStream), Z_STREAM_ERROR);
  EXPECT_EQ(InflateBuffer(packed.data(), Size(packed), nullptr, length, kZlibStream), Z_STREAM_ERROR);
  EXPECT_EQ(InflateBuffer(packed.data(), Size(packed), packed.data(), length, kZlibStream), Z_STREAM_ERROR);
  EXPECT_EQ(InflateBuffer(packed.data(), 50, packed.data() + 20, length, kZlibStream), Z_STREAM_ERROR);
  // None of these window-bit values is accepted, 15 included.
  for (const int bits : {15, -8, 31, 1}) {
    EXPECT_EQ(InflateBuffer(packed.data(), 50, out, length, bits), Z_STREAM_ERROR) << bits;
  }
  // A refused call leaves `length` unchanged.
  EXPECT_EQ(length, 100u);
  EXPECT_FALSE(InflateExact(nullptr, 10, out, 100, kZlibStream));
}

// The stream form: whatever the size of the input pieces, the output comes
// out whole, in pieces of at most kOutputPiece bytes, and bytes after the
// end of the stream are ignored.
TEST(PackageInflateStream, PiecesOfAnySizeGiveTheWholeOutput) {
  // About 3.5 MB of output, so it must be delivered across many `kOutputPiece` pieces.
  Bytes large = zt::Runs(3'500'000, 700, 4);
  std::vector<Sample> samples = Samples();
  samples.push_back({"large runs", large});
  for (const Sample& sample : samples) {
    for (const int bits : {kRawDeflate, kZlibStream}) {
      Bytes packed = Deflate(sample.data, 6, bits == kRawDeflate ? -15 : 15);
      // A byte after the end of the stream must not turn `End` into an error.
      packed.push_back(0xEE);  // after the end of the stream
      // One-byte pieces make the stream resume after every input byte. The 1 MiB pieces take most
      // samples in a single call.
      for (const uint32_t piece : {1u, 7u, 4096u, 1u << 20}) {
        SCOPED_TRACE(sample.name + " in pieces of " + std::to_string(piece));
        InflateStream stream(bits);
        Bytes out;
        uint32_t largest = 0;
        InflateStream::Status status = InflateStream::Status::NeedInput;
        // Feeding stops as soon as the status leaves `NeedInput`.
        for (size_t at = 0; at < packed.size() && status == InflateStream::Status::NeedInput; at += piece) {
          const auto length = static_cast<uint32_t>(std::min<size_t>(piece, packed.size() - at));
          // The sink returns true to keep going and records the largest piece it received.
          status = stream.Feed(packed.data() + at, length, [&](const uint8_t* data, uint32_t count) {
            out.insert(out.end(), data, data + count);
            largest = std::max(largest, count);
            return true;
          });
        }
        EXPECT_EQ(status, InflateStream::Status::End);
        EXPECT_TRUE(stream.finished());
        EXPECT_EQ(stream.totalOut(), sample.data.size());
        EXPECT_TRUE(out == sample.data);
        EXPECT_LE(largest, InflateStream::kOutputPiece);
      }
    }
  }
}

TEST(PackageInflateStream, DamageTruncationAndAStoppingSink) {
  const Bytes data = zt::TextLike(300000, 5);
  Bytes packed = Deflate(data, 6, -15);
  const auto keep = [](const uint8_t*, uint32_t) { return true; };

  // Cut off: all input taken, the stream not finished.
  InflateStream cut(kRawDeflate);
  // Half the input is taken without error, but the stream stays unfinished.
  EXPECT_EQ(cut.Feed(packed.data(), Size(packed) / 2, keep), InflateStream::Status::NeedInput);
  EXPECT_FALSE(cut.finished());

  // A block type that does not exist (the first block's header, 3 bits).
  Bytes damaged = packed;
  damaged[0] |= 0x06;
  InflateStream corrupt(kRawDeflate);
  EXPECT_EQ(corrupt.Feed(damaged.data(), Size(damaged), keep), InflateStream::Status::Corrupt);
  // Once corrupt, the stream stays corrupt even when fed a sound stream.
  EXPECT_EQ(corrupt.Feed(packed.data(), Size(packed), keep), InflateStream::Status::Corrupt);

  // The sink says stop: nothing more is produced.
  InflateStream stopped(kRawDeflate);
  uint32_t calls = 0;
  // A sink that returns false is called once, and `Feed` reports `Stopped`.
  EXPECT_EQ(stopped.Feed(packed.data(), Size(packed),
                         [&](const uint8_t*, uint32_t) {
                           ++calls;
                           return false;
                         }),
            InflateStream::Status::Stopped);
  EXPECT_EQ(calls, 1u);

  // Bad window bits are accepted by the constructor and show up as `Corrupt` at the first `Feed`.
  InflateStream badBits(31);
  EXPECT_EQ(badBits.Feed(packed.data(), Size(packed), keep), InflateStream::Status::Corrupt);
}

}  // namespace
}  // namespace zentrova
