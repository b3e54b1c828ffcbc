// Drawing helpers of the test kit (fixtures and the demo-folder tool): two
// kinds of canvas (palette indices for the DOS game's files, 8-bit RGBA for
// the standard formats), filled shapes, a 5 x 7 block font and smooth value noise. Everything is
// deterministic, so a rebuild writes byte-identical files.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace zentrova::testkit {

// Palette indices, -1 for a transparent pixel, top row first.
struct IndexCanvas {
  int width = 0;
  int height = 0;
  std::vector<int> pixels;

  IndexCanvas() = default;
  IndexCanvas(int w, int h, int fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Set(int x, int y, int value) {
    if (Inside(x, y)) pixels[static_cast<size_t>(y) * width + x] = value;
  }
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Straight (not premultiplied) RGBA, top row first.
struct RgbaCanvas {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  RgbaCanvas() = default;
  RgbaCanvas(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Source-over blend of `colour` with extra coverage `cover` (0..1).
  void Blend(int x, int y, Rgba colour, double cover = 1.0);
};

// Called once per covered pixel, with the coverage of the pixel (0..1;
// shapes smooth their edge over about one pixel).
using Plot = std::function<void(int x, int y, double cover)>;

void FillRect(int x0, int y0, int w, int h, const Plot& plot);
void FillCircle(double cx, double cy, double radius, const Plot& plot);
void FillRing(double cx, double cy, double inner, double outer, const Plot& plot);
// A convex or concave polygon (even-odd rule), sampled at pixel centres.
void FillPolygon(const std::vector<std::pair<double, double>>& points, const Plot& plot);

// Text in the 5 x 7 block font (A-Z, 0-9, space and - . ! : ' /); each
// font pixel becomes a `scale` x `scale` block, glyphs are 6 font pixels
// apart. Lower-case letters are drawn as capitals; unknown characters as
// spaces.
void DrawText(std::string_view text, int x, int y, int scale, const Plot& plot);
int TextWidth(std::string_view text, int scale);

// Smooth value noise in 0..1, continuous in x and y, one random value per
// integer grid point.
double ValueNoise(double x, double y, uint32_t seed);
// Several octaves of ValueNoise, normalised to 0..1.
double FractalNoise(double x, double y, int octaves, uint32_t seed);

// Linear interpolation between two colours, t in 0..1.
Rgba Mix(Rgba a, Rgba b, double t);

}  // namespace zentrova::testkit
