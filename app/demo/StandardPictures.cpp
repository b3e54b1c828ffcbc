/*
 * Draws the demo pictures on RGBA or palette-index canvases and encodes each with its standard
 * writer, keyed by file name. Shapes report per-pixel coverage to a Plot. RGBA pictures blend
 * their colour by that coverage, while index pictures take an index only at half cover or more.
 * The gallery ZIP repeats four finished files under folders beside two pictures of its own, so it
 * is built last.
 */
#include "app/demo/StandardPictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "support/Drawing.h"
#include "support/Palette8.h"
#include "support/SampleData.h"
#include "support/StandardImageWriters.h"
#include "support/ZipWriter.h"

namespace zentrova::demo {

using namespace testkit;  // canvases, palettes and writers of the test kit

namespace {

using test::SampleRandom;
constexpr double kPi = std::numbers::pi;

// Coverage goes to the canvas blend, so partly covered edge pixels get a weaker colour and edges
// come out smooth.
Plot Blend(RgbaCanvas& canvas, Rgba colour) {
  return [&canvas, colour](int x, int y, double cover) { canvas.Blend(x, y, colour, cover); };
}

template <typename Shader>
Plot BlendWith(RgbaCanvas& canvas, Shader shader) {
  return [&canvas, shader](int x, int y, double cover) { canvas.Blend(x, y, shader(x, y), cover); };
}

Plot Paint(IndexCanvas& canvas, int index) {
  return [&canvas, index](int x, int y, double cover) {
    if (cover >= 0.5) canvas.Set(x, y, index);
  };
}

// The shadow is drawn first, shifted right and down by scale/2+1 pixels (2 for scale 3), and the
// text then covers it; drawn the other way round, the shadow would hide the letters.
void RgbaText(RgbaCanvas& canvas, std::string_view text, int x, int y, int scale, Rgba colour, Rgba shadow) {
  DrawText(text, x + scale / 2 + 1, y + scale / 2 + 1, scale, Blend(canvas, shadow));
  DrawText(text, x, y, scale, Blend(canvas, colour));
}

// Mountains from the bottom up to a noisy ridge.
void Ridge(RgbaCanvas& canvas, double base, double amplitude, double scale, uint32_t seed, Rgba top, Rgba bottom) {
  // Each column's ridge row is base minus amplitude times the noise, so more noise makes a higher
  // peak. The loop starts at row 0 when the peak is above the canvas, and below the ridge the
  // colour blends from top toward bottom over 120 rows.
  for (int x = 0; x < canvas.width; ++x) {
    const int ridge = static_cast<int>(base - amplitude * FractalNoise(x / scale, 0.3, 5, seed));
    for (int y = std::max(ridge, 0); y < canvas.height; ++y) {
      canvas.Blend(x, y, Mix(top, bottom, (y - ridge) / 120.0));
    }
  }
}

RgbaCanvas SunsetValley() {
  RgbaCanvas c(480, 300, Rgba{});
  for (int y = 0; y < 300; ++y) {
    const double t = y / 200.0;
    const Rgba sky =
        t < 0.5 ? Mix({48, 30, 100}, {220, 90, 110}, t * 2) : Mix({220, 90, 110}, {255, 190, 90}, t * 2 - 1);
    for (int x = 0; x < 480; ++x) c.At(x, y) = sky;
  }
  // The sun disc spans rows 124 to 216, so (y - 124) / 92 runs from 0 at its top to 1 at its
  // bottom.
  FillCircle(330, 170, 46, BlendWith(c, [](int, int y) {
               return Mix({255, 250, 200}, {255, 170, 60}, (y - 124) / 92.0);
             }));
  FillCircle(330, 170, 70, Blend(c, Rgba{255, 220, 150, 50}));
  Ridge(c, 190, 90, 90, 3, {110, 70, 130}, {60, 40, 90});
  Ridge(c, 220, 60, 60, 4, {70, 50, 90}, {30, 25, 60});
  // A lake mirroring the sun.
  for (int y = 236; y < 300; ++y) {
    for (int x = 0; x < 480; ++x) {
      // The glint's half-width is 50 - (y - 236) / 2, which is 50 pixels at row 236 and 19 at the
      // last row. Within it, (y + x / 12) % 4 keeps only every fourth slanted line.
      const double glint = std::abs(x - 330) < 50 - (y - 236) / 2 && (y + x / 12) % 4 == 0 ? 0.8 : 0.0;
      c.At(x, y) = Mix(Mix({70, 50, 110}, {30, 20, 60}, (y - 236) / 64.0), {255, 200, 120}, glint);
    }
  }
  RgbaText(c, "ZENTROVA", 16, 16, 3, {255, 245, 230}, {40, 20, 60, 160});
  return c;
}

IndexCanvas PaletteSwatches() {
  // The grid is 16 by 16 swatches of 16x8 in 18x10 cells, below a 28-row title strip. For example,
  // index 37 sits at x 92, y 48, and the last row ends at row 186 of 190.
  IndexCanvas c(16 * 18 + 2, 16 * 10 + 30, kBlack);
  for (int i = 0; i < 256; ++i) {
    const int x = 2 + (i % 16) * 18;
    const int y = 28 + (i / 16) * 10;
    FillRect(x, y, 16, 8, Paint(c, i));
  }
  DrawText("256 COLOURS", 4, 6, 2, Paint(c, kWhite));
  return c;
}

RgbaCanvas GlassOrbs() {
  RgbaCanvas c(360, 240, Rgba{0, 0, 0, 0});
  struct Orb {
    double x, y, r;
    Rgba colour;
  };
  const Orb orbs[] = {{110, 110, 80, {230, 60, 90, 150}},  {230, 100, 75, {60, 140, 240, 150}},
                      {170, 160, 70, {90, 220, 120, 150}}, {290, 180, 45, {250, 200, 40, 170}},
                      {60, 190, 35, {170, 80, 230, 170}},  {300, 50, 30, {60, 220, 230, 170}}};
  for (const Orb& orb : orbs) {
    FillCircle(orb.x, orb.y, orb.r, BlendWith(c, [&](int x, int y) {
                 const double d = std::hypot(x - orb.x, y - orb.y) / orb.r;
                 Rgba colour = orb.colour;
                 // Alpha grows from centre to rim, by a factor of 0.55 in the middle and 1.15 at
                 // the edge, so 150 becomes 82 and 172. The clamp keeps the result within a byte.
                 colour.a = static_cast<uint8_t>(std::clamp(orb.colour.a * (0.55 + 0.6 * d * d), 0.0, 255.0));
                 return colour;
               }));
    FillCircle(orb.x - orb.r * 0.35, orb.y - orb.r * 0.4, orb.r * 0.22, Blend(c, Rgba{255, 255, 255, 140}));
  }
  RgbaText(c, "ALPHA", 250, 210, 3, {255, 255, 255, 230}, {0, 0, 0, 120});
  return c;
}

std::vector<IndexCanvas> Spinner() {
  std::vector<IndexCanvas> frames;
  for (int f = 0; f < 12; ++f) {
    IndexCanvas c(96, 96, -1);
    for (int k = 0; k < 12; ++k) {
      const double a = k * 2.0 * kPi / 12.0 - kPi / 2.0;
      const int age = (f - k + 12) % 12;  // 0: the leading dot
      // Older dots shrink and dim. Age 0 has radius 7 and full shade, while age 11 has radius 3.15
      // and shade 0. Dot k leads in frame k, so the lead moves one step per frame.
      const double r = 7.0 - age * 0.35;
      FillCircle(48 + 34 * std::cos(a), 48 + 34 * std::sin(a), r, Paint(c, Shade(kWater, 1.0 - age / 11.0)));
    }
    FillCircle(48, 48, 16, Paint(c, Shade(kGold, 0.3 + 0.05 * (f % 6))));
    DrawText("Z", 46, 45, 1, Paint(c, kWhite));
    frames.push_back(std::move(c));
  }
  return frames;
}

// Truchet tiles: each cell holds two quarter rings joining the middles of
// its sides, turned one way or the other at random.
IndexCanvas Mosaic() {
  IndexCanvas c(320, 200, 0);
  constexpr int kCell = 20;
  SampleRandom random(17);
  const int ramps[] = {kWater, kViolet, kGreen, kFire};
  for (int cy = 0; cy < 200 / kCell; ++cy) {
    for (int cx = 0; cx < 320 / kCell; ++cx) {
      const bool flip = random.Below(2) == 0;
      const int ramp = ramps[(cx / 4 + cy / 3) % 4];
      const int x0 = cx * kCell, y0 = cy * kCell;
      FillRect(x0, y0, kCell, kCell, Paint(c, Shade(ramp, 0.15)));
      // Unflipped cells use the top-right and bottom-left corners, and flipped cells the top-left
      // and bottom-right. A radius-10 ring around each opposite corner joins the middles of two
      // sides.
      const double corners[2][2] = {{flip ? 0.0 : 1.0 * kCell, 0.0}, {flip ? 1.0 * kCell : 0.0, 1.0 * kCell}};
      for (const auto& corner : corners) {
        // Rings span radius 7 to 13, and the bounds test cuts them to this cell so they never
        // spill into neighbours. Shade is 0.9 on radius 10 and falls to 0.4 three pixels off.
        FillRing(x0 + corner[0], y0 + corner[1], kCell / 2.0 - 3, kCell / 2.0 + 3, [&](int x, int y, double cover) {
          if (cover >= 0.5 && x >= x0 && x < x0 + kCell && y >= y0 && y < y0 + kCell) {
            const double d = std::hypot(x + 0.5 - x0 - corner[0], y + 0.5 - y0 - corner[1]) - kCell / 2.0;
            c.Set(x, y, Shade(ramp, 0.9 - std::abs(d) / 6.0));
          }
        });
      }
    }
  }
  // The plate is centred on the 320x200 picture, since 84 + 152/2 = 160 and 84 + 32/2 = 100.
  FillRect(84, 84, 152, 32, Paint(c, Shade(kGrey, 0.05)));
  DrawText("PCX MOSAIC", 92, 90, 2, Paint(c, kWhite));
  return c;
}

RgbaCanvas Badge() {
  RgbaCanvas c(200, 200, Rgba{0, 0, 0, 0});
  FillCircle(100, 100, 96, Blend(c, Rgba{0, 0, 0, 90}));  // soft shadow
  FillCircle(98, 96, 92, BlendWith(c, [](int x, int y) {
               return Mix({255, 230, 120}, {190, 120, 20}, (x + y - 10) / 360.0);
             }));
  FillCircle(98, 96, 76, BlendWith(c, [](int, int y) { return Mix({40, 90, 190}, {20, 30, 90}, (y - 20) / 152.0); }));
  std::vector<std::pair<double, double>> star;
  // Ten points, alternating between radius 44 and 18 every 36 degrees from the top, make a
  // five-pointed star.
  for (int k = 0; k < 10; ++k) {
    const double a = k * kPi / 5.0 - kPi / 2.0;
    const double r = k % 2 == 0 ? 44 : 18;
    star.emplace_back(98 + r * std::cos(a), 84 + r * std::sin(a));
  }
  FillPolygon(star, Blend(c, Rgba{255, 235, 140}));
  RgbaText(c, "DEMO", 98 - TextWidth("DEMO", 3) / 2, 134, 3, {255, 255, 255}, {0, 0, 40, 150});
  return c;
}

RgbaCanvas Aurora() {
  RgbaCanvas c(640, 400, Rgba{});
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) c.At(x, y) = Mix({6, 10, 30}, {20, 40, 80}, y / 400.0);
  }
  // The same generator goes on to place the pines, so changing the number of star draws moves the
  // trees too.
  SampleRandom random(23);
  for (int i = 0; i < 400; ++i) {
    const int x = static_cast<int>(random.Below(640));
    const int y = static_cast<int>(random.Below(300));
    const uint8_t v = static_cast<uint8_t>(150 + random.Below(105));
    c.Blend(x, y, Rgba{v, v, 255, 255});
  }
  // Curtains: bands whose brightness follows a wavy line.
  for (int x = 0; x < 640; ++x) {
    const double centre = 150 + 60 * std::sin(x / 90.0) + 25 * FractalNoise(x / 40.0, 0.0, 3, 5);
    const double strength = 0.4 + 0.6 * FractalNoise(x / 25.0, 1.0, 3, 6);
    for (int y = 20; y < 320; ++y) {
      const double d = (y - centre) / 70.0;
      // The glow is a Gaussian band about 70 rows wide around the wavy centre. Above the centre it
      // is further dimmed toward row 20 by 0.6 + 0.4 * (y - 20) / centre.
      const double glow = strength * std::exp(-d * d) * (y < centre ? 0.6 + 0.4 * (y - 20) / centre : 1.0);
      const Rgba colour = Mix({60, 255, 150}, {170, 80, 255}, std::clamp((centre - y) / 90.0, 0.0, 1.0));
      c.Blend(x, y, Rgba{colour.r, colour.g, colour.b, static_cast<uint8_t>(std::clamp(glow * 200, 0.0, 255.0))});
    }
  }
  Ridge(c, 350, 70, 70, 8, {10, 14, 24}, {4, 6, 12});
  // Pine silhouettes along the ridge.
  for (int k = 0; k < 30; ++k) {
    // Thirty pines are spaced about 21.5 pixels apart with up to 8 pixels of jitter. Each is 30 to
    // 59 tall and stands on row 360, where the ground strip starts.
    const double x = 10 + k * 21.5 + random.Below(9);
    const double h = 30 + random.Below(30);
    FillPolygon({{x, 400 - 40 - h}, {x + 10, 360}, {x - 10, 360}}, Blend(c, Rgba{2, 4, 8}));
  }
  FillRect(0, 360, 640, 40, Blend(c, Rgba{2, 4, 8}));
  return c;
}

RgbaCanvas Plasma() {
  RgbaCanvas c(256, 256, Rgba{});
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const double v = std::sin(x / 16.0) + std::sin(y / 12.0) + std::sin((x + y) / 20.0) +
                       std::sin(std::hypot(x - 128.0, y - 128.0) / 9.0);
      // The four sines sum to -4..4, so t spans 0..1. The channels are offset by about a third of
      // a turn each, so they peak at different t.
      const double t = (v + 4.0) / 8.0;
      c.At(x, y) = Rgba{static_cast<uint8_t>(128 + 127 * std::sin(2 * kPi * t)),
                        static_cast<uint8_t>(128 + 127 * std::sin(2 * kPi * t + 2.1)),
                        static_cast<uint8_t>(128 + 127 * std::sin(2 * kPi * t + 4.2))};
    }
  }
  return c;
}

RgbaCanvas RainbowBars() {
  RgbaCanvas c(280, 160, Rgba{});
  const Rgba bars[] = {{230, 50, 50},  {245, 140, 40}, {245, 220, 50}, {70, 190, 80},
                       {50, 150, 230}, {90, 70, 200},  {180, 80, 200}};
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 280; ++x) {
      const Rgba bar = bars[static_cast<size_t>(x / 40)];
      // The top 110 rows fade each 40-pixel bar toward white by up to 109/300. Below them is a
      // grey ramp from black at x 0 to white at x 279.
      c.At(x, y) = y < 110 ? Mix(bar, {255, 255, 255}, y / 300.0) : Mix({0, 0, 0}, {255, 255, 255}, x / 279.0);
    }
  }
  return c;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildStandardPictures() {
  const Palette8 palette = DemoPalette();
  std::map<std::string, std::vector<uint8_t>> files;
  files["sunset-valley.bmp"] = WriteBmp24(SunsetValley());
  files["palette-swatches.bmp"] = WriteBmp8(PaletteSwatches(), palette);
  files["glass-orbs.png"] = WritePng32(GlassOrbs());
  // Index 254 is kept free for the GIF's transparent pixels.
  files["spinner.gif"] = WriteGifAnimation(Spinner(), palette, 8, 254);
  files["mosaic.pcx"] = WritePcx8(Mosaic(), palette);
  files["badge.tga"] = WriteTga32(Badge());
  files["aurora.jpg"] = WriteJpeg(Aurora());

  // Four entries copy bytes already stored in the map, so this must follow the single files.
  // Method 0 stores an entry and method 8 deflates it.
  std::vector<test::ZipWriterEntry> entries;
  auto add = [&](std::string name, std::vector<uint8_t> data, uint16_t method) {
    test::ZipWriterEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.method = method;
    entries.push_back(std::move(entry));
  };
  add("plasma.png", WritePng32(Plasma()), 0);
  add("rainbow-bars.bmp", WriteBmp24(RainbowBars()), 8);
  add("night/aurora.jpg", files["aurora.jpg"], 0);
  add("night/spinner.gif", files["spinner.gif"], 8);
  add("tiles/mosaic.pcx", files["mosaic.pcx"], 8);
  add("tiles/badge.tga", files["badge.tga"], 8);
  files["gallery.zip"] = test::WriteZip(entries);
  return files;
}

}  // namespace zentrova::demo
