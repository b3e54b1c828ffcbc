// Fuzz target for the hex maps of the KOEI LS packages (CLSPic_HexMap).
//
// Input: byte 0 picks the map's name (hexbmap.r3, hexzmap.r3, mmap.r3,
// smap.r3, pmap.r3 or hexzmap.e2, modulo 6); bytes 1-2 give the length of
// the map package and bytes 3-4 that of the support file (the tile
// pictures' width records), which follow in that order; the rest of the
// input is the tile file. "Palet.e2" is a fixed palette.
//
// Every map picture (up to 16) is loaded; a picture handed out must be as
// large as its header says, with a valid header and error code 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/koei/LsHexMap.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

constexpr const char* kNames[] = {"hexbmap.r3", "hexzmap.r3", "mmap.r3", "smap.r3", "pmap.r3", "hexzmap.e2"};

using Files = fuzz::NamedFileSystem;

size_t Length(const uint8_t* at) { return size_t{at[0]} | size_t{at[1]} << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1u << 20)) return 0;
  const std::string name = kNames[data[0] % 6];
  size_t rest = size - 5;
  const size_t mapLength = std::min(Length(data + 1), rest);
  rest -= mapLength;
  const size_t supportLength = std::min(Length(data + 3), rest);
  const uint8_t* map = data + 5;
  const uint8_t* support = map + mapLength;
  const uint8_t* tiles = support + supportLength;

  Files files;
  files.Add("/game/" + name, std::vector<uint8_t>(map, map + mapLength));
  files.Add("/game/" + HexMapTileFileName(name), std::vector<uint8_t>(tiles, data + size));
  files.Add("/game/Palet.e2", std::vector<uint8_t>(768, 0x5A));
  CReadOnlyMemoryFile supportFile(support, static_cast<uint32_t>(supportLength), false);

  CLSPic_HexMap pic;
  pic.CreateReader();
  pic.reader->fileSystem = &files;
  if (pic.OpenFile(("/game/" + name).c_str()) != 1 || pic.Init(&supportFile) != 1) return 0;
  fuzz::LoadFirstFrames(pic, 16);
  return 0;
}
