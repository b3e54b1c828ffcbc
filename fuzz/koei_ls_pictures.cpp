// Fuzz target for the picture sources over KOEI LS packages (BMP entries,
// effect strips, "*8" pictures with their three palette sources, 16-bit
// pictures, the San5 hex map).
//
// Input: byte 0 picks the source (modulo 8); byte 1 picks the opened
// file's name among those that change the source's behaviour (modulo 3);
// bytes 2-3 give the length of the package (little-endian), which follows;
// the rest of the input is the second file the source reads beside it
// ("map.sk1", "spalet.e5" or "PALETTE.NB3", an LS package of palettes),
// and for the Nobu3 source also its support file of palette numbers. The
// SK2 source finds a fixed program file with its two palettes.
//
// Every picture (up to 16) is decoded; every buffer handed out must be as
// large as its header says, and a decode that succeeds must leave error
// code 0 and a valid header.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/koei/LsPic16.h"
#include "formats/koei/LsPicAniMEff.h"
#include "formats/koei/LsPicBMP.h"
#include "formats/koei/LsPicHexMapSan5.h"
#include "formats/koei/LsPicOld8.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

using Files = fuzz::NamedFileSystem;

struct Kind {
  const char* names[3];
  const char* secondFile;
};

constexpr Kind kKinds[] = {
    {{"ships.dk4", "SE.dk4", "a.dk4"}, nullptr},
    {{"meff01.e5", "meff.e5", "MEFF2.E5"}, "spalet.e5"},
    {{"Castle.sk1", "Edlogo.sk1", "map.sk1"}, "map.sk1"},
    {{"Cg.sk2", "Other.sk2", "CG.SK2"}, nullptr},
    {{"face.nb3", "map.nb3", "x.nb3"}, "PALETTE.NB3"},
    {{"wmark.rb2", "winst.rb2", "w.rb2"}, nullptr},
    {{"town.ck", "a.ck", "b.ck"}, nullptr},
    {{"HEXMAP.s5", "hexmap.s5", "h.s5"}, nullptr},
};

std::unique_ptr<CGamePic> MakeSource(uint32_t kind) {
  switch (kind) {
    case 0:
      return std::make_unique<CLSPicBMP>();
    case 1:
      return std::make_unique<CLSPicAni_MEff>();
    case 2:
      return std::make_unique<CLSPic8_SK1>();
    case 3:
      return std::make_unique<CLSPic8_SK2>();
    case 4:
      return std::make_unique<CLSPic8_Nobu3>();
    case 5:
      return std::make_unique<CLSPic16>();
    case 6:
      return std::make_unique<CLSPic16_CK4>();
    default:
      return std::make_unique<CLSPic_HexMap_San5>();
  }
}

// The program file of the SK2 games: two palettes at 0x12F388.
const std::vector<uint8_t>& ProgramFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> bytes(kSk2PalettesAt + 1536);
    for (size_t k = kSk2PalettesAt; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7);
    return bytes;
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const uint32_t kind = data[0] % 8;
  const std::string name = kKinds[kind].names[data[1] % 3];
  size_t packageLength = size_t{data[2]} | size_t{data[3]} << 8;
  if (packageLength > size - 4) packageLength = size - 4;
  const uint8_t* package = data + 4;
  const uint8_t* rest = package + packageLength;
  const size_t restLength = size - 4 - packageLength;

  Files files;
  files.Add("/game/" + name, package, packageLength);
  if (kKinds[kind].secondFile != nullptr && name != kKinds[kind].secondFile) {
    files.Add(std::string("/game/") + kKinds[kind].secondFile, rest, restLength);
  }
  files.Add("/game/SUIKO2.EXE", ProgramFile().data(), ProgramFile().size());

  std::unique_ptr<CGamePic> pic = MakeSource(kind);
  pic->CreateReader();
  pic->reader->fileSystem = &files;
  if (pic->OpenFile(("/game/" + name).c_str()) != 1) return 0;
  CReadOnlyMemoryFile support(rest, static_cast<uint32_t>(restLength), false);
  if (pic->Init(kind == 4 ? &support : nullptr) != 1) return 0;
  fuzz::LoadFirstFrames(*pic, 16);
  return 0;
}
