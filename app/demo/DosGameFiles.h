// The demo's files of the DOS role-playing game (command 2550): MKF
// archives of every kind the game's picture source knows, drawn here and
// written with the test-side MKF encoders.
//   PAT.MKF   palettes (day, dusk, night, sepia)
//   GOP.MKF   two sets of 32 x 15 diamond tiles (meadow, winter)
//   MAP.MKF   two 128 x 128 tile maps drawn with those sets (packed)
//   F.MKF     sprite sets: a spinning star, a hopping slime, a flame and
//             the letters of the program's name (packed)
//   BALL.MKF  single item sprites
//   FBP.MKF   full-screen pictures (packed; pictures 3 and 4 at dusk)
//   RNG.MKF   frame-delta animations (picture 3 at night)
// Packed entries alternate between the runtime library's form and YJ_1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name -> contents.
std::map<std::string, std::vector<uint8_t>> BuildDosGameFiles();

}  // namespace zentrova::demo
