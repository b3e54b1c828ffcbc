// Writers of the older and rarer layouts of the standard formats, for
// decoder tests and fuzz seeds: the layouts common tools do not write
// (planar and packed PCX, right-to-left TGA) or write only some of.
//   PCX  version 5, run-length coded line by line and plane by plane:
//        1 bit in 1 to 4 planes, 2 or 4 bits in 1 plane with the 16-entry
//        header palette; 8 bits in 3 or 4 planes (red, green, blue, alpha)
//   TGA  true colour (types 2 and 10, 24 or 32 bits) and grey (types 3
//        and 11, 8 bits, or 16 bits of grey and alpha), either row order,
//        either column order, run-length packets within a row
//   PNM  grey maps and pixel maps, plain text (P2, P3) or binary (P5, P6)
//        with any maximum
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/Drawing.h"

namespace zentrova::testkit {

using Bytes = std::vector<uint8_t>;

// `bits` bits per pixel in `planes` planes (1 x 1 to 4, 2 x 1 or 4 x 1);
// every index must fit in bits x planes bits (-1 counts as 0).
Bytes WritePcxIndexed(const IndexCanvas& image, int bits, int planes, const std::array<Rgba, 16>& palette);
// 8 bits in 3 planes (the alpha is left out) or 4.
Bytes WritePcxTrueColour(const RgbaCanvas& image, int planes);

struct TgaVariant {
  int imageType = 2;  // 2, 3, 10 or 11
  int depth = 24;     // 24 or 32 for true colour; 8 or 16 (grey, alpha) for grey, grey taken from red
  bool topDown = false;
  bool rightToLeft = false;
};
Bytes WriteTga(const RgbaCanvas& image, const TgaVariant& variant);

// `channels` 1 (P2, P5) or 3 (P3, P6); `samples` row by row, red, green,
// blue within a pixel. Plain samples go 12 to a line.
Bytes WritePnm(int channels, bool plain, int width, int height, int maxValue, const std::vector<uint16_t>& samples);

}  // namespace zentrova::testkit
