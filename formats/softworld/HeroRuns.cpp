// The run form of the HERODISK images (HeroRuns.h).
#include "formats/softworld/HeroRuns.h"

#include <algorithm>
#include <cstring>

namespace zentrova {

namespace {

bool Refuse(std::string* why, std::string what) {
  if (why != nullptr) *why = std::move(what);
  return false;
}

}  // namespace

bool DecodeHeroRuns(const uint8_t* image, uint64_t imageLength, uint32_t height, uint8_t* output, uint64_t outputLength,
                    uint32_t width, bool literal, std::string* why) {
  // Rows are padded to a multiple of 4 bytes: width 10 gives stride 12.
  const uint64_t stride = (uint64_t{width} + 3) / 4 * 4;
  if (stride * height > outputLength) {
    return Refuse(why, "the output holds fewer than " + std::to_string(height) + " rows");
  }
  // An image exactly as long as the output is taken as stored plainly and is copied whole, padding
  // included.
  if (imageLength == outputLength) {
    std::memcpy(output, image, imageLength);
    return true;
  }
  uint64_t pos = 0;
  for (uint32_t y = 0; y < height; ++y) {
    if (imageLength - pos < 2) {
      return Refuse(why, "the image ends before row " + std::to_string(y) + " of " + std::to_string(height));
    }
    const uint32_t count = uint32_t{image[pos]} | uint32_t{image[pos + 1]} << 8;
    pos += 2;
    if (count > imageLength - pos) {
      return Refuse(why, "row " + std::to_string(y) + " claims " + std::to_string(count) + " bytes at image byte " +
                             std::to_string(pos - 2) + "; " + std::to_string(imageLength - pos) + " are left");
    }
    const uint64_t rowEnd = pos + count;
    uint8_t* const row = output + stride * y;
    uint64_t x = 0;
    // A single leftover byte cannot form a pair; it is passed over when pos jumps to rowEnd.
    while (rowEnd - pos >= 2) {
      // The skip count adds to x, so each pair is placed after the end of the run before it.
      x += image[pos];
      const uint32_t n = image[pos + 1];
      pos += 2;
      // Pixels past the width are dropped; a run starting at or past the width shows nothing but
      // still advances x.
      const uint64_t shown = x < width ? std::min<uint64_t>(n, width - x) : 0;
      if (literal) {
        // A pair cut short by the row's end copies only the bytes that remain, and that ends the
        // row.
        const uint64_t available = std::min<uint64_t>(n, rowEnd - pos);
        if (shown != 0) std::memcpy(row + x, image + pos, std::min(shown, available));
        pos += available;
      } else {
        // Mask pairs carry no pixel bytes; the pixels they cover become 255.
        if (shown != 0) std::memset(row + x, 255, shown);
      }
      x += n;
    }
    pos = rowEnd;
  }
  return true;
}

}  // namespace zentrova
