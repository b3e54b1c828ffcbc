/*
 * Draws a 24-bit harbour picture and two 8-bit palette pictures, a flag and a compass rose. Each
 * is encoded as a BMP and placed in an LS package, "ships.dk4". Each entry carries a flag: true
 * for the harbour and flag and false for the compass, matching the packed and plain entries
 * described for this package. The compass uses the demo palette built with the sepia look, the
 * flag the default one.
 */
#include "app/demo/KoeiGameFiles.h"

#include <cmath>

#include "support/Drawing.h"
#include "support/KoeiLsWriters.h"
#include "support/Palette8.h"
#include "support/StandardImageWriters.h"

namespace zentrova::demo {

using namespace testkit;  // canvases, palettes and writers of the test kit

namespace {

// The callback holds the canvas by reference and blends the colour weighted by cover.
Plot Blend(RgbaCanvas& canvas, Rgba colour) {
  return [&canvas, colour](int x, int y, double cover) { canvas.Blend(x, y, colour, cover); };
}

// An index is either set or left: cover below 0.5 leaves the pixel unchanged, since palette
// indices cannot be mixed.
Plot Paint(IndexCanvas& canvas, int index) {
  return [&canvas, index](int x, int y, double cover) {
    if (cover >= 0.5) canvas.Set(x, y, index);
  };
}

// A dawn sky over a harbour: a low sun, a pier and a ship with two sails.
RgbaCanvas Harbour() {
  RgbaCanvas c(256, 160, Rgba{});
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      if (y < 100) {
        // (100 - y) / 100 is 1 at the top row and near 0 at y = 99, so the sky is blue above and
        // warm at the horizon.
        c.At(x, y) = Mix({250, 190, 120, 255}, {90, 120, 190, 255}, (100 - y) / 100.0);
      } else {
        // The water's mix factor adds a sine ripple of amplitude 0.15 to 0.25 times noise, giving
        // uneven horizontal bands.
        const double wave = 0.15 * std::sin(x / 6.0 + y * 0.8) + 0.25 * FractalNoise(x / 20.0, y / 4.0, 3, 5);
        c.At(x, y) = Mix({40, 80, 130, 255}, {120, 150, 190, 255}, wave);
      }
    }
  }
  // The sun is drawn after the water, so it straddles the horizon at y = 100.
  FillCircle(190, 98, 18, Blend(c, {255, 230, 160, 255}));
  FillRect(0, 108, 70, 8, Blend(c, {90, 60, 40, 255}));
  // Pier posts stand at x = 6, 22, 38 and 54, below the 8-row deck.
  for (int post = 6; post < 70; post += 16) FillRect(post, 116, 4, 20, Blend(c, {70, 45, 30, 255}));
  FillPolygon({{100, 110}, {170, 110}, {160, 126}, {110, 126}}, Blend(c, {110, 70, 40, 255}));
  FillRect(133, 50, 3, 60, Blend(c, {80, 50, 30, 255}));
  // The two sails sit either side of the mast at x = 133 to 135: one to the right and one to the
  // left.
  FillPolygon({{137, 54}, {162, 78}, {137, 104}}, Blend(c, {245, 240, 225, 255}));
  FillPolygon({{131, 60}, {110, 84}, {131, 104}}, Blend(c, {235, 228, 210, 255}));
  const char* title = "HARBOUR";
  DrawText(title, (c.width - TextWidth(title, 2)) / 2, 8, 2, Blend(c, {60, 40, 80, 255}));
  return c;
}

// A swallow-tailed flag with a ring and a star, in the demo palette.
IndexCanvas Flag() {
  IndexCanvas c(90, 60, Shade(kWater, 0.3));
  FillPolygon({{4, 4}, {86, 4}, {66, 30}, {86, 56}, {4, 56}}, Paint(c, Shade(kFire, 0.5)));
  FillRing(34, 30, 12, 17, Paint(c, Shade(kGold, 0.85)));
  FillPolygon({{34, 17}, {38, 27}, {48, 30}, {38, 33}, {34, 43}, {30, 33}, {20, 30}, {30, 27}}, Paint(c, kWhite));
  return c;
}

// A compass rose on parchment: the four points and a ring.
IndexCanvas Compass() {
  IndexCanvas c(64, 64, Shade(kGold, 0.25));
  FillCircle(32, 32, 29, Paint(c, Shade(kGold, 0.45)));
  FillRing(32, 32, 24, 27, Paint(c, Shade(kFire, 0.3)));
  // The white north point is drawn before the other three darker points.
  FillPolygon({{32, 4}, {36, 28}, {32, 32}, {28, 28}}, Paint(c, kWhite));
  FillPolygon({{32, 60}, {36, 36}, {32, 32}, {28, 36}}, Paint(c, Shade(kWater, 0.2)));
  FillPolygon({{4, 32}, {28, 28}, {32, 32}, {28, 36}}, Paint(c, Shade(kWater, 0.2)));
  FillPolygon({{60, 32}, {36, 28}, {32, 32}, {36, 36}}, Paint(c, Shade(kWater, 0.2)));
  return c;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildKoeiGameFiles() {
  const std::vector<LsPackageEntry> entries = {
      {WriteBmp24(Harbour()), true},
      {WriteBmp8(Flag(), DemoPalette()), true},
      {WriteBmp8(Compass(), DemoPalette(Look::kSepia)), false},
  };
  return {{"ships.dk4", WriteLsPackage(entries, ShuffledLsTable(4000)).bytes}};
}

}  // namespace zentrova::demo
