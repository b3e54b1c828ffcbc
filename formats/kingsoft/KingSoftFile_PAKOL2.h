// The PAK package of the second online game (type id 132, "*.pak" under
// Data\): the index of KingSoftFile_PAKOLBase.h with this packed field:
//
//   bits 0-26   stored size
//   bits 28-31  method m; the entry is packed when the field exceeds
//               0x0FFFFFFF:
//                 m odd (bit 28 set): a frame list (KingSoftFrameList.h)
//                 m = 2: one NRV2B stream (Nrv2b.h)
//                 m = 0: stored
//                 any other m: the entry cannot be unpacked
//
// Examples: 0x20000010 is an NRV2B stream of 16 bytes; 0x40000010 cannot
// be unpacked.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/kingsoft/KingSoftFile_PAKOLBase.h"

namespace zentrova {

class CKingSoftFile_PAKOL2 : public CKingSoftFile_PAKOLBase {
 public:
  uint32_t GetEntrySize(uint32_t index) override;
  bool IsEntryCompressed(uint32_t index) override;
  // Unpacks into the preallocated destination (the entry's unpacked size);
  // a frame list reports the sum of its frames' lengths.
  bool UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                   std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) override;

  static constexpr uint32_t StoredSize(uint32_t field) { return field & 0x07FFFFFF; }
  static constexpr uint32_t Method(uint32_t field) { return field >> 28; }
};

}  // namespace zentrova
