// The PAK package reader of the second online game (layout in
// KingSoftFile_PAKOL2.h).
#include "formats/kingsoft/KingSoftFile_PAKOL2.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/Diagnostics.h"
#include "formats/kingsoft/KingSoftFrameList.h"
#include "formats/kingsoft/Nrv2b.h"

namespace zentrova {

namespace {

constexpr const char* kName = "KingSoft PAK (online 2)";
// Any packed field above this value marks the entry as compressed.
constexpr uint32_t kLargestPlainField = 0x0FFFFFFF;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodNrv2b = 2;

}  // namespace

uint32_t CKingSoftFile_PAKOL2::GetEntrySize(uint32_t index) { return StoredSize(PackedField(index)); }

// For example, 0x0FFFFFFF is plain, while 0x10000000 is compressed.
bool CKingSoftFile_PAKOL2::IsEntryCompressed(uint32_t index) { return PackedField(index) > kLargestPlainField; }

bool CKingSoftFile_PAKOL2::UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                                       std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) {
  if (source == nullptr || destination == nullptr || destinationLength == 0) {
    ReportFailure(kName, "entry " + std::to_string(index) + " has no unpacked size to unpack into");
    return false;
  }
  const uint32_t method = Method(PackedField(index));
  // Every odd method goes to the frame-list path, whose reported length replaces the destination
  // length.
  if ((method & 1) != 0) {
    uint32_t written = 0;
    if (!UnpackFrameList(std::span<const uint8_t>(source, sourceLength),
                         std::span<uint8_t>(destination.get(), destinationLength), written)) {
      return false;
    }
    destinationLength = written;
    return true;
  }
  if (method == kMethodNrv2b) return Nrv2bDecompress(source, sourceLength, destination.get(), destinationLength);
  // A stored entry copies exactly the unpacked size; any extra source bytes are ignored.
  if (method == kMethodStored) {
    if (sourceLength < destinationLength) {
      ReportFailure(kName, "stored entry shorter than its unpacked size");
      return false;
    }
    std::copy_n(source, destinationLength, destination.get());
    return true;
  }
  // Any even method other than 0 or 2 is refused.
  ReportFailure(kName, "entry " + std::to_string(index) + " has packing method " + std::to_string(method));
  return false;
}

}  // namespace zentrova
