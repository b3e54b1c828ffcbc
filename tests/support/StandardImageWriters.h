// Writers of the standard picture formats, for fixtures and the demo folder. BMP, PNG
// and JPEG go through the program's own encoders; PCX, TGA and GIF (which
// the program only reads) are written here, each in its common form:
//   PCX  version 5, 8 bits in one plane, run-length coded, with the
//        256-colour palette after the 0x0C marker;
//   TGA  image type 10 (run-length true colour), 32 bits with 8 alpha
//        bits, top-left origin, with the version 2 footer;
//   GIF  GIF89a with a global palette, the looping application extension,
//        and per frame a graphic control extension (delay, transparency)
//        and LZW-coded pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "support/Drawing.h"
#include "support/Palette8.h"

namespace zentrova::testkit {

using Bytes = std::vector<uint8_t>;

Bytes WriteBmp24(const RgbaCanvas& image);
// Palette indices; transparent pixels (-1) become index 0.
Bytes WriteBmp8(const IndexCanvas& image, const Palette8& palette);
Bytes WritePng32(const RgbaCanvas& image);
Bytes WriteJpeg(const RgbaCanvas& image);
Bytes WritePcx8(const IndexCanvas& image, const Palette8& palette);
Bytes WriteTga32(const RgbaCanvas& image);
// Frames of equal size; -1 pixels become `transparentIndex`, which the
// frames should not use otherwise. `delay` in hundredths of a second.
Bytes WriteGifAnimation(const std::vector<IndexCanvas>& frames, const Palette8& palette, int delay,
                        int transparentIndex);

}  // namespace zentrova::testkit
