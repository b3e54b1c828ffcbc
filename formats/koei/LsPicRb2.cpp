// The 16-bit raw pictures of the RB2 game (LsPicRb2.h).
#include "formats/koei/LsPicRb2.h"

#include "platform/PathResolver.h"

namespace zentrova {

bool CLSPicRaw16_RB2::StoredTopDown() {
  return platform::EqualsNoCase(fileName, "AHurd.rb2") || platform::EqualsNoCase(fileName, "WHurd.rb2");
}

}  // namespace zentrova
