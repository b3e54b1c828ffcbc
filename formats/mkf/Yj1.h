// The YJ_1 decompressor: a static Huffman tree for literal bytes, stored once
// in the stream header, with LZ matches whose lengths, distances and run
// counts are coded by small per-block parameter tables. Buffer to buffer,
// all state local to one call.
//
// Stream header (little-endian):
//   offset 0    "YJ_1"
//          4    u32 uncompressed size
//          8    u32 compressed size: the whole stream, header included
//         12    u16 block count
//         14    u8  not used
//         15    u8  node count n of the literal tree (node 0 is the root)
//         16    2n  children: byte 16 + 2i is node i's child for bit 0,
//                   byte 17 + 2i its child for bit 1
//     16 + 2n   2 x ceil(n / 8) flag bytes: u16 words, bits taken from bit
//                   15 down, two per node in node order (bit-0 child, then
//                   bit-1 child); 1: the child byte is a node number, 0: it
//                   is a literal byte
//   then the blocks, one after another.
//
// Block header: u16 uncompressed length, u16 compressed length including
// the header (0: a stored block, whose uncompressed-length bytes follow at
// offset 4). A compressed block continues:
//   offset 4    four u16 match lengths L[0..3]
//         12    four u8 distance field widths D[0..3]
//         16    three u8 length field widths R[1..3]
//         19    three u8 count field widths C[1..3]
//         22    u8 count value K1
//         23    u8 count value K0
//         24    bit stream: u16 words, bits from bit 15 down; a field of w
//               bits is read most significant bit first.
//
// A compressed block alternates runs of literals and runs of matches,
// starting with literals, each run introduced by a count (1 bit: 1 -> K1;
// else 2 bits s: 0 -> K0, else a C[s]-bit field); a count of 0 ends the
// block. A literal walks the tree from the root one bit at a time. A match
// reads 2 bits s (0: length L[0]; else 1 bit e: 0 -> L[s], 1 -> an
// R[s]-bit field), then 2 bits t and a D[t]-bit distance, and copies byte
// by byte from that far back in the output (overlaps repeat). The next
// block's output starts exactly the block's uncompressed length after this
// block's start, even when the block's codes produced fewer bytes.
#pragma once

#include <cstdint>

namespace zentrova {

inline constexpr uint32_t kYj1HeaderBytes = 16;

struct Yj1Header {
  uint32_t unpackedSize = 0;
  uint32_t packedSize = 0;
  uint16_t blockCount = 0;
  uint8_t nodeCount = 0;
};

// True when the data begin with the four bytes "YJ_1".
bool IsYj1Stream(const uint8_t* data, uint32_t length);
// The header fields, or false when the data are shorter than the 16-byte
// header or lack the signature.
bool ReadYj1Header(const uint8_t* data, uint32_t length, Yj1Header& header);

// Decodes a YJ_1 stream of `sourceLength` readable bytes into a
// destination of `destinationLength` bytes. True when the whole stream
// decoded: every block read inside the compressed size, the blocks' lengths
// adding up to the uncompressed size. Fails (reason recorded through
// ReportFailureAt) on a missing signature, a compressed size beyond the
// source, an uncompressed size beyond the destination, a tree child that
// names no node, a field width outside 1 to 16, a match distance of 0 or
// before the start of the destination, a block whose output or input
// passes its bounds, and a bit stream that ends early. Nothing is ever
// written beyond the uncompressed size, and the bytes a compressed block's
// codes leave unwritten keep whatever the destination held (callers pass a
// cleared buffer).
bool DecompressYJ1(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength);

}  // namespace zentrova
