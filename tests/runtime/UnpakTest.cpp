// The runtime library's decompressor: the bounded decoder, the library's
// exports as the program loads them, and the viewer's binding of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/mkf/QebRuntime.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/ScratchFolder.h"
#include "platform/SharedLibrary.h"
#include "runtime/QebApi.h"
#include "runtime/Unpak.h"
#include "support/GuardedBuffer.h"
#include "support/SampleData.h"
#include "support/UnpakEncoder.h"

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

// The three blocks of the format description.
struct Vector {
  const char* label;
  Bytes block;
  Bytes expected;
};

std::vector<Vector> FormatVectors() {
  return {
      {"empty", {0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, 0x3F}, {}},
      {"abc three times", {0x09, 0x00, 0x00, 0x00, 0xF7, 0x1F, 0x3C, 0x0C, 0xBC, 0xE0, 0x07, 0xF0, 0x03},
       Text("abcabcabc")},
      {"a and a match at distance 1", {0x0A, 0x00, 0x00, 0x00, 0xF7, 0x43, 0x0E, 0xF8, 0x01, 0xFC},
       Text("aaaaaaaaaa")},
  };
}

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

// ---------------------------------------------------------------------------
// The shared library as the program loads it: from the program's folder.

class RuntimeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = platform::JoinPath(platform::ProgramFolder(), QebLibraryFileName());
    std::string error;
    library_ = platform::SharedLibrary::Load(path, error);
    ASSERT_TRUE(library_) << "the build puts the runtime library next to the test program: " << error;
  }
  std::unique_ptr<platform::SharedLibrary> library_;
};

TEST_F(RuntimeLibrary, ExportsDecodeTheVectors) {
  auto unpak = library_->Bind<qeb::UnpakFn>(qeb::kUnpakExport);
  auto bounded = library_->Bind<qeb::UnpakBoundedFn>(qeb::kUnpakBoundedExport);
  auto paksize = library_->Bind<qeb::PakSizeFn>(qeb::kPakSizeExport);
  ASSERT_NE(unpak, nullptr);
  ASSERT_NE(bounded, nullptr);
  ASSERT_NE(paksize, nullptr);
  for (const Vector& v : FormatVectors()) {
    SCOPED_TRACE(v.label);
    test::GuardedBuffer out(v.expected.size());
    EXPECT_EQ(unpak(v.block.data(), out.data()), static_cast<int32_t>(v.expected.size()));
    EXPECT_EQ(out.Contents(), v.expected);
    EXPECT_TRUE(out.GuardIntact());
    test::GuardedBuffer again(v.expected.size());
    EXPECT_EQ(bounded(v.block.data(), static_cast<uint32_t>(v.block.size()), again.data(), again.size()),
              static_cast<int32_t>(v.expected.size()));
    EXPECT_EQ(again.Contents(), v.expected);
  }
  const Bytes ten = FormatVectors()[2].block;
  EXPECT_EQ(paksize(ten.data()), 5u);
}

TEST_F(RuntimeLibrary, TwoArgumentFormStopsAtTheSizeField) {
  auto unpak = library_->Bind<qeb::UnpakFn>(qeb::kUnpakExport);
  auto bounded = library_->Bind<qeb::UnpakBoundedFn>(qeb::kUnpakBoundedExport);
  ASSERT_NE(unpak, nullptr);
  const Bytes data = test::TextLike(3000, 4);
  Bytes block = test::UnpakEncode(data);

  // The size field is the destination's limit: a stream asking for more
  // fails (-1) without writing past it.
  SetDeclaredSize(block, 2000);
  test::GuardedBuffer small(2000);
  EXPECT_EQ(unpak(block.data(), small.data()), -1);
  EXPECT_TRUE(small.GuardIntact());

  // A size field larger than the stream's output: the count written, which
  // the viewer rejects as a mismatch.
  SetDeclaredSize(block, 3500);
  test::GuardedBuffer large(3500);
  EXPECT_EQ(unpak(block.data(), large.data()), 3000);

  // The bounded form fails on a stream cut short.
  EXPECT_EQ(bounded(block.data(), static_cast<uint32_t>(block.size() / 2), large.data(), large.size()), -1);
  EXPECT_EQ(bounded(nullptr, 0, large.data(), large.size()), -1);
}

// ---------------------------------------------------------------------------
// The viewer's binding.

TEST(RuntimeBinding, FindsTheLibraryInTheProgramFolder) {
  EXPECT_EQ(QebLibraryFileName(), "libQEB.so");
  EXPECT_EQ(QebLibraryPath(), platform::JoinPath(platform::ProgramFolder(), "libQEB.so"));
  ASSERT_TRUE(QebRuntimeAvailable()) << QebRuntimeError();
  const Vector v = FormatVectors()[1];
  Bytes out(9);
  EXPECT_EQ(QebUnpak(v.block.data(), static_cast<uint32_t>(v.block.size()), out.data(), 9), 9);
  EXPECT_EQ(out, v.expected);
}

TEST(RuntimeBinding, AMissingLibraryOrExportLeavesNothingToCall) {
  platform::testing::ScratchFolder scratch;
  struct Case {
    const char* label;
    std::string path;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"no file", scratch.Path("libQEB.so"), "cannot load"},
      {"not a library", scratch.WriteFile("libfake.so", "text"), "cannot load"},
  };
  // A real library without the exports: zlib, linked into every build.
  for (const char* zlib : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                           "/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib64/libz.so.1", "/usr/lib/libz.so.1"}) {
    if (platform::IsRegularFile(zlib)) {
      cases.push_back({"no unpak export", zlib, "has no \"unpak\" export"});
      break;
    }
  }
  const Vector v = FormatVectors()[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedQebLibraryPath seam(c.path);
    EXPECT_EQ(QebLibraryPath(), c.path);
    Bytes out(9);
    EXPECT_FALSE(QebUnpak(v.block.data(), static_cast<uint32_t>(v.block.size()), out.data(), 9).has_value());
    EXPECT_FALSE(QebRuntimeAvailable());
    EXPECT_NE(QebRuntimeError().find(c.reason), std::string::npos) << QebRuntimeError();
  }
  // The seam gone, the program's own library binds again.
  EXPECT_TRUE(QebRuntimeAvailable()) << QebRuntimeError();
}

}  // namespace
}  // namespace zentrova
