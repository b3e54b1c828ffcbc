// The 256-colour palette shared by the demo's palette pictures (the DOS
// game's files, the GIF and the PCX): colour ramps of 32 entries each, so
// that drawing code picks "a shade of green" as ramp + brightness.
#pragma once

#include <array>
#include <cstdint>

#include "support/Drawing.h"

namespace zentrova::testkit {

// First index of each ramp; every ramp has 32 entries, dark to light,
// except the sky (31 entries from 1) and the fixed colours at the end.
inline constexpr int kBlack = 0;
inline constexpr int kSky = 1;
inline constexpr int kGreen = 32;
inline constexpr int kEarth = 64;
inline constexpr int kFire = 96;
inline constexpr int kGrey = 128;
inline constexpr int kWater = 160;
inline constexpr int kViolet = 192;
inline constexpr int kGold = 224;  // 16 entries
inline constexpr int kRed = 240;
inline constexpr int kLeaf = 241;
inline constexpr int kBlue = 242;
inline constexpr int kYellow = 243;
inline constexpr int kCyan = 244;
inline constexpr int kPink = 245;
inline constexpr int kOrange = 246;
inline constexpr int kWhite = 255;

// The index of brightness t (0 dark .. 1 light) in the ramp that starts at
// `ramp`.
int Shade(int ramp, double t);

// Palette looks of the DOS game's palette file.
enum class Look { kDay, kDusk, kNight, kSepia };

using Palette8 = std::array<Rgba, 256>;
Palette8 DemoPalette(Look look = Look::kDay);

}  // namespace zentrova::testkit
