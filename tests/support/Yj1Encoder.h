// Test-side encoder of YJ_1 streams (the format is described in
// formats/mkf/Yj1.h): one Huffman tree for the literals of the whole stream
// (codes limited to 16 bits), then blocks of at most 65,535 bytes, each
// stored or compressed with greedy LZ matches inside the block.
//
// Header-only so that the benchmarks can use it too.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <span>
#include <stdexcept>
#include <vector>

#include "LzMatchFinder.h"

namespace zentrova::test {

// The parameter tables of a compressed block.
struct Yj1Parameters {
  // Match lengths that get short codes. A match of L[0] bytes costs just the selector 00, and one
  // of L[1..3] costs selector s followed by a 0 bit. PutMatch checks L[0] first, so if a value
  // also appears in L[1..3], the L[0] code wins.
  std::array<uint16_t, 4> length{3, 4, 5, 6};          // L[0..3]
  // Distance widths are tried in order, and the first one wide enough is used. With the defaults,
  // distance 100 fails 4 bits (limit 15), fits 8 bits, and is written as selector 01 plus 8 bits.
  std::array<uint8_t, 4> distanceWidth{4, 8, 11, 14};  // D[0..3]
  // Used when a length is not in L[1..3]: selector s, a 1 bit, then the length in R[s] bits.
  std::array<uint8_t, 3> lengthWidth{4, 8, 16};        // R[1..3]
  // Widths for run counts that are neither K1 nor K0: selector s (1 to 3), then the count in C[s]
  // bits, taking the first width that fits.
  std::array<uint8_t, 3> countWidth{3, 8, 16};         // C[1..3]
  // A run count equal to K1 costs a single 1 bit. It is checked before K0.
  uint8_t countOne = 1;                                // K1
  // A run count equal to K0 costs 0 then 00. The block ends with a count of 0, so the default
  // makes that terminator three bits.
  uint8_t countZero = 0;                               // K0
};

enum class Yj1Blocks {
  // Stored blocks still get tokens, but their literals are not counted for the tree.
  kStored,      // every block stored
  // A compressed block whose 24-byte header plus bit stream would exceed 0xFFFF bytes falls back
  // to stored.
  kCompressed,  // every block compressed (stored when it would not fit)
  kAlternate,   // compressed, stored, compressed, ...
};

struct Yj1EncodeOptions {
  Yj1Blocks blocks = Yj1Blocks::kCompressed;
  // Checked at the start of Yj1EncodeDetailed, which throws outside this range. The last block
  // holds whatever is left.
  uint32_t blockSize = 0x4000;  // 1 to 65,535
  // false: compressed blocks get literal tokens only, though still coded through the Huffman tree.
  bool matches = true;
  // Handed to LzMatchFinder as its search limit.
  size_t maxChain = 32;
  Yj1Parameters parameters;
};

struct Yj1Encoded {
  std::vector<uint8_t> bytes;
  // Offsets into bytes, so tests can find and damage a given block.
  std::vector<size_t> blockOffsets;   // where each block header starts
  // Can differ from what the Yj1Blocks setting asked for when a block fell back to stored.
  std::vector<bool> blockCompressed;  // the kind each block ended up with
};

namespace yj1detail {

// Words of 16 bits filled from bit 15 down, stored little-endian.
class WordWriter {
 public:
  // Writes the low `width` bits of value, most significant first. Field(5, 3) puts 1, 0, 1 into
  // bits 15, 14 and 13 of a word.
  void Field(uint32_t value, unsigned width) {
    for (unsigned k = width; k-- > 0;) Bit((value >> k) & 1u);
  }
  void Bit(unsigned bit) {
    // used_ starts at 16, so the first bit opens the first word. Unused low bits of the last word
    // stay zero as padding.
    if (used_ == 16) {
      words_.push_back(0);
      used_ = 0;
    }
    if (bit != 0) words_.back() = static_cast<uint16_t>(words_.back() | 1u << (15 - used_));
    ++used_;
  }
  // Each word is written low byte first: a word 0xA000 becomes 00 A0.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (uint16_t w : words_) {
      out.push_back(static_cast<uint8_t>(w));
      out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
  }

 private:
  std::vector<uint16_t> words_;
  // Bits taken in the current word. 16 means that no word is open.
  unsigned used_ = 16;
};

// One parsed item: a literal byte, or a match with its length and distance (the unused fields stay
// zero).
struct Token {
  bool match = false;
  uint8_t literal = 0;
  uint32_t length = 0;
  uint32_t distance = 0;
};

// The literal tree: node 0 the root, children either nodes or bytes.
struct Tree {
  // Indexed by node number. A child is a node index or a byte value, depending on isNode; both fit
  // in uint8_t because 256 leaves need at most 255 internal nodes.
  std::vector<std::array<uint8_t, 2>> child;
  std::vector<std::array<bool, 2>> isNode;
  // Empty for bytes that never occur as literals in a compressed block.
  std::array<std::vector<uint8_t>, 256> code;  // bits from the root down
};

// Huffman code lengths for the byte frequencies, none longer than 16 bits
// (frequencies are flattened until they fit).
inline Tree BuildTree(std::array<uint64_t, 256> frequency) {
  std::vector<int> used;
  for (int b = 0; b < 256; ++b) {
    if (frequency[b] != 0) used.push_back(b);
  }
  // With no literals at all, byte 0 stands in so that the tree still has one node.
  if (used.empty()) used.push_back(0);
  Tree tree;
  // A single byte gets one node with that byte on both branches, so its code is the single bit 0.
  if (used.size() == 1) {
    tree.child = {{static_cast<uint8_t>(used[0]), static_cast<uint8_t>(used[0])}};
    tree.isNode = {{false, false}};
    tree.code[static_cast<size_t>(used[0])] = {0};
    return tree;
  }
  for (;;) {
    // Classic Huffman over (weight, item); items < 256 are bytes, the rest
    // merged pairs.
    struct Item {
      uint64_t weight;
      int id;
      // Ties on weight are broken by id, so equal inputs always give the same tree.
      bool operator>(const Item& o) const { return weight != o.weight ? weight > o.weight : id > o.id; }
    };
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int b : used) queue.push({frequency[static_cast<size_t>(b)], b});
    std::vector<std::array<int, 2>> merged;  // merged[k] is item 256 + k
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      merged.push_back({a.id, b.id});
      // Merged pairs take ids from 256 upward, keeping them apart from byte values.
      queue.push({a.weight + b.weight, 256 + static_cast<int>(merged.size()) - 1});
    }
    // Number the nodes breadth-first from the root so that the root is 0.
    const int root = queue.top().id;
    std::vector<int> order{root};
    // order grows while it is walked. Children are appended after their parent, so a node's path
    // is set before the node itself is visited.
    for (size_t i = 0; i < order.size(); ++i) {
      for (int c : merged[static_cast<size_t>(order[i] - 256)]) {
        if (c >= 256) order.push_back(c);
      }
    }
    std::vector<int> number(merged.size());
    // number maps a merged pair to its breadth-first position, which becomes its node index in the
    // output.
    for (size_t i = 0; i < order.size(); ++i) number[static_cast<size_t>(order[i] - 256)] = static_cast<int>(i);
    tree.child.assign(order.size(), {});
    tree.isNode.assign(order.size(), {});
    bool tooLong = false;
    std::vector<std::vector<uint8_t>> path(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const auto& pair = merged[static_cast<size_t>(order[i] - 256)];
      for (int b = 0; b < 2; ++b) {
        std::vector<uint8_t> bits = path[i];
        bits.push_back(static_cast<uint8_t>(b));
        if (pair[b] >= 256) {
          const int n = number[static_cast<size_t>(pair[b] - 256)];
          tree.child[i][b] = static_cast<uint8_t>(n);
          tree.isNode[i][b] = true;
          path[static_cast<size_t>(n)] = bits;
        } else {
          tree.child[i][b] = static_cast<uint8_t>(pair[b]);
          tree.isNode[i][b] = false;
          // The format allows codes of at most 16 bits. Checking the leaf codes is enough, since
          // every path ends at a leaf.
          if (bits.size() > 16) tooLong = true;
          tree.code[static_cast<size_t>(pair[b])] = bits;
        }
      }
    }
    if (!tooLong) return tree;
    // Halving and rounding up keeps every used byte nonzero while narrowing the gaps between
    // weights: 1 and 3 become 1 and 2. Then the loop rebuilds the tree.
    for (int b : used) frequency[static_cast<size_t>(b)] = (frequency[static_cast<size_t>(b)] + 1) / 2;
    tree = Tree{};
  }
}

// With the defaults, count 1 is a single 1 bit, count 0 is 000, and count 5 is 0, 01, then 101 in
// three bits. The width check for 32 or more avoids a shift of 32.
inline void PutCount(WordWriter& out, const Yj1Parameters& p, uint32_t count) {
  if (count == p.countOne) {
    out.Bit(1);
    return;
  }
  out.Bit(0);
  if (count == p.countZero) {
    out.Field(0, 2);
    return;
  }
  for (unsigned s = 1; s <= 3; ++s) {
    const unsigned width = p.countWidth[s - 1];
    if (width >= 32 || count < (1u << width)) {
      out.Field(s, 2);
      out.Field(count, width);
      return;
    }
  }
  throw std::invalid_argument("run count does not fit the count widths");
}

// Length code first, then distance code. With the defaults, length 4 at distance 100 is 01, 0,
// then 01 and 100 in 8 bits, for 13 bits.
inline void PutMatch(WordWriter& out, const Yj1Parameters& p, uint32_t length, uint32_t distance) {
  if (length == p.length[0]) {
    out.Field(0, 2);
  } else {
    bool done = false;
    for (unsigned s = 1; s <= 3 && !done; ++s) {
      if (length == p.length[s]) {
        out.Field(s, 2);
        out.Bit(0);
        done = true;
      }
    }
    for (unsigned s = 1; s <= 3 && !done; ++s) {
      const unsigned width = p.lengthWidth[s - 1];
      if (length < (1u << width)) {
        out.Field(s, 2);
        out.Bit(1);
        out.Field(length, width);
        done = true;
      }
    }
    if (!done) throw std::invalid_argument("match length does not fit the length widths");
  }
  for (unsigned t = 0; t < 4; ++t) {
    const unsigned width = p.distanceWidth[t];
    if (distance < (1u << width)) {
      out.Field(t, 2);
      out.Field(distance, width);
      return;
    }
  }
  throw std::invalid_argument("match distance does not fit the distance widths");
}

// The longest distance any selector can hold, used as the finder's window: 14 bits gives 16,383.
inline uint32_t MaxDistance(const Yj1Parameters& p) {
  unsigned width = 0;
  for (uint8_t w : p.distanceWidth) width = std::max<unsigned>(width, w);
  return (1u << width) - 1;
}

// The longest length any selector can hold, capped at 0xFFFF. The default widest of 16 bits gives
// 65,535.
inline uint32_t MaxLength(const Yj1Parameters& p) {
  unsigned width = 0;
  for (uint8_t w : p.lengthWidth) width = std::max<unsigned>(width, w);
  return std::min<uint32_t>((1u << width) - 1, 0xFFFF);
}

// Little-endian 16-bit append, used for every header field.
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace yj1detail

inline Yj1Encoded Yj1EncodeDetailed(std::span<const uint8_t> data, const Yj1EncodeOptions& options = {}) {
  using namespace yj1detail;
  // blockSize 0 would divide by zero in the block count below.
  if (options.blockSize == 0 || options.blockSize > 0xFFFF) throw std::invalid_argument("block size 1 to 65,535");
  const Yj1Parameters& p = options.parameters;
  // Ceiling division. Empty input gives no blocks at all.
  const size_t blockCount = (data.size() + options.blockSize - 1) / options.blockSize;
  // The block count goes into a 16-bit header field.
  if (blockCount > 0xFFFF) throw std::invalid_argument("too many blocks");

  // Parse every block that may be compressed; count the literals.
  LzMatchFinder finder(data.data(), data.size(), MaxDistance(p), 3, MaxLength(p), options.maxChain);
  // Parsing all blocks before writing is needed because the single literal tree comes first in the
  // output and depends on every compressed block's literals.
  std::vector<std::vector<Token>> tokens(blockCount);
  std::vector<bool> wantCompressed(blockCount);
  std::array<uint64_t, 256> frequency{};
  for (size_t b = 0; b < blockCount; ++b) {
    const size_t start = b * options.blockSize;
    const size_t end = std::min(data.size(), start + options.blockSize);
    wantCompressed[b] =
        options.blocks == Yj1Blocks::kCompressed || (options.blocks == Yj1Blocks::kAlternate && b % 2 == 0);
    for (size_t pos = start; pos < end;) {
      // The block start is passed along with pos. Stored blocks skip the search and get literal
      // tokens only.
      LzMatch match = options.matches && wantCompressed[b] ? finder.Find(pos, start) : LzMatch{};
      // A match may not run past the end of its block.
      match.length = std::min(match.length, end - pos);
      if (match.length >= 3) {
        tokens[b].push_back({true, 0, static_cast<uint32_t>(match.length), static_cast<uint32_t>(match.distance)});
        // Every position is inserted, stored blocks included, so the finder's history stays
        // continuous across blocks.
        finder.InsertRange(pos, pos + match.length);
        pos += match.length;
      } else {
        tokens[b].push_back({false, data[pos], 0, 0});
        if (wantCompressed[b]) ++frequency[data[pos]];
        finder.Insert(pos++);
      }
    }
  }
  const Tree tree = BuildTree(frequency);

  Yj1Encoded encoded;
  std::vector<uint8_t>& out = encoded.bytes;
  // The eight zero bytes are patched at the end: the unpacked size at offset 4 and the packed size
  // at offset 8.
  out = {'Y', 'J', '_', '1', 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(out, static_cast<uint32_t>(blockCount));
  out.push_back(0);
  // The node count fits one byte because there are at most 255 nodes.
  out.push_back(static_cast<uint8_t>(tree.child.size()));
  for (const auto& pair : tree.child) {
    out.push_back(pair[0]);
    out.push_back(pair[1]);
  }
  // One flag word per eight nodes, two bits per node, filled from bit 15 down. A bit is set when
  // that child is a node: for node 0's second child, that is bit 14.
  for (size_t group = 0; group < (tree.child.size() + 7) / 8; ++group) {
    uint32_t word = 0;
    for (size_t i = group * 8; i < std::min(tree.child.size(), group * 8 + 8); ++i) {
      for (unsigned b = 0; b < 2; ++b) {
        if (tree.isNode[i][b]) word |= 1u << (15 - 2 * (i % 8) - b);
      }
    }
    Put16(out, word);
  }

  for (size_t b = 0; b < blockCount; ++b) {
    const size_t start = b * options.blockSize;
    const size_t end = std::min(data.size(), start + options.blockSize);
    // Recorded before the block header, so the offset points at the block's size field.
    encoded.blockOffsets.push_back(out.size());
    std::vector<uint8_t> block;
    if (wantCompressed[b]) {
      WordWriter bits;
      const std::vector<Token>& list = tokens[b];
      size_t i = 0;
      bool literalTurn = true;
      // Runs alternate, beginning with literals. A run may be empty: if a block opens with a
      // match, a literal count of 0 is written first.
      while (i < list.size()) {
        size_t run = 0;
        while (i + run < list.size() && list[i + run].match != literalTurn) ++run;
        PutCount(bits, p, static_cast<uint32_t>(run));
        for (size_t k = 0; k < run; ++k) {
          const Token& t = list[i + k];
          if (literalTurn) {
            for (uint8_t bit : tree.code[t.literal]) bits.Bit(bit);
          } else {
            PutMatch(bits, p, t.length, t.distance);
          }
        }
        i += run;
        literalTurn = !literalTurn;
      }
      PutCount(bits, p, 0);  // ends the block (literals or matches, whichever is next)
      const std::vector<uint8_t> stream = bits.Bytes();
      // The header takes 24 bytes: the block size and compressed size fields, four lengths, and
      // eleven width and count bytes. The second field counts the header too.
      if (24 + stream.size() <= 0xFFFF) {
        Put16(block, static_cast<uint32_t>(end - start));
        Put16(block, static_cast<uint32_t>(24 + stream.size()));
        for (uint16_t v : p.length) Put16(block, v);
        block.insert(block.end(), p.distanceWidth.begin(), p.distanceWidth.end());
        block.insert(block.end(), p.lengthWidth.begin(), p.lengthWidth.end());
        block.insert(block.end(), p.countWidth.begin(), p.countWidth.end());
        block.push_back(p.countOne);
        block.push_back(p.countZero);
        block.insert(block.end(), stream.begin(), stream.end());
      }
    }
    encoded.blockCompressed.push_back(!block.empty());
    // A stored block is its size, a 0 in place of the compressed size, then the raw bytes.
    if (block.empty()) {  // stored
      Put16(block, static_cast<uint32_t>(end - start));
      Put16(block, 0);
      block.insert(block.end(), data.begin() + static_cast<ptrdiff_t>(start),
                   data.begin() + static_cast<ptrdiff_t>(end));
    }
    out.insert(out.end(), block.begin(), block.end());
  }

  // Both sizes are cut to 32 bits and written little-endian into the fields left at zero.
  const auto unpacked = static_cast<uint32_t>(data.size());
  const auto packed = static_cast<uint32_t>(out.size());
  for (int k = 0; k < 4; ++k) {
    out[4 + k] = static_cast<uint8_t>(unpacked >> (8 * k));
    out[8 + k] = static_cast<uint8_t>(packed >> (8 * k));
  }
  return encoded;
}

// For callers that need only the bytes, not the block layout.
inline std::vector<uint8_t> Yj1Encode(std::span<const uint8_t> data, const Yj1EncodeOptions& options = {}) {
  return Yj1EncodeDetailed(data, options).bytes;
}

}  // namespace zentrova::test
