/*
 * Builds the demo's 256-entry palette in three steps. Index 0 is black, and each ramp in kRamps is
 * interpolated through its dark, middle and light colours. The 16 kFixed colours then fill indices
 * 240 to 255, and every entry goes through Apply for the chosen look. Shade uses the same ramp
 * lengths to turn a ramp start and a brightness into an index.
 */
#include "support/Palette8.h"

#include <algorithm>
#include <cmath>

namespace zentrova::testkit {

namespace {

struct Ramp {
  int first;
  int count;
  Rgba dark, middle, light;
};

constexpr Ramp kRamps[] = {
    {kSky, 31, {12, 22, 74}, {60, 120, 200}, {170, 220, 252}},
    {kGreen, 32, {8, 36, 12}, {52, 140, 48}, {190, 236, 120}},
    {kEarth, 32, {52, 30, 14}, {150, 100, 52}, {244, 226, 170}},
    {kFire, 32, {80, 8, 8}, {240, 110, 20}, {255, 250, 170}},
    {kGrey, 32, {18, 18, 24}, {128, 128, 136}, {248, 248, 252}},
    {kWater, 32, {4, 14, 56}, {20, 90, 160}, {110, 226, 224}},
    {kViolet, 32, {36, 8, 56}, {150, 60, 170}, {252, 190, 236}},
    {kGold, 16, {96, 60, 0}, {220, 170, 30}, {255, 240, 150}},
};

constexpr Rgba kFixed[] = {
    {230, 40, 40},   {60, 200, 60},   {50, 90, 230},   {250, 220, 40},  {60, 220, 230},  {240, 100, 180},
    {250, 150, 30},  {120, 70, 30},   {30, 30, 30},    {90, 90, 90},    {160, 160, 160}, {200, 200, 200},
    {250, 240, 220}, {255, 200, 180}, {180, 230, 255}, {255, 255, 255},
};

// clamp rounds to the nearest value and limits each channel to 0..255, so black under kDusk
// becomes (30, 6, 28).
Rgba Apply(Rgba c, Look look) {
  auto clamp = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  switch (look) {
    case Look::kDay:
      return c;
    case Look::kDusk:  // warm and a little darker, purple shadows
      return Rgba{clamp(c.r * 1.05 + 30), clamp(c.g * 0.78 + 6), clamp(c.b * 0.72 + 28)};
    case Look::kNight: {  // dark and blue
      // Night and sepia both start from a weighted grey (0.3, 0.59, 0.11) of the day colour.
      const double grey = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
      return Rgba{clamp(grey * 0.25 + c.r * 0.1), clamp(grey * 0.35 + c.g * 0.1), clamp(grey * 0.55 + c.b * 0.2 + 20)};
    }
    case Look::kSepia: {
      const double grey = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
      return Rgba{clamp(grey * 1.07 + 20), clamp(grey * 0.9 + 10), clamp(grey * 0.7)};
    }
  }
  return c;
}

}  // namespace

// A start that is not in kRamps keeps length 32. t is clamped to 0..1 and rounded half away from
// zero, so Shade(kGold, 0.5) = 224 + lround(7.5) = 232.
int Shade(int ramp, double t) {
  int count = 32;
  for (const Ramp& r : kRamps) {
    if (r.first == ramp) count = r.count;
  }
  return ramp + static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (count - 1)));
}

Palette8 DemoPalette(Look look) {
  Palette8 palette{};
  palette[0] = Rgba{0, 0, 0};
  for (const Ramp& ramp : kRamps) {
    for (int i = 0; i < ramp.count; ++i) {
      // Below t = 0.5 the dark and middle pair is used with weight t*2, otherwise the middle and
      // light pair with weight t*2-1; the sky's entry 15 (t = 0.5) starts the second pair at
      // weight 0.
      const double t = static_cast<double>(i) / (ramp.count - 1);
      palette[static_cast<size_t>(ramp.first + i)] =
          t < 0.5 ? Mix(ramp.dark, ramp.middle, t * 2.0) : Mix(ramp.middle, ramp.light, t * 2.0 - 1.0);
    }
  }
  for (size_t i = 0; i < std::size(kFixed); ++i) palette[static_cast<size_t>(kRed) + i] = kFixed[i];
  for (Rgba& c : palette) c = Apply(c, look);
  return palette;
}

}  // namespace zentrova::testkit
