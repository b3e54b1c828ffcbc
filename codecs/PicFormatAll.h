// CPic_FormatAll: the picture source of the "detect by content" rows: one
// picture per file, shown with whatever decoder its first bytes call for,
// found anew each time the picture is decoded.
//
// The detector knows the magics of the game sprite and texture formats that
// turn up as loose files, and falls back to the standard picture, sound and
// video magics of the package sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/FileBase.h"
#include "package/PackageFilePicSpe.h"
#include "picture/CodecTable.h"

namespace zentrova {

// Format id from a file's first bytes, first match wins:
//   "SAF" 05 -> 30, "SF2" 05 -> 31, "WFTX" -> 72, "GT1G" -> 76, "TLHS" -> 18
//   (four bytes needed);
//   "xbm" -> 50, "ASF" -> 52, "MPC" -> 51, "SHD" -> 53, "PRT" -> 93,
//   "PDT" -> 91 (three bytes needed);
//   otherwise DetectStandardFormat. Only the first 24 bytes matter.
int32_t DetectAnyFormat(const uint8_t* bytes, size_t count);

class CPic_FormatAll : public CPackageFilePicSpeDerived<CFileBase> {
 public:
  int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t entrySize) override;
};

}  // namespace zentrova
