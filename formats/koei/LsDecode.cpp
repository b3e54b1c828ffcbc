// The LS decoder (stream layout in LsDecode.h).
//
// The bit reader keeps up to 63 unread bits left-aligned in a 64-bit word,
// the bits below them zero, and refills eight bytes at a time while the
// source has them. A number's prefix is counted with countl_one, so a long
// prefix costs one step per refill, not one per bit.
#include "formats/koei/LsDecode.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/Diagnostics.h"
#include "package/BufferOverlap.h"

namespace zentrova {

namespace {

constexpr const char* kName = "LS";
// The widest number accepted: 32 value bits (a prefix of 31 ones).
constexpr uint32_t kMostValueBits = 32;

bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

class BitReader {
 public:
  BitReader(const uint8_t* source, uint32_t length) : begin_(source), ip_(source), end_(source + length) {}

  // Tops the word up to 56 bits or more (at most 63) while the source
  // lasts. Called with fewer than 40 bits held.
  void Refill() {
    if (end_ - ip_ >= 8) {
      uint64_t word;
      std::memcpy(&word, ip_, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      const uint32_t take = (63 - held_) >> 3;
      bits_ |= word >> held_;
      ip_ += take;
      held_ += take * 8;
      bits_ &= ~uint64_t{0} << (64 - held_);
      return;
    }
    while (held_ <= 55 && ip_ < end_) {
      bits_ |= uint64_t{*ip_++} << (56 - held_);
      held_ += 8;
    }
  }

  // One number of the universal code; false when the source ends inside it
  // (`cut`) or it has more than 32 value bits.
  bool ReadNumber(uint64_t& number, bool& cut) __attribute__((always_inline)) {
    if (held_ < 40) Refill();
    uint32_t prefix = 0;
    for (;;) {
      const auto ones = static_cast<uint32_t>(std::countl_one(bits_));
      if (ones < held_) {
        prefix += ones;
        bits_ <<= ones + 1;
        held_ -= ones + 1;
        break;
      }
      prefix += held_;
      bits_ = 0;
      held_ = 0;
      if (prefix >= kMostValueBits) {
        cut = false;
        return false;
      }
      Refill();
      if (held_ == 0) {
        cut = true;
        return false;
      }
    }
    const uint32_t width = prefix + 1;
    if (width > kMostValueBits) {
      cut = false;
      return false;
    }
    if (held_ < width) {
      Refill();
      if (held_ < width) {
        cut = true;
        return false;
      }
    }
    const uint64_t value = bits_ >> (64 - width);
    bits_ <<= width;
    held_ -= width;
    number = value + (uint64_t{1} << width) - 2;
    return true;
  }

  // The offset of the byte that holds the next unread bit.
  uint64_t Offset() const { return static_cast<uint64_t>(ip_ - begin_) - (held_ + 7) / 8; }

 private:
  const uint8_t* begin_;
  const uint8_t* ip_;
  const uint8_t* end_;
  uint64_t bits_ = 0;
  uint32_t held_ = 0;
};

}  // namespace

bool LsDecodeStream(const uint8_t* source, uint32_t sourceLength, const uint8_t* table, uint8_t* destination,
                    uint32_t destinationLength) {
  if (source == nullptr || destination == nullptr) return Fail(0, "no buffer given");
  if (detail::BuffersOverlap(source, sourceLength, destination, destinationLength)) {
    return Fail(0, "source and destination overlap");
  }
  if (table == nullptr) return Fail(0, "no literal table given");

  BitReader in(source, sourceLength);
  uint8_t* op = destination;
  uint8_t* const end = destination + destinationLength;
  while (op < end) {
    uint64_t code = 0;
    bool cut = false;
    if (!in.ReadNumber(code, cut)) {
      return Fail(in.Offset(), cut ? "stream ends after " + std::to_string(op - destination) + " of " +
                                         std::to_string(destinationLength) + " bytes"
                                   : "number wider than 32 bits");
    }
    if (code < kLsLiteralTableBytes) {
      *op++ = table[code];
      continue;
    }
    const uint64_t distance = code - kLsLiteralTableBytes;
    const auto produced = static_cast<uint64_t>(op - destination);
    if (distance == 0) return Fail(in.Offset(), "match of distance 0");
    if (distance > produced) {
      return Fail(in.Offset(), "match reaches " + std::to_string(distance) + " bytes back from output byte " +
                                   std::to_string(produced));
    }
    uint64_t length = 0;
    if (!in.ReadNumber(length, cut)) {
      return Fail(in.Offset(), cut ? "stream ends inside a match" : "match length wider than 32 bits");
    }
    // A match running past the end of the destination is cut there.
    const auto room = static_cast<uint64_t>(end - op);
    const auto count = static_cast<size_t>(std::min(length + kLsMinimumMatch, room));
    const uint8_t* from = op - distance;
    if (distance >= count) {
      std::memcpy(op, from, count);
      op += count;
    } else if (distance >= 8) {
      // Overlapping, but each 8-byte step reads only bytes already written.
      uint8_t* const stop = op + count;
      while (stop - op >= 8) {
        std::memcpy(op, from, 8);
        op += 8;
        from += 8;
      }
      while (op < stop) *op++ = *from++;
    } else {
      uint8_t* const stop = op + count;
      while (op < stop) *op++ = *from++;
    }
  }
  return true;
}

bool LsDecode(const uint8_t* source, uint32_t sourceLength, const uint8_t* table, uint8_t* destination,
              uint32_t destinationLength) {
  if (source == nullptr || destination == nullptr) return Fail(0, "no buffer given");
  if (sourceLength == destinationLength) {
    if (detail::BuffersOverlap(source, sourceLength, destination, destinationLength)) {
      return Fail(0, "source and destination overlap");
    }
    if (sourceLength != 0) std::memcpy(destination, source, sourceLength);
    return true;
  }
  return LsDecodeStream(source, sourceLength, table, destination, destinationLength);
}

}  // namespace zentrova
