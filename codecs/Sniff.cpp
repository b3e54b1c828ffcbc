#include "codecs/Sniff.h"

#include <cstring>

#include "picture/FormatId.h"

namespace zentrova {

namespace {

bool StartsWith(const uint8_t* bytes, size_t length, const void* prefix, size_t prefixLength) {
  return length >= prefixLength && std::memcmp(bytes, prefix, prefixLength) == 0;
}

// A JPEG stream opens with the start-of-image marker FF D8 and goes straight
// on to the next marker: FF and a marker code (C0 to FE), or a fill byte FF.
// Which marker comes first depends on the writer (JFIF APP0 E0, EXIF APP1
// E1, a bare quantisation table DB, Adobe APP14 EE, ...), so any is taken.
bool IsJpeg(const uint8_t* bytes, size_t length) {
  static constexpr uint8_t kStart[] = {0xFF, 0xD8, 0xFF};
  return length >= 4 && StartsWith(bytes, length, kStart, sizeof kStart) && bytes[3] >= 0xC0;
}

}  // namespace

int32_t SniffImage(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr) return kFormatUnknown;
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (StartsWith(bytes, length, "BM", 2)) return kFormatBmp;
  if (IsJpeg(bytes, length)) return kFormatJpeg;
  if (StartsWith(bytes, length, kPng, sizeof kPng)) return kFormatPng;
  if (StartsWith(bytes, length, "DDS ", 4)) return kFormatDds;
  if (StartsWith(bytes, length, "GIF8", 4)) return kFormatGif;
  return kFormatUnknown;
}

int32_t SniffSound(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr) return kFormatUnknown;
  static constexpr uint8_t kId3v23[] = {'I', 'D', '3', 0x03, 0, 0, 0, 0};
  static constexpr uint8_t kMpegFrame[] = {0xFF, 0xFB};
  // The GUID of the ASF header object, as stored (little-endian fields).
  static constexpr uint8_t kAsfHeader[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  if (length >= 12 && StartsWith(bytes, length, "RIFF", 4) && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
    return kFormatWav;
  }
  if (StartsWith(bytes, length, kId3v23, sizeof kId3v23)) return kFormatMp3;
  if (StartsWith(bytes, length, kMpegFrame, sizeof kMpegFrame)) return kFormatMp3;
  if (StartsWith(bytes, length, kAsfHeader, sizeof kAsfHeader)) return kFormatWma;
  if (StartsWith(bytes, length, "OggS", 4)) return kFormatOgg;
  if (StartsWith(bytes, length, "KOVS", 4)) return kFormatKvs;
  return kFormatUnknown;
}

}  // namespace zentrova
