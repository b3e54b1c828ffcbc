// CLSPicBMP: an LS package whose entries are BMP files (the "*.dk4" files
// of type 188). Picture i is entry i, decoded by the BMP decoder.
//
// Import writes a whole BMP file over the entry and records it plain
// (stored size = unpacked size), so it reads back without the LS coder:
//
//   offset 0         2    "BM"
//          2         4    file size (the entry's new size)
//          6         4    two reserved words, 0
//          10        4    pixel offset = file size - |height| x stride
//          14        40   info header (height positive: rows bottom-up)
//          54        4 n  palette, n = its entry count (1,024 bytes for a
//                         full 8-bit palette, so the pixel offset is 1,078)
//          ...            |height| x stride pixel bytes, bottom row first
//
// The entry's new size (CompleteImportEntry) is 14 + header and palette +
// pixel bytes; the package is laid out anew for it (CLSPicBase). Every
// byte of the new entry is written: nothing of the old one is kept, and no
// fill bytes are left behind.
#pragma once

#include <cstdint>

#include "formats/koei/LsPicBase.h"

namespace zentrova {

inline constexpr uint32_t kBmpFileHeaderBytes = 14;

class CLSPicBMP : public CLSPicBase {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  bool SupportsImport() override { return true; }
  // Any row width: the BMP carries its own padding.
  bool AcceptsAnyRowWidth(uint32_t picture, int32_t frame) override;
  // Both sizes become the size of the BMP file WriteImport writes.
  bool CompleteImportEntry(ImportEntry& entry, const FrameHeader& image) override;
  // Keeps the imported rows bottom-up, as the BMP stores them.
  bool PrepareImport(PixelBuffer& pixels, FrameHeader& image, const ImportEntry& entry) override;
  // Writes the BMP file into the entry's room; refused when its size is
  // not the one CompleteImportEntry reserved.
  bool WriteImport(const uint8_t* pixels, const FrameHeader& image, const ImportEntry& entry) override;
};

// The size of the BMP file an import of `image` writes: 14 + HeaderSize +
// |height| x stride (64-bit).
uint64_t LsBmpFileSize(const FrameHeader& image);

}  // namespace zentrova
