// The PAK package reader of the first online games (layout in
// KingSoftFile_PAKOL.h).
#include "formats/kingsoft/KingSoftFile_PAKOL.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/Diagnostics.h"
#include "formats/kingsoft/KingSoftSprEntry.h"
#include "formats/kingsoft/Nrv2b.h"

namespace zentrova {

namespace {

constexpr const char* kName = "KingSoft PAK (online)";
constexpr uint32_t kSpriteFlag = 0x10;
constexpr uint32_t kFramesPackedMask = 0x0F;

}  // namespace

// The low 24 bits of the packed field; for example, 0x01000010 gives 16.
uint32_t CKingSoftFile_PAKOL::GetEntrySize(uint32_t index) { return StoredSize(PackedField(index)); }

// Any non-zero top byte counts as packed, so 0x00000010 is stored and 0x10000020 is packed.
bool CKingSoftFile_PAKOL::IsEntryCompressed(uint32_t index) { return Flags(PackedField(index)) != 0; }

bool CKingSoftFile_PAKOL::UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                                      std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) {
  // The destination must already hold the entry's unpacked size.
  if (source == nullptr || destination == nullptr || destinationLength == 0) {
    ReportFailure(kName, "entry " + std::to_string(index) + " has no unpacked size to unpack into");
    return false;
  }
  const uint32_t flags = Flags(PackedField(index));
  if ((flags & kSpriteFlag) == 0) {
    if (flags != 0) return Nrv2bDecompress(source, sourceLength, destination.get(), destinationLength);
    // A stored entry copies exactly the unpacked size; any source bytes beyond it are ignored.
    if (sourceLength < destinationLength) {
      ReportFailure(kName, "stored entry shorter than its unpacked size");
      return false;
    }
    std::copy_n(source, destinationLength, destination.get());
    return true;
  }
  uint32_t written = 0;
  // Any non-zero low nibble means the frames are NRV2B streams; written becomes the length of the
  // rebuilt sprite file.
  if (!RebuildSprEntry(std::span<const uint8_t>(source, sourceLength),
                       std::span<uint8_t>(destination.get(), destinationLength), (flags & kFramesPackedMask) != 0,
                       written)) {
    return false;
  }
  destinationLength = written;
  return true;
}

}  // namespace zentrova
