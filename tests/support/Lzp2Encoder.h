// Test-side LZP2 encoder (the format decoded by package/Lzp2.h): greedy runs,
// matches and literal groups. Header-only so that the benchmarks can use it
// too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "LzMatchFinder.h"

namespace zentrova::test {

// Appends value as four bytes, least significant first, the order of each 32-bit header field.
inline void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 16-byte header: magic, constant, unpacked size, an ignored word.
inline std::vector<uint8_t> Lzp2Header(uint32_t unpackedSize, uint32_t ignored = 0) {
  std::vector<uint8_t> out = {'L', 'Z', 'P', '2'};
  PutLe32(out, 0x3F8147AE);
  PutLe32(out, unpackedSize);
  PutLe32(out, ignored);
  return out;
}

// Greedy encoder: at each position a run of four or more equal bytes wins, else the longest match
// the finder gives (3 to 18 bytes, at most 2048 back), else the byte joins the pending literal
// group. A zero byte closes the stream.
inline std::vector<uint8_t> Lzp2Encode(std::span<const uint8_t> data, size_t maxChain = 32) {
  // The run length minus 4 fills fourteen bits, six in the opcode byte and eight in the next, so
  // 0x3FFF + 4 is the longest run.
  constexpr size_t kMaxRun = 0x3F * 256 + 255 + 4;  // 16,387
  constexpr size_t kMaxLiterals = 63;
  std::vector<uint8_t> out = Lzp2Header(static_cast<uint32_t>(data.size()));
  LzMatchFinder finder(data.data(), data.size(), 2048, 3, 18, maxChain);

  size_t literalStart = 0;
  size_t literalCount = 0;
  // Pending literals go out in groups of at most 63, each behind its count byte, so 100 literals
  // become a group of 63 and one of 37.
  auto flushLiterals = [&] {
    while (literalCount != 0) {
      const size_t n = std::min(literalCount, kMaxLiterals);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(literalStart),
                 data.begin() + static_cast<ptrdiff_t>(literalStart + n));
      literalStart += n;
      literalCount -= n;
    }
  };

  size_t pos = 0;
  while (pos < data.size()) {
    const size_t run = RunLength(data.data(), data.size(), pos, kMaxRun);
    const LzMatch match = run >= 4 ? LzMatch{} : finder.Find(pos);
    if (run >= 4) {
      flushLiterals();
      // A run of 300 bytes gives value 296 = 0x128, written as 0x41 and 0x28, then the repeated
      // byte.
      const size_t value = run - 4;
      out.push_back(static_cast<uint8_t>(0x40 | (value >> 8)));
      out.push_back(static_cast<uint8_t>(value & 0xFF));
      out.push_back(data[pos]);
      finder.InsertRange(pos, pos + run);
      pos += run;
    } else if (match.length != 0) {
      flushLiterals();
      // Distance 1 to 2048 becomes 0 to 2047 in eleven bits, and length 3 to 18 becomes 0 to 15 in
      // bits 3 to 6; length 5 at distance 300 gives 0x91 and 0x2B.
      const size_t d = match.distance - 1;
      out.push_back(static_cast<uint8_t>(0x80 | (match.length - 3) << 3 | (d >> 8)));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
      finder.InsertRange(pos, pos + match.length);
      pos += match.length;
    } else {
      if (literalCount == 0) literalStart = pos;
      ++literalCount;
      finder.Insert(pos++);
    }
  }
  flushLiterals();
  out.push_back(0);
  return out;
}

}  // namespace zentrova::test
