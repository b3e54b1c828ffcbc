/*
 * Chooses which palette of the palette file a picture uses, from a fixed table keyed by archive
 * kind and picture number, and reads that palette from the raw file into 256 display entries.
 */
#include "formats/mkf/MkfPalette.h"

#include <memory>

#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "file/FileRead.h"
#include "file/FileSystem.h"

namespace zentrova {

uint32_t MkfPaletteNumber(MkfFileKind kind, uint32_t picture) {
  if (kind == kMkfAnimation) {
    if (picture == 3) return 3;
    if (picture == 6) return 4;
  } else if (kind == kMkfFullScreens) {
    if (picture == 3 || picture == 4) return 2;
    if (picture == 75) return 10;
  }
  return 0;
}

MkfPaletteResult LoadMkfPalette(CFileSystem& files, const std::string& path, uint32_t number, RGBQUAD* palette256) {
  std::unique_ptr<CAbstractFile> file = files.OpenFile(path.c_str(), FSO_READ);
  if (!file) {
    ReportFailure("MKF palette", "cannot open " + path);
    return MkfPaletteResult::kMissingFile;
  }
  // Example: palette 3 starts at 40 + 768 x 3 = 2,344; the sum is 64-bit so a large number cannot
  // wrap.
  const uint64_t offset = kMkfPaletteStart + uint64_t{kMkfPaletteBytes} * number;
  uint8_t rgb[kMkfPaletteBytes];
  // The whole 768 bytes must be there; on a short file palette256 is left untouched.
  if (!TryReadExactAt(*file, offset, rgb, kMkfPaletteBytes)) {
    ReportFailureAt("MKF palette", offset, "palette " + std::to_string(number) + " beyond the end of " + path);
    return MkfPaletteResult::kShortFile;
  }
  for (size_t i = 0; i < 256; ++i) {
    // A value of 63 becomes 252; the cast keeps the low byte, so 64 would give 0.
    palette256[i].rgbRed = static_cast<uint8_t>(rgb[3 * i] * 4);
    palette256[i].rgbGreen = static_cast<uint8_t>(rgb[3 * i + 1] * 4);
    palette256[i].rgbBlue = static_cast<uint8_t>(rgb[3 * i + 2] * 4);
    palette256[i].rgbReserved = 0;
  }
  return MkfPaletteResult::kOk;
}

}  // namespace zentrova
