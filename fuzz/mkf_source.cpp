// Fuzz target for the picture source of the DOS game's MKF archives.
//
// Input: byte 0 picks the archive's name (MAP, RNG, GOP, F, BALL, FBP or
// PAT .MKF, modulo 7); bytes 1-2 give the length of the archive, which
// follows; the rest of the input is GOP.MKF, the tile archive of the maps.
// PAT.MKF is a fixed palette file. Compressed entries in the DOS form go
// through the runtime library the build puts next to this program.
//
// Every picture (up to 16, maps up to 3: each is a 4 MiB canvas) is
// decoded at frames 0 to 3 and at the last frame the source reports; every
// buffer handed out must be as large as its header says, and a decode that
// succeeds must leave error code 0.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

constexpr const char* kNames[] = {"MAP.MKF", "RNG.MKF", "GOP.MKF", "F.MKF", "BALL.MKF", "FBP.MKF", "PAT.MKF"};

using Files = fuzz::NamedFileSystem;

// Eleven palettes behind a 40-byte table of nine sub-files.
std::vector<uint8_t> PaletteFile() {
  std::vector<uint8_t> file(40 + 11 * 768);
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t offset = i < 9 ? 40 + 768 * i : static_cast<uint32_t>(file.size());
    for (uint32_t k = 0; k < 4; ++k) file[4 * i + k] = static_cast<uint8_t>(offset >> (8 * k));
  }
  for (size_t k = 40; k < file.size(); ++k) file[k] = static_cast<uint8_t>(k % 64);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const char* name = kNames[data[0] % 7];
  size_t archiveLength = size_t{data[1]} | size_t{data[2]} << 8;
  if (archiveLength > size - 3) archiveLength = size - 3;
  Files files;
  files.Add(std::string("/game/") + name, std::vector<uint8_t>(data + 3, data + 3 + archiveLength));
  if (std::strcmp(name, "GOP.MKF") != 0) {
    files.Add("/game/GOP.mkf", std::vector<uint8_t>(data + 3 + archiveLength, data + size));
  }
  if (std::strcmp(name, "PAT.MKF") != 0) files.Add("/game/PAT.mkf", PaletteFile());

  CSoftStarPic_MKF_QEBDOS pic;
  pic.CreateReader();
  pic.reader->fileSystem = &files;
  if (pic.OpenFile((std::string("/game/") + name).c_str()) != 1 || pic.Init(nullptr) != 1) return 0;
  const uint32_t most = pic.fileKind == kMkfMap ? 3 : 16;
  const uint32_t pictures = pic.GetPictureCount() < most ? pic.GetPictureCount() : most;
  for (uint32_t p = 0; p < pictures; ++p) {
    for (int32_t frame : {0, 1, 2, 3, -1}) {
      const int32_t asked = frame >= 0 ? frame : static_cast<int32_t>(pic.GetFrameCount(p)) - 1;
      PixelBuffer pixels = pic.LoadPicture(p, asked);
      if (pixels) {
        ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicOk);
        ZENTROVA_FUZZ_CHECK(IsValidHeader(*pic.header));
        fuzz::TouchFrame(pixels, *pic.header);
      }
    }
  }
  return 0;
}
