// CLSPic_HexMap_San5: the hex map "HEXMAP.s5" of type 155. Picture i is
// entry i, a plain 8-bit picture without header:
//
//   pictures 0 to 46      50 x 48 bytes (width x height), rows top to bottom
//   pictures 47 and on    25 x 24 bytes
//
// The bytes after the picture are not read. The palette is a grey ramp
// (entry i is red, green and blue i). LoadPicture fails with 6 for an entry
// that cannot be read or is shorter than its picture. The support file is
// ignored.
#pragma once

#include <cstdint>

#include "formats/koei/LsPicBase.h"

namespace zentrova {

inline constexpr uint32_t kSan5LargeHexes = 47;

class CLSPic_HexMap_San5 : public CLSPicBase {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  // The size of a picture: 50 x 48 below picture 47, else 25 x 24.
  static uint32_t HexWidth(uint32_t picture) { return picture < kSan5LargeHexes ? 50 : 25; }
  static uint32_t HexHeight(uint32_t picture) { return picture < kSan5LargeHexes ? 48 : 24; }
};

}  // namespace zentrova
