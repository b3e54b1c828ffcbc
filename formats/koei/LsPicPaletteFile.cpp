// The raw pictures with LS palette files (LsPicPaletteFile.h).
#include "formats/koei/LsPicPaletteFile.h"

#include <string>

#include "platform/PathResolver.h"

namespace zentrova {

// Decides by rule: only the SouSou, E3 and E4 rules can tile, and only for their named file.
// Example: picture 114 of MMap.e5 is not tiled, while picture 115 is, in 8 x 8 tiles.
bool LsRawTileSize(LsPaletteRule rule, std::string_view fileName, uint32_t picture, uint32_t& tileWidth,
                   uint32_t& tileHeight) {
  bool tiled = false;
  uint32_t size = 8;
  switch (rule) {
    case LsPaletteRule::SouSou:
      if (platform::EqualsNoCase(fileName, "Gate.e5")) {
        tiled = true;
        size = 48;
      } else if (platform::EqualsNoCase(fileName, "MMap.e5")) {
        tiled = picture >= 40 && picture != 114;
      }
      break;
    case LsPaletteRule::E3:
      tiled = platform::EqualsNoCase(fileName, "MMap.e3") && picture >= 23 && picture <= 134;
      break;
    case LsPaletteRule::E4:
      tiled = platform::EqualsNoCase(fileName, "MMap.e4") && picture >= 13 && picture <= 119;
      break;
    default:
      break;
  }
  // The outputs are written only when tiled, so on false the caller's variables are left as they
  // were.
  if (tiled) tileWidth = tileHeight = size;
  return tiled;
}

// Shared by the three classes. The palette file comes from the rule and the opened file's name,
// and the entry from the picture's palette number.
int LoadRawPaletteFromFile(CLSPicRaw& pic, LsPaletteRule rule, uint32_t picture) {
  const std::string name = LsPaletteFileName(rule, pic.fileName);
  // Checked before indexing: Init gives paletteNumbers one slot per picture, so a picture past the
  // list has no number.
  if (picture >= pic.paletteNumbers.size()) {
    pic.Fail(kPicPaletteFailed, "picture " + std::to_string(picture) + " has no palette number");
    return 0;
  }
  const uint32_t entry = pic.paletteNumbers[picture];
  const std::string path = pic.folder + name;
  // Reads through the package reader's file system when a reader exists; otherwise a null file
  // system is passed.
  if (LoadLsPalette(path.c_str(), entry, *pic.header, pic.reader ? pic.reader->fileSystem : nullptr) != 1) {
    pic.Fail(kPicPaletteFailed, "palette " + std::to_string(entry) + " of " + name + " could not be read");
    return 0;
  }
  return 1;
}

// Each override only binds its rule; the palette and tile logic stay in the shared functions
// above.
int CLSPicRaw8_SouSou::LoadPalette(uint32_t picture) {
  return LoadRawPaletteFromFile(*this, LsPaletteRule::SouSou, picture);
}

bool CLSPicRaw8_SouSou::TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) {
  return LsRawTileSize(LsPaletteRule::SouSou, fileName, picture, tileWidth, tileHeight);
}

int CLSPicRaw8_E3::LoadPalette(uint32_t picture) { return LoadRawPaletteFromFile(*this, LsPaletteRule::E3, picture); }

bool CLSPicRaw8_E3::TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) {
  return LsRawTileSize(LsPaletteRule::E3, fileName, picture, tileWidth, tileHeight);
}

int CLSPicRaw8_E4::LoadPalette(uint32_t picture) { return LoadRawPaletteFromFile(*this, LsPaletteRule::E4, picture); }

bool CLSPicRaw8_E4::TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) {
  return LsRawTileSize(LsPaletteRule::E4, fileName, picture, tileWidth, tileHeight);
}

}  // namespace zentrova
