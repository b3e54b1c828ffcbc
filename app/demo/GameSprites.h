// The demo's game sprites, for the game that lists files by extension
// (command 15055, whose scan rows include "*.sgp"):
//   crystal-ball.sgp  SGP sprite: a shaded glass ball with a gold band, a
//                     translucent halo and a soft shadow, so that its rows
//                     use every kind of run (opaque, transparent,
//                     translucent at one level and at many)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name -> contents.
std::map<std::string, std::vector<uint8_t>> BuildGameSprites();

}  // namespace zentrova::demo
