// Test-side encoder of the runtime library's adaptive-Huffman LZ stream
// (the format is described in runtime/Unpak.h). No encoder is part of the
// product; this one exists to build test and fuzz inputs and to round-trip
// data through the decoder. Its model is written here on its own, from the
// format description, so that a fault in the decoder's model does not hide
// behind the same fault in the encoder.
//
// Header-only so that the benchmarks can use it too.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "LzMatchFinder.h"

namespace zentrova::test {

inline constexpr unsigned kUnpakSymbolCount = 321;
inline constexpr unsigned kUnpakMinMatch = 3;
inline constexpr unsigned kUnpakMaxMatch = 67;
inline constexpr unsigned kUnpakMaxDistance = 4095;
inline constexpr unsigned kUnpakEndPosition = 4095;

// The prefix code of a position's upper 6 bits, as the bits go into the
// stream (first bit first).
inline constexpr std::string_view kUnpakPositionCode[64] = {
    "111",      "1011",     "1101",     "1100",     "01111",    "10011",    "10101",    "10001",
    "01110",    "10010",    "10100",    "10000",    "010111",   "011011",   "010011",   "010101",
    "011001",   "010001",   "010110",   "011010",   "010010",   "010100",   "011000",   "010000",
    "0011111",  "0001111",  "0010111",  "0011011",  "0001011",  "0010011",  "0011101",  "0001101",
    "0010101",  "0011001",  "0001001",  "0010001",  "0011110",  "0001110",  "0010110",  "0011010",
    "0001010",  "0010010",  "0011100",  "0001100",  "0010100",  "0011000",  "0001000",  "0010000",
    "00001111", "00000111", "00001011", "00000011", "00001101", "00000101", "00001001", "00000001",
    "00001110", "00000110", "00001010", "00000010", "00001100", "00000100", "00001000", "00000000",
};

// The adaptive tree: leaves of all 321 symbols, node 640 the root, node
// counts kept in increasing order by swapping a growing node past its equals.
class UnpakModel {
 public:
  static constexpr unsigned kNodes = 2 * kUnpakSymbolCount - 1;  // 641
  static constexpr unsigned kRoot = kNodes - 1;

  UnpakModel() {
    // Leaves first, then each new node takes the next two unpaired nodes.
    for (unsigned s = 0; s < kUnpakSymbolCount; ++s) {
      weight_[s] = 1;
      first_[s] = kNodes + s;
      up_[kNodes + s] = s;
    }
    unsigned next = 0;
    for (unsigned node = kUnpakSymbolCount; node < kNodes; ++node, next += 2) {
      weight_[node] = weight_[next] + weight_[next + 1];
      first_[node] = next;
      up_[next] = node;
      up_[next + 1] = node;
    }
    up_[kRoot] = 0;
    weight_[kNodes] = 0xFFFF;
  }

  // The code of a symbol in the current tree, first bit first.
  std::vector<uint8_t> Code(unsigned symbol) const {
    std::vector<uint8_t> bits;
    for (unsigned node = up_[kNodes + symbol]; node != kRoot;) {
      const unsigned parent = up_[node];
      bits.push_back(static_cast<uint8_t>(node - first_[parent]));
      node = parent;
    }
    std::reverse(bits.begin(), bits.end());
    return bits;
  }

  // Counts the symbol, rescaling first when the root has reached 0x8000.
  void Update(unsigned symbol) {
    if (weight_[kRoot] == 0x8000) Rescale();
    Bump(up_[kNodes + symbol]);
  }

  unsigned RootCount() const { return weight_[kRoot]; }
  // How many rescales the model has made.
  unsigned rescales() const { return rescales_; }

 private:
  void Bump(unsigned node) {
    for (;;) {
      const unsigned grown = weight_[node] + 1;
      if (grown > weight_[node + 1]) {
        // node + 1 .. last all hold grown - 1: trade places with the last.
        unsigned last = node + 1;
        while (weight_[last + 1] == grown - 1) ++last;
        SwapSubtrees(node, last);
        weight_[last] = grown;
        node = last;
      } else {
        weight_[node] = grown;
      }
      node = up_[node];
      if (node == 0) return;
    }
  }

  // Exchanges what hangs below two positions (their counts stay with the
  // positions, the caller sets the grown one).
  void SwapSubtrees(unsigned a, unsigned b) {
    const unsigned childA = first_[a];
    const unsigned childB = first_[b];
    Adopt(b, childA);
    Adopt(a, childB);
    first_[a] = childB;
    first_[b] = childA;
  }

  void Adopt(unsigned parent, unsigned child) {
    up_[child] = parent;
    if (child < kNodes) up_[child + 1] = parent;
  }

  void Rescale() {
    ++rescales_;
    for (unsigned s = 0; s < kUnpakSymbolCount; ++s) {
      const unsigned leaf = up_[kNodes + s];
      if (weight_[leaf] % 2 != 0) Bump(leaf);
    }
    for (unsigned node = 0; node < kNodes; ++node) weight_[node] /= 2;
  }

  std::array<unsigned, kNodes + 1> weight_{};
  std::array<unsigned, kNodes> first_{};
  std::array<unsigned, kNodes + kUnpakSymbolCount> up_{};
  unsigned rescales_ = 0;
};

// Writes the symbols and positions of a stream. Typical use:
//   UnpakStreamWriter w;
//   w.Literal('a'); w.Match(9, 1); w.End();
//   std::vector<uint8_t> block = w.Finish(10);
class UnpakStreamWriter {
 public:
  void Literal(uint8_t byte) { Symbol(byte); }

  // A match of 3 to 67 bytes from 1 to 4,095 bytes back.
  void Match(unsigned length, unsigned distance) {
    if (length < kUnpakMinMatch || length > kUnpakMaxMatch || distance < 1 || distance > kUnpakMaxDistance) {
      throw std::invalid_argument("match outside the format's range");
    }
    Symbol(length + 253);
    Position(distance - 1);
  }

  // The end marker: any length symbol (256 to 320), then position 4095.
  void End(unsigned lengthSymbol = 256) {
    Symbol(lengthSymbol);
    Position(kUnpakEndPosition);
  }

  // Raw bits, first bit least significant (for damaged streams).
  void Bits(uint32_t value, unsigned count) {
    for (unsigned k = 0; k < count; ++k) Bit((value >> k) & 1u);
  }

  // The block: the size field, then the stream padded to whole bytes.
  std::vector<uint8_t> Finish(uint32_t declaredSize) const {
    std::vector<uint8_t> block(4 + bytes_.size());
    for (size_t k = 0; k < 4; ++k) block[k] = static_cast<uint8_t>(declaredSize >> (8 * k));
    std::copy(bytes_.begin(), bytes_.end(), block.begin() + 4);
    return block;
  }

  size_t symbols() const { return symbols_; }
  size_t bitCount() const { return bits_; }
  const UnpakModel& model() const { return model_; }

 private:
  void Symbol(unsigned symbol) {
    for (uint8_t bit : model_.Code(symbol)) Bit(bit);
    model_.Update(symbol);
    ++symbols_;
  }

  void Position(unsigned position) {
    for (char c : kUnpakPositionCode[position >> 6]) Bit(c == '1' ? 1u : 0u);
    Bits(position & 63u, 6);
  }

  void Bit(unsigned bit) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (bit != 0) bytes_.back() = static_cast<uint8_t>(bytes_.back() | 1u << (bits_ % 8));
    ++bits_;
  }

  UnpakModel model_;
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
  size_t symbols_ = 0;
};

struct UnpakEncodeOptions {
  bool matches = true;            // false: literals only
  size_t maxChain = 32;           // match search effort
  unsigned endSymbol = 256;       // the length symbol before the end marker
  size_t* symbolCount = nullptr;  // receives the symbols coded, end marker included
};

// A whole block for `data`: greedy matches (when enabled), then the end
// marker; the size field holds data.size().
inline std::vector<uint8_t> UnpakEncode(std::span<const uint8_t> data, const UnpakEncodeOptions& options = {}) {
  UnpakStreamWriter writer;
  LzMatchFinder finder(data.data(), data.size(), kUnpakMaxDistance, kUnpakMinMatch, kUnpakMaxMatch, options.maxChain);
  for (size_t pos = 0; pos < data.size();) {
    const LzMatch match = options.matches ? finder.Find(pos) : LzMatch{};
    if (match.length >= kUnpakMinMatch) {
      writer.Match(static_cast<unsigned>(match.length), static_cast<unsigned>(match.distance));
      finder.InsertRange(pos, pos + match.length);
      pos += match.length;
    } else {
      writer.Literal(data[pos]);
      finder.Insert(pos++);
    }
  }
  writer.End(options.endSymbol);
  if (options.symbolCount != nullptr) *options.symbolCount = writer.symbols();
  return writer.Finish(static_cast<uint32_t>(data.size()));
}

}  // namespace zentrova::test
