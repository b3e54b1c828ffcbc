// The demo's Soft-World files, for "金庸群侠传" (command 2900, whose scan
// lists the ".grp" files of the folder):
//   hdgrp.grp, hdgrp.idx   three run-length sprites with undrawn
//                          backgrounds (a golden medallion, a violet star,
//                          the letters "JY") and the index of their ends
//   mmap.col               the palette of the sprites (the demo palette in
//                          6-bit values)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name ('/'-separated, below the demo folder) -> contents.
std::map<std::string, std::vector<uint8_t>> BuildSoftWorldGameFiles();

}  // namespace zentrova::demo
