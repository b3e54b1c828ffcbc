// The demo's KOEI LS package, for the sailing game whose "*.dk4" files are
// LS packages of BMP files (command 4000):
//   ships.dk4   an LS package (signature "LS11", a shuffled literal table)
//               of three BMP files: a harbour at dawn (24-bit, packed with
//               the LS coder), a ship's flag (8-bit, packed) and a compass
//               rose (8-bit, stored plain). Its pictures can be replaced
//               by import.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name ('/'-separated, below the demo folder) -> contents.
std::map<std::string, std::vector<uint8_t>> BuildKoeiGameFiles();

}  // namespace zentrova::demo
