// A reader base that unwraps a ZIP archive holding exactly one file.
//
// Its Open opens the path as a ZIP archive, reads the single entry whole
// (decoded and deciphered) and makes those bytes the reader's file: a
// growable memory file owned by the reader's file system (or the default
// one) and named by the path. A reader built on it (as the Base parameter
// of the reader templates) then parses the unwrapped bytes as its own
// format.
#pragma once

#include <cstdint>

#include "package/FileBase.h"

namespace zentrova {

class CSingleZipFile_Mem : public CFileBase {
 public:
  // Fails (closed) when the archive does not open, does not hold exactly
  // one entry, or its entry cannot be read (or is larger than
  // maxUnwrappedLength).
  bool Open(const char* path, uint32_t flags) override;

  uint64_t maxUnwrappedLength = 512u << 20;
};

}  // namespace zentrova
