// The picture source of the Soft-World DOS game "神雕侠侣" (type id 86),
// over the Eagle package (ZGFile_Eagle.h). One frame per entry.
//
// Only the entries of "EAGLE.WP" (name compared without regard to case)
// are pictures; the other files of the type are listed and counted but
// show none (LoadPicture gives null, leaving the error code as it is, with
// the reason in errorDetail). An "EAGLE.WP" entry, little-endian:
//
//   offset 0   u16 width
//          2   u16 height
//          4   width x height palette indices, top row first, no padding
//
// The pictures carry no palette: they are shown with the grey ramp. An
// entry shorter than its 4-byte head and its rows, or with a width or
// height of 0, fails with 17 ("无效的图片格式").
#pragma once

#include <cstdint>

#include "picture/GamePic.h"

namespace zentrova {

inline constexpr const char* kEaglePictureFileName = "EAGLE.WP";
inline constexpr uint32_t kEagleWpHeadBytes = 4;

class CZGPic_EagleDos : public CGamePic {
 public:
  void CreateReader() override;
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
};

}  // namespace zentrova
