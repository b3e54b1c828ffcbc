// Deterministic sample data for the decompressor tests and benchmarks:
// incompressible bytes, text-like words, long runs, and bytes whose
// frequencies fall off steeply (which gives long Huffman codes).
// Header-only so that the benchmarks can use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrova::test {

// xorshift64*: the same sequence on every platform.
class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t state_;
};

inline std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
  SampleRandom random(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random.Next() >> 56);
  return out;
}

// Words from a small vocabulary with punctuation: compresses like text.
inline std::vector<uint8_t> TextLike(size_t size, uint64_t seed) {
  static constexpr std::string_view kWords[] = {
      "the ",   "picture ", "of ",     "frame ",  "palette ", "entry ", "package ", "and ",  "a ",     "sprite ",
      "tile ",  "map ",     "castle ", "dragon ", "sword ",   "hero ",  "gold ",    "in ",   "to ",    "with ",
      "magic ", "scroll ",  "forest ", "river ",  "battle ",  "army ",  "general ", "city ", "night ", "king "};
  SampleRandom random(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    std::string_view word = kWords[random.Below(std::size(kWords))];
    out.insert(out.end(), word.begin(), word.end());
    const uint32_t r = random.Below(16);
    if (r == 0) out.push_back('.');
    if (r == 1) out.push_back('\n');
    if (r == 2) out.push_back(static_cast<uint8_t>('0' + random.Below(10)));
  }
  out.resize(size);
  return out;
}

// Runs of random bytes with random lengths up to maxRun, mixed with short
// random stretches.
inline std::vector<uint8_t> Runs(size_t size, size_t maxRun, uint64_t seed) {
  SampleRandom random(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    const auto byte = static_cast<uint8_t>(random.Next() >> 56);
    const size_t length = 1 + random.Below(static_cast<uint32_t>(maxRun));
    out.insert(out.end(), length, byte);
    for (uint32_t k = random.Below(8); k > 0; --k) out.push_back(static_cast<uint8_t>(random.Next() >> 56));
  }
  out.resize(size);
  return out;
}

// Byte b (0 to 23) appears about size * fib(24 - b) / fib(26) times, and
// at least once, in shuffled order: the frequencies of a few symbols dwarf
// the rest, so an optimal code is deeper than 16 bits before it is limited.
inline std::vector<uint8_t> SteepFrequencies(size_t size, uint64_t seed) {
  std::vector<uint64_t> weights;  // fib(24) ... fib(1)
  uint64_t a = 1;
  uint64_t b = 1;
  for (int i = 0; i < 24; ++i) {
    weights.insert(weights.begin(), a);
    const uint64_t c = a + b;
    a = b;
    b = c;
  }
  uint64_t total = 0;
  for (uint64_t w : weights) total += w;
  std::vector<uint8_t> out;
  out.reserve(size + weights.size());
  for (size_t symbol = 0; symbol < weights.size(); ++symbol) {
    const uint64_t count = std::max<uint64_t>(1, weights[symbol] * size / total);
    // Spread the symbols over the byte range.
    out.insert(out.end(), count, static_cast<uint8_t>(symbol * 11 + 3));
  }
  SampleRandom random(seed);
  for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[random.Next() % i]);
  return out;
}

// A mixture for throughput measurements: text, runs and random stretches.
inline std::vector<uint8_t> MixedData(size_t size, uint64_t seed) {
  SampleRandom random(seed);
  std::vector<uint8_t> out;
  out.reserve(size + 65536);
  uint64_t piece = 0;
  while (out.size() < size) {
    const size_t length = 4096 + random.Below(61440);
    std::vector<uint8_t> part;
    switch (random.Below(4)) {
      case 0:
      case 1:
        part = TextLike(length, seed + ++piece);
        break;
      case 2:
        part = Runs(length, 64, seed + ++piece);
        break;
      default:
        part = RandomBytes(length / 8, seed + ++piece);
        break;
    }
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(size);
  return out;
}

}  // namespace zentrova::test
