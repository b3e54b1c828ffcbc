// The demo's game font, for the San2 to San5 games (commands 3511 to 3514
// list "*.16p" files):
//   zentrova.16p  a San5-style 1-bit font of 43 glyphs of 16 x 14 pixels
//                 (28 bytes each, one after the other): A-Z, 0-9 and
//                 - . ! : ' / and space, drawn in the test kit's block font
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name -> contents.
std::map<std::string, std::vector<uint8_t>> BuildGameFonts();

}  // namespace zentrova::demo
