// The run-length sprites of the Soft-World game "金庸群侠传": the pictures
// of its ".grp" files (other than full screens) and of its SMP/WMP map
// files (type ids 87 and 88). Little-endian.
//
//   offset 0   u16 width (1 or more)
//          2   u16 height (1 or more)
//          4   4 bytes not read
//          8   height rows, top row first; each row is
//                u8 c, the byte count of the row's items
//                c bytes of items, alternating from a skip:
//                  skip: u8 s                s pixels not drawn
//                  draw: u8 d, d indices     d pixels drawn
//
// A row with c = 0 is not drawn at all; pixels after a row's last item are
// not drawn. Undrawn pixels are 0, or with a transparent twin
// (SoftWorldPalette.h) the transparent entry t; a drawn index equal to t is
// drawn as its twin o.
//
// Checks: the entry holds its 8-byte head and every row's count byte and
// items (DataError otherwise, with the offset). Items that run past the
// row's width are cut at the width; a draw whose indices run past the row's
// c bytes ends with the row's bytes.
//
// Full screens (files whose name ends in "big", and every picture of
// "kend.grp") are 320 x 200 palette indices, top row first, without a
// head.
#pragma once

#include <cstdint>
#include <span>

namespace zentrova {

inline constexpr uint32_t kJySpriteHeadBytes = 8;
inline constexpr uint32_t kJyScreenWidth = 320;
inline constexpr uint32_t kJyScreenHeight = 200;
inline constexpr uint32_t kJyScreenBytes = kJyScreenWidth * kJyScreenHeight;

struct JySpriteSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct JySpriteColours {
  bool hasTransparent = false;
  uint8_t transparentIndex = 0;
  uint8_t opaqueTwin = 0;
};

// The sprite's width and height; DataError when the head is cut short.
JySpriteSize ReadJySpriteHead(std::span<const uint8_t> entry, uint64_t entryOffset);

// Draws the rows into `out`, height rows of `stride` bytes (stride at least
// the width, the buffer zero-filled). DataError, with the file offset, when
// the rows run past the entry's bytes.
void DecodeJySpriteRows(std::span<const uint8_t> entry, uint64_t entryOffset, const JySpriteSize& size, uint32_t stride,
                        const JySpriteColours& colours, uint8_t* out);

}  // namespace zentrova
