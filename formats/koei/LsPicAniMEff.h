// CLSPicAni_MEff: the effect strips of the "meff" files of type 148
// ("*.e5"). Picture i is entry i; all frames of an effect are shown as one
// tall picture of one frame.
//
//   effect entry (integers little-endian)
//   offset 1          1          frame count f
//          8          2          width w (u16)
//          12         2          frame height h (u16)
//   length - f h w    f x h x w  8-bit palette indices: f frames of h rows
//                                of w bytes, top to bottom, frame after frame
//   The other bytes are not read.
//
// The palette is entry 0 of the palette file beside the opened file
// ("spalet.e5" for the "meff" files; LsPaletteFileName, rule SouSou), read
// once in Init (error 35 when it cannot be read).
//
// LoadPicture fails with 6 for an entry that cannot be read, one shorter
// than the 14 bytes the fields need, an effect without frames, width or
// height, and one whose f x h x w bytes (counted in 64 bits) exceed the
// entry; 8 for a strip taller than the frame limits.
#pragma once

#include <cstdint>

#include "formats/koei/LsPicBase.h"

namespace zentrova {

inline constexpr uint32_t kEffectHeaderBytes = 14;

class CLSPicAni_MEff : public CLSPicBase {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
};

}  // namespace zentrova
