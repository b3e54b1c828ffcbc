// The LS coder of the KOEI packages, buffer to buffer: an LZ77 scheme whose
// numbers are written in a universal bit code. No file I/O; nothing
// persists between calls.
//
// Bits are read most significant bit first, bytes in order. A number is
//   m bits of value 1, one bit 0 (m >= 0); k = m + 1;
//   k bits, an unsigned big-endian value v;
//   the number is v + 2^k - 2.
// So k = 1 gives 0 and 1, k = 2 gives 2 to 5, k = 3 gives 6 to 13:
//   0 = 0 0, 1 = 0 1, 2 = 10 00, 5 = 10 11, 6 = 110 000,
//   255 = 11111110 00000001, 256 = 11111110 00000010.
// Numbers wider than 32 value bits (k > 32) are refused as damage.
//
// An entry is a sequence of items, each beginning with a number c:
//   c < 256   a literal: the output byte is byte c of the package's
//             256-byte literal table;
//   c >= 256  a match: distance d = c - 256, then a number L; L + 3 bytes
//             are copied one at a time from d bytes back in the output (a
//             copy may overlap the bytes it produces).
// The stream has no end marker: decoding stops when the destination is
// full, and the bits left in the last byte are ignored. A match that runs
// past the end of the destination is cut there.
//
// LsDecode fails, with a failure detail (core/Diagnostics.h, format "LS")
// carrying the source offset, when
//   - a buffer is null, or source and destination overlap;
//   - the table is null (only when the entry must be decoded);
//   - the stream ends before the destination is full, or a number is cut
//     off by the end of the source;
//   - a number has more than 32 value bits;
//   - a match has distance 0, or reaches back before the start of the
//     output.
// Nothing is ever written beyond the destination. After a failure the
// destination holds unspecified bytes.
#pragma once

#include <cstdint>

namespace zentrova {

inline constexpr uint32_t kLsLiteralTableBytes = 256;
// The shortest match copies this many bytes (L = 0).
inline constexpr uint32_t kLsMinimumMatch = 3;

// The decoder of a package entry: an entry whose stored size equals its
// unpacked size holds its bytes plainly and is copied unchanged (this test
// comes first, so such an entry is never decoded, whatever its bytes).
// Otherwise the stream is decoded until the destination is full.
bool LsDecode(const uint8_t* source, uint32_t sourceLength, const uint8_t* table, uint8_t* destination,
              uint32_t destinationLength);

// The stream decoder alone, without the plain-copy rule: fills exactly
// `destinationLength` bytes from the start of the stream. Decoding into a
// destination shorter than the entry gives the entry's first bytes.
bool LsDecodeStream(const uint8_t* source, uint32_t sourceLength, const uint8_t* table, uint8_t* destination,
                    uint32_t destinationLength);

}  // namespace zentrova
