// The adaptive-Huffman LZ decompressor (see Unpak.h for the stream layout).
#include "runtime/Unpak.h"

#include <array>
#include <cstring>

namespace zentrova::qeb {

namespace {

constexpr unsigned kSymbols = 321;             // 256 literals + 65 match lengths
constexpr unsigned kNodes = 2 * kSymbols - 1;  // 641
constexpr unsigned kRoot = kNodes - 1;         // 640
constexpr unsigned kLeafBase = kNodes;         // child value of a leaf: 641 + symbol
constexpr unsigned kSentinel = kNodes;         // count[641], never exceeded
constexpr unsigned kRescaleAt = 0x8000;
constexpr unsigned kFirstLengthSymbol = 256;
constexpr unsigned kLengthBias = 253;  // length = symbol - 253 (3 to 67)
constexpr uint32_t kEndPosition = 4095;

// The tree: counts (with the sentinel), first children, parents (entries
// 641 + s give the node holding symbol s).
struct Tree {
  std::array<uint16_t, kNodes + 1> count;
  std::array<uint16_t, kNodes> child;
  std::array<uint16_t, kNodes + kSymbols> parent;
};

// The initial tree: every symbol a leaf of count 1, then nodes paired in
// order (nodes 0 and 1 under 321, 2 and 3 under 322, ..., 638 and 639 under
// the root). Built at compile time and copied at the start of every call.
constexpr Tree MakeInitialTree() {
  Tree tree{};
  for (unsigned s = 0; s < kSymbols; ++s) {
    tree.count[s] = 1;
    tree.child[s] = static_cast<uint16_t>(kLeafBase + s);
    tree.parent[kLeafBase + s] = static_cast<uint16_t>(s);
  }
  for (unsigned i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    tree.count[j] = static_cast<uint16_t>(tree.count[i] + tree.count[i + 1]);
    tree.child[j] = static_cast<uint16_t>(i);
    tree.parent[i] = tree.parent[i + 1] = static_cast<uint16_t>(j);
  }
  tree.count[kSentinel] = 0xFFFF;
  tree.parent[kRoot] = 0;
  return tree;
}

constexpr Tree kInitialTree = MakeInitialTree();

// The prefix code of a position's upper 6 bits, value by value, as the
// bits appear in the stream (first bit first).
constexpr const char* kPositionCodes[64] = {
    "111",      "1011",     "1101",     "1100",     "01111",    "10011",    "10101",    "10001",
    "01110",    "10010",    "10100",    "10000",    "010111",   "011011",   "010011",   "010101",
    "011001",   "010001",   "010110",   "011010",   "010010",   "010100",   "011000",   "010000",
    "0011111",  "0001111",  "0010111",  "0011011",  "0001011",  "0010011",  "0011101",  "0001101",
    "0010101",  "0011001",  "0001001",  "0010001",  "0011110",  "0001110",  "0010110",  "0011010",
    "0001010",  "0010010",  "0011100",  "0001100",  "0010100",  "0011000",  "0001000",  "0010000",
    "00001111", "00000111", "00001011", "00000011", "00001101", "00000101", "00001001", "00000001",
    "00001110", "00000110", "00001010", "00000010", "00001100", "00000100", "00001000", "00000000",
};

// Lookup by the next 8 stream bits (first bit least significant): the code
// length and the value of the code word those bits begin with.
struct PositionTables {
  std::array<uint8_t, 256> length{};
  std::array<uint8_t, 256> value{};
};

constexpr PositionTables MakePositionTables() {
  PositionTables tables{};
  for (int v = 0; v < 64; ++v) {
    const char* code = kPositionCodes[v];
    int length = 0;
    unsigned word = 0;
    while (code[length] != '\0') {
      if (code[length] == '1') word |= 1u << length;
      ++length;
    }
    for (unsigned high = 0; high < (256u >> length); ++high) {
      const unsigned index = word | high << length;
      tables.length[index] = static_cast<uint8_t>(length);
      tables.value[index] = static_cast<uint8_t>(v);
    }
  }
  return tables;
}

constexpr PositionTables kPosition = MakePositionTables();

constexpr bool PositionTablesComplete() {
  for (int i = 0; i < 256; ++i) {
    if (kPosition.length[i] < 3 || kPosition.length[i] > 8) return false;
  }
  return true;
}
static_assert(PositionTablesComplete(), "the position code must be complete");

// Reads bits first-bit-least-significant, taking a byte from the block only
// when a bit of it is needed (or looked ahead at).
//
// The decoder's hot loop: one call per bit of every code. It indexes the
// block through a plain pointer (this layer includes nothing of the
// project's own code), and every index is checked against the length
// first (`next_ < length_`), so no byte outside the block is ever read.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  size_t taken() const { return next_; }

  bool Bit(unsigned& bit) {
    if (count_ == 0) {
      if (next_ >= length_) return false;
      bits_ = data_[next_++];
      count_ = 8;
    }
    bit = bits_ & 1u;
    bits_ >>= 1;
    --count_;
    return true;
  }

  // The next 8 bits without consuming them; bits beyond the block are 0.
  unsigned Peek8() {
    while (count_ < 8 && next_ < length_) {
      bits_ |= static_cast<uint32_t>(data_[next_++]) << count_;
      count_ += 8;
    }
    return bits_ & 0xFFu;
  }

  bool Take(unsigned n, unsigned& value) {
    while (count_ < n && next_ < length_) {
      bits_ |= static_cast<uint32_t>(data_[next_++]) << count_;
      count_ += 8;
    }
    if (count_ < n) return false;
    value = bits_ & ((1u << n) - 1u);
    bits_ >>= n;
    count_ -= n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t next_ = 0;
  uint32_t bits_ = 0;
  unsigned count_ = 0;
};

// One increment along the path from node n to the root, keeping the counts
// in node order: a node about to pass its right-hand neighbours swaps places
// (and subtrees) with the last node of its old count first.
void Increment(Tree& tree, unsigned n) {
  auto& count = tree.count;
  auto& child = tree.child;
  auto& parent = tree.parent;
  do {
    const unsigned k = ++count[n];
    if (k > unsigned{count[n + 1]}) {
      unsigned l = n + 1;
      while (unsigned{count[l + 1]} == k - 1) ++l;
      count[n] = static_cast<uint16_t>(k - 1);
      count[l] = static_cast<uint16_t>(k);
      const unsigned i = child[n];
      const unsigned j = child[l];
      parent[j] = static_cast<uint16_t>(n);
      if (j < kLeafBase) parent[j + 1] = static_cast<uint16_t>(n);
      parent[i] = static_cast<uint16_t>(l);
      if (i < kLeafBase) parent[i + 1] = static_cast<uint16_t>(l);
      child[n] = static_cast<uint16_t>(j);
      child[l] = static_cast<uint16_t>(i);
      n = l;
    }
    n = parent[n];
  } while (n != 0);
}

// Makes every leaf count even, then halves all counts; the shape and the
// order of the tree stay as they are.
void Rescale(Tree& tree) {
  for (unsigned s = 0; s < kSymbols; ++s) {
    const unsigned node = tree.parent[kLeafBase + s];
    if ((tree.count[node] & 1u) != 0) Increment(tree, node);
  }
  for (unsigned i = 0; i < kNodes; ++i) tree.count[i] = static_cast<uint16_t>(tree.count[i] >> 1);
}

void Update(Tree& tree, unsigned symbol) {
  if (unsigned{tree.count[kRoot]} == kRescaleAt) Rescale(tree);
  Increment(tree, tree.parent[kLeafBase + symbol]);
}

bool DecodeSymbol(Tree& tree, BitReader& in, unsigned& symbol) {
  unsigned x = tree.child[kRoot];
  while (x < kLeafBase) {
    unsigned bit = 0;
    if (!in.Bit(bit)) return false;
    x = tree.child[x + bit];
  }
  symbol = x - kLeafBase;
  Update(tree, symbol);
  return true;
}

bool DecodePosition(BitReader& in, uint32_t& position) {
  const unsigned index = in.Peek8();
  unsigned skipped = 0;
  unsigned low = 0;
  if (!in.Take(kPosition.length[index], skipped) || !in.Take(6, low)) return false;
  position = static_cast<uint32_t>(kPosition.value[index]) << 6 | low;
  return true;
}

}  // namespace

uint32_t UnpakDeclaredSize(const uint8_t* block) {
  return uint32_t{block[0]} | uint32_t{block[1]} << 8 | uint32_t{block[2]} << 16 | uint32_t{block[3]} << 24;
}

UnpakResult UnpakDecode(const uint8_t* block, size_t blockLength, uint8_t* destination, size_t destinationLength) {
  UnpakResult result;
  if (block == nullptr || blockLength < kUnpakSizeField || (destination == nullptr && destinationLength != 0)) {
    return result;
  }
  Tree tree = kInitialTree;
  BitReader in(block + kUnpakSizeField, blockLength - kUnpakSizeField);
  size_t out = 0;
  // The count is 32-bit like the library's result; a destination beyond
  // 4 GiB is used only up to that.
  const size_t limit = destinationLength > UINT32_MAX ? size_t{UINT32_MAX} : destinationLength;

  auto finish = [&](UnpakStatus status) {
    result.status = status;
    result.written = static_cast<uint32_t>(out);
    result.read = kUnpakSizeField + in.taken();
    return result;
  };

  for (;;) {
    unsigned symbol = 0;
    if (!DecodeSymbol(tree, in, symbol)) return finish(UnpakStatus::kTruncated);
    if (symbol < kFirstLengthSymbol) {
      if (out >= limit) return finish(UnpakStatus::kOutputFull);
      destination[out++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint32_t position = 0;
    if (!DecodePosition(in, position)) return finish(UnpakStatus::kTruncated);
    if (position == kEndPosition) return finish(UnpakStatus::kOk);
    const size_t distance = size_t{position} + 1;
    const size_t length = symbol - kLengthBias;
    if (distance > out) return finish(UnpakStatus::kBadDistance);
    if (length > limit - out) return finish(UnpakStatus::kOutputFull);
    // Byte by byte: a distance shorter than the length repeats the bytes
    // being written. The destination is a plain pointer for the same
    // reason as the block: both ends were checked just above.
    uint8_t* to = destination + out;
    const uint8_t* from = to - distance;
    for (size_t k = 0; k < length; ++k) to[k] = from[k];
    out += length;
  }
}

}  // namespace zentrova::qeb
