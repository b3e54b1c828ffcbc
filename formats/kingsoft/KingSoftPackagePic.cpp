// The picture sources over the KingSoft PAK packages.
#include "formats/kingsoft/KingSoftPackagePic.h"

#include <cstring>

#include "picture/FormatId.h"

namespace zentrova {

namespace {

// False for a null buffer or for fewer bytes than the magic, so short entries fall through to the
// next test.
bool StartsWith(const uint8_t* bytes, uint32_t count, const char* magic, uint32_t length) {
  return bytes != nullptr && count >= length && std::memcmp(bytes, magic, length) == 0;
}

// True only when the picture's recorded format id equals the given one; an index past the recorded
// ids gives false.
bool DetectedAs(const CPackageFilePicSpe& source, uint32_t picture, int32_t formatId) {
  return picture < source.formatIds.size() && source.formatIds[picture] == formatId;
}

}  // namespace

// The package's own magics are tested before the standard detector; "ASF " needs its trailing
// space.
int32_t DetectKingSoftPakFormat(const uint8_t* bytes, uint32_t count) {
  if (StartsWith(bytes, count, "MPC", 3)) return kFormatMpc;
  if (StartsWith(bytes, count, "SHD", 3)) return kFormatShd;
  if (StartsWith(bytes, count, "ASF ", 4)) return kFormatAsf;
  return DetectStandardFormat(bytes, count);
}

// Only "SPR" belongs to the online packages; everything else goes to the standard detector.
int32_t DetectKingSoftOnlineFormat(const uint8_t* bytes, uint32_t count) {
  if (StartsWith(bytes, count, "SPR", 3)) return kFormatSpr;
  return DetectStandardFormat(bytes, count);
}

// The entry number and entry size are not used; the first bytes alone choose the format.
int32_t CKingSoftPic_PAK::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectKingSoftPakFormat(bytes, count);
}

// Depends on the format id recorded when this picture was last detected.
bool CKingSoftPic_PAK::IsAnimation(uint32_t picture) { return DetectedAs(*this, picture, kFormatAsf); }

int32_t CKingSoftPic_PAKOL::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectKingSoftOnlineFormat(bytes, count);
}

bool CKingSoftPic_PAKOL::IsAnimation(uint32_t picture) { return DetectedAs(*this, picture, kFormatSpr); }

int32_t CKingSoftPic_PAKOL2::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectKingSoftOnlineFormat(bytes, count);
}

bool CKingSoftPic_PAKOL2::IsAnimation(uint32_t picture) { return DetectedAs(*this, picture, kFormatSpr); }

}  // namespace zentrova
