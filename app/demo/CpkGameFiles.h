// The demo's CPK package, for the 3D role-playing games whose scan lists
// "*.cpk" files (command 15079 lists it: its scan takes every "*.cpk" below
// the game folder as type 14):
//   lanterns.cpk  a version 1 package with pictures in folders: a night
//                 scene of paper lanterns and a lantern sprite (PNG with
//                 translucency) under scenes\, a tiled floor and a wooden
//                 crate under props\ and props\wood\, and a title card at
//                 the top; the larger pictures are LZO1X-compressed
// Every picture is drawn here and written with the test kit's writers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name -> contents.
std::map<std::string, std::vector<uint8_t>> BuildCpkGameFiles();

}  // namespace zentrova::demo
