/*
 * Draws three sprites on transparent RGBA canvases and converts each with ToShp into an SHP
 * sprite. Each row is stored as runs of pixels at least half opaque, coded as RGB565. The three
 * SHP files and a text note become entries of one PAKS package, "sanguo.pak", under
 * backslash-separated names. Only the gate is written with the compressed flag set.
 */
#include "app/demo/OdinGameFiles.h"

#include <string>

#include "support/Drawing.h"
#include "support/OdinWriters.h"

namespace zentrova::demo {

using namespace testkit;  // canvases and the writers of the test kit

namespace {

// The callback holds the canvas by reference and blends the colour weighted by cover.
Plot Blend(RgbaCanvas& canvas, Rgba colour) {
  return [&canvas, colour](int x, int y, double cover) { canvas.Blend(x, y, colour, cover); };
}

// The canvas as an SHP sprite: each row's runs of pixels at least half
// opaque, in RGB565.
std::vector<uint8_t> ToShp(const RgbaCanvas& canvas, bool compressed) {
  ShpSprite sprite;
  sprite.width = static_cast<uint32_t>(canvas.width);
  sprite.height = static_cast<uint32_t>(canvas.height);
  sprite.compressed = compressed;
  for (int y = 0; y < canvas.height; ++y) {
    std::vector<ShpRun> runs;
    for (int x = 0; x < canvas.width; ++x) {
      const Rgba& p = canvas.At(x, y);
      // Pixels below half opacity become gaps; alpha is not stored, so a kept pixel is drawn fully
      // opaque.
      if (p.a < 128) continue;
      // A run continues only if x follows its last value. A run starting at 5 with 3 values covers
      // 5 to 7, so a pixel at 8 extends it and a pixel at 10 starts a new run.
      if (runs.empty() || runs.back().start + runs.back().values.size() != static_cast<size_t>(x)) {
        runs.push_back(ShpRun{static_cast<uint16_t>(x), {}});
      }
      // The top 5, 6 and 5 bits of red, green and blue. For example, {200, 40, 30} gives 25 << 11
      // | 10 << 5 | 3 = 51523.
      runs.back().values.push_back(static_cast<uint32_t>((p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3)));
    }
    // Every row is pushed, even one with no runs, so the row count always equals the height.
    sprite.rows.push_back(std::move(runs));
  }
  return WriteShp(sprite);
}

// A red banner with a gold border on a pole.
RgbaCanvas Banner() {
  RgbaCanvas c(72, 120, Rgba{0, 0, 0, 0});
  FillRect(8, 4, 5, 114, Blend(c, {110, 70, 40, 255}));
  FillCircle(10.5, 5, 4, Blend(c, {220, 180, 60, 255}));
  FillPolygon({{13, 10}, {68, 14}, {60, 40}, {68, 66}, {13, 70}}, Blend(c, {200, 40, 30, 255}));
  // Gold strips along the flag's top and bottom edges are drawn over the red.
  FillPolygon({{13, 10}, {68, 14}, {66, 18}, {13, 15}}, Blend(c, {230, 190, 70, 255}));
  FillPolygon({{13, 65}, {66, 62}, {68, 66}, {13, 70}}, Blend(c, {230, 190, 70, 255}));
  DrawText("WEI", 22, 32, 2, Blend(c, {250, 230, 180, 255}));
  return c;
}

// A round war drum on its stand.
RgbaCanvas Drum() {
  RgbaCanvas c(96, 96, Rgba{0, 0, 0, 0});
  FillRect(14, 70, 8, 24, Blend(c, {90, 50, 30, 255}));
  FillRect(74, 70, 8, 24, Blend(c, {90, 50, 30, 255}));
  FillCircle(48, 46, 40, Blend(c, {120, 40, 30, 255}));
  FillCircle(48, 46, 33, Blend(c, {225, 200, 150, 255}));
  FillRing(48, 46, 36, 39, Blend(c, {200, 170, 60, 255}));
  FillCircle(48, 46, 8, Blend(c, {160, 40, 40, 255}));
  return c;
}

// A castle gate of stone blocks with an arched opening.
RgbaCanvas Gate() {
  RgbaCanvas c(160, 100, Rgba{0, 0, 0, 0});
  for (int row = 0; row < 10; ++row) {
    for (int k = 0; k < 9; ++k) {
      // Odd rows shift half a block (9 pixels) left, so blocks interlock; their first block starts
      // at x = -9.
      const int x = k * 18 - (row % 2) * 9;
      const double shade = 0.3 + 0.4 * FractalNoise(k, row, 2, 5);
      FillRect(x + 1, row * 10 + 1, 16, 8, Blend(c, Mix({90, 90, 95}, {170, 165, 150}, shade)));
    }
  }
  // The opening is assigned alpha 0 rather than blended, since blending a transparent colour would
  // leave the stones.
  for (int y = 50; y < 100; ++y) {
    for (int x = 56; x < 104; ++x) c.At(x, y) = Rgba{0, 0, 0, 0};
  }
  // The circle of radius 24 at (80, 52) spans the same 48 columns as the opening and clears a
  // rounded top above it.
  FillCircle(80, 52, 24, [&c](int x, int y, double cover) {
    if (cover >= 0.5) c.At(x, y) = Rgba{0, 0, 0, 0};
  });
  // The red lintel is drawn after the opening is cleared and lies in rows 0 to 5, above the arch.
  FillRect(52, 0, 56, 6, Blend(c, {120, 30, 20, 255}));
  return c;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildOdinGameFiles() {
  // The note ends with "\r\n".
  const std::string note = "Sprites of the demo: banner, drum and gate.\r\n";
  // Names inside the package use backslashes; only the gate is written compressed.
  const std::vector<OdinPackageEntry> entries = {
      {"sprite\\banner.shp", ToShp(Banner(), false)},
      {"sprite\\drum.shp", ToShp(Drum(), false)},
      {"sprite\\gate.shp", ToShp(Gate(), true)},
      {"readme.txt", std::vector<uint8_t>(note.begin(), note.end())},
  };
  return {{"sanguo.pak", WritePaks(entries).bytes}};
}

}  // namespace zentrova::demo
