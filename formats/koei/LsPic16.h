// The 16-bit pictures of the LS packages: CLSPic16 (the "wmark" and
// "winst" files of type 191, "*.rb2") and CLSPic16_CK4 (type 192, "*.ck").
// Picture i is entry i.
//
//   16-bit entry
//   offset 0   1        width (unsigned byte)
//          1   1        height (unsigned byte)
//          2   4        not read
//          6            pixels, rows bottom to top, no row padding
//
// CLSPic16: 2 x width x height bytes of 5-5-5 pixels.
// CLSPic16_CK4: the entry's unpacked size decides the depth. When the
// bytes after the header are width x height, they are 8-bit palette
// indices (shown with the header's palette as it stands: this class loads
// none); otherwise they are 16-bit pixels, and exactly 2 x width x height
// of them are 5-6-5 (blue bits 0-4, green 5-10, red 11-15), turned into
// 5-5-5 by new = ((old >> 1) & 0x7FE0) | (old & 0x1F).
//
// The rows are padded to the frame stride. LoadPicture fails with 6 for an
// entry that cannot be read, is shorter than its header, gives no width or
// height, or holds fewer pixel bytes than the picture needs.
#pragma once

#include <cstdint>

#include "formats/koei/LsPicBase.h"

namespace zentrova {

inline constexpr uint32_t kLs16HeaderBytes = 6;

// 5-6-5 to 5-5-5: blue kept, green's top five bits and red one place down.
inline uint16_t Convert565To555(uint16_t pixel) {
  return static_cast<uint16_t>(((pixel >> 1) & 0x7FE0) | (pixel & 0x1F));
}

class CLSPic16 : public CLSPicBase {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

 protected:
  // The shared reading; `ck4` chooses the depth by the entry's size and
  // converts 5-6-5 pixels.
  PixelBuffer Load16BitEntry(uint32_t picture, int32_t frame, bool ck4);
};

class CLSPic16_CK4 : public CLSPic16 {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
};

}  // namespace zentrova
