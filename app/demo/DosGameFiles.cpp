/*
 * Builds every file of a demo DOS game folder: a palette file, two tile sets, two maps, sprite
 * sets, single item sprites, full screens and animations. Each picture is drawn on an IndexCanvas
 * of palette indices, with −1 marking empty pixels. Shapes come from the shared Drawing helpers
 * through the Paint and PaintWith plots. Canvases then become either RLE sprites (through
 * ToIndexImage) or raw 320×200 screens (through ToScreenBytes). The mkftest helpers pack these,
 * some alternately with DOS or YJ_1 packing via Alternate, and wrap them in MKF files. Seeded
 * SampleRandom and noise make the output the same on every build.
 */
#include "app/demo/DosGameFiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "formats/mkf/MkfTestSupport.h"
#include "support/Drawing.h"
#include "support/Palette8.h"
#include "support/SampleData.h"

namespace zentrova::demo {

using namespace testkit;  // canvases, palettes and writers of the test kit

namespace {

using mkftest::Bytes;
using mkftest::Packing;
using test::SampleRandom;

// Size of each full screen and animation frame; ToScreenBytes then gives 64000 bytes.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------- helpers

mkftest::IndexImage ToIndexImage(const IndexCanvas& canvas) {
  // Pixels pass unchanged, so −1 empty pixels reach the sprite encoder as they are.
  return mkftest::IndexImage{static_cast<uint32_t>(canvas.width), static_cast<uint32_t>(canvas.height), canvas.pixels};
}

Bytes ToScreenBytes(const IndexCanvas& canvas) {
  Bytes out(canvas.pixels.size());
  // Empty pixels (−1) become index 0, because a raw screen has no transparency.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(std::max(canvas.pixels[i], 0));
  return out;
}

// A plot that sets one index where a shape covers at least half a pixel.
Plot Paint(IndexCanvas& canvas, int index) {
  return [&canvas, index](int x, int y, double cover) {
    // An index canvas cannot blend, so anti-aliased coverage becomes on/off at the half-pixel
    // mark.
    if (cover >= 0.5) canvas.Set(x, y, index);
  };
}

// A plot whose index depends on the position.
template <typename Shader>
Plot PaintWith(IndexCanvas& canvas, Shader shader) {
  return [&canvas, shader](int x, int y, double cover) {
    // The shader receives the pixel's position and returns the index to set there.
    if (cover >= 0.5) canvas.Set(x, y, shader(x, y));
  };
}

void FillEllipse(double cx, double cy, double rx, double ry, const Plot& plot) {
  // Rows and columns span the bounding box rounded outwards. Each pixel is tested at its centre
  // (+0.5), and hits pass full cover 1.0, so every Paint plot accepts them.
  for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y) {
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
      const double dx = (x + 0.5 - cx) / rx;
      const double dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) plot(x, y, 1.0);
    }
  }
}

// Text with a dark one-pixel outline, its letters shaded top to bottom.
void OutlinedText(IndexCanvas& canvas, std::string_view text, int x, int y, int scale, int ramp, int outline) {
  // The text is drawn at all eight neighbouring offsets in the outline index. The real text drawn
  // afterwards leaves a one-pixel border around it.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) DrawText(text, x + dx, y + dy, scale, Paint(canvas, outline));
    }
  }
  const double height = 7.0 * scale;
  DrawText(text, x, y, scale,
           PaintWith(canvas, [=](int, int py) { return Shade(ramp, 0.95 - 0.6 * (py - y) / height); }));
}

void VerticalGradient(IndexCanvas& canvas, int ramp, double top, double bottom, int fromY, int toY) {
  for (int y = fromY; y < toY; ++y) {
    // t runs from top on row fromY to bottom on row toY − 1. The max(1, …) avoids dividing by zero
    // for a one-row band. Example: rows 0..150 with 0.35→0.95 give row 149 a shade of 0.95.
    const double t = top + (bottom - top) * (y - fromY) / std::max(1, toY - fromY - 1);
    for (int x = 0; x < canvas.width; ++x) canvas.Set(x, y, Shade(ramp, t));
  }
}

void Stars(IndexCanvas& canvas, int count, int maxY, uint32_t seed) {
  // A fixed seed places the stars the same way on every build. maxY limits them to the upper rows.
  SampleRandom random(seed);
  for (int i = 0; i < count; ++i) {
    const int x = static_cast<int>(random.Below(static_cast<uint32_t>(canvas.width)));
    const int y = static_cast<int>(random.Below(static_cast<uint32_t>(maxY)));
    canvas.Set(x, y, Shade(kGrey, 0.6 + 0.4 * random.Below(100) / 100.0));
  }
}

// ---------------------------------------------------------------- palettes

mkftest::Palette6 ToPalette6(const Palette8& palette) {
  mkftest::Palette6 out{};
  for (size_t i = 0; i < 256; ++i) {
    // 8-bit channels become the 6-bit values of a VGA palette: 255 >> 2 = 63.
    out[3 * i] = static_cast<uint8_t>(palette[i].r >> 2);
    out[3 * i + 1] = static_cast<uint8_t>(palette[i].g >> 2);
    out[3 * i + 2] = static_cast<uint8_t>(palette[i].b >> 2);
  }
  return out;
}

Bytes PaletteFile() {
  // Palette 2 serves full screens 3 and 4, 3 and 4 the animations 3 and 6,
  // 10 full screen 75; the others are the day palette.
  std::vector<mkftest::Palette6> palettes;
  // Eleven palettes, numbered 0 to 10.
  for (int p = 0; p <= 10; ++p) {
    Look look = Look::kDay;
    if (p == 2 || p == 10) look = Look::kDusk;
    if (p == 3) look = Look::kNight;
    if (p == 4) look = Look::kSepia;
    palettes.push_back(ToPalette6(DemoPalette(look)));
  }
  return mkftest::BuildPaletteFile(palettes);
}

// ---------------------------------------------------------------- tiles

bool InDiamond(int x, int y) {
  // The half-width shrinks by 2 per row away from row 7. Row 7 spans all 32 columns, while rows 0
  // and 14 cover only columns 14..17.
  const int half = 16 - 2 * std::abs(7 - y);
  return x >= 16 - half && x < 16 + half;
}

// Every tile is 32×15 and starts empty, so pixels outside the drawn shapes stay transparent in the
// sprite.
IndexCanvas EmptyTile() { return IndexCanvas(32, 15, -1); }

// A ground tile: the diamond filled with a shade of `ramp` from `texture`
// (0..1 at each pixel), lighter on the upper-left edges.
template <typename Texture>
IndexCanvas GroundTile(int ramp, Texture texture) {
  IndexCanvas tile = EmptyTile();
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (!InDiamond(x, y)) continue;
      // A pixel is an edge when its left neighbour, or (below row 0) its upper neighbour, is
      // outside the diamond. The y > 0 guard keeps the whole top row from counting as edge.
      const bool edge = !InDiamond(x - 1, y) || (y > 0 && !InDiamond(x, y - 1));
      tile.Set(x, y, Shade(ramp, texture(x, y) + (edge ? 0.12 : 0.0)));
    }
  }
  return tile;
}

auto Noisy(double base, double spread, uint32_t seed) {
  // The shade is base plus spread × (noise − 0.5), sampled at a finer scale along y than along x.
  return [=](int x, int y) { return base + spread * (ValueNoise(x / 3.0, y / 2.0, seed) - 0.5); };
}

void Sprinkle(IndexCanvas& tile, const std::vector<int>& colours, int count, uint32_t seed) {
  SampleRandom random(seed);
  for (int i = 0; i < count; ++i) {
    const int x = static_cast<int>(random.Below(32));
    const int y = static_cast<int>(random.Below(15));
    // Only pixels inside the diamond (index ≥ 0) take a speck, so count is the number of tries,
    // not of specks.
    if (tile.At(x, y) >= 0) tile.Set(x, y, colours[random.Below(static_cast<uint32_t>(colours.size()))]);
  }
}

IndexCanvas CobbleTile(int ramp, double base, uint32_t seed) {
  return GroundTile(ramp, [=](int x, int y) {
    // Joint lines run along both diagonals every 8 px and are 0.3 darker than base. The stones
    // between them get small noise.
    const bool joint = (x + 2 * y) % 8 == 0 || (x - 2 * y + 64) % 8 == 0;
    return joint ? base - 0.3 : base + 0.2 * (ValueNoise(x / 2.0, y / 2.0, seed) - 0.5);
  });
}

IndexCanvas WaterTile(double base, double phase) {
  // A diagonal ripple of ±0.08 around base; a different phase shifts the ripple between the two
  // water tiles.
  return GroundTile(kWater, [=](int x, int y) { return base + 0.08 * std::sin((x + 3 * y) / 2.5 + phase); });
}

IndexCanvas TreeTile(int leaves, bool pine) {
  IndexCanvas tile = EmptyTile();
  // The trunk sits at columns 15..16, rows 10..14, under either crown.
  FillRect(15, 10, 2, 5, Paint(tile, Shade(kEarth, 0.2)));
  if (pine) {
    FillPolygon({{16, 0}, {23, 11}, {9, 11}},
                PaintWith(tile, [=](int x, int) { return Shade(leaves, x < 16 ? 0.45 : 0.25); }));
    // A pale triangle over the top of the pine draws a snowy tip.
    FillPolygon({{16, 0}, {19, 5}, {13, 5}}, Paint(tile, Shade(kGrey, 0.95)));
  } else {
    // The round crown gets lighter toward the upper left, and a small highlight circle is drawn
    // over it.
    FillCircle(16, 6, 6.5, PaintWith(tile, [=](int x, int y) { return Shade(leaves, 0.7 - 0.05 * (x + y - 22)); }));
    FillCircle(14, 4, 2.0, Paint(tile, Shade(leaves, 0.85)));
  }
  return tile;
}

IndexCanvas RockTile(int ramp, bool snow) {
  IndexCanvas tile = EmptyTile();
  FillEllipse(16, 9, 8, 5,
              PaintWith(tile, [=](int x, int y) { return Shade(ramp, 0.75 - 0.04 * (x - 10) - 0.05 * (y - 5)); }));
  if (snow) FillEllipse(15, 6, 6, 2, Paint(tile, Shade(kGrey, 1.0)));
  return tile;
}

IndexCanvas FlowerTile() {
  IndexCanvas tile = EmptyTile();
  const int spots[][2] = {{9, 7}, {14, 4}, {20, 8}, {24, 6}, {16, 10}, {11, 11}};
  const int colours[] = {kYellow, kPink, kWhite, kRed, kYellow, kCyan};
  for (size_t i = 0; i < std::size(spots); ++i) {
    // Each flower has a two-row stem just below it, drawn before the blossom.
    FillRect(spots[i][0], spots[i][1] + 1, 1, 2, Paint(tile, Shade(kGreen, 0.3)));
    FillCircle(spots[i][0] + 0.5, spots[i][1] + 0.5, 1.4, Paint(tile, colours[i]));
  }
  return tile;
}

IndexCanvas HouseTile(int roof) {
  IndexCanvas tile = EmptyTile();
  FillRect(10, 7, 12, 8, Paint(tile, Shade(kEarth, 0.75)));
  FillRect(14, 10, 4, 5, Paint(tile, Shade(kEarth, 0.25)));
  FillPolygon({{16, 0}, {25, 8}, {7, 8}}, PaintWith(tile, [=](int x, int) { return Shade(roof, x < 16 ? 0.6 : 0.4); }));
  return tile;
}

IndexCanvas ReedTile() {
  IndexCanvas tile = EmptyTile();
  for (int k = 0; k < 6; ++k) {
    const int x = 10 + 2 * k;
    // Reed tops cycle 3, 4, 5, 6, 3, 4, and every stalk ends on row 13. The top two rows of each
    // are brown heads.
    const int top = 3 + (k * 5) % 4;
    FillRect(x, top, 1, 14 - top, Paint(tile, Shade(kGreen, 0.4 + 0.06 * k)));
    FillRect(x, top, 1, 2, Paint(tile, Shade(kEarth, 0.35)));
  }
  return tile;
}

IndexCanvas CrystalTile() {
  IndexCanvas tile = EmptyTile();
  FillPolygon({{16, 0}, {20, 7}, {16, 14}, {12, 7}},
              PaintWith(tile, [](int x, int) { return Shade(kWater, x < 16 ? 0.95 : 0.75); }));
  FillPolygon({{23, 5}, {25, 9}, {23, 13}, {21, 9}}, Paint(tile, Shade(kWater, 0.85)));
  return tile;
}

// Tile numbers of the two sets.
enum Tile : int {
  kGround,
  kGroundAlt,
  kDeep,
  kShallow,
  kShore,
  kPath,
  kWood,
  kDecorTree,
  kDecorRock,
  kDecorFlowers,
  kDecorHouse,
  kDecorReeds,
  // The number of tiles in each set, used to size the vectors.
  kTileCount
};

std::vector<IndexCanvas> MeadowTiles() {
  // Both sets fill the same slots, so a map made for one draws with the other. The winter set puts
  // a crystal in the flowers slot and a pine in the reeds slot.
  std::vector<IndexCanvas> tiles(kTileCount);
  tiles[kGround] = GroundTile(kGreen, Noisy(0.55, 0.25, 11));
  tiles[kGroundAlt] = GroundTile(kGreen, Noisy(0.6, 0.2, 12));
  Sprinkle(tiles[kGroundAlt], {kYellow, kWhite, kPink}, 10, 13);
  tiles[kDeep] = WaterTile(0.35, 0.0);
  tiles[kShallow] = WaterTile(0.7, 1.0);
  tiles[kShore] = GroundTile(kEarth, Noisy(0.82, 0.15, 14));
  tiles[kPath] = CobbleTile(kGrey, 0.6, 15);
  tiles[kWood] = GroundTile(kGreen, Noisy(0.3, 0.2, 16));
  tiles[kDecorTree] = TreeTile(kGreen, false);
  tiles[kDecorRock] = RockTile(kGrey, false);
  tiles[kDecorFlowers] = FlowerTile();
  tiles[kDecorHouse] = HouseTile(kFire);
  tiles[kDecorReeds] = ReedTile();
  return tiles;
}

std::vector<IndexCanvas> WinterTiles() {
  std::vector<IndexCanvas> tiles(kTileCount);
  tiles[kGround] = GroundTile(kGrey, Noisy(0.9, 0.12, 21));
  tiles[kGroundAlt] = GroundTile(kGrey, Noisy(0.82, 0.15, 22));
  tiles[kDeep] = WaterTile(0.3, 0.5);
  tiles[kShallow] = GroundTile(kWater, Noisy(0.92, 0.1, 23));  // ice
  tiles[kShore] = GroundTile(kGrey, Noisy(0.45, 0.2, 24));
  tiles[kPath] = CobbleTile(kEarth, 0.5, 25);
  tiles[kWood] = GroundTile(kGrey, Noisy(0.7, 0.15, 26));
  tiles[kDecorTree] = TreeTile(kGreen, true);
  tiles[kDecorRock] = RockTile(kGrey, true);
  tiles[kDecorFlowers] = CrystalTile();
  tiles[kDecorHouse] = HouseTile(kViolet);
  tiles[kDecorReeds] = TreeTile(kGreen, true);
  return tiles;
}

Bytes TileSet(const std::vector<IndexCanvas>& tiles) {
  std::vector<Bytes> sprites;
  // One RLE sprite per tile, in enum order.
  for (const IndexCanvas& tile : tiles) sprites.push_back(mkftest::EncodeRleSprite(ToIndexImage(tile)));
  return mkftest::BuildSpriteSet(sprites);
}

// ---------------------------------------------------------------- maps

void Put16(Bytes& out, int v) {
  // Low byte first (little-endian).
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // t is the projection of the point onto the segment, clamped to 0..1, so the distance is
  // measured to the nearest end past either end.
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// 128 x 128 cells: an island with beaches, woods, a village and a road
// through it. Layer 1 holds decorations (tile + 1) or 0.
Bytes IslandMap(uint32_t seed, double villageX, double villageY) {
  // Cells go row by row, each as two little-endian 16-bit values (ground, then decoration + 1).
  // 128×128 cells make 65536 bytes.
  Bytes map;
  SampleRandom random(seed);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      // The cell's centre on the picture, in 0..1.
      const double u = (16.0 * x + 16.0) / 2064.0;
      // Odd columns sit half a cell (8 px) lower. Example: cell (0, 0) has u ≈ 16/2064 ≈ 0.008,
      // and cell (127, 0) has u ≈ 0.992.
      const double v = (16.0 * y + 8.0 * (x % 2) + 8.0) / 2056.0;
      // edge grows from 0 at the centre to about 1.13 at the corners, so subtracting it sinks the
      // rim into sea.
      const double edge = std::hypot(u - 0.5, v - 0.5) * 1.6;
      const double height = FractalNoise(u * 7.0, v * 7.0, 4, seed) + 0.55 - edge;
      const double road = std::min(DistanceToSegment(u, v, 0.2, 0.3, villageX, villageY),
                                   DistanceToSegment(u, v, villageX, villageY, 0.78, 0.72));
      const double village = std::hypot(u - villageX, v - villageY);
      // One roll is drawn for every cell, whatever branch it takes. That keeps the random
      // sequence, and so every later decoration, independent of the terrain.
      const uint32_t roll = random.Below(100);

      int ground = kGround, decor = -1;
      // The first matching branch wins. Water and shore depend only on height, so the road and
      // village never cover the sea or the beach.
      if (height < 0.30) {
        ground = kDeep;
      } else if (height < 0.36) {
        ground = kShallow;
        if (roll < 12) decor = kDecorReeds;
      } else if (height < 0.41) {
        ground = kShore;
        if (roll < 4) decor = kDecorRock;
      } else if (road < 0.008) {
        ground = kPath;
      } else if (village < 0.07) {
        ground = kGroundAlt;
        if (roll < 30) decor = kDecorHouse;
      } else if (height > 0.68) {
        ground = kWood;
        if (roll < 65) decor = kDecorTree;
      } else {
        // On plain ground: rolls 0..24 give the alternate ground, 97..99 flowers, 95 a rock and 94
        // a tree.
        ground = roll < 25 ? kGroundAlt : kGround;
        if (roll > 96) decor = kDecorFlowers;
        if (roll == 95) decor = kDecorRock;
        if (roll == 94) decor = kDecorTree;
      }
      Put16(map, ground);
      // No decoration (−1) is stored as 0.
      Put16(map, decor + 1);
    }
  }
  return map;
}

// ---------------------------------------------------------------- sprites

IndexCanvas StarFrame(int frame) {
  IndexCanvas sprite(48, 48, -1);
  // Each frame turns by 1/8 of 72°, the star's symmetry angle. Eight frames make one seamless
  // loop, since frame 8 would look like frame 0.
  const double turn = frame * (2.0 * kPi / 5.0) / 8.0;
  auto star = [&](double outer, double inner) {
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < 10; ++k) {
      // Ten points alternate between outer and inner radius, starting straight up at −π/2.
      const double a = turn + k * kPi / 5.0 - kPi / 2.0;
      const double r = k % 2 == 0 ? outer : inner;
      points.emplace_back(24 + r * std::cos(a), 24 + r * std::sin(a));
    }
    return points;
  };
  // A dark, slightly larger star is drawn first and shows as the outline around the shaded inner
  // star.
  FillPolygon(star(22, 10), Paint(sprite, Shade(kGold, 0.1)));
  FillPolygon(star(19.5, 8.5), PaintWith(sprite, [](int x, int y) { return Shade(kGold, 1.0 - (x + y) / 110.0); }));
  FillCircle(24, 24, 3.5, Paint(sprite, kWhite));
  // Two sparkles that swap sides as it turns.
  const int s = frame % 2 == 0 ? 1 : -1;
  // The sparkle cross sits at x = 43 on even frames and x = 5 on odd ones.
  FillRect(24 + s * 19, 5, 1, 5, Paint(sprite, kWhite));
  FillRect(22 + s * 19, 7, 5, 1, Paint(sprite, kWhite));
  return sprite;
}

IndexCanvas SlimeFrame(int frame) {
  IndexCanvas sprite(44, 40, -1);
  // One full sine cycle over 8 frames. Frames 1..3 hop (frame 2 is 10 px up), while frames 5..7
  // squash (frame 6 is 18 wide by 8 high).
  const double phase = frame * 2.0 * kPi / 8.0;
  const double hop = std::max(0.0, std::sin(phase)) * 10.0;
  const double squash = std::max(0.0, -std::sin(phase));
  const double rx = 14 + 4 * squash, ry = 11 - 3 * squash;
  // cy keeps the body's bottom on row 38 while grounded; the hop lifts it.
  const double cy = 38 - ry - hop;
  // The shadow narrows from 10 to 5 half-width as the slime rises.
  FillEllipse(22, 38.5, 10 - hop * 0.5, 1.5, Paint(sprite, Shade(kGrey, 0.2)));  // shadow
  FillEllipse(22, cy, rx, ry, PaintWith(sprite, [=](int x, int y) {
                return Shade(kGreen, 0.85 - 0.35 * (y - (cy - ry)) / (2 * ry) - 0.01 * (x - 22));
              }));
  FillEllipse(17, cy - ry * 0.55, 3, 2, Paint(sprite, Shade(kGreen, 1.0)));  // shine
  for (int side : {-1, 1}) {
    FillEllipse(22 + side * 5, cy - 1, 2.5, 3, Paint(sprite, kWhite));
    FillRect(22 + side * 5, static_cast<int>(cy), 1, 2, Paint(sprite, kBlack));
  }
  return sprite;
}

IndexCanvas FlameFrame(int frame) {
  IndexCanvas sprite(32, 48, -1);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 32; ++x) {
      // rise and width make the flame taper from 14 px half-width at the bottom to about 2 at the
      // top.
      const double rise = (47 - y) / 47.0;            // 0 bottom, 1 top
      const double width = 14 * (1.0 - rise * 0.85);  // tapering
      const double across = std::abs(x + 0.5 - 16) / std::max(width, 1.0);
      // Shifting the noise along y by 0.9 per frame makes the flicker move from frame to frame.
      const double flicker = FractalNoise(x / 5.0, y / 6.0 + frame * 0.9, 3, 77);
      const double heat = (1.0 - across) * (1.1 - rise) + 0.45 * (flicker - 0.5);
      // Pixels with heat of 0.15 or less stay empty, which gives the ragged outline.
      if (heat > 0.15) sprite.Set(x, y, Shade(kFire, std::min(1.0, heat * 1.3)));
    }
  }
  return sprite;
}

IndexCanvas LetterFrame(char letter) {
  IndexCanvas sprite(34, 46, -1);
  // One letter at scale 6, 2 px in from the corner.
  OutlinedText(sprite, std::string_view(&letter, 1), 2, 2, 6, kViolet, Shade(kViolet, 0.05));
  return sprite;
}

Bytes SpriteSet(const std::vector<IndexCanvas>& frames) {
  std::vector<Bytes> sprites;
  for (const IndexCanvas& frame : frames) sprites.push_back(mkftest::EncodeRleSprite(ToIndexImage(frame)));
  return mkftest::BuildSpriteSet(sprites);
}

template <typename MakeFrame>
Bytes AnimatedSet(int count, MakeFrame make) {
  std::vector<IndexCanvas> frames;
  for (int f = 0; f < count; ++f) frames.push_back(make(f));
  return SpriteSet(frames);
}

// ---------------------------------------------------------------- items

IndexCanvas Gem() {
  IndexCanvas s(32, 32, -1);
  FillPolygon({{8, 4}, {24, 4}, {30, 12}, {16, 30}, {2, 12}}, Paint(s, Shade(kViolet, 0.15)));
  FillPolygon({{9, 6}, {23, 6}, {28, 12}, {16, 27}, {4, 12}},
              PaintWith(s, [](int x, int y) { return Shade(kViolet, 0.9 - 0.02 * y - (x > 16 ? 0.2 : 0.0)); }));
  FillPolygon({{10, 7}, {15, 7}, {12, 11}}, Paint(s, kWhite));
  return s;
}

IndexCanvas Coin() {
  IndexCanvas s(32, 32, -1);
  FillCircle(16, 16, 14, Paint(s, Shade(kGold, 0.1)));
  FillCircle(16, 16, 12.5, PaintWith(s, [](int x, int y) { return Shade(kGold, 1.0 - (x + y) / 64.0); }));
  FillRing(16, 16, 8, 9.5, Paint(s, Shade(kGold, 0.35)));
  DrawText("Z", 14, 13, 1, Paint(s, Shade(kGold, 0.2)));
  return s;
}

IndexCanvas Potion() {
  IndexCanvas s(28, 36, -1);
  FillRect(11, 2, 6, 4, Paint(s, Shade(kEarth, 0.4)));     // cork
  FillRect(10, 6, 8, 8, Paint(s, Shade(kGrey, 0.8)));      // neck
  FillCircle(14, 23, 11.5, Paint(s, Shade(kGrey, 0.85)));  // glass
  FillCircle(14, 24, 10, PaintWith(s, [](int x, int y) {   // liquid
               return y < 20 ? Shade(kGrey, 0.95) : Shade(kFire, 0.35 + 0.02 * (x - y + 20));
             }));
  FillEllipse(9, 20, 2, 4, Paint(s, kWhite));
  return s;
}

IndexCanvas Heart() {
  IndexCanvas s(32, 30, -1);
  auto shade = [](int x, int y) { return x + y < 20 ? kPink : kRed; };
  FillCircle(10, 10, 8, PaintWith(s, shade));
  FillCircle(22, 10, 8, PaintWith(s, shade));
  FillPolygon({{2.5, 13}, {29.5, 13}, {16, 28}}, PaintWith(s, shade));
  FillEllipse(8, 8, 2.5, 2, Paint(s, kWhite));
  return s;
}

IndexCanvas Sword() {
  IndexCanvas s(20, 44, -1);
  FillPolygon({{10, 0}, {13, 4}, {13, 28}, {7, 28}, {7, 4}},
              PaintWith(s, [](int x, int) { return Shade(kGrey, x < 10 ? 0.95 : 0.6); }));
  FillRect(2, 28, 16, 3, Paint(s, Shade(kGold, 0.6)));
  FillRect(8, 31, 4, 9, Paint(s, Shade(kEarth, 0.3)));
  FillCircle(10, 41, 2.5, Paint(s, Shade(kGold, 0.8)));
  return s;
}

IndexCanvas Shield() {
  IndexCanvas s(32, 36, -1);
  FillPolygon({{2, 2}, {30, 2}, {30, 16}, {16, 34}, {2, 16}}, Paint(s, Shade(kGold, 0.5)));
  FillPolygon({{5, 5}, {27, 5}, {27, 16}, {16, 30}, {5, 16}},
              PaintWith(s, [](int x, int y) { return Shade(kWater, 0.75 - 0.015 * (x + y)); }));
  FillRect(14, 6, 4, 22, Paint(s, Shade(kGold, 0.8)));
  FillRect(7, 13, 18, 4, Paint(s, Shade(kGold, 0.8)));
  return s;
}

IndexCanvas Key() {
  IndexCanvas s(36, 20, -1);
  FillRing(9, 10, 4, 8, PaintWith(s, [](int, int y) { return Shade(kGold, 0.95 - 0.04 * y); }));
  FillRect(16, 8, 18, 4, Paint(s, Shade(kGold, 0.7)));
  FillRect(26, 12, 3, 5, Paint(s, Shade(kGold, 0.6)));
  FillRect(31, 12, 3, 4, Paint(s, Shade(kGold, 0.6)));
  return s;
}

IndexCanvas Mushroom() {
  IndexCanvas s(32, 32, -1);
  FillRect(12, 16, 8, 14, Paint(s, Shade(kEarth, 0.9)));
  // The cap: the upper half of an ellipse.
  FillEllipse(16, 14, 15, 10, [&s](int x, int y, double) {
    if (y <= 15) s.Set(x, y, Shade(kFire, 0.25 + 0.02 * y));
  });
  for (auto [x, y] : {std::pair{9, 8}, {17, 5}, {23, 10}, {13, 12}}) FillCircle(x, y, 2.2, Paint(s, kWhite));
  return s;
}

Bytes SingleSprite(const IndexCanvas& image) {
  Bytes entry = {0, 0, 0, 0};  // four bytes the game keeps in front of the sprite
  const Bytes sprite = mkftest::EncodeRleSprite(ToIndexImage(image));
  entry.insert(entry.end(), sprite.begin(), sprite.end());
  return entry;
}

// ---------------------------------------------------------------- screens

void Hills(IndexCanvas& canvas, int ramp, double base, double amplitude, double scale, uint32_t seed, double light) {
  for (int x = 0; x < canvas.width; ++x) {
    // Each column's hill top is base minus amplitude × noise. Below it the shade darkens by 0.25
    // per 60 rows, with fine noise added; rows above 0 are clamped.
    const int top = static_cast<int>(base - amplitude * FractalNoise(x / scale, 0.5, 4, seed));
    for (int y = std::max(top, 0); y < canvas.height; ++y) {
      canvas.Set(x, y,
                 Shade(ramp, light - 0.25 * (y - top) / 60.0 + 0.08 * (ValueNoise(x / 3.0, y / 3.0, seed) - 0.5)));
    }
  }
}

IndexCanvas TitleScreen() {
  // Every pixel is overwritten by the sky loops; the initial 0 only fills the vector.
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      c.Set(x, y, y < 100 ? Shade(kViolet, 0.05 + y / 220.0) : Shade(kSky, (y - 100) / 160.0));
  }
  Stars(c, 160, 110, 5);
  // The sun is lightest at its upper left, where x + y is smallest.
  FillCircle(255, 48, 22, PaintWith(c, [](int x, int y) { return Shade(kGold, 1.0 - (x - 233 + y - 26) / 100.0); }));
  Hills(c, kGreen, 196, 40, 70, 8, 0.45);
  const std::string_view title = "ZENTROVA";
  // Both lines are centred horizontally from the measured text width.
  OutlinedText(c, title, (320 - TextWidth(title, 5)) / 2, 56, 5, kGold, kBlack);
  const std::string_view subtitle = "DEMO GAME FOLDER";
  OutlinedText(c, subtitle, (320 - TextWidth(subtitle, 2)) / 2, 104, 2, kGrey, Shade(kViolet, 0.1));
  return c;
}

IndexCanvas MountainScreen() {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  VerticalGradient(c, kSky, 0.35, 0.95, 0, 150);
  FillCircle(70, 40, 16, Paint(c, Shade(kGold, 1.0)));
  Hills(c, kViolet, 120, 70, 60, 31, 0.55);
  Hills(c, kGrey, 135, 50, 45, 32, 0.45);
  Hills(c, kGreen, 150, 30, 35, 33, 0.35);
  // A lake mirroring the sky, with light stripes.
  for (int y = 152; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // A sparse pattern of glints on every third row of the lake.
      const bool glint = (x * 7 + y * 13) % 23 < 3 && (y % 3 == 0);
      c.Set(x, y, Shade(kWater, glint ? 0.9 : 0.75 - (y - 152) / 120.0));
    }
  }
  return c;
}

IndexCanvas CheckerScreen() {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  VerticalGradient(c, kViolet, 0.1, 0.6, 0, 90);
  for (int y = 90; y < 200; ++y) {
    // Perspective: depth is 30 at row 90 and about 0.54 at row 199, so squares grow toward the
    // viewer.
    const double depth = 60.0 / (y - 88);  // far at the horizon
    for (int x = 0; x < 320; ++x) {
      const double u = (x - 160) * depth / 12.0;
      const double v = depth * 4.0;
      // floor can be negative and the sum % 2 can then be −1, so the test is != 0 rather than ==
      // 1.
      const bool dark = (static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) % 2 != 0;
      // fog is 0 at the horizon, where the dark and light squares' shades move toward each other.
      // It is near 1 close to the viewer.
      const double fog = std::clamp(1.0 - depth / 30.0, 0.0, 1.0);
      c.Set(x, y, dark ? Shade(kViolet, 0.15 + 0.3 * (1 - fog)) : Shade(kGrey, 0.9 - 0.4 * (1 - fog)));
    }
  }
  FillEllipse(160, 165, 38, 8, Paint(c, Shade(kViolet, 0.05)));  // shadow
  FillCircle(160, 120, 40, PaintWith(c, [](int x, int y) {
               // The sphere is lightest at (145, 105), up and left of its centre.
               const double d = std::hypot(x - 145.0, y - 105.0) / 60.0;
               return Shade(kWater, 1.0 - d);
             }));
  return c;
}

IndexCanvas SunsetScreen() {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 320; ++x)
      c.Set(x, y, y < 50 ? Shade(kViolet, 0.2 + y / 100.0) : Shade(kFire, 0.3 + (y - 50) / 110.0));
  }
  FillCircle(160, 118, 45, PaintWith(c, [](int, int y) {
               // Below row 80 the sun is cut by two darker rows out of every nine.
               return (y > 80 && y % 9 < 2) ? Shade(kFire, 0.7) : Shade(kFire, 1.0 - (118 - y) / 200.0);
             }));
  for (int y = 120; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The sun's reflection is a column whose half-width narrows from 60 at row 120 to 34 at row
      // 199. It is broken into slanted dashes.
      const double streak = std::abs(x - 160) < 60 - (y - 120) / 3 && (y + x / 8) % 5 == 0 ? 1.0 : 0.0;
      c.Set(x, y, streak > 0 ? Shade(kGold, 0.9) : Shade(kWater, 0.45 - (y - 120) / 260.0));
    }
  }
  return c;
}

IndexCanvas CityScreen() {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      c.Set(x, y, y < 90 ? Shade(kViolet, 0.15 + y / 150.0) : Shade(kFire, 0.4 + (y - 90) / 200.0));
  }
  FillCircle(250, 40, 14, Paint(c, Shade(kGrey, 0.95)));
  FillCircle(256, 36, 12, Paint(c, Shade(kViolet, 0.3)));  // crescent
  // A fixed seed gives the same skyline every build. Buildings are 18..43 px wide, and each leaves
  // a 2 px gap to the next.
  SampleRandom random(44);
  for (int x = 0; x < 320;) {
    const int width = 18 + static_cast<int>(random.Below(26));
    const int top = 80 + static_cast<int>(random.Below(80));
    const int body = Shade(kGrey, 0.08 + random.Below(10) / 100.0);
    FillRect(x, top, width - 2, 200 - top, Paint(c, body));
    for (int wy = top + 5; wy < 195; wy += 8) {
      for (int wx = x + 3; wx < x + width - 6; wx += 6) {
        // About two thirds of the window slots are lit, and a quarter of the lit ones are orange.
        if (random.Below(3) != 0) FillRect(wx, wy, 3, 4, Paint(c, random.Below(4) == 0 ? kOrange : Shade(kGold, 0.95)));
      }
    }
    x += width;
  }
  return c;
}

// ---------------------------------------------------------------- animations

Bytes BouncingBall(int frame) {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  VerticalGradient(c, kSky, 0.4, 0.95, 0, 150);
  FillCircle(270, 36, 18, Paint(c, Shade(kGold, 1.0)));
  Hills(c, kGreen, 160, 25, 50, 71, 0.6);
  // The ball moves 22 px per frame, from x = 30 to 272 over 12 frames.
  const double x = 30 + frame * 22.0;
  // |sin| repeats every 4 frames: the ball touches down on frames 0, 4 and 8 and peaks 70 px up on
  // frames 2, 6 and 10.
  const double bounce = std::abs(std::sin(frame * kPi / 4.0));
  const double y = 160 - 16 - bounce * 70;
  FillEllipse(x, 168, 14 - bounce * 5, 3, Paint(c, Shade(kGreen, 0.15)));
  FillCircle(x, y, 15, PaintWith(c, [=](int px, int py) {
               const double d = std::hypot(px - (x - 5), py - (y - 5)) / 26.0;
               return Shade(kFire, 0.95 - d);
             }));
  return ToScreenBytes(c);
}

Bytes Ripples(int frame) {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double d = std::hypot(x - 160.0, (y - 100.0) * 1.4);
      // The phase advances 2π over 10 frames, so the loop repeats seamlessly. exp(−d/150) damps
      // the rings toward the edges.
      const double wave = std::sin(d / 7.0 - frame * 2.0 * kPi / 10.0) * std::exp(-d / 150.0);
      c.Set(x, y, Shade(kWater, 0.5 + 0.35 * wave));
    }
  }
  return ToScreenBytes(c);
}

Bytes Banner(int frame) {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  VerticalGradient(c, kViolet, 0.05, 0.35, 0, 200);
  FillRect(0, 78, 320, 44, Paint(c, Shade(kViolet, 0.1)));
  FillRect(0, 76, 320, 2, Paint(c, Shade(kGold, 0.8)));
  FillRect(0, 122, 320, 2, Paint(c, Shade(kGold, 0.8)));
  const std::string_view text = "WELCOME TO ZENTROVA - PICTURES OF OLD PC GAMES - ";
  // One copy's width plus a 3 px gap. The shift advances 24 px per frame and wraps at that width,
  // and three copies side by side keep the band filled while scrolling.
  const int width = TextWidth(text, 3) + 3;
  const int shift = (frame * 24) % width;
  for (int copy = 0; copy < 3; ++copy) {
    DrawText(text, copy * width - shift, 90, 3,
             PaintWith(c, [](int, int y) { return Shade(kGold, 1.0 - (y - 90) / 30.0); }));
  }
  return ToScreenBytes(c);
}

Bytes NightSky(int frame) {
  IndexCanvas c(kScreenWidth, kScreenHeight, 0);
  VerticalGradient(c, kSky, 0.0, 0.4, 0, 200);
  // The same seed in every frame keeps the stars in place; only their brightness changes.
  SampleRandom random(9);
  for (int i = 0; i < 140; ++i) {
    const int x = static_cast<int>(random.Below(320));
    const int y = static_cast<int>(random.Below(140));
    const uint32_t phase = random.Below(10);
    // Each star is bright on one frame in five, with its own phase.
    const bool bright = (phase + static_cast<uint32_t>(frame)) % 5 == 0;
    c.Set(x, y, Shade(kGrey, bright ? 1.0 : 0.55));
    if (bright) {
      c.Set(x - 1, y, Shade(kGrey, 0.7));
      c.Set(x + 1, y, Shade(kGrey, 0.7));
      c.Set(x, y - 1, Shade(kGrey, 0.7));
      c.Set(x, y + 1, Shade(kGrey, 0.7));
    }
  }
  FillCircle(250, 45, 20, PaintWith(c, [](int x, int y) { return Shade(kGold, 1.0 - (x + y - 275) / 140.0); }));
  // A shooting star moves 26 px right and 9 px down per frame, trailing twelve dots that shrink
  // and fade.
  const double sx = 40 + frame * 26.0, sy = 20 + frame * 9.0;
  for (int k = 0; k < 12; ++k)
    FillCircle(sx - 2.2 * k, sy - 0.8 * k, 1.6 - k * 0.1, Paint(c, Shade(kGrey, 1.0 - k * 0.05)));
  Hills(c, kGreen, 185, 35, 60, 91, 0.35);
  return ToScreenBytes(c);
}

template <typename MakeFrame>
Bytes Animation(int count, Packing first, MakeFrame make) {
  std::vector<Bytes> frames;
  for (int f = 0; f < count; ++f) frames.push_back(make(f));
  // first is the packing of the animation's first frame, as BuildAnimation takes it.
  return mkftest::BuildAnimation(frames, first);
}

// Even indices use DOS packing and odd ones YJ_1.
Packing Alternate(size_t index) { return index % 2 == 0 ? Packing::kDos : Packing::kYj1; }

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildDosGameFiles() {
  std::map<std::string, std::vector<uint8_t>> files;
  files["PAT.MKF"] = PaletteFile();

  const std::vector<IndexCanvas> meadow = MeadowTiles();
  const std::vector<IndexCanvas> winter = WinterTiles();
  // Two tile sets: entry 0 is the meadow and entry 1 the winter set.
  files["GOP.MKF"] = mkftest::BuildMkf({TileSet(meadow), TileSet(winter)});
  // Map k is drawn with tile set k.
  files["MAP.MKF"] = mkftest::BuildMkf(
      {mkftest::Pack(IslandMap(3, 0.55, 0.45), Packing::kDos), mkftest::Pack(IslandMap(4, 0.42, 0.58), Packing::kYj1)});

  const std::vector<Bytes> spriteSets = {AnimatedSet(8, StarFrame), AnimatedSet(8, SlimeFrame),
                                         AnimatedSet(8, FlameFrame),
                                         AnimatedSet(8, [](int f) { return LetterFrame("ZENTROVA"[f]); })};
  std::vector<Bytes> packedSets;
  // The four sprite sets are packed DOS, YJ_1, DOS, YJ_1.
  for (size_t i = 0; i < spriteSets.size(); ++i) packedSets.push_back(mkftest::Pack(spriteSets[i], Alternate(i)));
  files["F.MKF"] = mkftest::BuildMkf(packedSets);

  // Eight items, each an unpacked single sprite behind its four-byte prefix.
  files["BALL.MKF"] =
      mkftest::BuildMkf({SingleSprite(Gem()), SingleSprite(Coin()), SingleSprite(Potion()), SingleSprite(Heart()),
                         SingleSprite(Sword()), SingleSprite(Shield()), SingleSprite(Key()), SingleSprite(Mushroom())});

  const std::vector<IndexCanvas> screens = {TitleScreen(), MountainScreen(), CheckerScreen(), SunsetScreen(),
                                            CityScreen()};
  // Alternate(i + 1) gives the five screens YJ_1, DOS, YJ_1, DOS, YJ_1.
  std::vector<Bytes> packedScreens;
  for (size_t i = 0; i < screens.size(); ++i) {
    // The title screen in the YJ_1 form: it shows even without the runtime library.
    packedScreens.push_back(mkftest::Pack(ToScreenBytes(screens[i]), Alternate(i + 1)));
  }
  files["FBP.MKF"] = mkftest::BuildMkf(packedScreens);

  // Four animations of 12, 10, 16 and 10 frames, starting alternately with DOS and YJ_1 packing.
  files["RNG.MKF"] =
      mkftest::BuildMkf({Animation(12, Packing::kDos, BouncingBall), Animation(10, Packing::kYj1, Ripples),
                         Animation(16, Packing::kDos, Banner), Animation(10, Packing::kYj1, NightSky)});
  return files;
}

}  // namespace zentrova::demo
