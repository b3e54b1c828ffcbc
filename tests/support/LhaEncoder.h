// Test-side -lh5- / -lh7- encoder (decoded by package/Lha.h): greedy LZ77
// matches, then per block static Huffman codes of at most 16 bits for the
// literals and lengths, the positions, and the code lengths themselves.
// Header-only so that the benchmarks can use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <span>
#include <vector>

#include "LzMatchFinder.h"

namespace zentrova::test {

struct LhaEncodeOptions {
  uint32_t method = 1;           // 0 = -lh5- (8 KiB window), 1 = -lh7- (64 KiB)
  size_t blockSymbols = 0x4000;  // symbols per block, 1 to 65535
  size_t maxChain = 32;
  bool useMatches = true;  // false: literals only
};

namespace lha_detail {

constexpr uint32_t kLiteralCodes = 510;
constexpr uint32_t kLengthCodes = 19;
constexpr uint32_t kMaxCodeLength = 16;

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // The low n bits of value, most significant first; n up to 32.
  void Put(uint32_t n, uint32_t value) {
    for (uint32_t i = n; i-- > 0;) {
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> i) & 1));
      if (++count_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        count_ = 0;
      }
    }
  }
  void Flush() {
    if (count_ != 0) Put(8 - count_, 0);
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t acc_ = 0;
  uint32_t count_ = 0;
};

// Huffman code lengths of at most maxLength bits for the symbols of nonzero
// frequency (none for fewer than two such symbols: the caller codes those
// specially). Lengths beyond the limit are folded back the classic way:
// take two leaves from the deepest level, hang one of them one level up
// and pair the other with a leaf from the deepest level above that still
// has one. The code stays complete, and the deepest codes end up exactly
// maxLength bits long.
inline std::vector<uint8_t> CodeLengths(const std::vector<uint64_t>& freq, uint32_t maxLength) {
  const size_t n = freq.size();
  std::vector<uint8_t> lengths(n, 0);
  struct Node {
    uint64_t weight;
    size_t index;
    bool operator>(const Node& other) const {
      return weight != other.weight ? weight > other.weight : index > other.index;
    }
  };
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
  for (size_t s = 0; s < n; ++s) {
    if (freq[s] != 0) heap.push({freq[s], s});
  }
  if (heap.size() < 2) return lengths;
  std::vector<size_t> parent(n, SIZE_MAX);
  size_t next = n;
  while (heap.size() > 1) {
    const Node a = heap.top();
    heap.pop();
    const Node b = heap.top();
    heap.pop();
    parent.push_back(SIZE_MAX);
    parent[a.index] = next;
    parent[b.index] = next;
    heap.push({a.weight + b.weight, next++});
  }
  std::vector<size_t> levelCount(n + 1, 0);  // leaves per depth
  size_t deepest = 0;
  for (size_t s = 0; s < n; ++s) {
    if (freq[s] == 0) continue;
    size_t depth = 0;
    for (size_t k = s; parent[k] != SIZE_MAX; k = parent[k]) ++depth;
    ++levelCount[depth];
    deepest = std::max(deepest, depth);
  }
  for (size_t i = deepest; i > maxLength; --i) {
    while (levelCount[i] > 0) {
      size_t j = i - 2;
      while (levelCount[j] == 0) --j;
      levelCount[i] -= 2;
      levelCount[i - 1] += 1;
      levelCount[j + 1] += 2;
      levelCount[j] -= 1;
    }
  }
  // The most frequent symbols take the shortest lengths.
  std::vector<size_t> order;
  for (size_t s = 0; s < n; ++s) {
    if (freq[s] != 0) order.push_back(s);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return freq[a] > freq[b]; });
  size_t k = 0;
  for (size_t len = 1; len <= std::min<size_t>(deepest, maxLength); ++len) {
    for (size_t c = 0; c < levelCount[len]; ++c) lengths[order[k++]] = static_cast<uint8_t>(len);
  }
  return lengths;
}

// Canonical codes: by length, then by symbol.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t code = 0;
  for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == len) codes[s] = code++;
    }
    code <<= 1;
  }
  return codes;
}

struct Symbol {
  uint16_t code;      // literal byte, or 253 + match length
  uint16_t position;  // match distance - 1
};

inline uint32_t PositionCode(uint32_t d) {
  uint32_t p = 0;
  while (d >> p) ++p;
  return p;  // 0 for d = 0, else 1 + floor(log2 d)
}

// A code-length set with a count, 3-bit lengths and unary tails, and a
// 2-bit zero skip after code `skipAfter`.
inline void WritePrefixLengths(BitWriter& bits, const std::vector<uint8_t>& lengths, uint32_t countBits,
                               size_t skipAfter) {
  size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  bits.Put(countBits, static_cast<uint32_t>(n));
  size_t i = 0;
  while (i < n) {
    const uint32_t k = lengths[i++];
    if (k <= 6) {
      bits.Put(3, k);
    } else {
      bits.Put(k - 3, (1u << (k - 3)) - 2);
    }
    if (i == skipAfter) {
      while (i < 6 && lengths[i] == 0) ++i;
      bits.Put(2, static_cast<uint32_t>(i - skipAfter));
    }
  }
}

// The literal code lengths as symbols of the length codes: 0 one zero,
// 1 + 4 bits 3 to 18 zeros, 2 + 9 bits 20 to 531 zeros, k + 2 a length k.
struct LengthItem {
  uint32_t symbol;
  uint32_t extraBits;
  uint32_t extra;
};

inline std::vector<LengthItem> LiteralLengthItems(const std::vector<uint8_t>& lengths) {
  size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  std::vector<LengthItem> items;
  size_t i = 0;
  while (i < n) {
    const uint32_t k = lengths[i++];
    if (k != 0) {
      items.push_back({k + 2, 0, 0});
      continue;
    }
    uint32_t count = 1;
    while (i < n && lengths[i] == 0) {
      ++i;
      ++count;
    }
    if (count <= 2) {
      for (uint32_t j = 0; j < count; ++j) items.push_back({0, 0, 0});
    } else if (count <= 18) {
      items.push_back({1, 4, count - 3});
    } else if (count == 19) {
      items.push_back({0, 0, 0});
      items.push_back({1, 4, 15});
    } else {
      items.push_back({2, 9, count - 20});
    }
  }
  return items;
}

inline void WriteBlock(BitWriter& bits, const std::vector<Symbol>& symbols, uint32_t positionCodes,
                       uint32_t positionCountBits) {
  std::vector<uint64_t> literalFreq(kLiteralCodes, 0);
  std::vector<uint64_t> positionFreq(positionCodes, 0);
  for (const Symbol& s : symbols) {
    ++literalFreq[s.code];
    if (s.code >= 256) ++positionFreq[PositionCode(s.position)];
  }
  bits.Put(16, static_cast<uint32_t>(symbols.size()));

  const std::vector<uint8_t> literalLengths = CodeLengths(literalFreq, kMaxCodeLength);
  const std::vector<uint32_t> literalCodes = CanonicalCodes(literalLengths);
  const auto literalUsed = std::count_if(literalFreq.begin(), literalFreq.end(), [](uint64_t f) { return f != 0; });
  if (literalUsed == 1) {
    const auto only = std::find_if(literalFreq.begin(), literalFreq.end(), [](uint64_t f) { return f != 0; });
    bits.Put(5, 0);
    bits.Put(5, 0);
    bits.Put(9, 0);
    bits.Put(9, static_cast<uint32_t>(only - literalFreq.begin()));
  } else {
    const std::vector<LengthItem> items = LiteralLengthItems(literalLengths);
    std::vector<uint64_t> lengthFreq(kLengthCodes, 0);
    for (const LengthItem& item : items) ++lengthFreq[item.symbol];
    const std::vector<uint8_t> lengthLengths = CodeLengths(lengthFreq, kMaxCodeLength);
    const std::vector<uint32_t> lengthCodes = CanonicalCodes(lengthLengths);
    const auto lengthUsed = std::count_if(lengthFreq.begin(), lengthFreq.end(), [](uint64_t f) { return f != 0; });
    if (lengthUsed == 1) {
      bits.Put(5, 0);
      bits.Put(5, items.front().symbol);
    } else {
      WritePrefixLengths(bits, lengthLengths, 5, 3);
    }
    size_t n = literalLengths.size();
    while (n > 0 && literalLengths[n - 1] == 0) --n;
    bits.Put(9, static_cast<uint32_t>(n));
    for (const LengthItem& item : items) {
      bits.Put(lengthLengths[item.symbol], lengthCodes[item.symbol]);
      bits.Put(item.extraBits, item.extra);
    }
  }

  const std::vector<uint8_t> positionLengths = CodeLengths(positionFreq, kMaxCodeLength);
  const std::vector<uint32_t> positionCodesOf = CanonicalCodes(positionLengths);
  const auto positionUsed = std::count_if(positionFreq.begin(), positionFreq.end(), [](uint64_t f) { return f != 0; });
  if (positionUsed <= 1) {
    const auto only = std::find_if(positionFreq.begin(), positionFreq.end(), [](uint64_t f) { return f != 0; });
    bits.Put(positionCountBits, 0);
    bits.Put(positionCountBits, only == positionFreq.end() ? 0 : static_cast<uint32_t>(only - positionFreq.begin()));
  } else {
    WritePrefixLengths(bits, positionLengths, positionCountBits, SIZE_MAX);
  }

  for (const Symbol& s : symbols) {
    bits.Put(literalLengths[s.code], literalCodes[s.code]);
    if (s.code < 256) continue;
    const uint32_t p = PositionCode(s.position);
    bits.Put(positionLengths[p], positionCodesOf[p]);
    if (p > 1) bits.Put(p - 1, s.position - (1u << (p - 1)));
  }
}

}  // namespace lha_detail

inline std::vector<uint8_t> LhaEncode(std::span<const uint8_t> data, const LhaEncodeOptions& options = {}) {
  using namespace lha_detail;
  const bool lh7 = options.method == 1;
  const size_t window = lh7 ? 65536 : 8192;
  const uint32_t positionCodes = lh7 ? 17 : 14;
  const uint32_t positionCountBits = lh7 ? 5 : 4;
  const size_t blockSymbols = std::clamp<size_t>(options.blockSymbols, 1, 65535);

  std::vector<uint8_t> out;
  BitWriter bits(out);
  LzMatchFinder finder(data.data(), data.size(), window, 3, 256, options.maxChain);
  std::vector<Symbol> block;
  block.reserve(blockSymbols);
  size_t pos = 0;
  while (pos < data.size()) {
    const LzMatch match = options.useMatches ? finder.Find(pos) : LzMatch{};
    if (match.length == 0) {
      block.push_back({data[pos], 0});
      finder.Insert(pos++);
    } else {
      block.push_back({static_cast<uint16_t>(match.length + 253), static_cast<uint16_t>(match.distance - 1)});
      finder.InsertRange(pos, pos + match.length);
      pos += match.length;
    }
    if (block.size() == blockSymbols) {
      WriteBlock(bits, block, positionCodes, positionCountBits);
      block.clear();
    }
  }
  if (!block.empty()) WriteBlock(bits, block, positionCodes, positionCountBits);
  bits.Flush();
  return out;
}

}  // namespace zentrova::test
