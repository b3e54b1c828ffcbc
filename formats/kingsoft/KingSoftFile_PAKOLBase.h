// The index of the online games' PAK packages, shared by the readers of
// type ids 131 (KingSoftFile_PAKOL.h) and 132 (KingSoftFile_PAKOL2.h):
// nameless packages whose index sits anywhere in the file.
//
// All integers little-endian.
//
//   offset 0    "PACK"
//          4    u32 entry count n
//          8    u32 file position of the index
//   index       n records of 16 bytes: u32 identifier (not used), u32 data
//               offset, u32 unpacked size, u32 packed field (the stored size
//               and the packing; its layout is the reader's)
//
// Each record becomes a CFileBaseBlock_Compressed whose stored size holds
// the whole packed field; the entries are ordered by data offset, ascending,
// records with equal offsets keeping their index order. Open refuses a
// wrong signature, a short header, a count above the entry limit and an
// index that does not lie wholly inside the file. The entries' data are
// checked against the file when they are read (by the extraction pipeline,
// package/FileBase.h).
#pragma once

#include <cstdint>

#include "package/Blocks.h"
#include "package/FileTemplates.h"

namespace zentrova {

class CKingSoftFile_PAKOLBase : public CFileCompressedBase<CFileBase_Array<CFileBaseBlock_Compressed>> {
 public:
  bool Open(const char* path, uint32_t flags) override;

  // The packed field of an entry, as the index holds it.
  uint32_t PackedField(uint32_t index) const { return blocks[index].storedSize; }
};

}  // namespace zentrova
