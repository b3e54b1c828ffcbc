// CLSPicRaw8_KouMei: the "*.e2" pictures of the KouMei game, 8-bit raw
// pictures (LsPicRaw.h) whose palette is the plain file "Palet.e2" in the
// folder of the opened file:
//
//   Palet.e2   offset 0, 768 bytes: 256 KOEI triplets (blue, red, green),
//              of which only the upper four bits of each channel count
//
// A missing or short palette file gives 35 at Init. The pictures of
// "PMapChip.e2" are stored as 8 x 8 tiles (RearrangeTiles.h); those of the
// other files as image rows.
#pragma once

#include <cstdint>

#include "formats/koei/LsPicRaw.h"

namespace zentrova {

inline constexpr const char* kKouMeiPaletteFile = "Palet.e2";
inline constexpr const char* kKouMeiTiledFile = "PMapChip.e2";

class CLSPicRaw8_KouMei : public CLSPicRaw8 {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override { return LoadRawPicture(picture, frame); }

 protected:
  bool TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) override;
};

}  // namespace zentrova
