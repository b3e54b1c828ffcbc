// The NRV2B decompressor (stream layout in Nrv2b.h).
//
// The hot loop walks raw pointers: every byte it reads is taken only while
// the read pointer is below the source end, and every write is preceded by
// a check against the destination end, so the bounds hold without the
// checked span loads. For speed it takes a run of literals at once (as many
// as the bit byte's leading 1 bits say) and the bit pairs of the offset and
// length codes two bits at a time (bench/nrv2b.cpp compares it with
// libucl's decoders).
#include "formats/kingsoft/Nrv2b.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/Diagnostics.h"
#include "package/BufferOverlap.h"

namespace zentrova {

namespace {

constexpr const char* kName = "NRV2B";
// The offset code of the end: (0x1000002 - 3) x 256 + 0xFF = 0xFFFFFFFF.
// A larger code can only be damage (and would overflow 32 bits).
constexpr uint32_t kLargestOffsetCode = 0xFFFFFF + 3;
constexpr uint32_t kEndOffset = 0xFFFFFFFF;
// Matches farther back than this are one byte longer than coded.
constexpr uint32_t kLongOffset = 0xD00;

bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

// Why a decode stopped; the decoder loop only records it, and the report is
// written after the loop, so that no state of the loop escapes it.
enum class Stop : uint8_t {
  kEnd,            // the end code
  kLiteralCut,     // a literal byte beyond the source
  kLiteralFull,    // a literal beyond the destination
  kCodeRange,      // an offset code past the end code
  kCodeCut,        // bits of an offset code beyond the source
  kOffsetByteCut,  // the offset byte beyond the source
  kLengthFull,     // a match length beyond the destination
  kMatchCut,       // bits of a match length beyond the source
  kBeforeOutput,   // a match offset before the start of the output
  kMatchFull,      // a match beyond the destination
};

}  // namespace

bool Nrv2bDecompress(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength) {
  if ((source == nullptr && sourceLength != 0) || (destination == nullptr && destinationLength != 0)) {
    return Fail(0, "no buffer given");
  }
  if (sourceLength == 0) {
    return destinationLength == 0 ? true : Fail(0, "empty stream for a non-empty destination");
  }
  if (destinationLength != 0 && detail::BuffersOverlap(source, sourceLength, destination, destinationLength)) {
    return Fail(0, "source and destination overlap");
  }

  const uint8_t* ip = source;
  const uint8_t* const sourceEnd = source + sourceLength;
  uint8_t* op = destination;
  uint8_t* const destinationEnd = destination + destinationLength;
  uint32_t lastOffset = 1;
  uint32_t offset = 0;

  // The unread bits of the bit byte, left-aligned (bit 31 is the next one),
  // and how many there are. Past the end of the source the bits read as 0
  // and `overrun` is set; the loops below end on their own bounds and then
  // report the cut-off stream.
  uint32_t bits = 0;
  uint32_t held = 0;
  bool overrun = false;
  auto refill = [&]() __attribute__((always_inline)) {
    if (ip < sourceEnd) {
      bits = uint32_t{*ip++} << 24;
    } else {
      overrun = true;
      bits = 0;
    }
    held = 8;
  };
  auto nextBit = [&]() __attribute__((always_inline))->uint32_t {
    if (held == 0) refill();
    const uint32_t bit = bits >> 31;
    bits <<= 1;
    --held;
    return bit;
  };

  Stop stop = Stop::kEnd;
  for (;;) {
    // Literals: the run of 1 bits left in the bit byte says how many follow
    // at once (the literal bytes come after the bit byte in the stream).
    for (;;) {
      if (held == 0) refill();
      const auto run = static_cast<uint32_t>(std::min<int>(std::countl_one(bits), static_cast<int>(held)));
      if (run == 0) {
        bits <<= 1;  // the 0 bit: a match follows
        --held;
        break;
      }
      const size_t sourceLeft = static_cast<size_t>(sourceEnd - ip);
      const size_t room = static_cast<size_t>(destinationEnd - op);
      if (sourceLeft >= 8 && room >= 8) {
        // Eight bytes copied, `run` (at most 8) of them kept.
        uint64_t word;
        std::memcpy(&word, ip, sizeof word);
        std::memcpy(op, &word, sizeof word);
      } else if (run > sourceLeft || run > room) {
        stop = run > sourceLeft ? Stop::kLiteralCut : Stop::kLiteralFull;
        const size_t whole = std::min(sourceLeft, room);
        if (whole != 0) std::memcpy(op, ip, whole);
        ip += whole;
        op += whole;
        break;
      } else {
        std::memcpy(op, ip, run);
      }
      ip += run;
      op += run;
      bits <<= run;
      held -= run;
    }
    if (stop != Stop::kEnd) break;

    // The offset code, a value bit and its stop bit at a time; both are
    // taken at once while the bit byte still holds two.
    uint32_t code = 1;
    for (;;) {
      uint32_t last;
      if (held >= 2) {
        code = code * 2 + (bits >> 31);
        last = (bits >> 30) & 1;
        bits <<= 2;
        held -= 2;
      } else {
        code = code * 2 + nextBit();
        last = nextBit();
      }
      if (code > kLargestOffsetCode) {
        stop = overrun ? Stop::kCodeCut : Stop::kCodeRange;
        break;
      }
      if (last != 0) break;
    }
    if (stop != Stop::kEnd) break;
    if (overrun) {
      stop = Stop::kCodeCut;
      break;
    }

    offset = lastOffset;
    if (code != 2) {
      if (ip >= sourceEnd) {
        stop = Stop::kOffsetByteCut;
        break;
      }
      const uint32_t value = (code - 3) * 256 + *ip++;
      if (value == kEndOffset) break;
      offset = value + 1;
      lastOffset = offset;
    }

    const size_t room = static_cast<size_t>(destinationEnd - op);
    size_t length;
    if (held >= 2) {
      length = bits >> 30;
      bits <<= 2;
      held -= 2;
    } else {
      length = nextBit();
      length = length * 2 + nextBit();
    }
    if (length == 0) {
      length = 1;
      for (;;) {
        uint32_t last;
        if (held >= 2) {
          length = length * 2 + (bits >> 31);
          last = (bits >> 30) & 1;
          bits <<= 2;
          held -= 2;
        } else {
          length = length * 2 + nextBit();
          last = nextBit();
        }
        if (length > room) {
          stop = overrun ? Stop::kMatchCut : Stop::kLengthFull;
          break;
        }
        if (last != 0) break;
      }
      if (stop != Stop::kEnd) break;
      length += 2;
    }
    if (offset > kLongOffset) ++length;
    if (overrun) {
      stop = Stop::kMatchCut;
      break;
    }

    size_t count = length + 1;
    if (offset > static_cast<size_t>(op - destination)) {
      stop = Stop::kBeforeOutput;
      break;
    }
    if (count > room) {
      stop = Stop::kMatchFull;
      break;
    }

    const uint8_t* from = op - offset;
    if (offset >= 8 && room - count >= 7) {
      // Eight bytes at a time: each word is read only from bytes already
      // final (the offset is at least 8), and the few bytes written past
      // the match stay inside the destination and are overwritten next.
      uint8_t* const matchEnd = op + count;
      do {
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        std::memcpy(op, &word, sizeof word);
        op += sizeof word;
        from += sizeof word;
      } while (op < matchEnd);
      op = matchEnd;
    } else {
      do {
        *op++ = *from++;
      } while (--count != 0);
    }
  }

  const uint64_t at = static_cast<uint64_t>(ip - source);
  const std::string written =
      std::to_string(op - destination) + " of " + std::to_string(destinationLength) + " bytes written";
  switch (stop) {
    case Stop::kEnd:
      return op == destinationEnd ? true : Fail(at, "stream ends after " + written);
    case Stop::kLiteralCut:
      return Fail(at, "stream ends inside a literal");
    case Stop::kLiteralFull:
      return Fail(at, "literal beyond the destination (" + written + ")");
    case Stop::kCodeRange:
      return Fail(at, "offset code out of range");
    case Stop::kCodeCut:
      return Fail(at, "stream ends inside an offset code");
    case Stop::kOffsetByteCut:
      return Fail(at, "stream ends before an offset byte");
    case Stop::kLengthFull:
    case Stop::kMatchFull:
      return Fail(at, "match beyond the destination (" + written + ")");
    case Stop::kMatchCut:
      return Fail(at, "stream ends inside a match");
    case Stop::kBeforeOutput:
      return Fail(at, "match offset " + std::to_string(offset) + " reaches before the output (" + written + ")");
  }
  return false;
}

}  // namespace zentrova
