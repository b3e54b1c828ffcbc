// The picture sources over the KingSoft PAK packages.
#include "formats/kingsoft/KingSoftPackagePic.h"

#include <cstring>

namespace zentrova {

namespace {

// The sprite rows of the codec table (format ids 51 to 54).
constexpr int32_t kKingSoftMpcFormat = 51;
constexpr int32_t kKingSoftAsfFormat = 52;
constexpr int32_t kKingSoftShdFormat = 53;
constexpr int32_t kKingSoftSprFormat = 54;

bool StartsWith(const uint8_t* bytes, uint32_t count, const char* magic, uint32_t length) {
  return bytes != nullptr && count >= length && std::memcmp(bytes, magic, length) == 0;
}

bool DetectedAs(const CPackageFilePicSpe& source, uint32_t picture, int32_t formatId) {
  return picture < source.formatIds.size() && source.formatIds[picture] == formatId;
}

}  // namespace

int32_t DetectKingSoftPakFormat(const uint8_t* bytes, uint32_t count) {
  if (StartsWith(bytes, count, "MPC", 3)) return kKingSoftMpcFormat;
  if (StartsWith(bytes, count, "SHD", 3)) return kKingSoftShdFormat;
  if (StartsWith(bytes, count, "ASF ", 4)) return kKingSoftAsfFormat;
  return DetectStandardFormat(bytes, count);
}

int32_t DetectKingSoftOnlineFormat(const uint8_t* bytes, uint32_t count) {
  if (StartsWith(bytes, count, "SPR", 3)) return kKingSoftSprFormat;
  return DetectStandardFormat(bytes, count);
}

int32_t CKingSoftPic_PAK::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectKingSoftPakFormat(bytes, count);
}

bool CKingSoftPic_PAK::IsAnimation(uint32_t picture) { return DetectedAs(*this, picture, kKingSoftAsfFormat); }

int32_t CKingSoftPic_PAKOL::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectKingSoftOnlineFormat(bytes, count);
}

bool CKingSoftPic_PAKOL::IsAnimation(uint32_t picture) { return DetectedAs(*this, picture, kKingSoftSprFormat); }

int32_t CKingSoftPic_PAKOL2::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectKingSoftOnlineFormat(bytes, count);
}

bool CKingSoftPic_PAKOL2::IsAnimation(uint32_t picture) { return DetectedAs(*this, picture, kKingSoftSprFormat); }

}  // namespace zentrova
