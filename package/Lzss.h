// The 4 KiB LZSS decompressors: the classic form, a variant with fill runs,
// and a variant behind a 4-byte header. Buffer to buffer, no file I/O, all
// state (the ring window) local to one call.
//
// Common stream layout: a flag byte precedes each group of up to eight
// items and is consumed from bit 0 upwards. Flag bit 1: one literal byte.
// Flag bit 0: a reference of two bytes b0, b1 naming a window position
// b0 | (b1 & 0xF0) << 4 and a nibble b1 & 0x0F. Every output byte is also
// written to the 4,096-byte ring window at the write position r, which then
// advances modulo 4096; references copy one byte at a time from the window
// (so a reference may overlap the bytes it is writing).
//
// Window positions that a stream reads before anything was written there
// hold zero, beyond the fill rules of each routine.
//
// Output rules shared by the three routines:
// - Nothing is ever written past destination + destinationLength; a stream
//   that asks for more output fails.
// - The streams carry no length of their own and end with their source.
//   When `written` is given it receives the bytes produced, which may be
//   fewer than destinationLength. When it is null the output must fill the
//   destination exactly, so a stream that ends early fails and no byte of
//   the destination is left undefined.
// - They fail for a null source or destination, or when the two buffers are
//   the same or overlap. On failure the destination's content is
//   unspecified and *written is left alone.
#pragma once

#include <cstdint>

namespace zentrova {

// Lookahead sizes of the classic form.
inline constexpr uint32_t kLzssLookahead16 = 16;
inline constexpr uint32_t kLzssLookahead18 = 18;

// The classic LZSS: window positions 0 ... 4095 - F hold `fill`, the last F
// hold zero, and the write position starts at 4096 - F (4,078 for F = 18,
// 4,080 for F = 16). A reference copies (b1 & 0x0F) + 3 bytes from its
// position. Decoding ends when the next read (a flag byte, a literal, or a
// reference's two bytes) would pass the end of the source. F must be 16 or
// 18.
bool LzssDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                uint32_t lookahead, uint8_t fill, uint32_t* written = nullptr);

// The classic LZSS with every window position, the last F included,
// holding `fill` (the SZDD form, whose packer assumed a window of spaces).
bool LzssDecodeFilledWindow(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                            uint32_t destinationLength, uint32_t lookahead, uint8_t fill, uint32_t* written = nullptr);

// The variant with fill runs: the window starts zero-filled with write
// position 4,080 (0xFF0). A reference with a nibble below 15 copies
// nibble + 3 bytes; nibble 15 is a run whose next byte is the fill byte and
// whose length is the 12-bit position, or, when `extended`, position + 18,
// and for position 4,095 ((c1 + 16) << 8 | c0) + 18 with two more bytes
// c0, c1 after the fill byte. A run is written to the window as well.
// Decoding ends when the next read would pass the end of the source.
bool LzssRunDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                   bool extended, uint32_t* written = nullptr);

// The variant behind a 4-byte header (skipped; a shorter source fails): the
// window starts zero-filled with write position 4,078 and references copy
// (b1 & 0x0F) + 3 bytes. Before reading a flag byte, a literal or the
// second byte of a reference, decoding stops when the bytes consumed so far
// (header included) plus one reach the source length, so the last source
// byte is never used.
bool LzssHeaderDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                      uint32_t* written = nullptr);

}  // namespace zentrova
