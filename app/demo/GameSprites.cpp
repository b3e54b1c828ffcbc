#include "app/demo/GameSprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/Drawing.h"
#include "support/SpriteWriters.h"

namespace zentrova::demo {

using namespace testkit;  // canvases and the sprite writers of the test kit

namespace {

constexpr int kSize = 96;
constexpr double kCentreX = 48.0;
constexpr double kCentreY = 44.0;
constexpr double kRadius = 34.0;

// A soft elliptical shadow of one colour and one opacity (its inside
// becomes runs of one translucent colour).
void Shadow(RgbaCanvas& c) {
  const double cx = kCentreX;
  const double cy = 86.0;
  const double rx = 30.0;
  const double ry = 6.0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double dx = (x + 0.5 - cx) / rx;
      const double dy = (y + 0.5 - cy) / ry;
      const double cover = std::clamp((1.0 - std::hypot(dx, dy)) * ry, 0.0, 1.0);
      if (cover > 0.0) c.Blend(x, y, Rgba{20, 12, 40, 110}, cover);
    }
  }
}

// A halo ring whose hue turns with the angle at one opacity (runs of one
// level and many colours).
void Halo(RgbaCanvas& c) {
  FillRing(kCentreX, kCentreY, kRadius, kRadius + 7.0, [&c](int x, int y, double cover) {
    const double angle = std::atan2(y + 0.5 - kCentreY, x + 0.5 - kCentreX);
    const double t = (angle + std::numbers::pi) / (2 * std::numbers::pi);
    const Rgba hue = t < 0.5 ? Mix({90, 200, 255, 150}, {200, 120, 255, 150}, t * 2)
                             : Mix({200, 120, 255, 150}, {90, 200, 255, 150}, t * 2 - 1);
    c.Blend(x, y, hue, cover);
  });
}

// The ball: lit from the top left, with a flat gold band across it and a
// bright highlight.
void Ball(RgbaCanvas& c) {
  FillCircle(kCentreX, kCentreY, kRadius, [&c](int x, int y, double cover) {
    const double nx = (x + 0.5 - kCentreX) / kRadius;
    const double ny = (y + 0.5 - kCentreY) / kRadius;
    const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
    const double light = std::clamp(-0.5 * nx - 0.6 * ny + 0.62 * nz, 0.0, 1.0);
    const double shade = 0.25 + 0.75 * light;
    Rgba colour{static_cast<uint8_t>(30 + 60 * shade), static_cast<uint8_t>(70 + 120 * shade),
                static_cast<uint8_t>(120 + 130 * shade), 255};
    if (cover >= 1.0 && y >= 41 && y <= 47 && std::hypot(nx, ny) < 0.97) colour = Rgba{230, 190, 60, 255};
    c.Blend(x, y, colour, cover);
  });
  FillCircle(kCentreX - 12.0, kCentreY - 14.0, 7.0, [&c](int x, int y, double cover) {
    const double d = std::hypot(x + 0.5 - (kCentreX - 12.0), y + 0.5 - (kCentreY - 14.0)) / 7.0;
    c.Blend(x, y, Rgba{255, 255, 255, static_cast<uint8_t>(220 * (1.0 - d * d))}, cover);
  });
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildGameSprites() {
  RgbaCanvas ball(kSize, kSize, Rgba{0, 0, 0, 0});
  Shadow(ball);
  Halo(ball);
  Ball(ball);
  return {{"crystal-ball.sgp", EncodeSgp(ball)}};
}

}  // namespace zentrova::demo
