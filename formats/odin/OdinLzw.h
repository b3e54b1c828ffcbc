// The LZW compression of the Odin games: compressed PAKS directories and
// SHP bodies. Buffer to buffer, all state local to one call.
//
// Stream:
//   codes of `width` bits, read least significant bit first from
//   successive bytes; the width starts at 9 and never passes 14 (enough
//   for the 8,193 codes 0 to 8,192).
//   0-255      the byte itself
//   256        escape; the next code y says: 1 -> the width grows by one,
//              2 -> free the leaf codes (below); any other y is an error
//   257-8192   dictionary codes, each with a parent code, a last byte and
//              a count of codes that have it as parent. Its string is the
//              parent's string followed by the last byte.
//
// The free list has 7,936 positions, first holding 257 to 8,192 in order;
// a counter starts at 257 and each new code is the one at position
// (counter - 257). After the first code, every code x written adds the
// code (previous code, first byte of x's string). A code that is not yet
// assigned may be used only when it is the next one to be assigned; its
// string is the previous string followed by that string's first byte.
//
// Freeing: every code from 257 to 8,192 with no child is collected in
// ascending order (k of them); from the largest to the smallest each one
// leaves its parent (whose child count drops), is cleared and goes back
// into the free list, the largest at position 7,934, the next at 7,933 and
// so on; the counter becomes 8,192 - k. The width is kept.
//
// A stream of at most 9 bytes is not LZW data: it is copied as it stands.
#pragma once

#include <cstdint>

namespace zentrova {

// Decodes `sourceLength` bytes of `source` into the `destinationLength`
// bytes of `destination`. True when the destination was filled (the last
// string is cut at its end) or when a source of at most 9 bytes was copied
// (as much of it as the destination holds). False, with the reason
// recorded through ReportFailureAt (offsets in the stream), when a buffer
// is missing or the two overlap, the stream ends before the destination is
// full, an escape is followed by a code other than 1 or 2, the width would
// pass 14 bits, the first code is not a byte, a code is neither assigned
// nor the next to be assigned, a string's parent chain is broken or longer
// than the dictionary (a loop), a code is needed when the free list is used
// up, or a free would place more codes than the free list holds. Never
// reads past the source nor writes past the destination.
bool LzwDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength);

}  // namespace zentrova
