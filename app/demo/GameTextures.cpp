/*
 * Draws two 640 x 360 RGBA canvases and writes them as G00 files with the test kit's writers.
 * Dusk() paints a landscape that is copied whole into B,G,R,A bytes and written as type 0. Cards()
 * paints three panels on a transparent canvas; CardsFile() then cuts each panel into a region of
 * rectangular parts, each part copied with Bgra() at its region's offset, and writes them as type
 * 2. BuildGameTextures() runs both and names the files with their "G00/" sub-folder.
 */
#include "app/demo/GameTextures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "support/Drawing.h"
#include "support/TextureWriters.h"

namespace zentrova::demo {

using namespace testkit;  // canvases and drawing of the test kit

namespace {

// Both pictures use this size, and it is also passed to each writer as the full picture size.
constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 360;

// The callback holds the canvas by reference, so it must not be called after the canvas is gone;
// each call blends the colour weighted by the pixel's cover.
Plot Blend(RgbaCanvas& canvas, Rgba colour) {
  return [&canvas, colour](int x, int y, double cover) { canvas.Blend(x, y, colour, cover); };
}

// The dark translucent shadow is drawn first at an offset of scale / 2 + 1 (scale 3 gives 2 pixels
// right and down), so the coloured text drawn second lies on top of it.
void Text(RgbaCanvas& canvas, std::string_view text, int x, int y, int scale, Rgba colour) {
  DrawText(text, x + scale / 2 + 1, y + scale / 2 + 1, scale, Blend(canvas, Rgba{20, 10, 30, 150}));
  DrawText(text, x, y, scale, Blend(canvas, colour));
}

// B,G,R,A bytes of the rectangle (x, y, width, height) of a canvas.
std::vector<uint8_t> Bgra(const RgbaCanvas& canvas, int x0, int y0, int width, int height) {
  std::vector<uint8_t> bytes;
  // Casting width to size_t first makes the byte count a size_t product.
  bytes.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      const Rgba& p = canvas.At(x, y);
      // Pixels go row by row from the top, four bytes each in the order B, G, R, A.
      bytes.insert(bytes.end(), {p.b, p.g, p.r, p.a});
    }
  }
  return bytes;
}

// An evening sky over layered hills and a river: smooth gradients and
// long runs, which the 24-bit stream packs well.
RgbaCanvas Dusk() {
  RgbaCanvas c(kCanvasWidth, kCanvasHeight, Rgba{});
  for (int y = 0; y < kCanvasHeight; ++y) {
    // Dividing by 240 rather than the height makes t reach 1 at y = 240. For example, y = 144
    // gives t = 0.6, the pink middle colour, and min() holds the last colour below y = 240, where
    // the hills cover the sky.
    const double t = y / 240.0;
    const Rgba sky = t < 0.6 ? Mix({30, 36, 90}, {200, 110, 140}, t / 0.6)
                             : Mix({200, 110, 140}, {250, 180, 110}, std::min(1.0, (t - 0.6) / 0.4));
    for (int x = 0; x < kCanvasWidth; ++x) c.At(x, y) = sky;
  }
  FillCircle(470, 150, 38, Blend(c, Rgba{255, 236, 190}));
  // The wider glow at opacity 60 is blended over the sun's disc, which was drawn first.
  FillCircle(470, 150, 64, Blend(c, Rgba{255, 210, 160, 60}));
  const Rgba hills[] = {{90, 60, 110}, {60, 44, 88}, {36, 30, 62}};
  for (int layer = 0; layer < 3; ++layer) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      // Each layer's base ridge is 200, 240 or 280, lowered by up to 70 times the noise. The noise
      // divisor shrinks (120, 95, 70), so nearer layers are more jagged. Later layers overwrite
      // earlier ones. max() keeps a ridge that rises above the top inside the canvas.
      const double ridge = 200 + layer * 40 - 70 * FractalNoise(x / (120.0 - layer * 25), layer * 3.1, 4, 11 + layer);
      for (int y = std::max(0, static_cast<int>(ridge)); y < kCanvasHeight; ++y) c.At(x, y) = hills[layer];
    }
  }
  // The river's rows 300 to 359 overwrite the lowest hills.
  for (int y = 300; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      // A glint needs both tests. x must lie within a half-width of 40 - (y - 300) / 3 of x = 470
      // (40 at y = 300, 21 at y = 359), and (x / 6 + y) % 5 must be 0. At x = 470, y = 300: 78 +
      // 300 = 378, and 378 % 5 = 3, so there is no glint.
      const bool glint = std::abs(x - 470) < 40 - (y - 300) / 3 && (x / 6 + y) % 5 == 0;
      c.At(x, y) = glint ? Rgba{250, 200, 150} : Mix({50, 60, 110}, {20, 24, 60}, (y - 300) / 60.0);
    }
  }
  Text(c, "G00 TYPE 0", 16, 14, 3, {255, 240, 220});
  return c;
}

// The three regions drawn on one transparent canvas.
RgbaCanvas Cards() {
  // Fully transparent, so every pixel outside the drawn panels, and any gap between parts, stays
  // at alpha 0.
  RgbaCanvas c(kCanvasWidth, kCanvasHeight, Rgba{0, 0, 0, 0});
  // Portrait card (40, 40)-(279, 319): a framed face of circles.
  FillRect(40, 40, 240, 280, Blend(c, Rgba{40, 50, 80, 230}));
  FillRect(48, 48, 224, 264, Blend(c, Rgba{230, 220, 200}));
  FillCircle(160, 150, 62, Blend(c, Rgba{250, 214, 180}));
  FillCircle(138, 140, 9, Blend(c, Rgba{40, 40, 60}));
  FillCircle(182, 140, 9, Blend(c, Rgba{40, 40, 60}));
  // Only the part of the ring below y = 168 is kept, leaving the lower arc as a mouth.
  FillRing(160, 160, 26, 31, [&](int x, int y, double cover) {
    if (y > 168) c.Blend(x, y, Rgba{190, 70, 80}, cover);
  });
  // Only the upper half of this wider ring is kept, as hair above the face.
  FillRing(160, 150, 62, 78, [&](int x, int y, double cover) {
    if (y < 150) c.Blend(x, y, Rgba{90, 50, 30}, cover);
  });
  Text(c, "HERO", 122, 260, 4, {40, 50, 80});
  // Title banner (320, 40)-(599, 119).
  for (int y = 40; y < 120; ++y) {
    // Pixels are assigned rather than blended, so the banner keeps exactly alpha 220 across its
    // 280 columns.
    for (int x = 320; x < 600; ++x) c.At(x, y) = Mix({120, 40, 160, 220}, {40, 120, 200, 220}, (x - 320) / 280.0);
  }
  Text(c, "ZENTROVA", 346, 62, 5, {255, 250, 240});
  // Menu panel (320, 160)-(599, 319): three translucent buttons.
  const char* labels[] = {"START", "LOAD", "QUIT"};
  // Buttons start at y = 170, 220 and 270 and are 40 rows high, so 10 rows of transparency lie
  // between them.
  for (int i = 0; i < 3; ++i) {
    const int y = 170 + i * 50;
    FillRect(330, y, 260, 40, Blend(c, Rgba{20, 30, 60, 170}));
    FillRect(332, y + 2, 256, 36, Blend(c, Rgba{80, 120, 200, 120}));
    Text(c, labels[i], 400, y + 10, 3, {250, 250, 255});
  }
  return c;
}

// x and y are relative to the region's top-left corner. For example, panel part 1 at offset (10,
// 60) reads canvas pixels from (330, 220), the second button.
test::G00Part Part(const RgbaCanvas& canvas, const test::G00Region& region, int x, int y, int width, int height) {
  return test::G00Part{
      static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height),
      Bgra(canvas, static_cast<int>(region.left) + x, static_cast<int>(region.top) + y, width, height)};
}

std::vector<uint8_t> CardsFile() {
  const RgbaCanvas c = Cards();
  // The four numbers match the portrait corners given above, both ends inclusive: 279 - 40 + 1 =
  // 240 columns and 319 - 40 + 1 = 280 rows. The two 240 x 140 parts fill these exactly.
  test::G00Region portrait{40, 40, 279, 319, {}};
  test::G00Region banner{320, 40, 599, 119, {}};
  test::G00Region panel{320, 160, 599, 319, {}};
  // The portrait in two halves; the banner whole; the panel one part per
  // button, so the gaps between them stay transparent.
  portrait.parts = {Part(c, portrait, 0, 0, 240, 140), Part(c, portrait, 0, 140, 240, 140)};
  // 280 x 80 equals the banner's inclusive span, 599 - 320 + 1 by 119 - 40 + 1.
  banner.parts = {Part(c, banner, 0, 0, 280, 80)};
  // Each part's offset (10, 10 + 50i) and size 260 x 40 match one button's outer rectangle, so
  // only the buttons are stored.
  for (int i = 0; i < 3; ++i) panel.parts.push_back(Part(c, panel, 10, 10 + i * 50, 260, 40));
  return test::WriteG00Type2(kCanvasWidth, kCanvasHeight, {portrait, banner, panel});
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildGameTextures() {
  std::map<std::string, std::vector<uint8_t>> files;
  // The landscape has no regions; all of its bytes form one type 0 picture.
  files["G00/BG_DUSK.G00"] =
      test::WriteG00Type0(kCanvasWidth, kCanvasHeight, Bgra(Dusk(), 0, 0, kCanvasWidth, kCanvasHeight));
  files["G00/CG_CARDS.G00"] = CardsFile();
  return files;
}

}  // namespace zentrova::demo
