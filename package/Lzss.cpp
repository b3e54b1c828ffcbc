// The 4 KiB LZSS decompressors. Each keeps its ring window on the stack and
// writes every output byte once to the destination and once to the window.
#include "package/Lzss.h"

#include <cstring>
#include <string>

#include "core/Diagnostics.h"
#include "package/BufferOverlap.h"

namespace zentrova {

namespace {

constexpr uint32_t kWindowSize = 4096;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kRunNibble = 15;
constexpr uint32_t kRunStart = 0xFF0;
constexpr uint32_t kHeaderSize = 4;

// The ring window and the output cursor shared by the three routines.
class LzssState {
 public:
  LzssState(uint8_t* destination, uint32_t destinationLength, uint32_t writePosition)
      : out_(destination), begin_(destination), end_(destination + destinationLength), r_(writePosition) {}

  uint8_t* window() { return window_; }
  uint32_t produced() const { return static_cast<uint32_t>(out_ - begin_); }
  uint32_t room() const { return static_cast<uint32_t>(end_ - out_); }

  // False when the destination is full.
  bool Literal(uint8_t byte) {
    if (out_ == end_) return false;
    *out_++ = byte;
    window_[r_] = byte;
    r_ = (r_ + 1) & kWindowMask;
    return true;
  }

  // Copies `length` bytes from window position `position`, one at a time,
  // so that a copy overlapping its own output repeats the bytes it wrote.
  // False (nothing written) when they do not fit the destination.
  bool Copy(uint32_t position, uint32_t length) {
    if (length > room()) return false;
    uint32_t r = r_;
    for (uint32_t k = 0; k < length; ++k) {
      const uint8_t byte = window_[(position + k) & kWindowMask];
      out_[k] = byte;
      window_[r] = byte;
      r = (r + 1) & kWindowMask;
    }
    out_ += length;
    r_ = r;
    return true;
  }

  // Writes `length` copies of `byte` to the output and the window. A run of
  // a whole window or more fills the window and moves r by length mod 4096.
  bool Run(uint8_t byte, uint32_t length) {
    if (length > room()) return false;
    std::memset(out_, byte, length);
    out_ += length;
    if (length >= kWindowSize) {
      std::memset(window_, byte, kWindowSize);
    } else {
      const uint32_t first = length < kWindowSize - r_ ? length : kWindowSize - r_;
      std::memset(window_ + r_, byte, first);
      std::memset(window_, byte, length - first);
    }
    r_ = (r_ + length) & kWindowMask;
    return true;
  }

 private:
  uint8_t window_[kWindowSize];
  uint8_t* out_;
  uint8_t* begin_;
  uint8_t* end_;
  uint32_t r_;
};

bool CheckBuffers(const char* format, const uint8_t* source, uint32_t sourceLength, const uint8_t* destination,
                  uint32_t destinationLength) {
  if (source == nullptr || destination == nullptr ||
      detail::BuffersOverlap(source, sourceLength, destination, destinationLength)) {
    ReportFailure(format, "null or overlapping source and destination");
    return false;
  }
  return true;
}

bool FailOverrun(const char* format, uint32_t sourceOffset, uint32_t destinationLength) {
  ReportFailureAt(format, sourceOffset,
                  "stream decodes to more than the " + std::to_string(destinationLength) + " bytes expected");
  return false;
}

// Applies the output rules once the stream has ended.
bool Finish(const char* format, const LzssState& state, uint32_t destinationLength, uint32_t* written) {
  if (written != nullptr) {
    *written = state.produced();
    return true;
  }
  if (state.produced() != destinationLength) {
    ReportFailure(format, "stream ends after " + std::to_string(state.produced()) + " of " +
                              std::to_string(destinationLength) + " bytes");
    return false;
  }
  return true;
}

// Flag bits are consumed from bit 0 up; the 0xFF00 marker tells when the
// eight bits of the current flag byte are used (bit 8 gone after 8 shifts).
constexpr uint32_t kFlagMarker = 0xFF00;

}  // namespace

namespace {

// The classic form with the window's last `lookahead` positions holding
// `tailFill` and the others `fill`.
bool DecodeClassic(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                   uint32_t lookahead, uint8_t fill, uint8_t tailFill, uint32_t* written) {
  constexpr const char* kFormat = "LZSS";
  if (!CheckBuffers(kFormat, source, sourceLength, destination, destinationLength)) return false;
  if (lookahead != kLzssLookahead16 && lookahead != kLzssLookahead18) {
    ReportFailure(kFormat, "lookahead must be 16 or 18");
    return false;
  }

  LzssState state(destination, destinationLength, kWindowSize - lookahead);
  std::memset(state.window(), fill, kWindowSize - lookahead);
  std::memset(state.window() + kWindowSize - lookahead, tailFill, lookahead);

  uint32_t in = 0;
  uint32_t flags = 0;
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in == sourceLength) break;
      flags = source[in++] | kFlagMarker;
    }
    if (flags & 1) {
      if (in == sourceLength) break;
      if (!state.Literal(source[in])) return FailOverrun(kFormat, in, destinationLength);
      ++in;
    } else {
      if (sourceLength - in < 2) break;
      const uint32_t b0 = source[in];
      const uint32_t b1 = source[in + 1];
      if (!state.Copy(b0 | (b1 & 0xF0) << 4, (b1 & 0x0F) + kMinMatch)) {
        return FailOverrun(kFormat, in, destinationLength);
      }
      in += 2;
    }
  }
  return Finish(kFormat, state, destinationLength, written);
}

}  // namespace

bool LzssDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                uint32_t lookahead, uint8_t fill, uint32_t* written) {
  return DecodeClassic(source, sourceLength, destination, destinationLength, lookahead, fill, 0, written);
}

bool LzssDecodeFilledWindow(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                            uint32_t destinationLength, uint32_t lookahead, uint8_t fill, uint32_t* written) {
  return DecodeClassic(source, sourceLength, destination, destinationLength, lookahead, fill, fill, written);
}

bool LzssRunDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                   bool extended, uint32_t* written) {
  constexpr const char* kFormat = "LZSS run";
  if (!CheckBuffers(kFormat, source, sourceLength, destination, destinationLength)) return false;

  LzssState state(destination, destinationLength, kRunStart);
  std::memset(state.window(), 0, kWindowSize);

  uint32_t in = 0;
  uint32_t flags = 0;
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in == sourceLength) break;
      flags = source[in++] | kFlagMarker;
    }
    if (flags & 1) {
      if (in == sourceLength) break;
      if (!state.Literal(source[in])) return FailOverrun(kFormat, in, destinationLength);
      ++in;
      continue;
    }
    if (sourceLength - in < 2) break;
    const uint32_t b0 = source[in];
    const uint32_t b1 = source[in + 1];
    const uint32_t position = b0 | (b1 & 0xF0) << 4;
    const uint32_t nibble = b1 & 0x0F;
    if (nibble != kRunNibble) {
      if (!state.Copy(position, nibble + kMinMatch)) return FailOverrun(kFormat, in, destinationLength);
      in += 2;
      continue;
    }
    // A run: b0 b1, the fill byte, and for the longest extended form c0 c1.
    const bool longForm = extended && position == kWindowMask;
    const uint32_t size = longForm ? 5 : 3;
    if (sourceLength - in < size) break;
    const uint8_t fill = source[in + 2];
    uint32_t length = position;
    if (longForm) {
      length = ((uint32_t{source[in + 4]} + 16) << 8 | source[in + 3]) + 18;
    } else if (extended) {
      length = position + 18;
    }
    if (!state.Run(fill, length)) return FailOverrun(kFormat, in, destinationLength);
    in += size;
  }
  return Finish(kFormat, state, destinationLength, written);
}

bool LzssHeaderDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                      uint32_t* written) {
  constexpr const char* kFormat = "LZSS header";
  if (!CheckBuffers(kFormat, source, sourceLength, destination, destinationLength)) return false;
  if (sourceLength < kHeaderSize) {
    ReportFailure(kFormat, "source shorter than its 4-byte header");
    return false;
  }

  LzssState state(destination, destinationLength, kWindowSize - kLzssLookahead18);
  std::memset(state.window(), 0, kWindowSize);

  // `in` counts the bytes consumed; a read is allowed only while
  // in + 1 < sourceLength, which keeps the last byte unused.
  uint32_t in = kHeaderSize;
  uint32_t flags = 0;
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (sourceLength - in <= 1) break;
      flags = source[in++] | kFlagMarker;
    }
    if (flags & 1) {
      if (sourceLength - in <= 1) break;
      if (!state.Literal(source[in])) return FailOverrun(kFormat, in, destinationLength);
      ++in;
    } else {
      // The first byte of a reference is read without the test; the reads
      // before it leave at least one byte, so it is always inside.
      if (in == sourceLength) break;
      const uint32_t b0 = source[in++];
      if (sourceLength - in <= 1) break;
      const uint32_t b1 = source[in++];
      if (!state.Copy(b0 | (b1 & 0xF0) << 4, (b1 & 0x0F) + kMinMatch)) {
        return FailOverrun(kFormat, in - 2, destinationLength);
      }
    }
  }
  return Finish(kFormat, state, destinationLength, written);
}

}  // namespace zentrova
