// The adaptive-Huffman LZ decompressor of the runtime library, bounded.
//
// Compressed block:
//   offset 0   u32 uncompressed size (little-endian); the decoder skips it,
//              the caller sizes the destination from it
//          4   bit stream
//
// Bit stream: bit i is bit (i mod 8) of byte (i div 8), bit 0 the least
// significant; a multi-bit field is read first bit least significant.
//
// The stream is a sequence of symbols from one adaptive Huffman tree of 321
// symbols: 0-255 are literal bytes, 256-320 match lengths 3-67 (symbol -
// 253). A length is followed by a position p of 12 bits: its upper 6 bits
// through a fixed prefix code of 3 to 8 bits, its lower 6 bits plain. The
// match copies from p + 1 bytes back in the output (byte by byte, so an
// overlapping copy repeats). p = 4095 is the end marker, whatever length
// preceded it. There is no ring buffer: matches reach only bytes written
// in the same call.
//
// The tree (641 nodes, root 640) starts with every symbol at count 1 and
// nodes paired in order; after each symbol the path from its leaf to the
// root is incremented, swapping a node with the last node of equal count
// before it grows past it. When the root's count has reached 0x8000 the
// counts are first made even (one more increment for every odd leaf) and
// halved.
//
// All state lives in the call; nothing is shared between calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrova::qeb {

inline constexpr size_t kUnpakSizeField = 4;

enum class UnpakStatus {
  kOk,            // the end marker was reached
  kTruncated,     // the stream ended before the end marker
  kOutputFull,    // the stream asked for more output than the destination holds
  kBadDistance,   // a match reached before the start of the output
  kBadArguments,  // null pointers, or a block shorter than its size field
};

struct UnpakResult {
  UnpakStatus status = UnpakStatus::kBadArguments;
  uint32_t written = 0;  // bytes written, also when decoding stopped early
  uint64_t read = 0;     // bytes of the block read, its size field included
};

// The uncompressed size field of a block; the caller guarantees its 4
// bytes (this layer reads through plain pointers: the library links
// nothing of the project's own code).
uint32_t UnpakDeclaredSize(const uint8_t* block);

// Decodes `block` (size field included; blockLength bytes are readable)
// into `destination` (destinationLength bytes of room). Never reads or
// writes outside the two buffers; bits that the 8-bit lookahead of a
// position takes beyond the block read as zero. Bytes are read only as far
// as the decoded bits reach, so a well-formed stream is never read past its
// end marker.
UnpakResult UnpakDecode(const uint8_t* block, size_t blockLength, uint8_t* destination, size_t destinationLength);

}  // namespace zentrova::qeb
