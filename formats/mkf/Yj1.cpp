// The YJ_1 decompressor (stream layout in Yj1.h).
#include "formats/mkf/Yj1.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"

namespace zentrova {

namespace {

// Name under which every failure is reported, together with the stream offset where it was
// detected.
constexpr const char* kName = "YJ_1";
// Each block starts with two u16 values: its uncompressed length, then its compressed size, where
// 0 means the bytes are stored as they are.
constexpr uint32_t kBlockHeaderBytes = 4;
// After the 4-byte block header come L[0..3] at offsets 4 to 11, D at 12 to 15, R[1..3] at 16 to
// 18, C[1..3] at 19 to 21, then K1 at 22 and K0 at 23.
constexpr uint32_t kParameterBytes = 24;  // block header + parameter tables
// With fields of at most 16 bits, one loaded word always covers a field, so WordBits never holds
// more than 31 unread bits.
constexpr unsigned kMaxFieldWidth = 16;

// Returns false so that a failing check can end with `return Fail(...)`.
bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

// The bits of a block: little-endian u16 words, each taken from bit 15
// down. A word is read only when one of its bits is needed, and never from
// beyond `end`.
//
// The decompressor's hot loop (every literal and match code goes through
// Field), so it loads its words through a plain pointer instead of the
// checked span loads: `end` is at most the stream's length (checked when
// the decoder starts) and a word is taken only when `end - position >= 2`,
// so both of its bytes lie inside the stream.
class WordBits {
 public:
  WordBits(const uint8_t* data, uint32_t position, uint32_t end) : data_(data), position_(position), end_(end) {}

  uint32_t position() const { return position_; }

  // A field of `width` bits (0 to 16), most significant bit first.
  bool Field(unsigned width, uint32_t& value) {
    // Since `width` is at most 16, this loop loads at most one word per call. When the stream is
    // too short, nothing is consumed and the field fails.
    while (held_ < width) {
      if (end_ - position_ < 2) return false;
      // Example: the bytes 00 A0 form the word 0xA000. A first 3-bit field then reads its top bits
      // 101, which is 5, leaving 13 bits held.
      held_bits_ = held_bits_ << 16 | uint32_t{data_[position_]} | uint32_t{data_[position_ + 1]} << 8;
      position_ += 2;
      held_ += 16;
    }
    held_ -= width;
    // The mask keeps exactly `width` bits, and width 0 yields 0. Older bits that were shifted out
    // above the 64 bits do not matter because they have already been read.
    value = static_cast<uint32_t>(held_bits_ >> held_) & ((1u << width) - 1u);
    return true;
  }

  bool Bit(uint32_t& bit) { return Field(1, bit); }

 private:
  const uint8_t* data_;
  uint32_t position_;
  uint32_t end_;
  uint64_t held_bits_ = 0;  // the low `held_` bits are still unread
  unsigned held_ = 0;
};

// Walking from node 0, each bit picks child[node][bit]. When isNode is set, that child is the next
// node's index; otherwise it is the literal byte itself. nodeCount 0 means the stream has no
// literals.
struct LiteralTree {
  uint32_t nodeCount = 0;
  std::array<std::array<uint8_t, 2>, 256> child{};
  std::array<std::array<bool, 2>, 256> isNode{};
};

struct BlockParameters {
  std::array<uint32_t, 4> length{};        // L[0..3]
  std::array<uint8_t, 4> distanceWidth{};  // D[0..3]
  std::array<uint8_t, 4> lengthWidth{};    // R[1..3] (R[0] unused)
  std::array<uint8_t, 4> countWidth{};     // C[1..3] (C[0] unused)
  // Counts given by the one-bit (K1) and three-bit (K0) count codes; each is read as a single
  // byte.
  uint32_t countOne = 0;                   // K1
  uint32_t countZero = 0;                  // K0
};

// Decodes one compressed block into destination[blockStart, blockEnd).
class BlockDecoder {
 public:
  // The decoder keeps references, so the tree, parameters and bit reader must outlive it.
  // position_ indexes the whole destination, so matches may copy from earlier blocks.
  BlockDecoder(const LiteralTree& tree, const BlockParameters& parameters, WordBits& bits, uint8_t* destination,
               uint32_t blockStart, uint32_t blockEnd)
      : tree_(tree), p_(parameters), bits_(bits), out_(destination), position_(blockStart), end_(blockEnd) {}

  // A block alternates a literal run and a match run, each preceded by its count. A count of 0 in
  // either place ends the block.
  bool Run() {
    for (;;) {
      uint32_t literals = 0;
      if (!Count(literals)) return false;
      if (literals == 0) return true;
      for (uint32_t i = 0; i < literals; ++i) {
        if (!Literal()) return false;
      }
      uint32_t matches = 0;
      if (!Count(matches)) return false;
      if (matches == 0) return true;
      for (uint32_t i = 0; i < matches; ++i) {
        if (!Match()) return false;
      }
    }
  }

 private:
  // Widths come straight from the parameter tables, so 0 and values above 16 are refused here
  // before any bit is read.
  bool Field(unsigned width, uint32_t& value) {
    if (width == 0 || width > kMaxFieldWidth) {
      return Fail(bits_.position(), "field width " + std::to_string(width) + " outside 1 to 16");
    }
    return Read(width, value);
  }

  bool Read(unsigned width, uint32_t& value) {
    if (!bits_.Field(width, value)) return Fail(bits_.position(), "bit stream ends early");
    return true;
  }

  // Bit 1 gives K1. Bit 0 is followed by a 2-bit selector: 0 gives K0, and 1 to 3 read a count of
  // C[selector] bits. Example: the bits 0 10 with C[2] = 5 read a 5-bit count.
  bool Count(uint32_t& count) {
    uint32_t bit = 0;
    if (!Read(1, bit)) return false;
    if (bit == 1) {
      count = p_.countOne;
      return true;
    }
    uint32_t selector = 0;
    if (!Read(2, selector)) return false;
    if (selector == 0) {
      count = p_.countZero;
      return true;
    }
    return Field(p_.countWidth[selector], count);
  }

  bool Literal() {
    if (tree_.nodeCount == 0) return Fail(bits_.position(), "literal without a literal tree");
    uint32_t node = 0;
    for (;;) {
      uint32_t bit = 0;
      if (!Read(1, bit)) return false;
      // Child and node indexes always stay below nodeCount (checked by ReadTree), which is at most
      // 255, so both arrays are indexed in range.
      const uint8_t next = tree_.child[node][bit];
      if (!tree_.isNode[node][bit]) {
        if (position_ >= end_) return Fail(bits_.position(), "block produces more bytes than its length");
        out_[position_++] = next;
        return true;
      }
      node = next;
    }
  }

  // Length: a 2-bit selector 0 gives L[0]. Otherwise one more bit chooses L[selector] (0) or an
  // explicit field of R[selector] bits (1). Distance is a 2-bit selector followed by a field of
  // D[selector] bits.
  bool Match() {
    uint32_t selector = 0;
    uint32_t length = 0;
    if (!Read(2, selector)) return false;
    if (selector == 0) {
      length = p_.length[0];
    } else {
      uint32_t explicitLength = 0;
      if (!Read(1, explicitLength)) return false;
      if (explicitLength == 0) {
        length = p_.length[selector];
      } else if (!Field(p_.lengthWidth[selector], length)) {
        return false;
      }
    }
    uint32_t distanceSelector = 0;
    uint32_t distance = 0;
    if (!Read(2, distanceSelector) || !Field(p_.distanceWidth[distanceSelector], distance)) return false;
    if (distance == 0) return Fail(bits_.position(), "match distance 0");
    // A distance of at most position_ keeps the source inside the bytes already written to the
    // destination.
    if (distance > position_) return Fail(bits_.position(), "match reaches before the start of the output");
    if (length > end_ - position_) return Fail(bits_.position(), "block produces more bytes than its length");
    uint8_t* to = out_ + position_;
    const uint8_t* from = to - distance;
    // The copy goes byte by byte so that overlapping matches repeat data: distance 1 with length 4
    // writes the previous byte four times.
    for (uint32_t k = 0; k < length; ++k) to[k] = from[k];
    position_ += length;
    return true;
  }

  const LiteralTree& tree_;
  const BlockParameters& p_;
  WordBits& bits_;
  uint8_t* out_;
  uint32_t position_;
  uint32_t end_;
};

// Reads the tree behind the 16-byte header; false when it does not fit in
// the stream or a child names a node the tree does not have.
bool ReadTree(std::span<const uint8_t> stream, uint8_t nodeCount, LiteralTree& tree, uint32_t& next) {
  // Each node has two child bytes, and two flag bits that are packed 16 to a u16 word. Example: 9
  // nodes take 18 child bytes and 2 words (4 bytes) of flags, so the first block starts at 16 + 18
  // + 4 = 38.
  const uint32_t childBytes = 2u * nodeCount;
  const uint32_t flagBytes = 2u * ((nodeCount + 7u) / 8u);
  // Decompress has already checked that the stream holds at least the header, so this subtraction
  // cannot wrap.
  if (stream.size() - kYj1HeaderBytes < childBytes + flagBytes) {
    return Fail(kYj1HeaderBytes, "literal tree beyond the stream");
  }
  tree.nodeCount = nodeCount;
  const size_t children = kYj1HeaderBytes;
  const size_t flags = children + childBytes;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    const uint16_t word = LoadU16le(stream, flags + 2 * size_t{i / 8});
    for (uint32_t b = 0; b < 2; ++b) {
      // Example: node 9, child 1 lies in flag word 1 at bit 15 - 2 - 1 = 12.
      const unsigned shift = 15u - 2u * (i % 8u) - b;
      tree.child[i][b] = LoadU8(stream, children + 2 * size_t{i} + b);
      tree.isNode[i][b] = ((word >> shift) & 1u) != 0;
      // A child that is a node must lie inside the tree, so the walk in Literal never leaves the
      // arrays.
      if (tree.isNode[i][b] && tree.child[i][b] >= nodeCount) {
        return Fail(kYj1HeaderBytes + 2 * i + b,
                    "tree child names node " + std::to_string(tree.child[i][b]) + " of " + std::to_string(nodeCount));
      }
    }
  }
  next = kYj1HeaderBytes + childBytes + flagBytes;
  return true;
}

// The parameter tables of the compressed block that starts `block` bytes
// into the stream.
BlockParameters ReadParameters(std::span<const uint8_t> stream, size_t block) {
  // The parameter tables are read at fixed offsets from the block's start, past its 4-byte header.
  // The caller ensures that all 24 bytes lie inside the stream.
  BlockParameters p;
  for (size_t i = 0; i < 4; ++i) p.length[i] = LoadU16le(stream, block + 4 + 2 * i);
  for (size_t i = 0; i < 4; ++i) p.distanceWidth[i] = LoadU8(stream, block + 12 + i);
  for (size_t i = 1; i < 4; ++i) p.lengthWidth[i] = LoadU8(stream, block + 15 + i);
  for (size_t i = 1; i < 4; ++i) p.countWidth[i] = LoadU8(stream, block + 18 + i);
  p.countOne = LoadU8(stream, block + 22);
  p.countZero = LoadU8(stream, block + 23);
  return p;
}

// The sizes are checked before any decoding: the compressed size must lie within the source, and
// the uncompressed size within the destination. Every later read is confined to the compressed
// size.
bool Decompress(std::span<const uint8_t> source, std::span<uint8_t> destination) {
  Yj1Header header;
  if (!ReadYj1Header(source.data(), static_cast<uint32_t>(source.size()), header)) return Fail(0, "no YJ_1 header");
  if (header.packedSize > source.size() || header.packedSize < kYj1HeaderBytes) {
    return Fail(8, "compressed size " + std::to_string(header.packedSize) + " outside the " +
                       std::to_string(source.size()) + " bytes of the stream");
  }
  if (header.unpackedSize > destination.size()) return Fail(4, "uncompressed size beyond the destination");
  // Everything below reads inside the compressed size.
  const std::span<const uint8_t> stream = source.first(header.packedSize);
  const uint32_t end = header.packedSize;

  LiteralTree tree;
  uint32_t position = 0;
  if (!ReadTree(stream, header.nodeCount, tree, position)) return false;

  uint32_t output = 0;
  for (uint32_t block = 0; block < header.blockCount; ++block) {
    if (end - position < kBlockHeaderBytes) return Fail(position, "block header beyond the stream");
    const uint32_t length = LoadU16le(stream, position);
    const uint32_t packed = LoadU16le(stream, position + 2);
    // Keeping the running total within unpackedSize, which is at most the destination's size,
    // keeps both the stored copy and the decoder inside the destination.
    if (length > header.unpackedSize - output) {
      return Fail(position, "blocks add up to more than the uncompressed size");
    }
    if (packed == 0) {
      // A stored block's bytes follow its 4-byte header directly.
      if (end - position - kBlockHeaderBytes < length) return Fail(position, "stored block beyond the stream");
      const std::span<const uint8_t> stored = stream.subspan(position + kBlockHeaderBytes, length);
      std::copy(stored.begin(), stored.end(), destination.begin() + output);
      position += kBlockHeaderBytes + length;
    } else {
      if (packed < kParameterBytes) return Fail(position, "compressed block shorter than its parameters");
      if (end - position < packed) return Fail(position, "compressed block beyond the stream");
      const BlockParameters parameters = ReadParameters(stream, position);
      // Bits start after the 24 parameter bytes and may be read up to the end of the stream.
      WordBits bits(stream.data(), position + kParameterBytes, end);
      BlockDecoder decoder(tree, parameters, bits, destination.data(), output, output + length);
      if (!decoder.Run()) return false;
      // The compressed size counts from the block's start, header included. A block at 38 with
      // size 100 is followed by the next block at 138.
      position += packed;
    }
    output += length;
  }
  // All blocks must together produce exactly the declared uncompressed size.
  if (output != header.unpackedSize) {
    return Fail(position,
                "blocks add up to " + std::to_string(output) + " of " + std::to_string(header.unpackedSize) + " bytes");
  }
  return true;
}

}  // namespace

// The magic value occupies the first four bytes, read big-endian.
bool IsYj1Stream(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < 4) return false;
  const std::span<const uint8_t> bytes(data, length);
  return LoadU32be(bytes, 0) == 0x594A5F31;  // "YJ_1"
}

// Fields are read from fixed offsets: uncompressed size at 4, compressed size at 8, block count at
// 12 and node count at 15.
bool ReadYj1Header(const uint8_t* data, uint32_t length, Yj1Header& header) {
  if (!IsYj1Stream(data, length) || length < kYj1HeaderBytes) return false;
  const std::span<const uint8_t> bytes(data, length);
  header.unpackedSize = LoadU32le(bytes, 4);
  header.packedSize = LoadU32le(bytes, 8);
  header.blockCount = LoadU16le(bytes, 12);
  header.nodeCount = LoadU8(bytes, 15);
  return true;
}

// A null destination is accepted only with length 0. A DataError raised by the checked loads is
// reported at its own offset and returns false.
bool DecompressYJ1(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength) {
  if (source == nullptr) return Fail(0, "no YJ_1 header");
  if (destination == nullptr && destinationLength != 0) return Fail(4, "uncompressed size beyond the destination");
  try {
    return Decompress(std::span<const uint8_t>(source, sourceLength),
                      std::span<uint8_t>(destination, destinationLength));
  } catch (const DataError& error) {
    return Fail(error.offset(), error.what());
  }
}

}  // namespace zentrova
