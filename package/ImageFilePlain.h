// Image tables: a count, one record per picture (offset, size, width,
// height), then the pictures. The KOEI picture tables (San6, San7,
// SanInternet, SanBF, Nobu7, Nobu8) are read through this reader or a
// derived one.
//
// Layout (all little-endian u32; no names, no code page):
//
//   Offset      Size       Field
//   0           4          picture count n
//   4 + s*i     16         record of picture i:
//                            +0   relative offset r (from the end of the
//                                 records)
//                            +4   size in bytes (stored = unpacked)
//                            +8   width
//                            +12  height
//   4 + s*i+16  s - 16     the rest of a longer record, read by the derived
//                          format only (the SanBF8 tables keep a 512-byte
//                          palette there: s = 528)
//   4 + s*n     ...        picture data: picture i occupies `size` bytes
//                          from 4 + s*n + r
//
// s is the record stride: 16, unless a derived reader gives another.
//
// Open refuses the file (closed, false, failure detail with the offset)
// when it is shorter than the count, when n records of s bytes do not fit
// in what follows the count (checked before the entry list is allocated),
// or when a picture does not lie inside the file; a picture of size 0 is
// kept whatever its offset (it is never read). Widths and heights are
// handed on as stored; the picture sources check them against the size.
#pragma once

#include <cstdint>

#include "package/Blocks.h"
#include "package/FileTemplates.h"

namespace zentrova {

class CImageFilePlain : public CFilePlainBase<CFileBase_Array<CFileBaseBlock_Image>> {
 public:
  static constexpr uint32_t kRecordSize = 16;

  CImageFilePlain() = default;

  bool Open(const char* path, uint32_t flags) override;
  // The record's width and height; the index must be valid.
  virtual uint32_t GetEntryWidth(uint32_t index);
  virtual uint32_t GetEntryHeight(uint32_t index);

  // Bounded accessors: the virtual's answer for a valid index, else 0.
  uint32_t EntryWidth(uint32_t index);
  uint32_t EntryHeight(uint32_t index);

  uint32_t recordStride() const { return recordStride_; }

 protected:
  // For tables whose records are longer than 16 bytes (at least 16).
  explicit CImageFilePlain(uint32_t recordStride);

 private:
  uint32_t recordStride_ = kRecordSize;
};

}  // namespace zentrova
