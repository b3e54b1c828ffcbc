// The MKF archive of the DOS game: a nameless package.
//
//   offset 0         (n + 1) x u32 little-endian offsets: offsets[i] is the
//                    file position of sub-file i, offsets[n] the file size;
//                    offsets[0] is also the table's own size, so
//                    n = offsets[0] / 4 - 1
//   offsets[0]       the sub-files; sub-file i runs from offsets[i] up to
//                    (not including) offsets[i + 1]
//
// A sub-file whose two offsets are equal is empty. Entry k is the k-th
// non-empty sub-file, so entry numbers and sub-file numbers differ once an
// empty sub-file precedes. Entries have no names and are plain in the
// reader's sense: the picture source unpacks the compressed ones itself.
//
// Open refuses a table size of 0, one that is not a multiple of 4 or
// larger than the file, and a last offset other than the file size. A
// sub-file whose offsets decrease, or that ends beyond the file (possible
// only when a later pair decreases), is damaged on its own: it keeps its
// entry number, so the entries after it keep theirs, but the entry is
// excluded (size 0, nothing can be read from it) and EntryFault says why.
// The other entries open as usual.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/Blocks.h"
#include "package/FileTemplates.h"

namespace zentrova {

class CSoftStarFile_MKF : public CFilePlainBase<CFileBase_Array<CFileBaseBlock_Plain>> {
 public:
  bool Open(const char* path, uint32_t flags) override;
  void Close() override;
  // True for a damaged entry (see above).
  bool IsEntryExcluded(uint32_t index) override;

  // Why entry `index` cannot be read, or "" when it is sound (or no entry).
  std::string EntryFault(uint32_t index) const;

  // Sub-files listed in the table, empty ones included (0 when closed).
  uint32_t subFileCount = 0;

 private:
  // A damaged entry: its sub-file and the two offsets that bound it.
  struct DamagedEntry {
    uint32_t entry;
    uint32_t subFile;
    uint32_t from;
    uint32_t to;
  };
  const DamagedEntry* FindDamaged(uint32_t index) const;

  std::vector<DamagedEntry> damaged_;  // in entry order
  uint64_t fileSize_ = 0;
};

}  // namespace zentrova
