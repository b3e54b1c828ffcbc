// Palettes of the Soft-World classic pictures.
//
//   grey ramp          entry k = (k, k, k), fourth byte 0: the Eagle
//                      pictures and the HERODISK masks, which carry no
//                      palette of their own
//   "mmap.col"         bytes 0-767: 256 x (red, green, blue), 6-bit values
//                      0-63; the palette of the GRP and MAP pictures. Each
//                      value v is shown as v x 255 / 63 rounded down (a
//                      value above 63 as 255); fourth bytes 0
//
// The transparent twin of the JY sprites: the palette is searched in entry
// order for the first colour (all four bytes) equal to an earlier entry.
// When entry t repeats entry o (o the first entry of that colour), entry t
// becomes the transparent colour (fourth byte 0) and every other entry
// gets fourth byte 255; sprites draw their undrawn pixels with t and any
// drawn pixel of value t with o. Without a repeat the palette stays as it
// is.
#pragma once

#include <cstdint>
#include <span>

#include "picture/FrameHeader.h"

namespace zentrova {

inline constexpr uint32_t kMmapColBytes = 768;
inline constexpr const char* kMmapColName = "mmap.col";

void SetGreyRamp(RGBQUAD* palette256);
// Fills the palette from the first 768 bytes of "mmap.col".
void SetSixBitPalette(std::span<const uint8_t, kMmapColBytes> colours, RGBQUAD* palette256);
// The transparent-twin search above; true when a colour repeats, with the
// palette's fourth bytes set and o, t the two entries.
bool FindTransparentTwin(FrameHeader& header, uint8_t& o, uint8_t& t);

}  // namespace zentrova
