// The NRV2B decompressor (stream layout in Nrv2b.h).
//
// The hot loop walks raw pointers: every byte it reads is taken only while
// the read pointer is below the source end, and every write is preceded by
// a check against the destination end, so the bounds hold without the
// checked span loads.
#include "formats/kingsoft/Nrv2b.h"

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

// The bit bytes: a fetched byte is held as byte x 2 + 1, so that the low
// seven bits become 0 exactly when its eight bits have been shifted out.
// Past the end of the source the bits read as 0 and `overrun` is set; the
// caller's loops end on their own bounds and then report the cut-off stream.
class BitBytes {
 public:
  BitBytes(const uint8_t*& ip, const uint8_t* end) : ip_(ip), end_(end) {}

  uint32_t Next() {
    if ((held_ & 0x7F) != 0) {
      held_ <<= 1;
    } else if (ip_ < end_) {
      held_ = uint32_t{*ip_++} * 2 + 1;
    } else {
      overrun = true;
      held_ = 1;
    }
    return (held_ >> 8) & 1;
  }

  bool overrun = false;

 private:
  const uint8_t*& ip_;
  const uint8_t* end_;
  uint32_t held_ = 0;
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
  BitBytes bits(ip, sourceEnd);
  uint32_t lastOffset = 1;
  auto at = [&] { return static_cast<uint64_t>(ip - source); };
  auto written = [&] { return std::to_string(op - destination) + " of " + std::to_string(destinationLength); };

  for (;;) {
    while (bits.Next() != 0) {
      if (ip >= sourceEnd) return Fail(at(), "stream ends inside a literal");
      if (op >= destinationEnd) return Fail(at(), "literal beyond the destination (" + written() + " bytes)");
      *op++ = *ip++;
    }

    uint32_t code = 1;
    do {
      code = code * 2 + bits.Next();
      if (code > kLargestOffsetCode) {
        return Fail(at(), bits.overrun ? "stream ends inside an offset code" : "offset code out of range");
      }
    } while (bits.Next() == 0);
    if (bits.overrun) return Fail(at(), "stream ends inside an offset code");

    uint32_t offset = lastOffset;
    if (code != 2) {
      if (ip >= sourceEnd) return Fail(at(), "stream ends before an offset byte");
      const uint32_t value = (code - 3) * 256 + *ip++;
      if (value == kEndOffset) break;
      offset = value + 1;
      lastOffset = offset;
    }

    const size_t room = static_cast<size_t>(destinationEnd - op);
    size_t length = bits.Next();
    length = length * 2 + bits.Next();
    if (length == 0) {
      length = 1;
      do {
        length = length * 2 + bits.Next();
        if (length > room) {
          return Fail(at(), bits.overrun ? "stream ends inside a match length"
                                         : "match beyond the destination (" + written() + " bytes)");
        }
      } while (bits.Next() == 0);
      length += 2;
    }
    if (offset > kLongOffset) ++length;
    if (bits.overrun) return Fail(at(), "stream ends inside a match");

    size_t count = length + 1;
    if (offset > static_cast<size_t>(op - destination)) {
      return Fail(at(), "match offset " + std::to_string(offset) + " reaches before the output (" +
                            std::to_string(op - destination) + " bytes written)");
    }
    if (count > room) return Fail(at(), "match beyond the destination (" + written() + " bytes)");

    const uint8_t* from = op - offset;
    if (offset >= 8 && room - count >= 7) {
      // Eight bytes at a time: each word is read only from bytes already
      // final (the offset is at least 8), and the few bytes written past
      // the match stay inside the destination and are overwritten next.
      uint8_t* const stop = op + count;
      do {
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        std::memcpy(op, &word, sizeof word);
        op += sizeof word;
        from += sizeof word;
      } while (op < stop);
      op = stop;
    } else {
      do {
        *op++ = *from++;
      } while (--count != 0);
    }
  }

  if (op != destinationEnd) return Fail(at(), "stream ends after " + written() + " bytes");
  return true;
}

}  // namespace zentrova
