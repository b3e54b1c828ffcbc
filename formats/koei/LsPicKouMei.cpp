// The raw pictures of the KouMei game (LsPicKouMei.h).
#include "formats/koei/LsPicKouMei.h"

#include <array>
#include <memory>
#include <string>

#include "file/FileRead.h"
#include "file/FileSystem.h"
#include "platform/PathResolver.h"

namespace zentrova {

int CLSPicRaw8_KouMei::Init(CAbstractFile* supportFile) {
  if (CLSPicRaw8::Init(supportFile) == 0) return 0;
  // Prefers the package reader's file system, so the palette is looked up the way the package was
  // opened; otherwise the default one is used.
  CFileSystem& files = reader && reader->fileSystem != nullptr ? *reader->fileSystem : DefaultFileSystem();
  const std::string path = folder + kKouMeiPaletteFile;
  std::unique_ptr<CAbstractFile> file = files.OpenFile(path.c_str(), FSO_READ);
  std::array<uint8_t, kKoeiPaletteBytes> bytes{};
  if (!file || !TryReadExactAt(*file, 0, bytes.data(), bytes.size())) {
    Fail(kPicPaletteFailed,
         std::string("the palette file ") + kKouMeiPaletteFile + " is missing or shorter than its 768 bytes");
    // Clearing the count makes every later LoadPicture refuse at its picture-range check.
    pictureCount = 0;
    return 0;
  }
  // Keeps only the upper four bits of each channel, so 0x7B becomes 0x70.
  for (uint8_t& byte : bytes) byte &= 0xF0;
  ConvertKoeiPalette(bytes, header->bmiColors);
  return 1;
}

bool CLSPicRaw8_KouMei::TileSize(uint32_t, uint32_t& tileWidth, uint32_t& tileHeight) {
  // Only PMapChip.e2 is tiled, in 8 x 8 tiles for every picture; false leaves the other files as
  // image rows.
  if (!platform::EqualsNoCase(fileName, kKouMeiTiledFile)) return false;
  tileWidth = 8;
  tileHeight = 8;
  return true;
}

}  // namespace zentrova
