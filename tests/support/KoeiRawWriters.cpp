// Test-side writers of the KOEI raw pictures and hex maps (KoeiRawWriters.h).
#include "support/KoeiRawWriters.h"

#include <stdexcept>

namespace zentrova::testkit {

namespace {

// Appends the value little-endian, lowest byte first.
void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Plane 0 takes bit 3, the highest. Byte i covers row i / 2, the left half for even i and the
// right half for odd i; i = 5 is row 2, columns 8-15. Values above 15 lose their upper bits.
Bytes YinJiePlanarTile(const std::vector<uint8_t>& values) {
  if (values.size() != 256) throw std::invalid_argument("a tile is 256 values");
  Bytes out(128, 0);
  for (int plane = 0; plane < 4; ++plane) {
    for (int i = 0; i < 32; ++i) {
      const int row = i / 2;
      const int first = 8 * (i % 2);
      uint8_t byte = 0;
      for (int k = 0; k < 8; ++k) {
        const uint8_t value = values[static_cast<size_t>(row * 16 + first + k)];
        if ((value >> (3 - plane)) & 1) byte = static_cast<uint8_t>(byte | (0x80 >> k));
      }
      out[static_cast<size_t>(plane * 32 + i)] = byte;
    }
  }
  return out;
}

Bytes PixelsAsTiles(const std::vector<uint8_t>& values, uint32_t width, uint32_t height, uint32_t bitsPerValue,
                    uint32_t tileWidth, uint32_t tileHeight) {
  if (width % tileWidth != 0 || height % tileHeight != 0 || values.size() != size_t{width} * height) {
    throw std::invalid_argument("no whole number of tiles");
  }
  std::vector<uint8_t> ordered;
  for (uint32_t ty = 0; ty < height / tileHeight; ++ty) {
    for (uint32_t tx = 0; tx < width / tileWidth; ++tx) {
      for (uint32_t y = 0; y < tileHeight; ++y) {
        for (uint32_t x = 0; x < tileWidth; ++x) {
          // Tile (tx, ty) reads source row ty × tileHeight + y, column tx × tileWidth + x.
          ordered.push_back(values[size_t{ty * tileHeight + y} * width + tx * tileWidth + x]);
        }
      }
    }
  }
  if (bitsPerValue == 8) return ordered;
  Bytes packed;
  // Any bitsPerValue other than 8 is packed as 4-bit. With an odd value count the last value is
  // not written.
  for (size_t i = 0; i + 1 < ordered.size(); i += 2) {
    packed.push_back(static_cast<uint8_t>((ordered[i] & 0x0F) << 4 | (ordered[i + 1] & 0x0F)));
  }
  return packed;
}

Bytes WriteRaw8Records(const std::vector<RawRecord>& records) {
  Bytes out;
  for (const RawRecord& record : records) {
    Put32(out, record.width);
    Put32(out, record.palette);
  }
  return out;
}

Bytes WriteRaw16Widths(const std::vector<uint32_t>& widths) {
  Bytes out;
  for (uint32_t width : widths) Put32(out, width);
  return out;
}

Bytes HexZMapR3(uint8_t columns, uint8_t rows, const Bytes& cells) {
  Bytes out = {columns, rows};
  out.insert(out.end(), cells.begin(), cells.end());
  // The total includes the 2-byte head, and resize both pads and cuts. For C = 4, R = 3 the total
  // is 60 / 4 + 2 = 17, so at most 15 cell bytes are kept.
  out.resize(5u * columns * rows / 4 + 2, 0);
  return out;
}

Bytes HexZMapE2(uint8_t group, uint8_t columns, uint8_t rows, const Bytes& cells) {
  Bytes out = {group, columns, rows};
  out.insert(out.end(), cells.begin(), cells.end());
  // For C = 9, R = 2 the total is 180 / 9 + 3 = 23 bytes, 20 of them cells.
  out.resize(10u * columns * rows / 9 + 3, 0);
  return out;
}

}  // namespace zentrova::testkit
