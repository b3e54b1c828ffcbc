// The picture sources over the KingSoft PAK packages: every entry is a
// picture whose format is found from its unpacked first bytes each time it
// is decoded (CPackageFilePicSpe).
//
//   class                 type ids  reader                  own magics
//   CKingSoftPic_PAK      129, 130  CKingSoftFile_PAK       "MPC" 51, "SHD" 53, "ASF " 52
//   CKingSoftPic_PAKOL    131       CKingSoftFile_PAKOL     "SPR" 54
//   CKingSoftPic_PAKOL2   132       CKingSoftFile_PAKOL2    "SPR" 54
//
// Anything else goes to the standard detector (BMP, JPEG, PNG, ..., sounds
// and video). Sprites of the multi-frame kinds with a frame timeline (ASF
// in the single-player packages, SPR in the online ones) are animations.
#pragma once

#include <cstdint>

#include "formats/kingsoft/KingSoftFile_PAK.h"
#include "formats/kingsoft/KingSoftFile_PAKOL.h"
#include "formats/kingsoft/KingSoftFile_PAKOL2.h"
#include "package/PackageFilePicSpe.h"

namespace zentrova {

// The detectors of the two package kinds, over an entry's first bytes.
int32_t DetectKingSoftPakFormat(const uint8_t* bytes, uint32_t count);
int32_t DetectKingSoftOnlineFormat(const uint8_t* bytes, uint32_t count);

class CKingSoftPic_PAK : public CPackageFilePicSpeDerived<CKingSoftFile_PAK> {
 public:
  int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t entrySize) override;
  // True for an entry last decoded as ASF.
  bool IsAnimation(uint32_t picture) override;
};

class CKingSoftPic_PAKOL : public CPackageFilePicSpeDerived<CKingSoftFile_PAKOL> {
 public:
  int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t entrySize) override;
  // True for an entry last decoded as SPR.
  bool IsAnimation(uint32_t picture) override;
};

class CKingSoftPic_PAKOL2 : public CPackageFilePicSpeDerived<CKingSoftFile_PAKOL2> {
 public:
  int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t entrySize) override;
  // True for an entry last decoded as SPR.
  bool IsAnimation(uint32_t picture) override;
};

}  // namespace zentrova
