// SHP sprites of the Odin games (format id 18): one frame of runs, loose
// or inside the games' packages. Little-endian; the fixed 36-byte header
// (magic "TLHS", word A, pixel kind, body kind, word B, width, height, x
// and y offsets) is laid out in picture/ShpInfo.h.
//
// Body kind 0 (what the SHP writer produces):
//   36           row table, u32 per row (not read: rows are taken in order)
//   36 + 4h      rows, top row first. A row is runs of
//                  u16 start column, u16 count c, c RGB565 pixels
//                and ends with the u16 0xFFFF in place of a start column.
//
// Compressed body (word A 0x80000000): the u32 at 12 is the unpacked body
// size (0 is refused); the bytes after the 36-byte header are an LZW
// stream (formats/odin/OdinLzw.h) that unpacks to a row table and rows as
// for body kind 0.
//
// Body kinds 0x200, 0x300, 0x301 extend the header to 80 bytes:
//   36   u32  number R of run records
//   44   u32  position of the pixel data
//   52   u32  must be 0
//   56   u32  must be 0
//   64   u32  must be 0 for 0x200
//   80        row table, 4h bytes (not read)
//   80 + 4h   R run records of 8 bytes: u16 count c, u16 start column
//             (0xFFFF: the current row ends here), u32 position of the
//             run's pixels from the start of the file. Rows take the
//             records in order.
//   then      0x300, 0x301: a palette of 256 RGB565 values when its
//             position plus 512 equals the pixel data position; else the
//             caller's palette (FrameRecord::externalPalette) is used.
// Pixel kind (u32 at 8) 2 or 4 for these body kinds; a run's pixels are
//   0x200, kind 2           c RGB565 values
//   0x200, kind 4           c pixels of blue, green, red, alpha
//   0x300, 0x301, kind 2    c palette indices (alpha 255)
//   0x300, 0x301, kind 4    c pairs of palette index and alpha
// RGB565: red and blue v become v x 255 / 31 (rounded down), green 4 x v.
//
// Output: a 32-bit top-down frame, pixels no run reaches transparent (0).
// The frame record gets importable (the u32 at 12 is 0), the x and y
// offsets and an SHPInfo with the first 80 header bytes (0 past what was
// read). A run outside the picture, or whose pixels, record or row lie
// past the data, fails the decode, as does a file of another body kind, a
// compressed body that does not unpack, or body kind 0x300/0x301 without a
// palette.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeSHP(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
