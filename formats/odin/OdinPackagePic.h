// The picture sources over the Odin games' packages: every entry whose
// name ends in ".shp" (an SHP sprite, format id 18) or ".spr" (an EWSP
// container, 19), or in one of the standard image endings, is a picture.
//
//   class                                  type id  reader                  import
//   COdinPic_PAK                           33       COdinFile_PAK           yes
//   COdinPic_PCK                           34       COdinFile_PCK           yes
//   COdinPackagePic<COdinFile_PAK_HSL1>    36       COdinFile_PAK_HSL1      no
//   COdinPackagePic<COdinFile_PAK_HSL2>    37       COdinFile_PAK_HSL2      no
//   COdinPackagePic<COdinFile_PAK_FALLANG> 38       COdinFile_PAK_FALLANG   no
//
// Importing replaces an SHP entry (body kind 0, as the reader marks it
// importable) by the imported frame written as SHP; the package is laid
// out anew on its working copy and the reader rewrites its directory
// (CPackageFilePic).
#pragma once

#include <cstdint>

#include "formats/odin/OdinFile_PAK.h"
#include "formats/odin/OdinFile_PCK.h"
#include "package/PackageFilePic.h"

namespace zentrova {

class COdinPackagePicBase : public CPackageFilePic {
 public:
  // ".shp" 18, ".spr" 19 (letter case ignored), else the base rule.
  int32_t GetFormatIdByName(const char* name) override;
};

template <typename Reader>
class COdinPackagePic : public COdinPackagePicBase {
  static_assert(std::is_base_of_v<CFileBase, Reader>, "the reader class must be a package reader");

 public:
  void CreateReader() override {
    if (!reader) reader = std::make_unique<Reader>();
  }
};

class COdinPic_PAK : public COdinPackagePic<COdinFile_PAK> {
 public:
  bool SupportsImport() override { return true; }
};

class COdinPic_PCK : public COdinPackagePic<COdinFile_PCK> {
 public:
  bool SupportsImport() override { return true; }
};

}  // namespace zentrova
