/*
 * Draws five pictures in memory and packs them into one demo package file, "lanterns.cpk". Each
 * picture is built on an RgbaCanvas by the scene functions (NightScene, LanternSprite, FloorTiles,
 * Crate, TitleCard), which share the Lantern painter and the Blend plot adapter. The result is
 * then encoded as PNG or BMP by the test kit's writers. BuildCpkGameFiles wraps each encoding in a
 * CpkWriterEntry made by Folder or Picture. It links the entries by their index in the entry list
 * and hands the list to WriteCpk, so entry order matters.
 */
#include "app/demo/CpkGameFiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "support/CpkWriter.h"
#include "support/Drawing.h"
#include "support/StandardImageWriters.h"

namespace zentrova::demo {

using namespace testkit;  // canvases and writers of the test kit

namespace {

constexpr double kPi = std::numbers::pi;

Plot Blend(RgbaCanvas& canvas, Rgba colour) {
  // The plot captures the canvas by reference, so it must not outlive the canvas. Shape coverage
  // goes straight to Canvas::Blend as its weight.
  return [&canvas, colour](int x, int y, double cover) { canvas.Blend(x, y, colour, cover); };
}

// One paper lantern: a glowing ellipse with ribs, a cap and a tassel.
void Lantern(RgbaCanvas& c, double cx, double cy, double size, Rgba paper) {
  // The halo is a circle of 1.9 × size in the paper's red and green, drawn first so the body
  // covers its centre.
  FillCircle(cx, cy, size * 1.9, Blend(c, Rgba{paper.r, paper.g, 60, 40}));
  for (int y = static_cast<int>(cy - size); y <= static_cast<int>(cy + size); ++y) {
    const double t = (y - cy) / size;
    // Half-width of the elliptical body on this row: 0.8 × size × sqrt(1 − t²). For size 14 and a
    // row 7 below the centre, t is 0.5 and half is about 9.7. The max(0, …) keeps sqrt defined at
    // the end rows, where truncation can push |t| just past 1.
    const double half = size * 0.8 * std::sqrt(std::max(0.0, 1 - t * t));
    for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) {
      // The Mix weight falls from 1 at the centre to 0.4 at the rim of the ellipse, giving the
      // inner glow.
      const double glow = 1 - std::hypot((x - cx) / (size * 0.8), t) * 0.6;
      c.Blend(x, y, Mix({120, 20, 10}, paper, std::clamp(glow, 0.0, 1.0)));
    }
  }
  // Five ribs at offsets of −2/3, −1/3, 0, 1/3 and 2/3 of size. Each is one row as wide as the
  // body at that row.
  for (int rib = -2; rib <= 2; ++rib) {
    const int y = static_cast<int>(cy + rib * size / 3);
    const double t = (y - cy) / size;
    const double half = size * 0.8 * std::sqrt(std::max(0.0, 1 - t * t));
    FillRect(static_cast<int>(cx - half), y, static_cast<int>(2 * half), 1, Blend(c, Rgba{90, 20, 10, 140}));
  }
  // The cap is 0.7 × size wide and 5 rows tall, starting 4 rows above the body's top. The tassel
  // is 2 pixels wide and hangs 0.6 × size below the bottom.
  FillRect(static_cast<int>(cx - size * 0.35), static_cast<int>(cy - size - 4), static_cast<int>(size * 0.7), 5,
           Blend(c, Rgba{40, 30, 25}));
  FillRect(static_cast<int>(cx - 1), static_cast<int>(cy + size), 2, static_cast<int>(size * 0.6),
           Blend(c, Rgba{200, 40, 30}));
}

RgbaCanvas NightScene() {
  RgbaCanvas c(400, 240, Rgba{});
  for (int y = 0; y < 240; ++y) {
    // Vertical sky gradient, with the Mix weight running from 0 at the top row to just under 1 at
    // the bottom.
    for (int x = 0; x < 400; ++x) c.At(x, y) = Mix({10, 12, 40}, {50, 30, 70}, y / 240.0);
  }
  for (int k = 0; k < 90; ++k) {
    // The fixed multipliers with fmod scatter the 90 stars the same way on every build, inside the
    // top 150 rows.
    const double x = std::fmod(k * 97.3, 400.0);
    const double y = std::fmod(k * 53.1, 150.0);
    FillCircle(x, y, 0.9, Blend(c, Rgba{255, 250, 220, 200}));
  }
  // Rooftops.
  for (int x = 0; x < 400; ++x) {
    // The roof line is chosen per column from 1-D fractal noise around row 180, then shaded down
    // to the bottom over 60 rows.
    const int top = 180 + static_cast<int>(20 * FractalNoise(x / 40.0, 0.5, 3, 7));
    for (int y = top; y < 240; ++y) c.At(x, y) = Mix({25, 20, 30}, {8, 6, 12}, (y - top) / 60.0);
  }
  const Rgba paper[] = {{255, 120, 60}, {255, 190, 80}, {255, 90, 90}};
  // Seven lanterns, 55 px apart from x = 30. Heights follow 70 + 30·sin(1.3k), sizes cycle 14, 17,
  // 20 and the paper colour cycles through the three entries. Each hangs on a string from row 0 to
  // 18 rows above its centre.
  for (int k = 0; k < 7; ++k) {
    const double x = 30 + k * 55;
    const double y = 70 + 30 * std::sin(k * 1.3);
    FillRect(static_cast<int>(x), 0, 1, static_cast<int>(y) - 18, Blend(c, Rgba{90, 80, 70}));
    Lantern(c, x, y, 14 + (k % 3) * 3, paper[k % 3]);
  }
  return c;
}

RgbaCanvas LanternSprite() {
  // The sprite starts fully transparent, so only the lantern and its halo carry colour.
  RgbaCanvas c(64, 96, Rgba{0, 0, 0, 0});
  Lantern(c, 32, 44, 22, {255, 170, 70});
  return c;
}

RgbaCanvas FloorTiles() {
  RgbaCanvas c(192, 192, Rgba{});
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < 192; ++x) {
      // A 32 px checkerboard, six squares a side.
      const bool dark = ((x / 32) + (y / 32)) % 2 == 0;
      const double grain = FractalNoise(x / 9.0, y / 9.0, 3, 11);
      const Rgba base = dark ? Rgba{110, 100, 90} : Rgba{190, 180, 160};
      // The Mix weight is the grain noise scaled by 0.35, plus 0.4 on the first row and column of
      // each square, which draws the grout lines.
      c.At(x, y) = Mix(base, {60, 55, 50}, grain * 0.35 + ((x % 32 == 0 || y % 32 == 0) ? 0.4 : 0.0));
    }
  }
  return c;
}

RgbaCanvas Crate() {
  RgbaCanvas c(96, 96, Rgba{});
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      // Noise stretched much more along y than x gives vertical wood grain.
      const double grain = ValueNoise(x / 3.0, y / 14.0, 5);
      c.At(x, y) = Mix({150, 100, 55}, {105, 65, 30}, grain);
    }
  }
  const Plot dark = Blend(c, Rgba{70, 40, 20});
  // An 8 px dark frame on all four sides, then a diagonal brace from the top-left corner to the
  // bottom-right.
  FillRect(0, 0, 96, 8, dark);
  FillRect(0, 88, 96, 8, dark);
  FillRect(0, 0, 8, 96, dark);
  FillRect(88, 0, 8, 96, dark);
  FillPolygon({{8, 14}, {14, 8}, {88, 82}, {82, 88}}, dark);
  return c;
}

RgbaCanvas TitleCard() {
  RgbaCanvas c(240, 80, Rgba{});
  for (int y = 0; y < 80; ++y) {
    // The gradient weight is 0 on the middle row (40) and 1 on the top and bottom rows.
    for (int x = 0; x < 240; ++x) c.At(x, y) = Mix({120, 20, 30}, {60, 10, 20}, std::abs(y - 40) / 40.0);
  }
  const std::string_view title = "LANTERNS";
  // The shadow copy is offset 2 px right and down and drawn first, so the gold text lands on top
  // of it.
  DrawText(title, (240 - TextWidth(title, 4)) / 2 + 2, 26, 4, Blend(c, Rgba{30, 5, 5, 180}));
  DrawText(title, (240 - TextWidth(title, 4)) / 2, 24, 4, Blend(c, Rgba{255, 215, 120}));
  for (int k = 0; k < 6; ++k) {
    // Six dots at 60° steps on a radius-6 circle around (20, 40).
    const double a = k * kPi / 3;
    FillCircle(20 + 6 * std::cos(a), 40 + 6 * std::sin(a), 3, Blend(c, Rgba{255, 200, 90, 180}));
  }
  return c;
}

// A folder entry; parent −1 puts it at the top of the package.
test::CpkWriterEntry Folder(std::string name, int parent) {
  test::CpkWriterEntry entry;
  entry.name = std::move(name);
  entry.directory = true;
  entry.parent = parent;
  return entry;
}

// compress asks the writer to compress this entry's data.
test::CpkWriterEntry Picture(std::string name, std::vector<uint8_t> data, int parent, bool compress) {
  test::CpkWriterEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.parent = parent;
  entry.compress = compress;
  return entry;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildCpkGameFiles() {
  // Folders first: a child's name takes its folder's only when the folder
  // comes earlier in the file.
  std::vector<test::CpkWriterEntry> entries;
  entries.push_back(Folder("scenes", -1));                                          // 0
  entries.push_back(Folder("props", -1));                                           // 1
  entries.push_back(Folder("wood", 1));                                             // 2
  entries.push_back(Picture("title.png", WritePng32(TitleCard()), -1, false));      // 3
  entries.push_back(Picture("night.bmp", WriteBmp24(NightScene()), 0, true));       // 4
  entries.push_back(Picture("lantern.png", WritePng32(LanternSprite()), 0, true));  // 5
  entries.push_back(Picture("floor.bmp", WriteBmp24(FloorTiles()), 1, true));       // 6
  entries.push_back(Picture("crate.bmp", WriteBmp24(Crate()), 2, false));           // 7
  // The map holds a single file, the package.
  return {{"lanterns.cpk", test::WriteCpk(entries)}};
}

}  // namespace zentrova::demo
