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
// larger than the file, a last offset other than the file size, and offsets
// that decrease (which would make a sub-file reach outside the file).
#pragma once

#include "package/Blocks.h"
#include "package/FileTemplates.h"

namespace zentrova {

class CSoftStarFile_MKF : public CFilePlainBase<CFileBase_Array<CFileBaseBlock_Plain>> {
 public:
  bool Open(const char* path, uint32_t flags) override;
  void Close() override;

  // Sub-files listed in the table, empty ones included (0 when closed).
  uint32_t subFileCount = 0;
};

}  // namespace zentrova
