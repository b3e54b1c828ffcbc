// Palettes of the Soft-World classic pictures (SoftWorldPalette.h).
#include "formats/softworld/SoftWorldPalette.h"

#include <algorithm>
#include <unordered_map>

namespace zentrova {

namespace {

// Stretches 0-63 to 0-255, rounded down: 63 gives 255 and 32 gives 129; values above 63 are
// clamped to 255.
uint8_t ScaleSixBit(uint8_t v) { return static_cast<uint8_t>(std::min<uint32_t>(uint32_t{v} * 255 / 63, 255)); }

uint32_t Packed(const RGBQUAD& q) {
  // All four bytes form one key, so two entries match only when every byte, the fourth included,
  // is equal.
  return uint32_t{q.rgbBlue} | uint32_t{q.rgbGreen} << 8 | uint32_t{q.rgbRed} << 16 | uint32_t{q.rgbReserved} << 24;
}

}  // namespace

void SetGreyRamp(RGBQUAD* palette256) {
  for (int k = 0; k < 256; ++k) {
    const auto v = static_cast<uint8_t>(k);
    palette256[k] = RGBQUAD{v, v, v, 0};
  }
}

void SetSixBitPalette(std::span<const uint8_t, kMmapColBytes> colours, RGBQUAD* palette256) {
  for (size_t k = 0; k < 256; ++k) {
    // The source holds consecutive red, green, blue triples.
    palette256[k].rgbRed = ScaleSixBit(colours[3 * k]);
    palette256[k].rgbGreen = ScaleSixBit(colours[3 * k + 1]);
    palette256[k].rgbBlue = ScaleSixBit(colours[3 * k + 2]);
    palette256[k].rgbReserved = 0;
  }
}

bool FindTransparentTwin(FrameHeader& header, uint8_t& o, uint8_t& t) {
  std::unordered_map<uint32_t, int> firstOf;
  for (int k = 0; k < 256; ++k) {
    // emplace keeps the first index of each colour, so at the first repeat found->second is o and
    // k is t.
    const auto [found, inserted] = firstOf.emplace(Packed(header.bmiColors[k]), k);
    if (inserted) continue;
    o = static_cast<uint8_t>(found->second);
    t = static_cast<uint8_t>(k);
    // Every entry is made opaque first, then only t is cleared; any later repeats are ignored.
    for (RGBQUAD& q : header.bmiColors) q.rgbReserved = 255;
    header.bmiColors[t].rgbReserved = 0;
    return true;
  }
  return false;
}

}  // namespace zentrova
