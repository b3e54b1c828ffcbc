// CLSPicRaw16_RB2: the ordinary "*.rb2" pictures of the RB2 game, 16-bit
// (5-5-5) raw pictures (LsPicRaw.h) with 4-byte width records. Their rows
// are stored bottom-up, except in "AHurd.rb2" and "WHurd.rb2" (letter case
// ignored), which store them top-down.
#pragma once

#include <cstdint>

#include "formats/koei/LsPicRaw.h"

namespace zentrova {

class CLSPicRaw16_RB2 : public CLSPicRaw16 {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override { return LoadRawPicture(picture, frame); }

 protected:
  bool StoredTopDown() override;
};

}  // namespace zentrova
