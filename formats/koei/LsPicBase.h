// CLSPicBase: the base of every picture source over a KOEI LS package
// (KOEIFile_LS.h). One picture is one entry: picture i is entry i, the
// entries have no names, and what an entry holds (a BMP file, a "*8"
// picture, 16-bit pixels, raw rows, bit-plane tiles, an effect strip, a
// hex map) is the derived class's business.
//
// The base supplies what all of them share:
// - the reader, a CKOEIFile_LS made by CreateReader;
// - GetFrameDataSize: the entry's unpacked size, which is the room an
//   import writes into (after the relayout every imported entry is plain,
//   so its stored and unpacked sizes are the same);
// - CommitImports: one change per pending import (the import's picture is
//   the entry, its storedSize and size the entry's new sizes), in list
//   order, laid out by RelayoutPackage. The save runs on the package's
//   working copy (the base SaveImports), so a failure anywhere leaves the
//   package as it was.
// The base itself imports nothing (SupportsImport false); the classes that
// write pictures back say so.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/koei/KOEIFile_LS.h"
#include "package/Relayout.h"
#include "picture/GamePic.h"

namespace zentrova {

class CLSPicBase : public CGamePic {
 public:
  void CreateReader() override;
  // The entry's unpacked size; 0 for a picture beyond the directory.
  uint32_t GetFrameDataSize(uint32_t picture, int32_t frame) override;
  // False without an open package; else RelayoutPackage over
  // PendingLsChanges.
  bool CommitImports() override;

  // The change list of the pending imports, in list order.
  std::vector<EntryChange> PendingLsChanges() const;

 protected:
  // The package reader (CreateReader made it; null before Open).
  CKOEIFile_LS* LsReader() const;
};

}  // namespace zentrova
