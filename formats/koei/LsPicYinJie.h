// CLSPicRaw8_YinJie: the "*.r3" pictures of the YinJie game, raw pictures
// (LsPicRaw.h) made of 16 x 16 tiles at 4 bits per pixel, each tile held
// as four bit planes:
//
//   block of 128 bytes = one tile
//     bytes   0- 31  plane 0 (value 8)
//     bytes  32- 63  plane 1 (value 4)
//     bytes  64- 95  plane 2 (value 2)
//     bytes  96-127  plane 3 (value 1)
//   byte i of a plane: row i / 2 of the tile, pixels 8 (i mod 2) to
//   8 (i mod 2) + 7, the most significant bit for the leftmost pixel
//
// Shown as packed 4-bit pixels (the left pixel of a pair in the high
// nibble): the 8 pixels of plane byte i become bytes 4i to 4i + 3 of the
// block. The tiles run left to right, then top to bottom
// (RearrangeTiles.h); a width that is no whole number of tiles shows the
// tiles as they follow each other. An entry that is no whole number of
// blocks gives 17. The palette is fixed: 16 colours, the rest black.
#pragma once

#include <array>
#include <cstdint>

#include "formats/koei/LsPicRaw.h"

namespace zentrova {

inline constexpr uint32_t kYinJieBlockBytes = 128;
inline constexpr uint32_t kYinJieTile = 16;

// Entries 0 to 15 as red, green, blue.
extern const std::array<std::array<uint8_t, 3>, 16> kYinJiePalette;

// Every whole 128-byte block of `data` from bit planes into packed pixels,
// and back; a partial block at the end is left as it is.
void YinJiePlanesToPacked(uint8_t* data, uint64_t length);
void YinJiePackedToPlanes(uint8_t* data, uint64_t length);

class CLSPicRaw8_YinJie : public CLSPicRaw8 {
 public:
  // CLSPicRaw8::Init, then 4 bits per pixel and the fixed palette.
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

 protected:
  void StoredToShown(uint8_t* entry, uint64_t length) override { YinJiePlanesToPacked(entry, length); }
  void ShownToStored(uint8_t* entry, uint64_t length) override { YinJiePackedToPlanes(entry, length); }
  bool TileSize(uint32_t picture, uint32_t& tileWidth, uint32_t& tileHeight) override;
};

}  // namespace zentrova
