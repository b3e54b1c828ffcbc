// NRV2B streams, buffer to buffer: the whole-entry and per-frame packing of
// the online games' PAK packages (KingSoftFile_PAKOL.h, KingSoftFile_PAKOL2.h).
// No file I/O; nothing persists between calls.
//
// Stream layout (no header; neither size is stored):
//   Bits and whole bytes are interleaved in one byte stream. Bits are taken
//   from a "bit byte", most significant bit first; when its eight bits are
//   used up, the next stream byte becomes the bit byte. Literal and offset
//   bytes are the stream bytes that follow at the moment they are needed.
//
//   1, byte                   a literal: the byte is copied to the output
//   0, offset code, length    a match, or the end of the stream:
//     offset code   v = 1; repeat v = 2v + bit until the next bit is 1
//                   (v is at least 2). v = 2: the last offset (initially 1)
//                   again. Otherwise o = (v - 3) x 256 + next byte; o =
//                   0xFFFFFFFF ends the stream, else the offset is o + 1
//                   and becomes the last offset.
//     length        l = bit; l = 2l + bit. l = 0: l = 1; repeat l = 2l + bit
//                   until the next bit is 1; l += 2. An offset above 0xD00
//                   adds 1 to l.
//     copy          l + 1 bytes, one at a time, from `offset` bytes back in
//                   the output (so a short offset repeats itself).
//
//   Example: 98 41 ... gives "AAAA" first: bit 1 and the literal 0x41; bit
//   0; offset bits 0, 1 (v = 2: the last offset, 1); length bits 1, 0
//   (l = 2, three bytes copied from one back).
//
// A decode succeeds when the end code is reached with the destination
// filled exactly; bytes after the end code (padding) are ignored. It fails,
// with a failure detail (core/Diagnostics.h, format "NRV2B") carrying the
// source offset, when
//   - a buffer is null while its length is not 0, or the two overlap;
//   - the source is empty while the destination is not (an empty source
//     succeeds exactly when the destination is empty too);
//   - the stream needs a bit or byte beyond the source (a cut-off stream);
//   - an offset code grows past the largest offset the end code can follow
//     (v above 0x1000002);
//   - a match reaches back before the start of the output;
//   - a literal or a match would write beyond the destination (nothing is
//     ever written there), or the stream ends before the destination is
//     full.
// After a failure the destination holds unspecified bytes.
#pragma once

#include <cstdint>

namespace zentrova {

bool Nrv2bDecompress(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength);

}  // namespace zentrova
