// Error codes of picture sources and their messages.
#pragma once

#include <cstdint>

namespace zentrova {

enum PicError : int32_t {
  kPicOk = 0,
  kPicCannotOpen = 1,
  kPicBadFileName = 2,
  kPicNameTooLong = 3,
  kPicNoSupportFile = 4,
  kPicOutOfMemory = 5,
  kPicReadFailed = 6,
  kPicEmptyEntry = 7,
  kPicTooLarge = 8,
  kPicUnpackFailed = 9,  // 9 to 16
  kPicBadData = 17,
  kPicBadSignature = 18,
  kPicNoPalette = 19,
  kPicUnsupported = 20,
  kPicUnknownFormat = 21,
  kPicMpeg = 22,  // 22 to 31: the non-picture kinds 141 to 150
  kPicNotPicture = 32,
  kPicNoPictures = 33,
  kPicIsPalette = 34,
  kPicPaletteFailed = 35,
  kPicImportNotSupported = 36,
  kPicImportCompressed = 37,
  kPicImportReadFailed = 38,
  kPicImportMultiFrame = 39,
  kPicImportDepth = 40,
  kPicImportWidth = 41,
  kPicImportHeight = 42,
  kPicImportRowAlign = 43,
  kPicUnknownError = 44,
};

// Message of a code (UTF-8); null for 0; "未知的错误" for 44 and any code
// not listed.
const char* ErrorMessage(int32_t code);
// Error code for a format id that has no decoder: 141..150 -> 22..31,
// 151 -> 21, anything else 20.
int32_t ErrorForMissingDecoder(int32_t formatId);

}  // namespace zentrova
