// The PAK package of the first online games (type id 131, "*.pak" under
// Data\): the index of KingSoftFile_PAKOLBase.h with this packed field:
//
//   bits 0-23   stored size
//   bits 24-31  flags f; the entry is packed when f is not 0:
//                 f & 0x10 = 0: one NRV2B stream (Nrv2b.h)
//                 f & 0x10 set: an "SPR" sprite whose frames are packed one
//                   by one (KingSoftSprEntry.h); its frames are NRV2B
//                   streams when f & 0x0F is not 0, stored otherwise
//
// Examples: 0x01000010 is an NRV2B stream of 16 bytes, 0x00000010 is 16
// stored bytes, 0x10000020 an SPR entry of 32 bytes whose frames are
// stored.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/kingsoft/KingSoftFile_PAKOLBase.h"

namespace zentrova {

class CKingSoftFile_PAKOL : public CKingSoftFile_PAKOLBase {
 public:
  uint32_t GetEntrySize(uint32_t index) override;
  bool IsEntryCompressed(uint32_t index) override;
  // Unpacks into the preallocated destination (the entry's unpacked size);
  // an SPR entry reports the length of the rebuilt sprite file.
  bool UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                   std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) override;

  static constexpr uint32_t StoredSize(uint32_t field) { return field & 0x00FFFFFF; }
  static constexpr uint32_t Flags(uint32_t field) { return field >> 24; }
};

}  // namespace zentrova
