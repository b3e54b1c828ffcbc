// The raw pictures of the KingSoft war games (KingSoftRawPic.h).
#include "formats/kingsoft/KingSoftRawPic.h"

#include <memory>
#include <string>

#include "file/FileRead.h"
#include "file/FileSystem.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

// 256 palette entries of four bytes each.
constexpr uint32_t kPaletteBytes = 1024;

}  // namespace

int CKingSoftRawPicBase::Init(CAbstractFile* supportFile) {
  if (errorCode != kPicOk) return 0;
  // The record table comes from the support file; without it Init fails before any palette is
  // read.
  if (!ReadRecordTable(supportFile)) return 0;
  header->bmiHeader.biBitCount = 8;
  if (!LoadKingSoftPalette()) {
    // No pictures are offered when the palette is missing, even though the table was read.
    pictureCount = 0;
    return 0;
  }
  return 1;
}

bool CKingSoftRawPicBase::LoadKingSoftPalette() {
  uint8_t bytes[kPaletteBytes];
  bool read = false;
  // Compared without regard to case; only this file carries its own palette, at offset 480,000.
  if (platform::EqualsNoCase(fileName, kKingSoftMainMenuName)) {
    read = reader && reader->file && TryReadExactAt(*reader->file, kKingSoftMainMenuPaletteAt, bytes, kPaletteBytes);
  } else {
    // The reader's file system is used when it has one, otherwise the default one.
    CFileSystem& files = reader && reader->fileSystem != nullptr ? *reader->fileSystem : DefaultFileSystem();
    const std::string path = folder + kKingSoftPaletteFileName;
    std::unique_ptr<CAbstractFile> palette = files.OpenFile(path.c_str(), FSO_READ);
    read = palette && TryReadExactAt(*palette, 0, bytes, kPaletteBytes);
  }
  if (!read) {
    Fail(kPicPaletteFailed, platform::EqualsNoCase(fileName, kKingSoftMainMenuName)
                                ? "the file is too short to hold its palette at offset 480,000"
                                : "the palette file " + std::string(kKingSoftPaletteFileName) + " could not be read");
    return false;
  }
  for (int i = 0; i < 256; ++i) {
    // The fourth byte of each entry is ignored.
    header->bmiColors[i].rgbRed = bytes[4 * i];
    header->bmiColors[i].rgbGreen = bytes[4 * i + 1];
    header->bmiColors[i].rgbBlue = bytes[4 * i + 2];
    header->bmiColors[i].rgbReserved = 0;
  }
  return true;
}

}  // namespace zentrova
