/*
 * Draws four pictures and encodes each one in a standard format: the grove and the scroll as
 * 24-bit BMPs, the sword as a 32-bit PNG that keeps its transparency, and the shield as an 8-bit
 * BMP in the demo palette. The encoded files go to WriteKingSoftPak in that order, and the
 * package's bytes are returned under "Data/heroes.pak". Each drawing function builds its own
 * canvas, so they share no state.
 */
#include "app/demo/KingSoftGameFiles.h"

#include "support/Drawing.h"
#include "support/KingSoftWriters.h"
#include "support/Palette8.h"
#include "support/StandardImageWriters.h"

namespace zentrova::demo {

using namespace testkit;  // canvases, palettes and writers of the test kit

namespace {

// The callback holds the canvas by reference and blends the colour weighted by cover.
Plot Blend(RgbaCanvas& canvas, Rgba colour) {
  return [&canvas, colour](int x, int y, double cover) { canvas.Blend(x, y, colour, cover); };
}

// Night sky, a moon and rows of bamboo stalks with their joints.
RgbaCanvas BambooGrove() {
  RgbaCanvas c(320, 240, Rgba{});
  for (int y = 0; y < c.height; ++y) {
    // The sky runs from dark blue at the top to teal at the bottom, over the canvas's 240 rows.
    const Rgba sky = Mix({12, 16, 40}, {40, 70, 90}, y / 240.0);
    for (int x = 0; x < c.width; ++x) c.At(x, y) = sky;
  }
  FillCircle(240, 60, 34, Blend(c, {240, 236, 200, 255}));
  // A translucent dark disc, offset up and left, partly covers the moon and leaves a crescent.
  FillCircle(228, 52, 30, Blend(c, {24, 30, 60, 120}));
  for (int row = 0; row < 3; ++row) {
    // Rows are drawn back to front. Shade is 0.35, 0.65 and 0.95, so nearer rows are lighter,
    // wider (5, 7 and 9 pixels) and start lower (y 40, 70 and 100).
    const double shade = 0.35 + 0.3 * row;
    const Rgba stalk = Mix({20, 50, 30}, {90, 170, 80}, shade);
    for (int k = 0; k < 9; ++k) {
      // Each stalk is shifted 11 pixels per row plus up to 8 times the noise for its (k, row).
      const double x = 14 + k * 36 + row * 11 + 8 * FractalNoise(k, row, 2, 7);
      const double width = 5 + 2 * row;
      FillRect(static_cast<int>(x), 40 + row * 30, static_cast<int>(width), c.height, Blend(c, stalk));
      // Joints start 30 rows below the stalk's top and repeat every 46, 40 or 34 rows. Each is a
      // 2-row band one pixel wider on both sides, mixed 40% towards black.
      for (int joint = 70 + row * 30; joint < c.height; joint += 46 - row * 6) {
        FillRect(static_cast<int>(x) - 1, joint, static_cast<int>(width) + 2, 2, Blend(c, Mix(stalk, {0, 0, 0}, 0.4)));
      }
    }
  }
  return c;
}

// A straight sword on a transparent ground.
RgbaCanvas Sword() {
  // The ground starts fully transparent, which is what the PNG entry's alpha carries.
  RgbaCanvas c(64, 160, Rgba{0, 0, 0, 0});
  FillPolygon({{29, 8}, {35, 8}, {37, 104}, {32, 116}, {27, 104}}, Blend(c, {200, 210, 225, 255}));
  // This darker polygon covers only the blade's right half, from x = 32 outwards.
  FillPolygon({{32, 8}, {35, 8}, {37, 104}, {32, 116}}, Blend(c, {150, 160, 180, 255}));
  FillRect(14, 116, 36, 6, Blend(c, {190, 150, 40, 255}));
  FillRect(29, 122, 6, 26, Blend(c, {110, 40, 30, 255}));
  FillCircle(32, 152, 5, Blend(c, {190, 150, 40, 255}));
  return c;
}

// A round emblem in the demo palette.
IndexCanvas Shield() {
  // Pixels are palette indices; Paint-style callbacks set an index outright where cover is at
  // least 0.5, so edges stay hard and no indices are mixed.
  IndexCanvas c(90, 90, Shade(kWater, 0.2));
  auto paint = [&c](int index) {
    return [&c, index](int x, int y, double cover) {
      if (cover >= 0.5) c.Set(x, y, index);
    };
  };
  FillCircle(45, 45, 40, paint(Shade(kGold, 0.7)));
  FillCircle(45, 45, 34, paint(Shade(kFire, 0.45)));
  FillRing(45, 45, 18, 24, paint(Shade(kGold, 0.9)));
  FillPolygon({{45, 14}, {52, 40}, {45, 76}, {38, 40}}, paint(kWhite));
  return c;
}

RgbaCanvas TitleScroll() {
  RgbaCanvas c(200, 60, Rgba{230, 210, 160, 255});
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const double grain = FractalNoise(x / 9.0, y / 3.0, 3, 21);
      c.At(x, y) = Mix({235, 215, 165}, {200, 170, 120}, grain * 0.6);
    }
  }
  FillRect(0, 0, 8, c.height, Blend(c, {120, 60, 30, 255}));
  FillRect(c.width - 8, 0, 8, c.height, Blend(c, {120, 60, 30, 255}));
  const char* title = "SWORD AND MOON";
  // Centred: (200 - text width) / 2.
  DrawText(title, (c.width - TextWidth(title, 2)) / 2, 23, 2, Blend(c, {60, 20, 10, 255}));
  return c;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildKingSoftGameFiles() {
  const std::vector<std::vector<uint8_t>> entries = {WriteBmp24(BambooGrove()), WritePng32(Sword()),
                                                     WriteBmp8(Shield(), DemoPalette()), WriteBmp24(TitleScroll())};
  // Only the bytes of the writer's result are kept.
  return {{"Data/heroes.pak", WriteKingSoftPak(entries).bytes}};
}

}  // namespace zentrova::demo
