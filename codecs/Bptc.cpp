// BC6H and BC7 block decoding; the formats are described in Bptc.h.
#include "codecs/Bptc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/ByteReader.h"

namespace zentrova::bptc {

namespace {

// The 128 bits of a block, read from the lowest bit up.
class BlockBits {
 public:
  // The block's low and high halves come from bytes 0 to 7 and 8 to 15, so block bit 0 is the
  // lowest bit of byte 0 and bit 127 the highest bit of byte 15.
  explicit BlockBits(std::span<const uint8_t> block) : low_(LoadU64le(block, 0)), high_(LoadU64le(block, 8)) {}

  // Reads one bit by absolute index and ignores the read position. Indices 0 to 63 come from low_
  // and 64 to 127 from high_ (shifted by at - 64).
  uint32_t Bit(uint32_t at) const { return static_cast<uint32_t>((at < 64 ? low_ >> at : high_ >> (at - 64)) & 1); }
  // The next n bits (n at most 16), the first one lowest.
  uint32_t Take(uint32_t n) {
    // Result bit i is block bit position_ + i. For example, with bits 5 and 6 set to 1 and 0 and
    // position 5, Take(2) returns 1. Take(0) returns 0 and leaves the position unchanged.
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) value |= Bit(position_ + i) << i;
    position_ += n;
    return value;
  }
  // Take and Skip advance this position, and Bit ignores it. DecodeBc6hHalves reads the endpoint
  // bits with Bit, so it must Skip past them before calling Take.
  uint32_t position() const { return position_; }
  void Skip(uint32_t n) { position_ += n; }
  // Block byte 0, whose low bits select the BC7 or BC6H mode.
  uint8_t FirstByte() const { return static_cast<uint8_t>(low_); }

 private:
  uint64_t low_;
  uint64_t high_;
  // Starts at the block's lowest bit.
  uint32_t position_ = 0;
};

// The subset of each pixel (row by row) in the 64 partitions of two and of
// three subsets.
constexpr std::array<std::string_view, 64> kTwoSubsets = {
    "0011001100110011", "0001000100010001", "0111011101110111", "0001001100110111", "0000000100010011",
    "0011011101111111", "0001001101111111", "0000000100110111", "0000000000010011", "0011011111111111",
    "0000000101111111", "0000000000010111", "0001011111111111", "0000000011111111", "0000111111111111",
    "0000000000001111", "0000100011101111", "0111000100000000", "0000000010001110", "0111001100010000",
    "0011000100000000", "0000100011001110", "0000000010001100", "0111001100110001", "0011000100010000",
    "0000100010001100", "0110011001100110", "0011011001101100", "0001011111101000", "0000111111110000",
    "0111000110001110", "0011100110011100", "0101010101010101", "0000111100001111", "0101101001011010",
    "0011001111001100", "0011110000111100", "0101010110101010", "0110100101101001", "0101101010100101",
    "0111001111001110", "0001001111001000", "0011001001001100", "0011101111011100", "0110100110010110",
    "0011110011000011", "0110011010011001", "0000011001100000", "0100111001000000", "0010011100100000",
    "0000001001110010", "0000010011100100", "0110110010010011", "0011011011001001", "0110001110011100",
    "0011100111000110", "0110110011001001", "0110001100111001", "0111111010000001", "0001100011100111",
    "0000111100110011", "0011001111110000", "0010001011101110", "0100010001110111",
};
// Each string holds one character per pixel, '0' to '2'. SubsetOf turns a character into the
// subset number by subtracting '0'.
constexpr std::array<std::string_view, 64> kThreeSubsets = {
    "0011001102212222", "0001001122112221", "0000200122112211", "0222002200110111", "0000000011221122",
    "0011001100220022", "0022002211111111", "0011001122112211", "0000000011112222", "0000111111112222",
    "0000111122222222", "0012001200120012", "0112011201120112", "0122012201220122", "0011011211221222",
    "0011200122002220", "0001001101121122", "0111001120012200", "0000112211221122", "0022002200221111",
    "0111011102220222", "0001000122212221", "0000001101220122", "0000110022102210", "0122012200110000",
    "0012001211222222", "0110122112210110", "0000011012211221", "0022110211020022", "0110011020022222",
    "0011012201220011", "0000200022112221", "0000000211221222", "0222002200120011", "0011001200220222",
    "0120012001200120", "0000111122220000", "0120120120120120", "0120201212010120", "0011220011220011",
    "0011112222000011", "0101010122222222", "0000000021212121", "0022112200221122", "0022001100220011",
    "0220122102201221", "0101222222220101", "0000212121212121", "0101010101012222", "0222011102220111",
    "0002111200021112", "0000211221122112", "0222011101110222", "0002111211120002", "0110011001102222",
    "0000000021122112", "0110011022222222", "0022001100110022", "0022112211220022", "0000000000002112",
    "0002000100020001", "0222122202221222", "0101222222222222", "0111201122012220",
};

// The anchor pixel of the second subset of two-subset partitions, and of
// the second and third subsets of three-subset ones.
constexpr uint8_t kAnchorTwo[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2, 2, 8,
                                    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8, 2, 2,
                                    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15};
// IsAnchor accepts a pixel that matches either this table or kAnchorThreeThird at the same
// partition index.
constexpr uint8_t kAnchorThreeSecond[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8, 6,  6, 6,  5,  3,  3,  3, 3,  8, 15, 3, 3, 6, 10, 5, 8,  8, 6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3,  3};
constexpr uint8_t kAnchorThreeThird[64] = {15, 8, 8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
                                           15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
                                           15, 3, 15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
                                           15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// Interpolation weights of 2-, 3- and 4-bit indices.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Chooses the weight table by index width. Any width other than 2 or 3 uses the 4-bit table.
// Masking the index keeps every lookup inside its table.
uint32_t Weight(uint32_t indexBits, uint32_t index) {
  switch (indexBits) {
    case 2:
      return kWeights2[index & 3];
    case 3:
      return kWeights3[index & 7];
    default:
      return kWeights4[index & 15];
  }
}

// Blends two endpoints in 64ths with rounding. Weight 0 gives e0 exactly, and weight 64 gives e1
// exactly, since (e1 x 64 + 32) >> 6 = e1. Example: e0 = 0, e1 = 255, weight 21 gives (5355 + 32)
// >> 6 = 84.
int32_t Interpolate(int32_t e0, int32_t e1, uint32_t weight) {
  return (e0 * (64 - static_cast<int32_t>(weight)) + e1 * static_cast<int32_t>(weight) + 32) >> 6;
}

// Pixels are numbered 0 to 15 row by row. A single-subset mode always yields subset 0.
uint32_t SubsetOf(uint32_t subsets, uint32_t partition, uint32_t pixel) {
  if (subsets == 2) return static_cast<uint32_t>(kTwoSubsets[partition][pixel] - '0');
  if (subsets == 3) return static_cast<uint32_t>(kThreeSubsets[partition][pixel] - '0');
  return 0;
}

// Pixel 0 is always the anchor of subset 0. An anchor's index is stored with one bit fewer,
// because its top bit is implicitly 0.
bool IsAnchor(uint32_t subsets, uint32_t partition, uint32_t pixel) {
  if (pixel == 0) return true;
  if (subsets == 2) return pixel == kAnchorTwo[partition];
  if (subsets == 3) return pixel == kAnchorThreeSecond[partition] || pixel == kAnchorThreeThird[partition];
  return false;
}

// ---------------------------------------------------------------------------
// BC7

struct Bc7Mode {
  // Field widths per mode. subsets is 1 to 3, and a width of 0 means the mode has no such field.
  uint8_t subsets, partitionBits, rotationBits, selectionBits, colourBits, alphaBits;
  bool endpointPBits, sharedPBits;
  uint8_t indexBits, secondaryBits;
};

// Indexed by the mode number, which is the position of the lowest set bit in block byte 0.
constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, true, false, 3, 0},  {2, 6, 0, 0, 6, 0, false, true, 3, 0},
    {3, 6, 0, 0, 5, 0, false, false, 2, 0}, {2, 6, 0, 0, 7, 0, true, false, 2, 0},
    {1, 0, 2, 1, 5, 6, false, false, 2, 3}, {1, 0, 2, 0, 7, 8, false, false, 2, 2},
    {1, 0, 0, 0, 7, 7, true, false, 4, 0},  {2, 6, 0, 0, 5, 5, true, false, 2, 0},
};

// A value of `bits` bits (4 to 8) widened to 8 by repeating its top bits.
uint32_t Widen(uint32_t value, uint32_t bits) {
  // Example with 5 bits: 22 becomes 176 after the shift, and 176 | (176 >> 5) = 176 | 5 = 181. The
  // largest value, 31, gives 248 | 7 = 255, so full scale maps to 255.
  value <<= 8 - bits;
  return value | value >> bits;
}

// ---------------------------------------------------------------------------
// BC6H

struct Bc6hMode {
  // DecodeBc6hHalves matches this code against block byte 0.
  uint8_t code;  // the low 2 or 5 bits of the block
  // When true, every endpoint after the first is a delta from endpoint 0.
  bool transformed;
  uint8_t partitionBits;
  // Width of endpoint 0, and the precision at which endpoints are unquantized.
  uint8_t endpointBits;
  // Widths of the other endpoints' red, green and blue fields.
  uint8_t deltaBits[3];  // red, green, blue
  // Where the bits after the mode's own go, in the notation of the format
  // description: v[a:b] takes the next bits of the block into bits b, then
  // b + 1 (or b - 1), up to a of v; m is the mode itself.
  std::string_view layout;
};

// The order must match Bc6hLayouts, which parses these entries by the same index.
constexpr Bc6hMode kBc6hModes[14] = {
    {0,
     true,
     5,
     10,
     {5, 5, 5},
     "m[1:0],g2[4],b2[4],b3[4],r0[9:0],g0[9:0],b0[9:0],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {1,
     true,
     5,
     7,
     {6, 6, 6},
     "m[1:0],g2[5],g3[4],g3[5],r0[6:0],b3[0],b3[1],b2[4],g0[6:0],b2[5],b3[2],g2[4],b0[6:0],b3[3],b3[5],b3[4],r1[5:0],"
     "g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {2,
     true,
     5,
     11,
     {5, 4, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[4:0],r0[10],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[3:0],b0[10],b3[1],b2[3:0],"
     "r2[4:0],b3[2],r3[4:0],b3[3]"},
    {6,
     true,
     5,
     11,
     {4, 5, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],g3[4],g2[3:0],g1[4:0],g0[10],g3[3:0],b1[3:0],b0[10],b3[1],b2[3:0],"
     "r2[3:0],b3[0],b3[2],r3[3:0],g2[4],b3[3]"},
    {10,
     true,
     5,
     11,
     {4, 4, 5},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],b2[4],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[4:0],b0[10],b2[3:0],"
     "r2[3:0],b3[1],b3[2],r3[3:0],b3[4],b3[3]"},
    {14,
     true,
     5,
     9,
     {5, 5, 5},
     "m[4:0],r0[8:0],b2[4],g0[8:0],g2[4],b0[8:0],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {18,
     true,
     5,
     8,
     {6, 5, 5},
     "m[4:0],r0[7:0],g3[4],b2[4],g0[7:0],b3[2],g2[4],b0[7:0],b3[3],b3[4],r1[5:0],g2[3:0],g1[4:0],b3[0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[5:0],r3[5:0]"},
    {22,
     true,
     5,
     8,
     {5, 6, 5},
     "m[4:0],r0[7:0],b3[0],b2[4],g0[7:0],g2[5],g2[4],b0[7:0],g3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[5:0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {26,
     true,
     5,
     8,
     {5, 5, 6},
     "m[4:0],r0[7:0],b3[1],b2[4],g0[7:0],b2[5],g2[4],b0[7:0],b3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],"
     "b1[5:0],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {30,
     false,
     5,
     6,
     {6, 6, 6},
     "m[4:0],r0[5:0],g3[4],b3[0],b3[1],b2[4],g0[5:0],g2[5],b2[5],b3[2],g2[4],b0[5:0],g3[5],b3[3],b3[5],b3[4],r1[5:0],"
     "g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {3, false, 0, 10, {10, 10, 10}, "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[9:0],g1[9:0],b1[9:0]"},
    {7, true, 0, 11, {9, 9, 9}, "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[8:0],r0[10],g1[8:0],g0[10],b1[8:0],b0[10]"},
    {11,
     true,
     0,
     12,
     {8, 8, 8},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[7:0],r0[10:11],g1[7:0],g0[10:11],b1[7:0],b0[10:11]"},
    {15,
     true,
     0,
     16,
     {4, 4, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10:15],g1[3:0],g0[10:15],b1[3:0],b0[10:15]"},
};

// The layout of a mode as one destination per block bit: endpoint value
// (endpoint x 3 + channel) x 16 + bit, or kModeBit for the mode's own bits.
constexpr uint8_t kModeBit = 0xFF;
// The entries in use are destination[0] to [bits - 1]. Each entry names the place of one block
// bit, counted from bit 0.
struct Bc6hLayout {
  std::array<uint8_t, 82> destination{};
  uint32_t bits = 0;
};

// Reads decimal digits starting at `at` and leaves `at` just past them. It returns 0 when no digit
// is there.
int32_t ParseNumber(std::string_view text, size_t& at) {
  int32_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
  return value;
}

// Expands a layout string into one destination per block bit, in block order. Example: "r1[4]" is
// endpoint 1, channel 0, so value 3 and destination 3 x 16 + 4 = 52; decoding puts it in e[52 >>
// 4] = e[3], bit 52 & 15 = 4. The largest destination, endpoint 3 blue bit 15, is 11 x 16 + 15 =
// 191, so it never equals kModeBit.
Bc6hLayout ParseLayout(std::string_view text) {
  Bc6hLayout layout;
  size_t at = 0;
  while (at < text.size()) {
    const char channel = text[at++];
    uint8_t value = kModeBit;
    if (channel != 'm') {
      // Only 'm' has no endpoint digit. Channel 'r' maps to 0, 'g' to 1, and any other letter to
      // 2.
      const int32_t endpoint = text[at++] - '0';
      const int32_t component = channel == 'r' ? 0 : channel == 'g' ? 1 : 2;
      value = static_cast<uint8_t>(endpoint * 3 + component);
    }
    ++at;  // '['
    const int32_t high = ParseNumber(text, at);
    int32_t low = high;
    // With a single bit such as "g2[4]", low stays equal to high.
    if (text[at] == ':') {
      ++at;
      low = ParseNumber(text, at);
    }
    // After the last item this moves one past the end of the string, which still ends the loop.
    at += 2;  // "]," (or "]" at the end)
    const int32_t step = high >= low ? 1 : -1;
    // Emits bits from low towards high, both ends included. Example: "r0[10:11]" gives high 10,
    // low 11 and step -1, so the first block bit lands in bit 11 and the next in bit 10.
    for (int32_t bit = low;; bit += step) {
      layout.destination[layout.bits++] =
          value == kModeBit ? kModeBit : static_cast<uint8_t>(value * 16 + static_cast<uint32_t>(bit));
      if (bit == high) break;
    }
  }
  return layout;
}

// The layouts are parsed once, on the first call, and reused afterwards.
const std::array<Bc6hLayout, 14>& Bc6hLayouts() {
  static const std::array<Bc6hLayout, 14> layouts = [] {
    std::array<Bc6hLayout, 14> parsed;
    for (size_t i = 0; i < parsed.size(); ++i) parsed[i] = ParseLayout(kBc6hModes[i].layout);
    return parsed;
  }();
  return layouts;
}

// Keeps the low `bits` bits and reads them as two's complement. Example with 5 bits: 30 becomes
// (30 ^ 16) - 16 = -2, while 5 becomes (5 ^ 16) - 16 = 5.
int32_t SignExtend(int32_t value, uint32_t bits) {
  const int32_t sign = int32_t{1} << (bits - 1);
  value &= (sign << 1) - 1;
  return (value ^ sign) - sign;
}

// Stretches a `bits`-wide endpoint to 16 bits: 0 stays 0 and the maximum becomes 0xFFFF (0x7FFF in
// magnitude when signed). Otherwise it computes ((v << 15) + 0x4000) >> (bits - 1). Example: 10
// bits and 512 give 16793600 >> 9 = 32800. Signed values are scaled by magnitude and the sign is
// restored afterwards.
int32_t Unquantize(int32_t value, uint32_t bits, bool isSigned) {
  if (!isSigned) {
    if (bits >= 15) return value;
    if (value == 0) return 0;
    if (value == (int32_t{1} << bits) - 1) return 0xFFFF;
    return ((value << 15) + 0x4000) >> (bits - 1);
  }
  if (bits >= 16) return value;
  const bool negative = value < 0;
  if (negative) value = -value;
  int32_t result = 0;
  if (value == 0) {
    result = 0;
  } else if (value >= (int32_t{1} << (bits - 1)) - 1) {
    result = 0x7FFF;
  } else {
    result = ((value << 15) + 0x4000) >> (bits - 1);
  }
  return negative ? -result : result;
}

// Scales the interpolated value into a half-float bit pattern. The unsigned factor is 31/64, so
// 0xFFFF becomes 0x7BFF. The signed factor is 31/32, so 0x7FFF also becomes 0x7BFF, with 0x8000
// set for negative values.
uint16_t FinishUnquantize(int32_t value, bool isSigned) {
  if (!isSigned) return static_cast<uint16_t>((value * 31) >> 6);
  if (value < 0) return static_cast<uint16_t>(0x8000 | ((-value * 31) >> 5));
  return static_cast<uint16_t>((value * 31) >> 5);
}

}  // namespace

// Writes 16 pixels of 4 bytes each (B, G, R, A), row by row, 64 bytes in all. A first byte of 0
// has no mode bit, and the whole block then decodes to zeros.
void DecodeBc7Block(std::span<const uint8_t> block, uint8_t* out) {
  BlockBits bits(block);
  const uint8_t first = bits.FirstByte();
  if (first == 0) {
    std::memset(out, 0, 64);
    return;
  }
  uint32_t modeNumber = 0;
  while (((first >> modeNumber) & 1) == 0) ++modeNumber;
  const Bc7Mode& mode = kBc7Modes[modeNumber];
  bits.Skip(modeNumber + 1);
  // Modes without a partition, rotation or selection field take 0 bits, and these values are then
  // 0.
  const uint32_t partition = bits.Take(mode.partitionBits);
  const uint32_t rotation = bits.Take(mode.rotationBits);
  const uint32_t selection = bits.Take(mode.selectionBits);

  const uint32_t endpoints = 2u * mode.subsets;
  uint32_t e[6][4] = {};
  // Colours are stored channel by channel: all reds, then all greens, then all blues, then all
  // alphas.
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t k = 0; k < endpoints; ++k) e[k][c] = bits.Take(mode.colourBits);
  }
  for (uint32_t k = 0; k < endpoints; ++k) e[k][3] = bits.Take(mode.alphaBits);
  const uint32_t channels = mode.alphaBits != 0 ? 4 : 3;
  if (mode.endpointPBits || mode.sharedPBits) {
    uint32_t p = 0;
    for (uint32_t k = 0; k < endpoints; ++k) {
      // With endpoint p-bits, every endpoint reads its own bit. With a shared p-bit, one bit is
      // read at each even endpoint and reused by the odd endpoint after it, so each subset shares
      // one bit.
      if (mode.endpointPBits || k % 2 == 0) p = bits.Take(1);
      for (uint32_t c = 0; c < channels; ++c) e[k][c] = e[k][c] << 1 | p;
    }
  }
  const uint32_t pBit = mode.endpointPBits || mode.sharedPBits ? 1 : 0;
  for (uint32_t k = 0; k < endpoints; ++k) {
    // The p-bit makes each field one bit wider. Mode 6, for example, widens 7 + 1 = 8 bits, which
    // leaves the value unchanged. Modes without alpha get alpha 255.
    for (uint32_t c = 0; c < 3; ++c) e[k][c] = Widen(e[k][c], mode.colourBits + pBit);
    e[k][3] = mode.alphaBits != 0 ? Widen(e[k][3], mode.alphaBits + pBit) : 255;
  }

  uint32_t primary[16];
  uint32_t secondary[16] = {};
  for (uint32_t i = 0; i < 16; ++i) {
    // Indices are read in pixel order straight after the endpoints and p-bits.
    primary[i] = bits.Take(mode.indexBits - (IsAnchor(mode.subsets, partition, i) ? 1 : 0));
  }
  // Only modes with a second index set reach this loop. There, pixel 0 is that set's only anchor.
  for (uint32_t i = 0; mode.secondaryBits != 0 && i < 16; ++i)
    secondary[i] = bits.Take(mode.secondaryBits - (i == 0 ? 1 : 0));

  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t s = SubsetOf(mode.subsets, partition, i);
    uint32_t colourWeight = Weight(mode.indexBits, primary[i]);
    uint32_t alphaWeight = colourWeight;
    if (mode.secondaryBits != 0) {
      alphaWeight = Weight(mode.secondaryBits, secondary[i]);
      // A nonzero selection makes the second index set drive the colour and the first drive the
      // alpha.
      if (selection != 0) std::swap(colourWeight, alphaWeight);
    }
    uint32_t rgba[4];
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t w = c < 3 ? colourWeight : alphaWeight;
      rgba[c] = static_cast<uint32_t>(
          Interpolate(static_cast<int32_t>(e[2 * size_t{s}][c]), static_cast<int32_t>(e[2 * size_t{s} + 1][c]), w));
    }
    // Rotation 1, 2 or 3 swaps alpha with red, green or blue after interpolation.
    if (rotation != 0) std::swap(rgba[rotation - 1], rgba[3]);
    uint8_t* pixel = out + 4 * size_t{i};
    pixel[0] = static_cast<uint8_t>(rgba[2]);
    pixel[1] = static_cast<uint8_t>(rgba[1]);
    pixel[2] = static_cast<uint8_t>(rgba[0]);
    pixel[3] = static_cast<uint8_t>(rgba[3]);
  }
}

// Writes 16 pixels of 3 half-float patterns each (R, G, B), 48 values in all.
void DecodeBc6hHalves(std::span<const uint8_t> block, bool isSigned, uint16_t* out) {
  BlockBits bits(block);
  const uint8_t first = bits.FirstByte();
  // Low bits 0 or 1 form a 2-bit mode code, while 2 or 3 start a 5-bit code. Example: first byte
  // 0x0E has low bits 2, so the code is 14, which is table index 5.
  const uint32_t code = (first & 3) < 2 ? (first & 3u) : (first & 0x1Fu);
  size_t modeIndex = 0;
  while (modeIndex < 14 && kBc6hModes[modeIndex].code != code) ++modeIndex;
  // Any code that is missing from the table yields all-zero halves.
  if (modeIndex == 14) {  // reserved
    std::fill_n(out, 48, uint16_t{0});
    return;
  }
  const Bc6hMode& mode = kBc6hModes[modeIndex];
  const Bc6hLayout& layout = Bc6hLayouts()[modeIndex];

  int32_t e[12] = {};
  // Scatters block bits into e: entries 0 to 2 are endpoint 0's red, green and blue, 3 to 5 are
  // endpoint 1's, and so on. Mode bits are skipped.
  for (uint32_t at = 0; at < layout.bits; ++at) {
    const uint8_t to = layout.destination[at];
    if (to != kModeBit) e[to >> 4] |= static_cast<int32_t>(bits.Bit(at) << (to & 15));
  }
  bits.Skip(layout.bits);
  const uint32_t partition = bits.Take(mode.partitionBits);
  // A mode with a partition field has two regions and four endpoints; otherwise it has one region
  // and two endpoints.
  const uint32_t regions = mode.partitionBits != 0 ? 2 : 1;
  const uint32_t endpoints = 2 * regions;

  if (isSigned) {
    for (uint32_t c = 0; c < 3; ++c) e[c] = SignExtend(e[c], mode.endpointBits);
  }
  // Deltas are signed in transformed modes. In the signed format, untransformed endpoints are
  // signed as well.
  if (isSigned || mode.transformed) {
    for (uint32_t k = 1; k < endpoints; ++k) {
      for (uint32_t c = 0; c < 3; ++c) e[3 * k + c] = SignExtend(e[3 * k + c], mode.deltaBits[c]);
    }
  }
  if (mode.transformed) {
    const int32_t mask = (int32_t{1} << mode.endpointBits) - 1;
    for (uint32_t k = 1; k < endpoints; ++k) {
      for (uint32_t c = 0; c < 3; ++c) {
        int32_t& v = e[3 * k + c];
        // The delta is added to endpoint 0 and wrapped to endpointBits. Example with 10 bits: 1020
        // + 10 = 1030 wraps to 6, while 1020 - 8 gives 1012.
        v = (e[c] + v) & mask;
        if (isSigned) v = SignExtend(v, mode.endpointBits);
      }
    }
  }
  for (uint32_t k = 0; k < 3 * endpoints; ++k) e[k] = Unquantize(e[k], mode.endpointBits, isSigned);

  // The index width makes the bit count come out exact. For mode 0, 77 layout bits plus 5
  // partition bits plus 46 index bits end at bit 128.
  const uint32_t indexBits = regions == 2 ? 3 : 4;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t index = bits.Take(indexBits - (IsAnchor(regions, partition, i) ? 1 : 0));
    const uint32_t s = SubsetOf(regions, partition, i);
    const uint32_t w = Weight(indexBits, index);
    for (uint32_t c = 0; c < 3; ++c) {
      // Region s blends endpoint 2s (e[6s..]) with endpoint 2s + 1 (e[6s + 3..]).
      out[3 * i + c] = FinishUnquantize(Interpolate(e[6 * s + c], e[6 * s + 3 + c], w), isSigned);
    }
  }
}

// Clamps a half value to the range 0 to 1 and maps it to 0 to 255 with rounding. Example: 0x3800
// (0.5) has exponent 14, so shift 11 gives (261120 + 1024) >> 11 = 128.
uint8_t HalfToByte(uint16_t half) {
  if (half & 0x8000) return 0;     // negative (or negative zero)
  if (half >= 0x3C00) return 255;  // 1.0 and above
  const uint32_t exponent = half >> 10;
  const uint32_t mantissa = half & 0x3FF;
  // value x 255 rounded: subnormals are mantissa x 2^-24, normal numbers
  // (1024 + mantissa) x 2^(exponent - 25).
  if (exponent == 0) return static_cast<uint8_t>((mantissa * 255 + (1u << 23)) >> 24);
  const uint32_t shift = 25 - exponent;
  return static_cast<uint8_t>(((1024 + mantissa) * 255 + (1u << (shift - 1))) >> shift);
}

// Writes 16 pixels of 3 bytes each in B, G, R order, swapping the R, G, B order of the half
// values.
void DecodeBc6hBlock(std::span<const uint8_t> block, bool isSigned, uint8_t* out) {
  uint16_t halves[48];
  DecodeBc6hHalves(block, isSigned, halves);
  for (size_t i = 0; i < 16; ++i) {
    out[3 * i] = HalfToByte(halves[3 * i + 2]);
    out[3 * i + 1] = HalfToByte(halves[3 * i + 1]);
    out[3 * i + 2] = HalfToByte(halves[3 * i]);
  }
}

}  // namespace zentrova::bptc
