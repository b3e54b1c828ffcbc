// -lh5- / -lh7- decoding: canonical Huffman tables rebuilt for each block,
// a 64-bit bit buffer, matches copied straight from the output.
#include "package/Lha.h"

#include <cstring>
#include <string>

#include "core/Diagnostics.h"
#include "package/BufferOverlap.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "LHA";

constexpr uint32_t kMaxCodeLength = 16;
constexpr uint32_t kLiteralCodes = 510;  // 256 literals + 254 match lengths (3 to 256)
constexpr uint32_t kLengthCodes = 19;    // the codes that carry the literal code lengths
constexpr uint32_t kLengthCountBits = 5;
constexpr uint32_t kLiteralCountBits = 9;
constexpr uint32_t kMatchBase = 253;  // symbol c >= 256 is a match of c - 253 bytes
constexpr uint32_t kMaxSymbols = kLiteralCodes;

struct MethodParameters {
  uint32_t positionCodes;
  uint32_t positionCountBits;
};

constexpr MethodParameters kMethods[] = {
    {14, 4},  // -lh5-
    {17, 5},  // -lh7-
};

// Most significant bit first. Past the end of the source the buffer is fed
// zero bytes, and `Overrun` tells when a bit beyond the source was used.
class BitReader {
 public:
  BitReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}

  // The next 16 bits, without consuming them.
  uint32_t Peek16() {
    if (count_ < 16) Refill();
    return static_cast<uint32_t>(buffer_ >> 48);
  }
  void Skip(uint32_t n) {
    buffer_ <<= n;
    count_ -= n;
  }
  // n from 0 to 16.
  uint32_t Get(uint32_t n) {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    const auto value = static_cast<uint32_t>(buffer_ >> (64 - n));
    Skip(n);
    return value;
  }
  uint64_t BitsUsed() const { return fetched_ * 8 - count_; }
  bool Overrun() const { return BitsUsed() > uint64_t{length_} * 8; }

 private:
  void Refill() {
    while (count_ <= 56) {
      const uint64_t byte = fetched_ < length_ ? data_[fetched_] : 0;
      ++fetched_;
      buffer_ |= byte << (56 - count_);
      count_ += 8;
    }
  }

  const uint8_t* data_;
  uint64_t length_;
  uint64_t fetched_ = 0;  // bytes moved into the buffer, zero bytes past the end included
  uint64_t buffer_ = 0;   // next bits at the top
  uint32_t count_ = 0;    // valid bits in buffer_
};

// A canonical prefix code: codes are given out in order of length, then of
// symbol. Codes no longer than the table's index width resolve in one
// lookup; longer ones are found by walking the lengths.
class HuffmanTable {
 public:
  explicit HuffmanTable(uint32_t tableBits) : tableBits_(tableBits) {}

  // A set of one symbol coded with no bits.
  void SetSingle(uint16_t symbol) {
    single_ = true;
    singleSymbol_ = symbol;
  }

  // False unless the nonzero lengths (at most 16) form a complete code.
  bool Build(const uint8_t* lengths, uint32_t symbolCount) {
    single_ = false;
    uint32_t counts[kMaxCodeLength + 1] = {};
    for (uint32_t s = 0; s < symbolCount; ++s) ++counts[lengths[s]];
    counts[0] = 0;
    // Kraft sum in units of 2^-16: a complete code sums to exactly 2^16.
    uint32_t kraft = 0;
    for (uint32_t len = 1; len <= kMaxCodeLength; ++len) kraft += counts[len] << (kMaxCodeLength - len);
    if (kraft != 1u << kMaxCodeLength) return false;

    // First code and first sorted index of each length.
    uint32_t code = 0;
    uint32_t index = 0;
    uint32_t nextIndex[kMaxCodeLength + 1] = {};
    for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
      firstCode_[len] = code;
      firstIndex_[len] = index;
      count_[len] = counts[len];
      nextIndex[len] = index;
      index += counts[len];
      code = (code + counts[len]) << 1;
    }
    for (uint32_t s = 0; s < symbolCount; ++s) {
      if (lengths[s] != 0) sorted_[nextIndex[lengths[s]]++] = static_cast<uint16_t>(s);
    }

    // Fill the lookup table; entries of longer codes keep length 0.
    const uint32_t tableSize = 1u << tableBits_;
    std::memset(entries_, 0, sizeof(Entry) * tableSize);
    for (uint32_t len = 1; len <= tableBits_; ++len) {
      for (uint32_t k = 0; k < count_[len]; ++k) {
        const uint32_t first = (firstCode_[len] + k) << (tableBits_ - len);
        const uint32_t span = 1u << (tableBits_ - len);
        const Entry entry{sorted_[firstIndex_[len] + k], static_cast<uint8_t>(len)};
        for (uint32_t j = 0; j < span; ++j) entries_[first + j] = entry;
      }
    }
    return true;
  }

  uint32_t Decode(BitReader& bits) const {
    if (single_) return singleSymbol_;
    const uint32_t peek = bits.Peek16();
    const Entry entry = entries_[peek >> (kMaxCodeLength - tableBits_)];
    if (entry.length != 0) {
      bits.Skip(entry.length);
      return entry.symbol;
    }
    // A complete code always ends within 16 bits, so the walk finds it.
    for (uint32_t len = tableBits_ + 1; len <= kMaxCodeLength; ++len) {
      const uint32_t code = peek >> (kMaxCodeLength - len);
      if (code - firstCode_[len] < count_[len]) {
        bits.Skip(len);
        return sorted_[firstIndex_[len] + code - firstCode_[len]];
      }
    }
    return 0;  // not reached for a complete code
  }

 private:
  struct Entry {
    uint16_t symbol;
    uint8_t length;
  };

  uint32_t tableBits_;
  bool single_ = false;
  uint16_t singleSymbol_ = 0;
  uint32_t firstCode_[kMaxCodeLength + 1] = {};
  uint32_t firstIndex_[kMaxCodeLength + 1] = {};
  uint32_t count_[kMaxCodeLength + 1] = {};
  uint16_t sorted_[kMaxSymbols] = {};
  Entry entries_[1u << 12] = {};
};

class LhaDecoder {
 public:
  LhaDecoder(const uint8_t* source, uint32_t sourceLength, const MethodParameters& method)
      : bits_(source, sourceLength), method_(method) {}

  bool Decode(uint8_t* destination, uint32_t destinationLength) {
    uint32_t out = 0;
    uint32_t blockRemaining = 0;
    while (out < destinationLength) {
      if (blockRemaining == 0) {
        blockRemaining = bits_.Get(16);
        if (blockRemaining == 0) return Fail("block of zero symbols");
        if (!ReadLengthCodes() || !ReadLiteralCodes() ||
            !ReadPrefixLengths(positions_, method_.positionCodes, method_.positionCountBits, kNoSkip)) {
          return false;
        }
        if (bits_.Overrun()) return Fail("stream ends inside a block header");
      }
      --blockRemaining;
      const uint32_t c = literals_.Decode(bits_);
      if (c < 256) {
        destination[out++] = static_cast<uint8_t>(c);
      } else {
        const uint32_t length = c - kMatchBase;
        const uint32_t p = positions_.Decode(bits_);
        const uint32_t distance = (p == 0 ? 0 : (1u << (p - 1)) + bits_.Get(p - 1)) + 1;
        if (distance > out) return Fail("match reaches back before the start of the output");
        if (length > destinationLength - out) return Fail("match runs past the expected output length");
        uint8_t* to = destination + out;
        const uint8_t* from = to - distance;
        if (distance >= length) {
          std::memcpy(to, from, length);
        } else {
          for (uint32_t k = 0; k < length; ++k) to[k] = from[k];
        }
        out += length;
      }
      if (bits_.Overrun()) return Fail("stream ends before its output is complete");
    }
    return true;
  }

  uint64_t BitsUsed() const { return bits_.BitsUsed(); }

 private:
  static constexpr uint32_t kNoSkip = UINT32_MAX;

  bool Fail(const std::string& what) {
    ReportFailureAt(kFormat, bits_.BitsUsed() / 8, what);
    return false;
  }

  // A length set coded with a count, 3-bit lengths with a unary tail, and
  // optionally a 2-bit run of zero lengths after code `skipAfter`.
  bool ReadPrefixLengths(HuffmanTable& table, uint32_t symbolCount, uint32_t countBits, uint32_t skipAfter) {
    const uint32_t n = bits_.Get(countBits);
    if (n == 0) {
      const uint32_t symbol = bits_.Get(countBits);
      if (symbol >= symbolCount) return Fail("single code beyond the code set");
      table.SetSingle(static_cast<uint16_t>(symbol));
      return true;
    }
    if (n > symbolCount) return Fail("more code lengths than codes");
    uint8_t lengths[kMaxSymbols] = {};
    uint32_t i = 0;
    while (i < n) {
      const uint32_t peek = bits_.Peek16();
      uint32_t length = peek >> 13;
      if (length == 7) {
        for (uint32_t mask = 1u << 12; (peek & mask) != 0; mask >>= 1) ++length;
        if (length > kMaxCodeLength) return Fail("code length above 16");
      }
      bits_.Skip(length < 7 ? 3 : length - 3);
      lengths[i++] = static_cast<uint8_t>(length);
      if (i == skipAfter) {
        i += bits_.Get(2);
        if (i > symbolCount) return Fail("zero lengths beyond the code set");
      }
    }
    if (!table.Build(lengths, symbolCount)) return Fail("code lengths do not form a complete code");
    return true;
  }

  bool ReadLengthCodes() { return ReadPrefixLengths(lengthCodes_, kLengthCodes, kLengthCountBits, 3); }

  bool ReadLiteralCodes() {
    const uint32_t n = bits_.Get(kLiteralCountBits);
    if (n == 0) {
      const uint32_t symbol = bits_.Get(kLiteralCountBits);
      if (symbol >= kLiteralCodes) return Fail("single code beyond the code set");
      literals_.SetSingle(static_cast<uint16_t>(symbol));
      return true;
    }
    if (n > kLiteralCodes) return Fail("more code lengths than codes");
    uint8_t lengths[kLiteralCodes] = {};
    uint32_t i = 0;
    while (i < n) {
      const uint32_t c = lengthCodes_.Decode(bits_);
      if (c > 2) {
        lengths[i++] = static_cast<uint8_t>(c - 2);
        continue;
      }
      uint32_t zeros = 1;
      if (c == 1) zeros = bits_.Get(4) + 3;
      if (c == 2) zeros = bits_.Get(kLiteralCountBits) + 20;
      if (zeros > kLiteralCodes - i) return Fail("zero lengths beyond the code set");
      i += zeros;  // lengths[] starts zeroed
    }
    if (!literals_.Build(lengths, kLiteralCodes)) return Fail("code lengths do not form a complete code");
    return true;
  }

  BitReader bits_;
  MethodParameters method_;
  HuffmanTable lengthCodes_{8};
  HuffmanTable literals_{12};
  HuffmanTable positions_{8};
};

}  // namespace

bool LhaDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
               uint32_t method) {
  if (source == nullptr || destination == nullptr ||
      detail::BuffersOverlap(source, sourceLength, destination, destinationLength)) {
    ReportFailure(kFormat, "null or overlapping source and destination");
    return false;
  }
  if (method != kLhaMethodLh5 && method != kLhaMethodLh7) {
    ReportFailure(kFormat, "method must be 0 (-lh5-) or 1 (-lh7-)");
    return false;
  }
  LhaDecoder decoder(source, sourceLength, kMethods[method]);
  if (!decoder.Decode(destination, destinationLength)) return false;
  if (method == kLhaMethodLh5) {
    const uint64_t bytesUsed = (decoder.BitsUsed() + 7) / 8;
    if (sourceLength - bytesUsed > 2) {
      ReportFailureAt(kFormat, bytesUsed,
                      "-lh5- data ends " + std::to_string(sourceLength - bytesUsed) + " bytes before its source");
      return false;
    }
  }
  return true;
}

}  // namespace zentrova
