// The -lh5- / -lh7- decoder: round trips through the test-side encoder,
// streams written by a real LHA archiver (when one is installed), our
// encoder's streams read back by a real LHA extractor (proving the encoder
// writes the genuine format), the end-of-source rules, and hostile streams.
#include "package/Lha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/GuardedBuffer.h"
#include "support/LhaEncoder.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;
using platform::testing::ScratchFolder;

// LhaDecode takes 32-bit lengths. The samples here stay far below 2^32, so the cast keeps every
// length as it is.
uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// An empty vector may hand back a null data() pointer, and LhaDecode refuses a null source (see
// RefusesBadArguments). The "empty" sample would then fail for the wrong reason, so empty input
// gets the address of a static byte instead.
const uint8_t* Source(const Bytes& bytes) {
  static const uint8_t kNothing = 0;
  return bytes.empty() ? &kNothing : bytes.data();
}

// Any method other than -lh5- maps to "-lh7-". The string serves both as trace text and as the
// five-byte method id written into, and compared against, archive headers.
const char* MethodName(uint32_t method) { return method == kLhaMethodLh5 ? "-lh5-" : "-lh7-"; }

// A block of random bytes repeated: matches reach back `period` bytes.
Bytes Periodic(size_t period, size_t copies, uint64_t seed) {
  // For example, period 40000 with 2 copies gives 80000 bytes. The second half repeats the first
  // exactly, at distance 40000.
  const Bytes block = zt::RandomBytes(period, seed);
  Bytes out;
  for (size_t i = 0; i < copies; ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

struct Sample {
  std::string name;
  Bytes data;
  zt::LhaEncodeOptions options;
};

// Every option set carries the method under test. The variants switch matches off, or change how
// many symbols go into one block, so the decoder meets both plain and unusual block shapes.
std::vector<Sample> Samples(uint32_t method) {
  zt::LhaEncodeOptions plain;
  plain.method = method;
  zt::LhaEncodeOptions literalsOnly = plain;
  literalsOnly.useMatches = false;
  zt::LhaEncodeOptions tinyBlocks = plain;
  // Seven symbols per block forces a fresh block header every few symbols, so table reading is
  // exercised hundreds of times.
  tinyBlocks.blockSymbols = 7;
  zt::LhaEncodeOptions hugeBlocks = plain;
  // 65535 is the largest count that fits the 16-bit block-size field, which the hand-built streams
  // below write as their first field.
  hugeBlocks.blockSymbols = 65535;
  return {
      {"empty", {}, plain},
      {"one byte", {0x42}, plain},
      {"random", zt::RandomBytes(20000, 1), plain},
      {"text", zt::TextLike(150000, 2), plain},
      {"runs", zt::Runs(100000, 2000, 3), plain},
      {"one byte value", Bytes(70000, 'x'), plain},
      {"one byte value, literals", Bytes(3000, 'x'), literalsOnly},
      {"steep frequencies, literals", zt::SteepFrequencies(60000, 4), literalsOnly},
      {"steep frequencies", zt::SteepFrequencies(60000, 5), plain},
      {"period 8192", Periodic(8192, 3, 6), plain},
      {"period 40000", Periodic(40000, 2, 7), plain},
      {"period 65536", Periodic(65536, 2, 8), plain},
      {"text, blocks of 7", zt::TextLike(5000, 9), tinyBlocks},
      {"text, blocks of 65535", zt::TextLike(300000, 10), hugeBlocks},
  };
}

// The parameter is the method id; each TEST_P runs once for -lh5- and once for -lh7-.
class PackageLha : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PackageLha, DecodesWhatTheEncoderMade) {
  const uint32_t method = GetParam();
  for (const Sample& sample : Samples(method)) {
    SCOPED_TRACE(sample.name);
    const Bytes packed = zt::LhaEncode(sample.data, sample.options);
    // The destination is exactly the original length. The decode must fill it completely and leave
    // the guard past its end untouched.
    zt::GuardedBuffer out(sample.data.size());
    ASSERT_TRUE(LhaDecode(Source(packed), Size(packed), out.data(), out.size(), method));
    EXPECT_EQ(out.Contents(), sample.data);
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST_P(PackageLha, SamplesReachTheLongCodesAndFarMatches) {
  // Guards the round trip above against an encoder that never produces the
  // cases that matter: codes longer than the 12-bit lookup, and matches
  // beyond the -lh5- window in -lh7-.
  std::vector<uint64_t> freq(510, 0);
  // A histogram over 510 symbols, the size of the literal/length set. CodeLengths is then asked
  // for lengths capped at 16, and the test expects the cap to be reached.
  for (const uint8_t b : zt::SteepFrequencies(60000, 4)) ++freq[b];
  const std::vector<uint8_t> lengths = zt::lha_detail::CodeLengths(freq, 16);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 16);

  const uint32_t method = GetParam();
  const Bytes far = Periodic(40000, 2, 7);
  zt::LhaEncodeOptions options;
  options.method = method;
  const size_t packedSize = zt::LhaEncode(far, options).size();
  // The first 40000 bytes are random and barely compress. -lh7- copies the second 40000 with
  // matches at distance 40000, so it stays near the size of one copy.
  if (method == kLhaMethodLh7) {
    EXPECT_LT(packedSize, 41000u);
  } else {
    // -lh5- cannot reach back 40000, so both random halves go out as literals and the stream stays
    // above 75000 bytes.
    EXPECT_GT(packedSize, 75000u);
  }
}

TEST_P(PackageLha, EveryTruncationFails) {
  const uint32_t method = GetParam();
  zt::LhaEncodeOptions options;
  options.method = method;
  // Small blocks of 300 symbols spread block headers through the stream, so the cuts land in table
  // data as well as in symbol data.
  options.blockSymbols = 300;
  const Bytes data = zt::TextLike(6000, 11);
  const Bytes packed = zt::LhaEncode(data, options);
  // Every prefix, from zero bytes up to one byte short of the full stream, must be refused without
  // writing past the destination.
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    zt::GuardedBuffer out(data.size());
    ASSERT_FALSE(LhaDecode(packed.data(), static_cast<uint32_t>(cut), out.data(), out.size(), method)) << cut;
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST_P(PackageLha, OutputLengthMustMatchTheStream) {
  const uint32_t method = GetParam();
  zt::LhaEncodeOptions options;
  options.method = method;
  const Bytes data = zt::TextLike(6000, 12);
  const Bytes packed = zt::LhaEncode(data, options);
  {
    // One byte more room than the stream produces: the decoder must report the shortfall rather
    // than leave the last byte unwritten.
    zt::GuardedBuffer out(data.size() + 1);
    EXPECT_FALSE(LhaDecode(packed.data(), Size(packed), out.data(), out.size(), method));
    EXPECT_TRUE(out.GuardIntact());
  }
  // A shorter destination stops the decode there: fine when the stream
  // reaches it between symbols, a failure when a match would cross it.
  const Bytes crossing = {'a', 'b', 'c', 'a', 'b', 'c'};
  const Bytes crossingPacked = zt::LhaEncode(crossing, options);  // a, b, c, then a match of 3
  // The match starts at offset 3 and would end at 6, past a 5-byte destination, so the decode must
  // fail.
  zt::GuardedBuffer out(5);
  EXPECT_FALSE(LhaDecode(crossingPacked.data(), Size(crossingPacked), out.data(), out.size(), method));
  EXPECT_TRUE(out.GuardIntact());
  zt::GuardedBuffer three(3);
  // Stopping exactly after the three literals is only required to succeed for -lh7-; for -lh5-
  // this case makes no claim.
  if (method == kLhaMethodLh7) {
    ASSERT_TRUE(LhaDecode(crossingPacked.data(), Size(crossingPacked), three.data(), three.size(), method));
    EXPECT_EQ(three.Contents(), (Bytes{'a', 'b', 'c'}));
  }
}

// Random bit flips in a multi-block stream. The result of each decode is ignored; the only
// requirement is that no write lands past the destination.
TEST_P(PackageLha, CorruptedStreamsStayInsideTheDestination) {
  const uint32_t method = GetParam();
  zt::LhaEncodeOptions options;
  options.method = method;
  options.blockSymbols = 500;
  const Bytes data = zt::TextLike(8000, 13);
  const Bytes packed = zt::LhaEncode(data, options);
  zt::SampleRandom random(14);
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes bad = packed;
    // Each trial flips one to three single bits at random positions of a fresh copy of the stream.
    for (int flips = 1 + static_cast<int>(random.Below(3)); flips > 0; --flips) {
      bad[random.Below(Size(bad))] ^= static_cast<uint8_t>(1u << random.Below(8));
    }
    zt::GuardedBuffer out(data.size());
    (void)LhaDecode(bad.data(), Size(bad), out.data(), out.size(), method);
    ASSERT_TRUE(out.GuardIntact()) << "trial " << trial;
  }
}

// The name generator gives the instances the suffixes Lh5 and Lh7 instead of the raw method
// numbers.
INSTANTIATE_TEST_SUITE_P(Methods, PackageLha, ::testing::Values(kLhaMethodLh5, kLhaMethodLh7),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                           return param.param == kLhaMethodLh5 ? "Lh5" : "Lh7";
                         });

TEST(PackageLhaSource, TrailingBytesAfterTheStream) {
  const Bytes data = zt::TextLike(5000, 15);
  for (const uint32_t method : {kLhaMethodLh5, kLhaMethodLh7}) {
    zt::LhaEncodeOptions options;
    options.method = method;
    const Bytes packed = zt::LhaEncode(data, options);
    for (size_t extra = 0; extra <= 5; ++extra) {
      SCOPED_TRACE(std::string(MethodName(method)) + " + " + std::to_string(extra));
      Bytes source = packed;
      // Zero to five bytes of 0x77 are appended. -lh7- must accept every count, while -lh5- only
      // accepts up to two.
      source.insert(source.end(), extra, 0x77);
      zt::GuardedBuffer out(data.size());
      // -lh5- takes at most the two bytes of the bit reader's lookahead.
      const bool expected = method == kLhaMethodLh7 || extra <= 2;
      EXPECT_EQ(LhaDecode(source.data(), Size(source), out.data(), out.size(), method), expected);
      if (expected) {
        EXPECT_EQ(out.Contents(), data);
      }
    }
  }
}

// Streams written bit by bit, for the malformed code-length sets.
Bytes Bits(const std::vector<std::pair<uint32_t, uint32_t>>& fields) {
  // Each pair is (width, value) and is written in order through the test-side BitWriter.
  Bytes out;
  zt::lha_detail::BitWriter writer(out);
  for (const auto& [width, value] : fields) writer.Put(width, value);
  // Thirty-two zero bits of padding keep the decoder's lookahead from running out of source. The
  // failures below then come from the fields themselves, not from truncation.
  writer.Put(32, 0);  // room for lookahead reads
  writer.Flush();
  return out;
}

TEST(PackageLhaStreams, MalformedBlocksFail) {
  struct Case {
    const char* name;
    Bytes packed;
  };
  // The fields follow the block layout: a 16-bit symbol count, then a 5-bit count of length codes
  // with their 3-bit lengths, then the 9-bit literal set, then the position set. A count of zero
  // is followed by one single code value that fills the whole set.
  const Case cases[] = {
      {"block of zero symbols", Bits({{16, 0}})},
      {"more length codes than 19", Bits({{16, 1}, {5, 20}})},
      {"single length code beyond 19", Bits({{16, 1}, {5, 0}, {5, 19}})},
      {"length code longer than 16", Bits({{16, 1}, {5, 1}, {3, 7}, {10, 0x3FF}, {1, 0}})},
      {"incomplete length codes", Bits({{16, 1}, {5, 2}, {3, 1}, {3, 2}})},
      {"over-subscribed length codes", Bits({{16, 1}, {5, 3}, {3, 1}, {3, 1}, {3, 1}, {2, 0}})},
      {"all length codes zero", Bits({{16, 1}, {5, 3}, {3, 0}, {3, 0}, {3, 0}, {2, 0}})},
      {"single literal code beyond 509", Bits({{16, 1}, {5, 0}, {5, 0}, {9, 0}, {9, 510}})},
      {"more literal codes than 510", Bits({{16, 1}, {5, 0}, {5, 3}, {9, 511}})},
      // Length code 2 alone (0 bits each): 20 + 9-bit count zeros, twice 500.
      {"zero run beyond the literal set", Bits({{16, 1}, {5, 0}, {5, 2}, {9, 510}, {9, 480}, {9, 480}})},
      {"single position code beyond the set", Bits({{16, 1}, {5, 0}, {5, 0}, {9, 0}, {9, 65}, {5, 20}})},
  };
  // Every case is read as -lh7- into 100 bytes; each must fail with the guard intact.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zt::GuardedBuffer out(100);
    EXPECT_FALSE(LhaDecode(c.packed.data(), Size(c.packed), out.data(), out.size(), kLhaMethodLh7));
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST(PackageLhaStreams, ZeroRunMayEndAtTheLastLiteralCodeButNotBeyond) {
  // Length codes: 2 (a run of 20 + 9 bits zeros) as '0', 3 (a length of 1)
  // as '1'. Literal codes: symbols 0 and 1 of length 1, then a zero run
  // from code 2. A run to code 509 leaves a complete code; one more is
  // beyond the set, even though the codes given so far would decode.
  for (const uint32_t run : {508u, 509u}) {
    SCOPED_TRACE(run);
    // clang-format off
    const Bytes packed = Bits({{16, 1},
                               {5, 4}, {3, 0}, {3, 0}, {3, 1}, {2, 0}, {3, 1},
                               {9, 510}, {1, 1}, {1, 1}, {1, 0}, {9, run - 20},
                               {5, 0}, {5, 0},
                               {1, 1}});  // literal 1
    // clang-format on
    zt::GuardedBuffer out(1);
    // A one-byte destination means the single literal 1 coded at the end is the whole expected
    // output.
    const bool ok = LhaDecode(packed.data(), Size(packed), out.data(), out.size(), kLhaMethodLh7);
    EXPECT_EQ(ok, run == 508);
    if (ok) {
      EXPECT_EQ(out.Contents(), Bytes{1});
    }
  }
}

TEST(PackageLhaStreams, SingleSymbolSetsUseNoBits) {
  // One block of 5 symbols; every set has a single code: literal 'Q'.
  const Bytes packed = Bits({{16, 5}, {5, 0}, {5, 0}, {9, 0}, {9, 'Q'}, {5, 0}, {5, 0}});
  zt::GuardedBuffer out(5);
  // The fields take 54 bits, so 9 bytes leave 18 bits past them. The five symbols must decode
  // while consuming no bits at all.
  ASSERT_TRUE(LhaDecode(packed.data(), 9, out.data(), out.size(), kLhaMethodLh7));
  EXPECT_EQ(out.Contents(), Bytes(5, 'Q'));
}

TEST(PackageLhaStreams, MatchBeforeTheStartFails) {
  // The first symbol is a match of 3 bytes at distance 1.
  for (const uint32_t method : {kLhaMethodLh5, kLhaMethodLh7}) {
    Bytes packed;
    zt::lha_detail::BitWriter writer(packed);
    // The first symbol is a match (256 with no extra bits), and the only literal comes after it.
    // The last two arguments are the position-set parameters chosen per method.
    zt::lha_detail::WriteBlock(writer, {{256, 0}, {'a', 0}}, method == kLhaMethodLh7 ? 17 : 14,
                               method == kLhaMethodLh7 ? 5 : 4);
    writer.Flush();
    // Four bytes is exactly what the good stream below produces: one 'a', then three copied at
    // distance 1.
    zt::GuardedBuffer out(4);
    EXPECT_FALSE(LhaDecode(packed.data(), Size(packed), out.data(), out.size(), method));

    // The same symbols after one literal reach exactly the start: fine.
    Bytes good;
    zt::lha_detail::BitWriter goodWriter(good);
    zt::lha_detail::WriteBlock(goodWriter, {{'a', 0}, {256, 0}}, method == kLhaMethodLh7 ? 17 : 14,
                               method == kLhaMethodLh7 ? 5 : 4);
    goodWriter.Flush();
    // Reusing the same guarded buffer shows that a failed decode leaves it usable for a later
    // successful one.
    ASSERT_TRUE(LhaDecode(good.data(), Size(good), out.data(), out.size(), method));
    EXPECT_EQ(out.Contents(), Bytes(4, 'a'));
  }
}

TEST(PackageLhaStreams, RefusesBadArguments) {
  Bytes buffer(64, 0);
  uint8_t out[8];
  // In order, the calls are refused for: a null source, a null destination, a destination equal to
  // the source, and a destination at offset 7 overlapping the last source byte. The last call uses
  // a method id that is neither -lh5- nor -lh7-.
  EXPECT_FALSE(LhaDecode(nullptr, 8, out, 8, kLhaMethodLh5));
  EXPECT_FALSE(LhaDecode(buffer.data(), 8, nullptr, 8, kLhaMethodLh5));
  EXPECT_FALSE(LhaDecode(buffer.data(), 8, buffer.data(), 8, kLhaMethodLh7));
  EXPECT_FALSE(LhaDecode(buffer.data(), 8, buffer.data() + 7, 8, kLhaMethodLh7));
  EXPECT_FALSE(LhaDecode(buffer.data(), 8, out, 8, 2));
  // An empty output needs no stream.
  EXPECT_TRUE(LhaDecode(buffer.data(), 0, out, 0, kLhaMethodLh7));
}

// ---------------------------------------------------------------------------
// Interoperation with a real LHA archiver and extractor.

uint16_t Crc16(const Bytes& data) {
  // Reflected CRC-16 with polynomial 0xA001 and initial value 0, taken over the original, unpacked
  // bytes and stored in the header.
  uint16_t crc = 0;
  for (const uint8_t byte : data) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

void Put32(Bytes& out, uint32_t value) {
  // Little-endian, lowest byte first, as the header fields are read back by le32 in ReadLzh.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A one-entry .lzh archive with a level-0 header around a packed stream.
Bytes LzhArchive(const Bytes& packed, const Bytes& original, uint32_t method, const std::string& name) {
  // The level-0 header body holds: method id, packed size, original size, time, attribute, level,
  // length-prefixed name, CRC. For the name "data.bin" that is 5+4+4+4+1+1+1+8+2 = 30 bytes.
  Bytes header;
  const std::string id = MethodName(method);
  header.insert(header.end(), id.begin(), id.end());
  Put32(header, Size(packed));
  Put32(header, Size(original));
  Put32(header, 0x5A2E6000);  // 2025-01-14 12:00, MS-DOS time and date
  header.push_back(0x20);     // attribute: archive
  header.push_back(0);        // header level
  header.push_back(static_cast<uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  const uint16_t crc = Crc16(original);
  header.push_back(static_cast<uint8_t>(crc));
  header.push_back(static_cast<uint8_t>(crc >> 8));
  // The checksum is the byte sum, modulo 256, of the header body only. The two leading bytes (size
  // and checksum) are not included in either.
  uint8_t checksum = 0;
  for (const uint8_t b : header) checksum = static_cast<uint8_t>(checksum + b);
  Bytes out = {static_cast<uint8_t>(header.size()), checksum};
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), packed.begin(), packed.end());
  // The single zero byte where the next header's size would be is where ReadLzh's loop also stops.
  out.push_back(0);  // end of archive
  return out;
}

bool ToolRuns(const std::vector<std::string>& argv) {
  const std::optional<platform::ProcessResult> result = platform::RunProcess(argv);
  // Exit code 127 is taken to mean the command could not be found. Any other code, even a failure,
  // counts as the tool being present.
  return result.has_value() && result->exitCode != 127;
}

TEST(PackageLhaInterop, RealExtractorReadsOurStreams) {
  if (!ToolRuns({"lha", "--version"})) GTEST_SKIP() << "no `lha` extractor installed (Debian package lhasa)";
  ScratchFolder scratch;
  for (const uint32_t method : {kLhaMethodLh5, kLhaMethodLh7}) {
    for (const Sample& sample : Samples(method)) {
      // The empty sample is skipped, so only non-empty streams are handed to the external
      // extractor.
      if (sample.data.empty()) continue;
      SCOPED_TRACE(std::string(MethodName(method)) + " " + sample.name);
      const Bytes packed = zt::LhaEncode(sample.data, sample.options);
      const Bytes archive = LzhArchive(packed, sample.data, method, "data.bin");
      const std::string path = scratch.WriteFile(
          "ours.lzh", std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()));
      // The extractor writes the entry to standard output, which is compared with the sample byte
      // for byte.
      const std::optional<platform::ProcessResult> result = platform::RunProcess({"lha", "pq", path});
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->exitCode, 0) << result->err;
      ASSERT_EQ(result->out.size(), sample.data.size());
      // The captured output is chars, so each byte is cast to uint8_t before comparing; otherwise
      // bytes above 0x7F would mismatch where char is signed.
      EXPECT_TRUE(std::equal(sample.data.begin(), sample.data.end(), result->out.begin(),
                             [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
    }
  }
}

struct LzhEntry {
  std::string method;
  Bytes packed;
  uint32_t originalSize = 0;
};

// Entries of an archive whose headers are all of level 0 or 2.
std::vector<LzhEntry> ReadLzh(const std::string& bytes) {
  // Reads a byte as unsigned, so values above 0x7F do not sign-extend in the size arithmetic.
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  auto le32 = [&](size_t i) {
    return uint32_t{at(i)} | uint32_t{at(i + 1)} << 8 | uint32_t{at(i + 2)} << 16 | uint32_t{at(i + 3)} << 24;
  };
  std::vector<LzhEntry> entries;
  size_t pos = 0;
  // Stops at a zero size byte or when fewer than 22 bytes remain. With the 30-byte header from
  // LzhArchive, the level byte sits at offset 2+5+4+4+4+1 = 20, and the total header is 30 + 2 =
  // 32 bytes.
  while (pos + 22 <= bytes.size() && at(pos) != 0) {
    const uint8_t level = at(pos + 20);
    size_t headerSize = 0;
    if (level == 0)
      headerSize = size_t{at(pos)} + 2;
    else if (level == 2)
      headerSize = size_t{at(pos)} | size_t{at(pos + 1)} << 8;
    else
      return {};
    LzhEntry entry;
    // Method id at offset 2, packed size at 7 and original size at 11: the same layout for both
    // header levels.
    entry.method = bytes.substr(pos + 2, 5);
    const uint32_t packedSize = le32(pos + 7);
    entry.originalSize = le32(pos + 11);
    if (pos + headerSize + packedSize > bytes.size()) return {};
    entry.packed.assign(bytes.begin() + static_cast<ptrdiff_t>(pos + headerSize),
                        bytes.begin() + static_cast<ptrdiff_t>(pos + headerSize + packedSize));
    entries.push_back(std::move(entry));
    pos += headerSize + packedSize;
  }
  return entries;
}

TEST(PackageLhaInterop, DecodesStreamsOfARealArchiver) {
  if (!ToolRuns({"jlha"})) GTEST_SKIP() << "no `jlha` archiver installed (Debian package jlha-utils)";
  ScratchFolder scratch;
  const std::vector<Bytes> files = {zt::TextLike(150000, 21), zt::Runs(80000, 3000, 22), Periodic(6000, 10, 23),
                                    zt::SteepFrequencies(50000, 24), Bytes(100000, 0)};
  std::vector<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    names.push_back(
        scratch.WriteFile("file" + std::to_string(i) + ".bin",
                          std::string_view(reinterpret_cast<const char*>(files[i].data()), files[i].size())));
  }
  for (const uint32_t method : {kLhaMethodLh5, kLhaMethodLh7}) {
    SCOPED_TRACE(MethodName(method));
    const std::string archive = scratch.Path(method == kLhaMethodLh5 ? "lh5.lzh" : "lh7.lzh");
    // co5 and co7 are the archiver's commands for writing -lh5- and -lh7- entries; all five files
    // go into one archive per method.
    std::vector<std::string> argv = {"jlha", method == kLhaMethodLh5 ? "co5" : "co7", archive};
    argv.insert(argv.end(), names.begin(), names.end());
    const std::optional<platform::ProcessResult> result = platform::RunProcess(argv);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->exitCode, 0) << result->out << result->err;
    // Entries come back in archive order, which the loop below assumes matches the order of
    // `files`.
    const std::vector<LzhEntry> entries = ReadLzh(scratch.ReadFile(archive));
    ASSERT_EQ(entries.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entries[i].method, MethodName(method));
      ASSERT_EQ(entries[i].originalSize, files[i].size());
      zt::GuardedBuffer out(files[i].size());
      // Each packed stream is decoded into a destination of the size recorded in its header, after
      // that size was checked against the file.
      ASSERT_TRUE(LhaDecode(entries[i].packed.data(), Size(entries[i].packed), out.data(), out.size(), method));
      EXPECT_EQ(out.Contents(), files[i]);
    }
  }
}

}  // namespace
}  // namespace zentrova
