// Packed "SPR" sprites in the online games' PAK packages (flags bit 0x10 of
// the packed field, KingSoftFile_PAKOL.h): the sprite's frames are packed
// one by one, and unpacking rebuilds the plain SPR sprite file (format id
// 54) that the sprite decoder reads.
//
// All integers little-endian.
//
// As stored:
//   offset 0        32 bytes   the SPR header: "SPR" 0; u16 frame count c at
//                              12; u16 colour count k at 14; u16 colour depth
//                              at 22 (the other bytes are copied unread)
//          32       3k         palette (red, green, blue); absent, k taken
//                              as 0, when the colour depth is 16
//          h = 32 + 3k  8c     per frame: i32 packed size p, i32 unpacked
//                              size u; a negative u means the frame is
//                              stored, |u| bytes long
//          h + 8c              the frames' packed data, one after another
//                              (frame i starts where frame i - 1's p bytes
//                              end)
//
// Rebuilt (the sprite file):
//   offset 0        h          header and palette, unchanged
//          h        8c         per frame: u32 offset from the first frame's
//                              data, u32 length |u|; the offsets are the
//                              running totals of the lengths
//          h + 8c              the unpacked frames, one after another
//
// A frame is copied when it is stored (u < 0) or when the entry's frames
// are not packed; otherwise it is one NRV2B stream (Nrv2b.h) of p bytes
// that must give exactly |u| bytes.
//
// The rebuild fails, with a failure detail (format "KingSoft SPR entry")
// carrying the source offset, when the source is shorter than the header
// or lacks the signature, the header, palette or frame table does not fit
// in the source or the destination, a packed size is negative, a frame's
// bytes run past the source, the running destination offset plus a
// frame's length runs past the destination, or a frame does not unpack.
// Nothing is ever read or written outside the two buffers.
#pragma once

#include <cstdint>
#include <span>

namespace zentrova {

inline constexpr uint32_t kSprHeaderBytes = 32;

// Rebuilds the sprite file of `source` into `destination` (the entry's
// unpacked size). On success `written` is the rebuilt file's length, at
// most the destination's size.
bool RebuildSprEntry(std::span<const uint8_t> source, std::span<uint8_t> destination, bool framesPacked,
                     uint32_t& written);

}  // namespace zentrova
