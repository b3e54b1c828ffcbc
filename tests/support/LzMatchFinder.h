// Test-side LZ77 match search shared by the test encoders: hash chains over
// three-byte prefixes, with the chain links kept in a ring as large as the
// window. Header-only so that the benchmarks can use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentrova::test {

struct LzMatch {
  size_t length = 0;    // 0 when no match of the minimum length was found
  size_t distance = 0;  // 1 = the byte just before
};

class LzMatchFinder {
 public:
  // Matches in data[0, size) reach back at most maxDistance bytes and are
  // minLength to maxLength bytes long; maxChain bounds the search effort.
  LzMatchFinder(const uint8_t* data, size_t size, size_t maxDistance, size_t minLength, size_t maxLength,
                size_t maxChain = 32)
      : data_(data),
        size_(size),
        maxDistance_(maxDistance),
        minLength_(std::max<size_t>(minLength, 3)),
        maxLength_(maxLength),
        maxChain_(maxChain) {
    size_t ring = 1;
    while (ring < maxDistance + 1) ring <<= 1;
    ringMask_ = ring - 1;
    links_.assign(ring, kNone);
    heads_.assign(size_t{1} << kHashBits, kNone);
  }

  // Records position pos as a match start for later positions. Positions
  // must be inserted in increasing order, each at most once.
  void Insert(size_t pos) {
    if (pos + 3 > size_) return;
    const uint32_t h = Hash(pos);
    links_[pos & ringMask_] = heads_[h];
    heads_[h] = pos;
  }

  void InsertRange(size_t from, size_t to) {
    for (size_t p = from; p < to; ++p) Insert(p);
  }

  // The longest match for the bytes at pos among inserted positions no
  // older than `oldest` (and within the window), nearest first on ties.
  LzMatch Find(size_t pos, size_t oldest = 0) const {
    LzMatch best;
    if (pos + minLength_ > size_) return best;
    const size_t limit = std::min(maxLength_, size_ - pos);
    size_t candidate = heads_[Hash(pos)];
    for (size_t chain = 0; chain < maxChain_ && candidate != kNone; ++chain) {
      if (candidate >= pos || pos - candidate > maxDistance_ || candidate < oldest) break;
      if (data_[candidate + best.length] == data_[pos + best.length] || best.length == 0) {
        size_t length = 0;
        while (length < limit && data_[candidate + length] == data_[pos + length]) ++length;
        if (length > best.length) {
          best.length = length;
          best.distance = pos - candidate;
          if (length == limit) break;
        }
      }
      const size_t next = links_[candidate & ringMask_];
      if (next == kNone || next >= candidate) break;  // the ring slot was reused
      candidate = next;
    }
    if (best.length < minLength_) best = LzMatch{};
    return best;
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  static constexpr uint32_t kHashBits = 16;

  uint32_t Hash(size_t pos) const {
    const uint32_t v = uint32_t{data_[pos]} << 16 | uint32_t{data_[pos + 1]} << 8 | data_[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  const uint8_t* data_;
  size_t size_;
  size_t maxDistance_;
  size_t minLength_;
  size_t maxLength_;
  size_t maxChain_;
  size_t ringMask_ = 0;
  std::vector<size_t> links_;
  std::vector<size_t> heads_;
};

// Length of the run of data[pos] starting at pos, at most maxLength.
inline size_t RunLength(const uint8_t* data, size_t size, size_t pos, size_t maxLength) {
  size_t length = 1;
  while (pos + length < size && length < maxLength && data[pos + length] == data[pos]) ++length;
  return length;
}

}  // namespace zentrova::test
