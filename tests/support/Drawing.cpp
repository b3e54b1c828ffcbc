/*
 * Rasterises rectangles, circles, rings, polygons and block-font text into per-pixel coverage
 * values passed to a caller-supplied Plot callback, so the same shape code can feed either canvas
 * kind. RgbaCanvas::Blend is one such target and composites a colour with that coverage. DrawText
 * builds each glyph from FillRect blocks, and FillCircle is FillRing without a hole. The file also
 * provides hashed value noise, an octave sum of it, and colour mixing. Every result depends only
 * on the arguments and seeds, and no state is shared between calls.
 */
#include "support/Drawing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace zentrova::testkit {

namespace {

// Seven rows of five columns per glyph, '#' for a set pixel.
struct Glyph {
  // Matched against the upper-cased input character, so the table holds only capitals.
  char character;
  // Each string is exactly five characters wide, because DrawText reads columns 0 to 4 of every
  // row.
  std::array<std::string_view, 7> rows;
};

// FindGlyph scans this table linearly. Space has no entry, so it falls through to a blank advance
// in DrawText.
constexpr Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
};

// The character goes through unsigned char so that std::toupper is given a valid value for
// negative chars. Characters missing from the table, such as space or '?', return nullptr;
// DrawText then draws nothing but still advances.
const Glyph* FindGlyph(char c) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == upper) return &glyph;
  }
  return nullptr;
}

// Coverage of a pixel whose centre lies `distance` inside a shape's edge
// (negative: outside): a one-pixel ramp.
double EdgeCover(double distance) { return std::clamp(distance + 0.5, 0.0, 1.0); }

// Mixes the seed and both coordinates with multiplies and xor-shifts. Equal inputs always give the
// same value, which lets neighbouring noise cells agree on the corners they share.
uint32_t Hash(int x, int y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

// Coverage scales the colour's own alpha, and the result is a straight-alpha source-over blend.
// For example, colour alpha 255 at cover 0.5 over opaque black gives alpha 0.5 and outA 1, so red
// 255 becomes 127.5 and is stored as 128.
void RgbaCanvas::Blend(int x, int y, Rgba colour, double cover) {
  if (!Inside(x, y)) return;
  const double alpha = std::clamp(cover, 0.0, 1.0) * colour.a / 255.0;
  // Stopping here also avoids dividing by outA, which would be 0 over a fully transparent
  // destination.
  if (alpha <= 0.0) return;
  Rgba& d = At(x, y);
  const double da = d.a / 255.0;
  const double outA = alpha + da * (1.0 - alpha);
  auto channel = [&](uint8_t s, uint8_t t) {
    const double v = (s * alpha + t * da * (1.0 - alpha)) / outA;
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
  };
  // The new alpha is outA rounded back to 0..255.
  d = Rgba{channel(colour.r, d.r), channel(colour.g, d.g), channel(colour.b, d.b),
           static_cast<uint8_t>(std::lround(outA * 255.0))};
}

// Every pixel gets full coverage and nothing is clipped here, so the plot callback must clip. A
// width or height of 0 or less plots nothing.
void FillRect(int x0, int y0, int w, int h, const Plot& plot) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) plot(x, y, 1.0);
  }
}

// An inner radius of -1 tells FillRing to skip the hole test.
void FillCircle(double cx, double cy, double radius, const Plot& plot) { FillRing(cx, cy, -1.0, radius, plot); }

// The scan box reaches one pixel past the outer radius so that the one-pixel edge ramp is
// included. Distance is measured from each pixel's centre. For example, with outer 3 a centre at
// distance 3.2 gets EdgeCover(-0.2) = 0.3. Coverage is the smaller of the outer and inner ramps.
void FillRing(double cx, double cy, double inner, double outer, const Plot& plot) {
  const int x0 = static_cast<int>(std::floor(cx - outer - 1));
  const int x1 = static_cast<int>(std::ceil(cx + outer + 1));
  const int y0 = static_cast<int>(std::floor(cy - outer - 1));
  const int y1 = static_cast<int>(std::ceil(cy + outer + 1));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double cover = std::min(EdgeCover(outer - d), inner < 0 ? 1.0 : EdgeCover(d - inner));
      if (cover > 0.0) plot(x, y, cover);
    }
  }
}

// Each row is sampled along the line through its pixel centres. An edge contributes a crossing
// only when its endpoints lie on opposite sides of that line. The half-open <= test counts a
// shared vertex once and skips horizontal edges, so the division is never by zero. The sorted
// crossings are then filled pairwise, which gives the even-odd rule.
void FillPolygon(const std::vector<std::pair<double, double>>& points, const Plot& plot) {
  if (points.size() < 3) return;
  double minY = points[0].second, maxY = points[0].second;
  for (const auto& p : points) {
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  for (int y = static_cast<int>(std::floor(minY)); y <= static_cast<int>(std::ceil(maxY)); ++y) {
    const double sy = y + 0.5;
    std::vector<double> crossings;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % points.size()];
      if ((a.second <= sy) != (b.second <= sy)) {
        crossings.push_back(a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Pixels are filled when their centre lies in [left, right). For example, crossings 2.3 and
      // 5.0 start at x = ceil(1.8) = 2 and fill 2, 3 and 4. Polygons get no edge smoothing.
      for (int x = static_cast<int>(std::ceil(crossings[i] - 0.5)); x + 0.5 < crossings[i + 1]; ++x) plot(x, y, 1.0);
    }
  }
}

// Each set font pixel becomes a scale x scale FillRect. The pen moves 6 x scale per character,
// five columns plus a one-column gap, even for characters that have no glyph.
void DrawText(std::string_view text, int x, int y, int scale, const Plot& plot) {
  int left = x;
  for (char c : text) {
    if (const Glyph* glyph = FindGlyph(c)) {
      for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
          if (glyph->rows[static_cast<size_t>(row)][static_cast<size_t>(column)] == '#') {
            FillRect(left + column * scale, y + row * scale, scale, scale, plot);
          }
        }
      }
    }
    left += 6 * scale;
  }
}

// The trailing one-column gap is dropped, so "AB" at scale 2 gives 2 x 12 - 2 = 22, the distance
// from the first glyph's left edge to the last glyph's right edge.
int TextWidth(std::string_view text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

// The integer cell is found with floor, so negative coordinates fall in the right cell. The four
// corners are hashed, kept to 16 bits and divided by 65535 to lie in 0..1. They are then blended
// bilinearly with smoothed weights, so the result stays in 0..1 and equals the corner value at
// integer points.
double ValueNoise(double x, double y, uint32_t seed) {
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const double fx = Smooth(x - ix);
  const double fy = Smooth(y - iy);
  auto corner = [&](int dx, int dy) { return (Hash(ix + dx, iy + dy, seed) & 0xFFFF) / 65535.0; };
  const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * fx;
  const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * fx;
  return top + (bottom - top) * fy;
}

// Each octave halves the weight, doubles the frequency and offsets the seed, so the octaves are
// decorrelated. Dividing by the summed weights keeps the result in 0..1; for example, three
// octaves have weights 1, 0.5 and 0.25, a total of 1.75.
double FractalNoise(double x, double y, int octaves, uint32_t seed) {
  double sum = 0.0, weight = 1.0, total = 0.0, scale = 1.0;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * ValueNoise(x * scale, y * scale, seed + static_cast<uint32_t>(o) * 7919u);
    total += weight;
    weight *= 0.5;
    scale *= 2.0;
  }
  return sum / total;
}

// t is clamped, and every channel, alpha included, is interpolated and rounded half away from
// zero. For example, halfway between 0 and 255 gives 127.5, stored as 128.
Rgba Mix(Rgba a, Rgba b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto lerp = [t](uint8_t u, uint8_t v) { return static_cast<uint8_t>(std::lround(u + (v - u) * t)); };
  return Rgba{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

}  // namespace zentrova::testkit
