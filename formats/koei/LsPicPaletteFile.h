// The 8-bit raw pictures (LsPicRaw.h) of the SouSou ("*.e5"), E3 ("*.e3")
// and E4 ("*.e4") games, whose palettes are entries of an LS palette file
// in the folder of the opened file (KoeiPalette.h: LsPaletteFileName), the
// entry being the picture's palette number from its support record. The
// palette file is read again for every picture; an entry that cannot be
// read gives 35.
//
// Some files store their pictures as tiles (RearrangeTiles.h):
//
//   class                 opened file   pictures                  tiles
//   CLSPicRaw8_SouSou     "Gate.e5"     all                       48 x 48
//   CLSPicRaw8_SouSou     "MMap.e5"     40 and above, except 114  8 x 8
//   CLSPicRaw8_E3         "MMap.e3"     23 to 134                 8 x 8
//   CLSPicRaw8_E4         "MMap.e4"     13 to 119                 8 x 8
//
// File names are compared without regard to letter case.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/koei/LsPicRaw.h"

namespace zentrova {

// The tile size of a picture of a file, by the table above; false for a
// picture stored as image rows.
bool LsRawTileSize(LsPaletteRule rule, std::string_view fileName, uint32_t picture, uint32_t& tileWidth,
                   uint32_t& tileHeight);

class CLSPicRaw8_SouSou : public CLSPicRaw8 {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override { return LoadRawPicture(picture, frame); }
  int LoadPalette(uint32_t picture) override;

 protected:
  bool TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) override;
};

class CLSPicRaw8_E3 : public CLSPicRaw8 {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override { return LoadRawPicture(picture, frame); }
  int LoadPalette(uint32_t picture) override;

 protected:
  bool TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) override;
};

class CLSPicRaw8_E4 : public CLSPicRaw8 {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override { return LoadRawPicture(picture, frame); }
  int LoadPalette(uint32_t picture) override;

 protected:
  bool TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) override;
};

// The palette of a picture from the palette file of `rule`: 1, or 0 with
// 35 when it cannot be read.
int LoadRawPaletteFromFile(CLSPicRaw& pic, LsPaletteRule rule, uint32_t picture);

}  // namespace zentrova
