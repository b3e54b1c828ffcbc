// Test-side LS writers (KoeiLsWriters.h).
#include "tests/support/KoeiLsWriters.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "tests/support/LzMatchFinder.h"

namespace zentrova::testkit {

namespace {

// The buffer must already reach at + 4, because this writes in place and does not grow it; both
// package writers size the record area before filling it.
void PutU32be(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

// k for a number: 2^k - 2 <= n < 2^(k + 1) - 2.
uint32_t ValueBits(uint64_t number) {
  // Finds the smallest k of at least 1 with number < 2^(k+1) - 2. For 5: at k = 1 the bound is 2,
  // and 5 is not below it; at k = 2 the bound is 6, so k = 2. That leaves value 5 - 2 = 3, written
  // as "10 11". For 0, k = 1 and the value is 0.
  uint32_t k = 1;
  while (number >= (uint64_t{1} << (k + 1)) - 2) ++k;
  return k;
}

// Lays out 272 bytes: the signature in bytes 0-3 (cut to 4, zero-filled if shorter), zeros at
// 4-15, and the 256-byte table at 16-271.
Bytes Header(const LsTable& table, const std::string& signature) {
  Bytes out(272, 0);
  std::copy_n(signature.begin(), std::min<size_t>(4, signature.size()), out.begin());
  std::copy(table.begin(), table.end(), out.begin() + 16);
  return out;
}

}  // namespace

LsTable IdentityLsTable() {
  LsTable table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}

LsTable ShuffledLsTable(uint64_t seed) {
  LsTable table = IdentityLsTable();
  std::mt19937_64 random(seed);
  std::shuffle(table.begin(), table.end(), random);
  return table;
}

// A fresh zero byte is appended whenever bits_ is a multiple of 8, so unwritten low bits stay 0
// and the last byte comes out zero-padded.
void LsBitWriter::Bit(uint32_t bit) {
  if (bits_ % 8 == 0) bytes_.push_back(0);
  if (bit != 0) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
  ++bits_;
}

// Writes the low `count` bits of value, the highest first; higher bits of value are dropped.
void LsBitWriter::Bits(uint64_t value, uint32_t count) {
  for (uint32_t i = count; i > 0; --i) Bit(static_cast<uint32_t>((value >> (i - 1)) & 1));
}

void LsBitWriter::RawNumber(uint32_t valueBits, uint64_t value) {
  for (uint32_t i = 1; i < valueBits; ++i) Bit(1);
  Bit(0);
  Bits(value, valueBits);
}

// Subtracts the code's base 2^k - 2. For 6: k = 3 (base 6), value 0, giving the bits "110 000".
void LsBitWriter::Number(uint64_t number) {
  const uint32_t k = ValueBits(number);
  RawNumber(k, number - ((uint64_t{1} << k) - 2));
}

// Distance is coded as distance + 256, so it always lands at or above the literal codes 0-255.
// Length is coded minus 3, so distance 1 and length 3 write Number(257) and then Number(0).
void LsBitWriter::Match(uint64_t distance, uint64_t length) {
  Number(distance + 256);
  Number(length - 3);
}

// Repeats Number's arithmetic but emits characters, with a space between the prefix and the value
// bits.
std::string LsNumberBits(uint64_t number) {
  const uint32_t k = ValueBits(number);
  const uint64_t value = number - ((uint64_t{1} << k) - 2);
  std::string out(k - 1, '1');
  out += "0 ";
  for (uint32_t i = k; i > 0; --i) out += ((value >> (i - 1)) & 1) != 0 ? '1' : '0';
  return out;
}

// The table is scanned from the end down, so a byte listed twice keeps its lowest code. A byte
// that never appears keeps -1 and makes the literal path throw.
Bytes LsEncode(const Bytes& data, const LsTable& table, const LsEncodeOptions& options) {
  std::array<int, 256> code{};
  code.fill(-1);
  for (size_t k = table.size(); k > 0; --k) code[table[k - 1]] = static_cast<int>(k - 1);
  LsBitWriter out;
  test::LzMatchFinder finder(data.data(), data.size(), options.maxDistance, 3, options.maxLength, options.maxChain);
  size_t pos = 0;
  while (pos < data.size()) {
    test::LzMatch match;
    if (options.matches) match = finder.Find(pos);
    // Greedy: any match of 3 or more is taken at once. Every covered position then goes to the
    // finder, so later matches can refer back into it.
    if (match.length >= 3) {
      out.Match(match.distance, match.length);
      finder.InsertRange(pos, pos + match.length);
      pos += match.length;
      continue;
    }
    if (code[data[pos]] < 0) throw std::invalid_argument("byte missing from the literal table");
    out.Literal(static_cast<uint32_t>(code[data[pos]]));
    finder.Insert(pos);
    ++pos;
  }
  return out.Finish();
}

LsPackage WriteLsPackage(const std::vector<LsPackageEntry>& entries, const LsTable& table,
                         const std::string& signature) {
  LsPackage package;
  package.bytes = Header(table, signature);
  const size_t count = entries.size();
  package.bytes.resize(272 + 12 * count + 4, 0);
  for (size_t i = 0; i < count; ++i) {
    const LsPackageEntry& entry = entries[i];
    Bytes stored = entry.data;
    if (entry.pack) {
      stored = LsEncode(entry.data, table);
      // Readers tell packed from plain entries by the sizes differing. A 10-byte entry whose
      // stream is also 10 bytes is stored as 11. A plain entry keeps equal sizes.
      if (stored.size() == entry.data.size()) stored.push_back(0);
    }
    // Each entry is appended at the current end, so this size is its offset. The record holds
    // stored size, unpacked size and this offset, big-endian.
    const auto at = static_cast<uint32_t>(package.bytes.size());
    PutU32be(package.bytes, 272 + 12 * i, static_cast<uint32_t>(stored.size()));
    PutU32be(package.bytes, 272 + 12 * i + 4, static_cast<uint32_t>(entry.data.size()));
    PutU32be(package.bytes, 272 + 12 * i + 8, at);
    package.dataAt.push_back(at);
    package.storedSizes.push_back(static_cast<uint32_t>(stored.size()));
    package.bytes.insert(package.bytes.end(), stored.begin(), stored.end());
  }
  return package;
}

// Values are written as given and never checked against `data`; `data` begins at 272 + 12 × the
// record count + 4.
Bytes WriteLsRecords(const std::vector<std::array<uint32_t, 3>>& records, const Bytes& data, const LsTable& table,
                     const std::string& signature) {
  Bytes out = Header(table, signature);
  out.resize(272 + 12 * records.size() + 4, 0);
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t f = 0; f < 3; ++f) PutU32be(out, 272 + 12 * i + 4 * f, records[i][f]);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Entry i holds blue i, red 255 - i and green i / 2; entry 10 is 10, 245, 5.
Bytes KoeiPaletteRamp() {
  Bytes out(768);
  for (size_t i = 0; i < 256; ++i) {
    out[i * 3] = static_cast<uint8_t>(i);            // blue
    out[i * 3 + 1] = static_cast<uint8_t>(255 - i);  // red
    out[i * 3 + 2] = static_cast<uint8_t>(i / 2);    // green
  }
  return out;
}

// Takes the colour in red, green, blue order but stores it as blue, red, green.
Bytes KoeiPaletteSolid(uint8_t red, uint8_t green, uint8_t blue) {
  Bytes palette(768);
  for (size_t i = 0; i < 256; ++i) {
    palette[3 * i] = blue;
    palette[3 * i + 1] = red;
    palette[3 * i + 2] = green;
  }
  return palette;
}

// Width and height are little-endian; the indices are appended without checking them against width
// × height.
Bytes WriteStar8Entry(uint16_t width, uint16_t height, const Bytes& indices) {
  Bytes entry = {'*',
                 '8',
                 static_cast<uint8_t>(width),
                 static_cast<uint8_t>(width >> 8),
                 static_cast<uint8_t>(height),
                 static_cast<uint8_t>(height >> 8)};
  entry.insert(entry.end(), indices.begin(), indices.end());
  return entry;
}

Bytes Write16BitEntry(uint8_t width, uint8_t height, const Bytes& pixelBytes, uint8_t filler) {
  Bytes entry = {width, height, filler, filler, filler, filler};
  entry.insert(entry.end(), pixelBytes.begin(), pixelBytes.end());
  return entry;
}

// The header and gap are filled with 0xEE, so bytes 2-7, 10-11 and the gap are non-zero; the
// frames start at 14 + gap.
Bytes WriteEffectEntry(uint8_t frames, uint16_t width, uint16_t height, const Bytes& indices, uint32_t gap) {
  Bytes entry(14 + gap, 0xEE);
  entry[0] = 0;
  entry[1] = frames;
  entry[8] = static_cast<uint8_t>(width);
  entry[9] = static_cast<uint8_t>(width >> 8);
  entry[12] = static_cast<uint8_t>(height);
  entry[13] = static_cast<uint8_t>(height >> 8);
  entry.insert(entry.end(), indices.begin(), indices.end());
  return entry;
}

// Each value is seed + x + 3y, cut to 8 bits; with seed 0, x = 2 and y = 1 the value is 5.
Bytes PatternIndices(uint32_t width, uint32_t height, uint32_t seed) {
  Bytes indices(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) indices[size_t{y} * width + x] = static_cast<uint8_t>(seed + x + 3 * y);
  }
  return indices;
}

}  // namespace zentrova::testkit
