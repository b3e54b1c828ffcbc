// Frame lists of the second online game's PAK packages (an odd method in
// the packed field, KingSoftFile_PAKOL2.h): an entry whose frames are
// packed one by one; the unpacked entry is the frames' unpacked data one
// after another.
//
// All integers little-endian.
//
//   offset 0        u32 frame count c
//          4        u32 table position t
//          8 + t    c records of 12 bytes:
//                     u32 data position of the frame in the entry
//                     u32 unpacked length
//                     u32 packed field: method in bits 28-31, packed size
//                         in bits 0-26
//
// A frame of method 2 is one NRV2B stream (Nrv2b.h) of the packed size that
// must give exactly the unpacked length; a frame of method 0 is its
// unpacked length of bytes at its data position; any other method fails
// the entry.
//
// The unpack fails, with a failure detail (format "KingSoft frame list")
// carrying the source offset, when the entry is shorter than its 8-byte
// head, the table does not lie inside the entry, a frame's bytes run past
// the entry, the lengths add up to more than the destination, a frame has
// another method, or a frame does not unpack. Nothing is ever read or
// written outside the two buffers.
#pragma once

#include <cstdint>
#include <span>

namespace zentrova {

inline constexpr uint32_t kFrameListMethodStored = 0;
inline constexpr uint32_t kFrameListMethodNrv2b = 2;

// Unpacks the frames of `source` into `destination` (the entry's unpacked
// size). On success `written` is the sum of the unpacked lengths, at most
// the destination's size.
bool UnpackFrameList(std::span<const uint8_t> source, std::span<uint8_t> destination, uint32_t& written);

}  // namespace zentrova
