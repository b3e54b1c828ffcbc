// The IMG picture files of the KingSoft war games (type id 133, "*.img"):
// one 8-bit picture whose height follows from the file's size.
//
// All integers little-endian.
//
//   offset 0                 "IMGV"
//          4                 u16 not used
//          6                 u16 width - 1
//          8                 8 bytes not used
//         16                 width x height palette indices, top row first,
//                            rows without padding
//   file size - 768          256 x (red, green, blue), 6-bit values (each
//                            shown times 4)
//
// The height is (file size - 784) / width, rounded down; bytes the rows do
// not fill before the palette are ignored.
//
// Init fails with 18 ("无效的图片标识") for a file shorter than the
// 16-byte head or without the signature, and with 17 ("无效的图片格式") for
// a file shorter than its head and palette (784 bytes) or too short to hold
// one row, or with more rows than a frame may have.
#pragma once

#include <cstdint>

#include "picture/GamePic.h"

namespace zentrova {

inline constexpr uint32_t kKingSoftImgHeadBytes = 16;
inline constexpr uint32_t kKingSoftImgPaletteBytes = 768;

class CKingSoftPic_IMG : public CGamePic {
 public:
  int Init(CAbstractFile* supportFile) override;
  // Picture 0, frame 0 only.
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  uint32_t width = 0;
  uint32_t height = 0;

 private:
  RGBQUAD palette_[256];
};

}  // namespace zentrova
