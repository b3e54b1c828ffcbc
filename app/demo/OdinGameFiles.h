// The demo's Odin package, for the first of the Three Kingdoms hero games,
// which lists the "*.pak" files of its folder (command 2600):
//   sanguo.pak   a PAKS package of SHP sprites (RGB565 runs with transparent
//                gaps): a general's banner, a war drum and a castle gate
//                (its runs LZW-compressed), beside a text that is no
//                picture
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name ('/'-separated, below the demo folder) -> contents.
std::map<std::string, std::vector<uint8_t>> BuildOdinGameFiles();

}  // namespace zentrova::demo
