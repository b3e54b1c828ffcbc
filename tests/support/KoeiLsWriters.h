// Test-side writers of the KOEI LS files: the universal number code, LS
// streams (literals through a literal table, greedy LZ77 matches) and whole
// LS packages with their big-endian directory. Written from the format
// description, not from the product's code; the tests, the fuzz seeds and
// the benchmark share them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrova::testkit {

using Bytes = std::vector<uint8_t>;
using LsTable = std::array<uint8_t, 256>;

// The identity table (code k gives byte k), and a fixed permutation of it.
LsTable IdentityLsTable();
LsTable ShuffledLsTable(uint64_t seed);

// Bits, most significant first, bytes in order; the last byte is padded
// with 0 bits.
class LsBitWriter {
 public:
  void Bit(uint32_t bit);
  void Bits(uint64_t value, uint32_t count);
  // A number of the universal code: prefix of k - 1 ones and a 0, then k
  // value bits; v + 2^k - 2.
  void Number(uint64_t number);
  // The prefix and value bits of a code with `valueBits` value bits, even
  // one wider than the decoder accepts.
  void RawNumber(uint32_t valueBits, uint64_t value);
  void Literal(uint32_t code) { Number(code); }
  // A match: distance (>= 1 for a valid one) and the copy length (>= 3).
  void Match(uint64_t distance, uint64_t length);
  Bytes Finish() const { return bytes_; }
  size_t BitCount() const { return bits_; }

 private:
  Bytes bytes_;
  size_t bits_ = 0;
};

// The bits of one number as '0'/'1' characters, prefix and value apart
// ("10 11" for 5).
std::string LsNumberBits(uint64_t number);

struct LsEncodeOptions {
  bool matches = true;  // false: literals only
  uint32_t maxDistance = 1u << 16;
  uint32_t maxLength = 1u << 12;
  uint32_t maxChain = 16;
};

// An LS stream of `data`: each byte as the first code of the table that
// gives it (every byte must occur in the table), greedy matches of at least
// 3 bytes. Throws std::invalid_argument for a byte the table lacks.
Bytes LsEncode(const Bytes& data, const LsTable& table, const LsEncodeOptions& options = {});

struct LsPackageEntry {
  Bytes data;
  bool pack = true;  // packed (sizes differ) or plain (sizes equal)
};

struct LsPackage {
  Bytes bytes;
  std::vector<uint32_t> dataAt;       // per entry: offset of its data
  std::vector<uint32_t> storedSizes;  // per entry
};

// An LS package: header with `signature` and `table`, records, 4 closing
// zero bytes, then the entries in order. A packed entry whose stream
// happens to be as long as the data gets one padding byte (the decoder
// ignores what follows the last item), so that it still counts as packed.
LsPackage WriteLsPackage(const std::vector<LsPackageEntry>& entries, const LsTable& table,
                         const std::string& signature = "LS11");

// A package of plain records given as they stand (stored size, unpacked
// size, offset), with `data` after the closing bytes; for hostile
// directories.
Bytes WriteLsRecords(const std::vector<std::array<uint32_t, 3>>& records, const Bytes& data, const LsTable& table,
                     const std::string& signature = "LS11");

// A 768-byte KOEI palette (blue, red, green per entry) of a colour ramp.
Bytes KoeiPaletteRamp();

// A KOEI palette (blue, red, green per entry) whose every entry is the
// colour (red, green, blue) given.
Bytes KoeiPaletteSolid(uint8_t red, uint8_t green, uint8_t blue);

// The entries the LS picture sources read:
// a "*8" picture: "*8", u16 width, u16 height, then width x height indices
// (top row first, no padding);
Bytes WriteStar8Entry(uint16_t width, uint16_t height, const Bytes& indices);
// a 16-bit picture: width and height bytes, 4 bytes `filler`, then the
// pixel bytes as given (rows bottom to top);
Bytes Write16BitEntry(uint8_t width, uint8_t height, const Bytes& pixelBytes, uint8_t filler = 0);
// an effect strip: frame count at byte 1, u16 width at 8, u16 frame height
// at 12, `gap` unread bytes after the 14-byte header, then the frames'
// indices (frame after frame, top row first).
Bytes WriteEffectEntry(uint8_t frames, uint16_t width, uint16_t height, const Bytes& indices, uint32_t gap = 2);
// width x height indices of a diagonal pattern starting at `seed`.
Bytes PatternIndices(uint32_t width, uint32_t height, uint32_t seed);

}  // namespace zentrova::testkit
