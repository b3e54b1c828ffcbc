// The demo's pictures in the LZ-coded G00 format, for the games whose scan
// lists "*.G00" in a "G00" sub-folder (commands 15306 and 15308; 15244
// lists them beside its PDT folder):
//   G00/BG_DUSK.G00   type 0: a 640 x 360 evening landscape
//   G00/CG_CARDS.G00  type 2: three regions of a 640 x 360 canvas (a
//                     portrait card, a title banner and a menu panel),
//                     each region made of parts that leave gaps, shown
//                     transparent
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name (with its sub-folder, '/'-separated) -> contents.
std::map<std::string, std::vector<uint8_t>> BuildGameTextures();

}  // namespace zentrova::demo
