// Test-side writers of the KOEI raw pictures and hex maps: bit-plane tiles
// of the YinJie game, tile-ordered pixels, the support files with the
// widths (and palette numbers), and hex-map grids. Written from the format
// description, not from the product's code; the tests and the fuzz seeds
// share them.
#pragma once

#include <cstdint>
#include <vector>

namespace zentrova::testkit {

using Bytes = std::vector<uint8_t>;

// One 16 x 16 tile of 4-bit values (row-major, 256 values 0-15) as the
// 128 bytes of four bit planes: byte i of plane p holds bit (3 - p) of the
// pixels of row i / 2, columns 8 (i mod 2) to 8 (i mod 2) + 7, the most
// significant bit first.
Bytes YinJiePlanarTile(const std::vector<uint8_t>& values);

// A picture of width x height values (row-major), `bitsPerValue` 4 or 8,
// written as a sequence of tileWidth x tileHeight tiles, left to right
// then top to bottom, each tile's rows in turn; 4-bit values are packed
// two to a byte, the left one in the high nibble. The sizes must be whole
// tiles.
Bytes PixelsAsTiles(const std::vector<uint8_t>& values, uint32_t width, uint32_t height, uint32_t bitsPerValue,
                    uint32_t tileWidth, uint32_t tileHeight);

// Support records of the 8-bit raw pictures: (width, palette number) as
// two little-endian u32 each; and the 4-byte widths of the 16-bit ones.
struct RawRecord {
  uint32_t width = 0;
  uint32_t palette = 0;
};
Bytes WriteRaw8Records(const std::vector<RawRecord>& records);
Bytes WriteRaw16Widths(const std::vector<uint32_t>& widths);

// Hex-map entries: a "hexzmap.r3" grid (C, R, then the C x R cells padded
// with zeros to (5 C R) / 4 + 2 bytes) and a "hexzmap.e2" grid (group, C,
// R, the cells, zeros to (10 C R) / 9 + 3 bytes).
Bytes HexZMapR3(uint8_t columns, uint8_t rows, const Bytes& cells);
Bytes HexZMapE2(uint8_t group, uint8_t columns, uint8_t rows, const Bytes& cells);

}  // namespace zentrova::testkit
