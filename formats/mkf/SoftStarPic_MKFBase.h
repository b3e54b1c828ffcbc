// Base of the picture sources over MKF archives: a CGamePic with one more
// operation, which expands a compressed sub-file of the archive.
#pragma once

#include <cstdint>
#include <memory>

#include "picture/GamePic.h"

namespace zentrova {

class CSoftStarPic_MKFBase : public CGamePic {
 public:
  // Expands `available` bytes of compressed data into a new buffer owned by
  // the caller; true when the data decoded to the size their header
  // declares. `out` and `outSize` are set only on success. Uses no member
  // of the object.
  virtual bool UnpackSubfile(const uint8_t* data, uint32_t available, std::unique_ptr<uint8_t[]>& out,
                             uint32_t& outSize) = 0;
};

}  // namespace zentrova
