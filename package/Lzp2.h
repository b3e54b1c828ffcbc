// LZP2 packed data, buffer to buffer. No file I/O; nothing persists between
// calls.
//
// Layout (32-bit values little-endian):
//   0  "LZP2"
//   4  0x3F8147AE
//   8  unpacked size
//  12  ignored
//  16  control bytes c, each followed by its operands, until a c of 0:
//      - c & 0x80: a match of ((c >> 3) & 0x0F) + 3 bytes at distance
//        (c & 7) * 256 + next byte + 1, copied one byte at a time from the
//        output (so it may overlap the bytes it writes);
//      - c from 1 to 63: c literal bytes follow;
//      - c & 0x40 (bit 7 clear): a run of (c & 0x3F) * 256 + next byte + 4
//        copies of the byte after that.
// Bytes after the terminating 0 are ignored.
//
// The decode fails when the header is wrong, a step would read past the end
// of the source, write past the unpacked size or reach back before the start
// of the output, or when the terminating 0 comes before the output holds
// the unpacked size (a stream that ends early). It also fails for a null
// source or destination and when the two buffers are the same or overlap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/Limits.h"

namespace zentrova {

inline constexpr uint32_t kLzp2HeaderSize = 16;

// The unpacked size of the header, or nothing when the source is shorter
// than the header or does not begin with the magic and the constant.
std::optional<uint32_t> Lzp2UnpackedSize(const uint8_t* source, uint32_t sourceLength);

// Decodes into a buffer the caller allocated; destinationLength must equal
// the unpacked size of the header (checked before anything is decoded).
bool Lzp2Decode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength);

// The in/out form. With a destination given, destinationLength must equal
// the unpacked size as above. With none (null), a buffer of the unpacked
// size is allocated and returned with its length, but only after the size
// passed two checks: it is at most maxUnpacked (by default the largest entry
// ever read into memory), and the source is long enough to produce it (each
// control step yields at most 16,387 bytes from 3 source bytes). On failure
// a buffer allocated here is released again and the arguments are left as
// they were; a caller's buffer holds unspecified bytes.
bool Lzp2Decode(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
                uint32_t& destinationLength, uint64_t maxUnpacked = limits::kMaxDecodedEntry);

}  // namespace zentrova
