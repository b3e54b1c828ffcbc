// LZW decoder of the Odin games; the stream is described in OdinLzw.h.
#include "formats/odin/OdinLzw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/Diagnostics.h"

namespace zentrova {

namespace {

// Every byte count, code and offset below is checked against these constants, so the dictionary
// arrays, the free list and the string buffer all share one set of bounds.
constexpr const char* kName = "LZW";
constexpr uint32_t kCopiedLength = 9;  // streams up to this length are stored
constexpr uint32_t kEscape = 256;
constexpr uint32_t kFirstCode = 257;
constexpr uint32_t kLastCode = 8192;
constexpr uint32_t kCodes = kLastCode + 1;
constexpr uint32_t kFreeSlots = kLastCode - kFirstCode + 1;  // 7,936
constexpr uint32_t kFirstWidth = 9;
constexpr uint32_t kMaxWidth = 14;  // 8,192 needs 14 bits
// Marks a dictionary slot that holds no string; 0xFFFF is above every code, so it can never be a
// real parent.
constexpr uint16_t kNoParent = 0xFFFF;
// The longest string: every dictionary code in one chain, its root byte,
// and the byte appended for a code used before it is complete.
constexpr uint32_t kMaxString = kFreeSlots + 2;

bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

// Codes least significant bit first, never past the source.
class CodeReader {
 public:
  // The bit count is kept in 64 bits, so length times 8 cannot overflow for any 32-bit length.
  CodeReader(const uint8_t* data, uint32_t length) : data_(data), bits_(uint64_t{length} * 8) {}

  bool Read(uint32_t width, uint32_t& code) {
    // Checks the remaining bits before reading, so a code that would run past the end is refused
    // and the position stays where it was; the subtraction cannot wrap because the position only
    // ever advances by checked widths.
    if (width > bits_ - position_) return false;
    code = 0;
    for (uint32_t i = 0; i < width; ++i) {
      const uint64_t bit = position_ + i;
      // Example: a 9-bit code read from bit 0 takes bits 0 to 7 of byte 0 as its bits 0 to 7, and
      // bit 0 of byte 1 as its bit 8.
      code |= uint32_t((data_[bit >> 3] >> (bit & 7)) & 1u) << i;
    }
    position_ += width;
    return true;
  }
  // The byte that holds the next unread bit; it is used only as the offset in failure reports.
  uint64_t ByteOffset() const { return position_ >> 3; }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t position_ = 0;
};

struct Dictionary {
  // Indexed by code; children also counts byte codes used as parents, while Free only looks at
  // codes 257 to 8,192.
  std::array<uint16_t, kCodes> parent{};
  std::array<uint8_t, kCodes> last{};
  std::array<uint32_t, kCodes> children{};
  // Position p holds the code that is assigned when counter - 257 equals p.
  std::array<uint16_t, kFreeSlots> freeList{};
  // Scratch space for Free: the childless codes found, in ascending order.
  std::array<uint16_t, kFreeSlots> collected{};
  // Strings are spelled backwards into this buffer so that they end at a chosen index; a decoded
  // string is then copied from its first index.
  std::array<uint8_t, kMaxString> string{};
  uint32_t counter = kFirstCode;

  Dictionary() {
    parent.fill(kNoParent);
    for (uint32_t i = 0; i < kFreeSlots; ++i) freeList[i] = static_cast<uint16_t>(kFirstCode + i);
  }

  // Byte codes and the escape count as assigned; Spell then refuses the escape.
  bool Assigned(uint32_t code) const { return code < kFirstCode || (code <= kLastCode && parent[code] != kNoParent); }
  // The next code to assign, or none (kCodes) when the free list is used up.
  uint32_t Next() const { return counter - kFirstCode < kFreeSlots ? freeList[counter - kFirstCode] : kCodes; }

  // Writes the string of an assigned `code` so that it ends just before
  // string[end]; returns its first index, or -1 when the chain is broken
  // or loops.
  int64_t Spell(uint32_t code, uint32_t end) {
    // Example: code 300 with parent 97 and last byte 98 writes 98 at end - 1 and 97 at end - 2,
    // and returns end - 2.
    uint32_t at = end;
    uint32_t depth = 0;
    while (code >= kFirstCode) {
      // An acyclic chain passes at most 7,936 dictionary codes, so a greater depth can only be a
      // loop.
      if (code > kLastCode || parent[code] == kNoParent || ++depth > kFreeSlots) return -1;
      string[--at] = last[code];
      code = parent[code];
    }
    if (code == kEscape) return -1;
    string[--at] = static_cast<uint8_t>(code);
    return at;
  }

  // The free step: every childless dictionary code goes back to the list.
  bool Free(uint64_t offset) {
    uint32_t k = 0;
    for (uint32_t code = kFirstCode; code <= kLastCode; ++code) {
      // Codes that were never assigned also have no children, so they are collected as well.
      if (children[code] == 0) collected[k++] = static_cast<uint16_t>(code);
    }
    // The lowest position used is 7,935 - k, so k may be at most 7,935.
    if (k > kFreeSlots - 1) {
      return Fail(offset, "freeing " + std::to_string(k) + " codes would pass the start of the free list");
    }
    // Walks from the largest collected code down, so the largest lands at position 7,934 and the
    // smallest at 7,935 - k, which is where the new counter points.
    for (uint32_t i = k; i-- > 0;) {
      const uint16_t code = collected[i];
      const uint16_t up = parent[code];
      // Only a parent with a non-zero count is decremented, so the count never wraps below zero.
      if (up != kNoParent && children[up] != 0) --children[up];
      parent[code] = kNoParent;
      last[code] = 0;
      children[code] = 0;
      freeList[kFreeSlots - 2 - (k - 1 - i)] = code;
    }
    counter = kLastCode - k;
    return true;
  }
};

bool Overlap(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
  const auto a0 = reinterpret_cast<uintptr_t>(a);
  const auto b0 = reinterpret_cast<uintptr_t>(b);
  // A zero-length buffer is treated as one byte long, so a pointer inside the other buffer still
  // counts as overlapping.
  return a0 < b0 + std::max<uint32_t>(bLength, 1) && b0 < a0 + std::max<uint32_t>(aLength, 1);
}

}  // namespace

bool LzwDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength) {
  if (source == nullptr || destination == nullptr) return Fail(0, "no source or no destination");
  if (Overlap(source, sourceLength, destination, destinationLength)) {
    return Fail(0, "source and destination overlap");
  }
  if (sourceLength <= kCopiedLength) {
    // Destination bytes past the source length are left as they were.
    std::memcpy(destination, source, std::min(sourceLength, destinationLength));
    return true;
  }

  // The dictionary arrays take about 96 KB, so they are allocated on the heap and not on the
  // stack.
  const auto dictionary = std::make_unique<Dictionary>();
  Dictionary& d = *dictionary;
  CodeReader codes(source, sourceLength);
  uint32_t width = kFirstWidth;
  const auto endOfStream = [&](uint64_t produced) {
    return Fail(codes.ByteOffset(), "the stream ends after " + std::to_string(produced) + " of " +
                                        std::to_string(destinationLength) + " bytes");
  };

  uint32_t previous = 0;
  if (!codes.Read(width, previous)) return endOfStream(0);
  // The first code must be a literal byte; it is written out and becomes the previous string
  // without adding a dictionary code.
  if (previous >= kEscape) return Fail(0, "the first code " + std::to_string(previous) + " is not a byte");
  uint64_t produced = 0;
  if (destinationLength != 0) destination[produced++] = static_cast<uint8_t>(previous);
  uint8_t previousFirst = static_cast<uint8_t>(previous);

  while (produced < destinationLength) {
    // The offset is taken before the read, so failure reports point at the code that caused them.
    const uint64_t codeAt = codes.ByteOffset();
    uint32_t x = 0;
    if (!codes.Read(width, x)) return endOfStream(produced);
    // An escape and its argument produce no output; a width change applies from the next code
    // read.
    if (x == kEscape) {
      uint32_t y = 0;
      if (!codes.Read(width, y)) return endOfStream(produced);
      if (y == 1) {
        if (width == kMaxWidth) return Fail(codeAt, "the code width would pass 14 bits");
        ++width;
      } else if (y == 2) {
        if (!d.Free(codeAt)) return false;
      } else {
        return Fail(codeAt, "escape followed by " + std::to_string(y) + " (only 1 and 2 are known)");
      }
      continue;
    }

    int64_t begin = 0;
    if (d.Assigned(x)) {
      begin = d.Spell(x, kMaxString);
    } else {
      // A code used before it is complete: the previous string and its
      // first byte.
      if (x != d.Next()) {
        return Fail(codeAt, "code " + std::to_string(x) + " is neither assigned nor the next to be assigned");
      }
      // Example: if the previous code spells "ab" and x is the next code to be assigned, the
      // buffer holds "ab" followed by "a", giving "aba".
      begin = d.Spell(previous, kMaxString - 1);
      d.string[kMaxString - 1] = previousFirst;
    }
    if (begin < 0) return Fail(codeAt, "the strings of code " + std::to_string(x) + " are broken or loop");
    const uint8_t first = d.string[static_cast<size_t>(begin)];
    // The last string is cut to the bytes the destination still has room for.
    const uint64_t length = std::min<uint64_t>(kMaxString - static_cast<uint64_t>(begin), destinationLength - produced);
    std::memcpy(destination + produced, &d.string[static_cast<size_t>(begin)], static_cast<size_t>(length));
    produced += length;
    // The loop stops before adding a code, so any codes left in the source are never read.
    if (produced == destinationLength) break;

    const uint32_t code = d.Next();
    if (code == kCodes) return Fail(codeAt, "no free code is left (the stream never freed codes)");
    ++d.counter;
    // The new code is the previous string followed by the first byte of x's string; its parent's
    // child count rises, even when the parent is a byte code.
    d.parent[code] = static_cast<uint16_t>(previous);
    ++d.children[previous];
    d.last[code] = first;
    previous = x;
    previousFirst = first;
  }
  return true;
}

}  // namespace zentrova
