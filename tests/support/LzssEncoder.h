// Test-side encoders for the three 4 KiB LZSS forms decoded by
// package/Lzss.h. Header-only so that the benchmarks can use them too.
//
// The encoders model the ring window as one linear history: the window
// positions in the order they are overwritten (starting at the initial
// write position), followed by the data. A byte at history index j sits at
// window position (j + start) mod 4096, and every match distance from 1 to
// 4096 is valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "LzMatchFinder.h"

namespace zentrova::test {

namespace lzss_detail {

constexpr size_t kWindow = 4096;

// Collects items behind flag bytes, bit 0 first, 1 = literal.
class LzssWriter {
 public:
  explicit LzssWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Literal(uint8_t byte) {
    Flag(true);
    out_.push_back(byte);
  }
  // An item of two or more bytes behind a 0 flag bit.
  void Reference(std::initializer_list<uint8_t> bytes) {
    Flag(false);
    out_.insert(out_.end(), bytes);
  }

 private:
  void Flag(bool literal) {
    if (bit_ == 8) {
      flagAt_ = out_.size();
      out_.push_back(0);
      bit_ = 0;
    }
    if (literal) out_[flagAt_] = static_cast<uint8_t>(out_[flagAt_] | 1u << bit_);
    ++bit_;
  }

  std::vector<uint8_t>& out_;
  size_t flagAt_ = 0;
  unsigned bit_ = 8;
};

inline void PutReference(LzssWriter& writer, size_t windowPosition, size_t nibble) {
  writer.Reference(
      {static_cast<uint8_t>(windowPosition & 0xFF), static_cast<uint8_t>(((windowPosition >> 4) & 0xF0) | nibble)});
}

}  // namespace lzss_detail

struct LzssEncodeOptions {
  // Let matches use the window's initial content (the fill bytes and the
  // zeros after them), as the classic encoders do.
  bool useInitialWindow = true;
  // The last F window positions hold `fill` too instead of zero
  // (LzssDecodeFilledWindow).
  bool fillWholeWindow = false;
  size_t maxChain = 32;
};

// The classic form (LzssDecode): window positions 0 ... 4095 - F hold
// `fill`, the last F zero, writing starts at 4096 - F; references copy 3 to
// F bytes.
inline std::vector<uint8_t> LzssEncode(std::span<const uint8_t> data, uint32_t lookahead, uint8_t fill,
                                       const LzssEncodeOptions& options = {}) {
  using namespace lzss_detail;
  const size_t start = kWindow - lookahead;
  // History: F zeros (window start ... 4095), then 4096 - F fill bytes
  // (window 0 ... start - 1), then the data.
  std::vector<uint8_t> history(kWindow + data.size(), 0);
  std::fill(history.begin() + (options.fillWholeWindow ? 0 : lookahead), history.begin() + kWindow, fill);
  std::copy(data.begin(), data.end(), history.begin() + kWindow);

  LzMatchFinder finder(history.data(), history.size(), kWindow, 3, lookahead, options.maxChain);
  finder.InsertRange(0, kWindow);
  const size_t oldest = options.useInitialWindow ? 0 : kWindow;

  std::vector<uint8_t> out;
  LzssWriter writer(out);
  size_t pos = kWindow;
  while (pos < history.size()) {
    const LzMatch match = finder.Find(pos, oldest);
    if (match.length == 0) {
      writer.Literal(history[pos]);
      finder.Insert(pos++);
      continue;
    }
    PutReference(writer, (pos - match.distance + start) % kWindow, match.length - 3);
    finder.InsertRange(pos, pos + match.length);
    pos += match.length;
  }
  return out;
}

// The run form (LzssRunDecode): writing starts at 0xFF0, references copy 3
// to 17 bytes, nibble 15 is a run. Matches never reach before the data, as
// valid streams of this form never read unwritten window positions.
inline std::vector<uint8_t> LzssRunEncode(std::span<const uint8_t> data, bool extended, size_t maxChain = 32) {
  using namespace lzss_detail;
  constexpr size_t kStart = 0xFF0;
  constexpr size_t kMaxShort = 4095 + 18 - 1;          // extended lengths 18 ... 4112 (position 0 ... 4094)
  constexpr size_t kLongMin = (16u << 8) + 18;         // extended long form: 4114 ...
  constexpr size_t kLongMax = (271u << 8 | 255) + 18;  // ... 69649
  std::vector<uint8_t> history(kWindow + data.size(), 0);
  std::copy(data.begin(), data.end(), history.begin() + kWindow);

  LzMatchFinder finder(history.data(), history.size(), kWindow, 3, 17, maxChain);
  std::vector<uint8_t> out;
  LzssWriter writer(out);
  size_t pos = kWindow;
  while (pos < history.size()) {
    const size_t run = RunLength(history.data(), history.size(), pos, kLongMax);
    size_t runLength = 0;
    if (extended && run >= kLongMin) {
      runLength = run;
      const size_t value = run - 18;
      PutReference(writer, 4095, 15);
      out.push_back(history[pos]);
      out.push_back(static_cast<uint8_t>(value & 0xFF));
      out.push_back(static_cast<uint8_t>((value >> 8) - 16));
    } else if (extended && run >= 18) {
      runLength = std::min(run, kMaxShort);
      PutReference(writer, runLength - 18, 15);
      out.push_back(history[pos]);
    } else if (!extended && run >= 4) {
      runLength = std::min<size_t>(run, 4095);
      PutReference(writer, runLength, 15);
      out.push_back(history[pos]);
    }
    if (runLength != 0) {
      finder.InsertRange(pos, pos + runLength);
      pos += runLength;
      continue;
    }
    const LzMatch match = finder.Find(pos, kWindow);
    if (match.length == 0) {
      writer.Literal(history[pos]);
      finder.Insert(pos++);
      continue;
    }
    PutReference(writer, (pos - match.distance + kStart) % kWindow, match.length - 3);
    finder.InsertRange(pos, pos + match.length);
    pos += match.length;
  }
  return out;
}

// The form behind a 4-byte header (LzssHeaderDecode): the header, a classic
// stream with F = 18 and a zero window, and one byte of padding, because
// that decoder never uses the last source byte.
inline std::vector<uint8_t> LzssHeaderEncode(std::span<const uint8_t> data, uint32_t header = 0x53535A4C,
                                             uint8_t padding = 0) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                              static_cast<uint8_t>(header >> 16), static_cast<uint8_t>(header >> 24)};
  const std::vector<uint8_t> body = LzssEncode(data, 18, 0);
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(padding);
  return out;
}

}  // namespace zentrova::test
