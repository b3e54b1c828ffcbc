// The static-Huffman decoder of the LHA archive methods -lh5- and -lh7-.
// Buffer to buffer, no file I/O, all state (the Huffman tables of the
// current block) local to one call.
//
// Stream layout. Bits are read most significant first. The stream is a
// series of blocks; each begins with a 16-bit symbol count (0 is refused)
// and three code-length sets:
// - the length codes: 19 codes, a 5-bit count, lengths of 0 to 6 in 3 bits
//   and longer ones as 7 plus a unary tail (111 then ones, ended by a 0),
//   and after the third code a 2-bit count of zero lengths to skip;
// - the 510 literal and length codes: a 9-bit count, each length coded with
//   the first set (codes 0, 1, 2 stand for 1, 3 + 4 bits, 20 + 9 bits zero
//   lengths; code k above 2 for a length of k - 2);
// - the position codes: 14 codes with a 4-bit count (-lh5-) or 17 with a
//   5-bit count (-lh7-), lengths coded as in the first set.
// A count of 0 is followed by one symbol number (same width as the count):
// that set has only that symbol, coded with no bits. Otherwise the lengths
// (at most 16) must form a complete canonical prefix code.
//
// A literal or length symbol c below 256 is an output byte; c of 256 or
// more is a match of c - 253 bytes (3 to 256) at distance d + 1, where d is
// 0 for position code p = 0 and 2^(p-1) + the next p - 1 bits otherwise.
// Matches are copied one byte at a time from the output written so far.
#pragma once

#include <cstdint>

namespace zentrova {

inline constexpr uint32_t kLhaMethodLh5 = 0;  // -lh5-: 8 KiB window
inline constexpr uint32_t kLhaMethodLh7 = 1;  // -lh7-: 64 KiB window

// Decodes exactly destinationLength bytes. Fails when:
// - the source or destination is null, or they are the same or overlap;
// - the method is neither 0 nor 1;
// - a code-length set is malformed or a block has no symbols;
// - a match reaches back before the start of the output, or would write past
//   destinationLength (the stream asks for more output than it may give);
// - the stream ends early: it needs bits beyond the end of the source;
// - for -lh5- only, more than two source bytes are left after the last bit
//   used (the stream must fill its source, give or take the 16-bit
//   lookahead of the bit reader). -lh7- data may be followed by anything.
// On failure the destination's content is unspecified.
bool LhaDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
               uint32_t method);

}  // namespace zentrova
