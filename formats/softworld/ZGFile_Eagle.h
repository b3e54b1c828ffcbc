// The end-indexed package of the Soft-World DOS game "神雕侠侣" (type id 86:
// "EAGLE.WP", "EAGLE.FIG", "EAGLENPC.ANM" and the other "EAGLE.*" files).
//
// All integers little-endian; n = the entry count.
//
//   offset 0                   16 bytes not read
//          16                  the entries' data, one after the other
//          size - 2 - 4n       n x u32 end table: E[i] is the end of entry
//                              i's data, counted from byte 16
//          size - 2            u16 n
//
// Entry i occupies bytes 16 + E[i - 1] up to 16 + E[i] (E[-1] = 0). Entries
// have no names.
//
// Open refuses (code 1) a file too short for its 16-byte head, the count
// and the end table, ends that decrease, and an end that reaches into the
// end table (every entry lies between the head and the table).
#pragma once

#include <cstdint>

#include "package/Blocks.h"
#include "package/FileTemplates.h"

namespace zentrova {

inline constexpr uint32_t kEagleDataStart = 16;
inline constexpr uint32_t kEagleCountBytes = 2;
inline constexpr uint32_t kEagleEndBytes = 4;

class CZGFile_Eagle : public CFilePlainBase<CFileBase_Array<CFileBaseBlock_Plain>> {
 public:
  bool Open(const char* path, uint32_t flags) override;
};

}  // namespace zentrova
