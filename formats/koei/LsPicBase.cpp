/*
 * Implements the shared LS picture base. The reader is made only when none exists, and a picture's
 * room is its entry's unpacked size. Committing turns each pending import into one entry change
 * and hands the list to RelayoutPackage.
 */
#include "formats/koei/LsPicBase.h"

#include <algorithm>
#include <memory>

namespace zentrova {

void CLSPicBase::CreateReader() {
  if (!reader) reader = std::make_unique<CKOEIFile_LS>();
}

CKOEIFile_LS* CLSPicBase::LsReader() const { return dynamic_cast<CKOEIFile_LS*>(reader.get()); }

uint32_t CLSPicBase::GetFrameDataSize(uint32_t picture, int32_t) {
  if (!reader || !reader->IsOpen()) return 0;
  return reader->EntryUnpackedSize(picture);
}

std::vector<EntryChange> CLSPicBase::PendingLsChanges() const {
  std::vector<EntryChange> changes;
  changes.reserve(pendingImports.size());
  for (const ImportEntry& entry : pendingImports) {
    EntryChange change;
    // A negative picture or size is clamped to 0, so it targets entry 0 or records size 0 instead
    // of wrapping to a huge unsigned value.
    change.entry = static_cast<uint32_t>(std::max(entry.picture, 0));
    change.newStoredSize = static_cast<uint32_t>(std::max(entry.storedSize, 0));
    change.newUnpackedSize = static_cast<uint32_t>(std::max(entry.size, 0));
    changes.push_back(change);
  }
  return changes;
}

bool CLSPicBase::CommitImports() {
  if (!reader || !reader->IsOpen()) {
    Fail(kPicUnknownError, "no package is open");
    return false;
  }
  return RelayoutPackage(*reader, PendingLsChanges());
}

}  // namespace zentrova
