// The demo's KingSoft package, for the sword-and-chivalry game that scans
// "Data\" for PAK packages (command 3000):
//   Data/heroes.pak   a PAK package of four pictures, its 64 KiB blocks
//                     packed with LZO1X where that shrinks them: a moonlit
//                     bamboo grove (24-bit BMP of more than one block), a
//                     sword (32-bit PNG with transparency), a shield
//                     emblem (8-bit BMP) and a title scroll (24-bit BMP)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name ('/'-separated, below the demo folder) -> contents.
std::map<std::string, std::vector<uint8_t>> BuildKingSoftGameFiles();

}  // namespace zentrova::demo
