// The run-length sprites of the JY files (layout in JySprite.h).
#include "formats/softworld/JySprite.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteReader.h"

namespace zentrova {

JySpriteSize ReadJySpriteHead(std::span<const uint8_t> entry, uint64_t entryOffset) {
  if (entry.size() < kJySpriteHeadBytes) {
    throw DataError(entryOffset,
                    "sprite entry of " + std::to_string(entry.size()) + " bytes is shorter than its 8-byte head");
  }
  // Width and height are the two leading u16s; bytes 4 to 7 of the head are not read.
  return JySpriteSize{LoadU16le(entry, 0), LoadU16le(entry, 2)};
}

void DecodeJySpriteRows(std::span<const uint8_t> entry, uint64_t entryOffset, const JySpriteSize& size, uint32_t stride,
                        const JySpriteColours& colours, uint8_t* out) {
  const uint64_t width = size.width;
  size_t pos = kJySpriteHeadBytes;
  for (uint32_t y = 0; y < size.height; ++y) {
    // Every row, even an empty one, needs its count byte.
    if (pos >= entry.size()) {
      throw DataError(entryOffset + pos,
                      "the sprite's data end before row " + std::to_string(y) + " of " + std::to_string(size.height));
    }
    // The count is a single byte, so a row holds at most 255 bytes of items.
    const uint32_t count = entry[pos++];
    if (count > entry.size() - pos) {
      throw DataError(entryOffset + pos - 1, "row " + std::to_string(y) + " claims " + std::to_string(count) +
                                                 " bytes of items; the entry has " +
                                                 std::to_string(entry.size() - pos) + " left");
    }
    uint8_t* const row = out + uint64_t{y} * stride;
    // With a twin, the first width pixels of the row are filled with t, so undrawn pixels are
    // transparent; otherwise they keep the buffer's 0.
    if (colours.hasTransparent) std::memset(row, colours.transparentIndex, width);
    const size_t rowEnd = pos + count;
    uint64_t x = 0;
    // Items alternate, starting with a skip: bytes 3, 2, a, b skip three pixels and then draw a
    // and b at x 3 and 4.
    bool skip = true;
    while (pos < rowEnd) {
      const uint32_t n = entry[pos++];
      if (!skip) {
        const size_t available = std::min<size_t>(n, rowEnd - pos);
        for (size_t k = 0; k < available && x + k < width; ++k) {
          const uint8_t v = entry[pos + k];
          // A drawn value equal to t becomes o, which has the same colour but stays opaque.
          row[x + k] = colours.hasTransparent && v == colours.transparentIndex ? colours.opaqueTwin : v;
        }
        pos += available;
      }
      // x can pass the width, since copying stops at the width; a short draw takes bytes only up
      // to rowEnd, so pos ends exactly at rowEnd.
      x += n;
      skip = !skip;
    }
  }
}

}  // namespace zentrova
