// The KOEI palette and the palette-file names (KoeiPalette.h).
#include "formats/koei/KoeiPalette.h"

#include <array>

#include "formats/koei/KOEIFile_LS.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"

namespace zentrova {

// Each triplet is placed by position. Worked: 10, 20, 30 become blue 10, red 20, green 30, with a
// fourth byte of 0.
void ConvertKoeiPalette(std::span<const uint8_t> bytes, RGBQUAD* colors) {
  for (size_t i = 0; i < 256; ++i) {
    colors[i].rgbBlue = bytes[i * 3];
    colors[i].rgbRed = bytes[i * 3 + 1];
    colors[i].rgbGreen = bytes[i * 3 + 2];
    colors[i].rgbReserved = 0;
  }
}

int LoadLsPalette(const char* path, uint32_t index, FrameHeader& header, CFileSystem* files) {
  std::array<uint8_t, kKoeiPaletteBytes> buffer{};
  uint32_t unpacked = 0;
  // The returned unpacked size is not used. The conversion runs only after a successful read, so a
  // failure leaves the header as it was.
  if (!ReadLsEntry(path, index, buffer.data(), kKoeiPaletteBytes, unpacked, files)) return -1;
  ConvertKoeiPalette(buffer, header.bmiColors);
  return 1;
}

std::string LsPaletteFileName(LsPaletteRule rule, std::string_view openedPath) {
  // Names are compared in lower case, but E4 hands back the base name with its letter case kept.
  const std::string_view base = platform::BaseName(openedPath);
  const std::string name = platform::ToLowerAscii(base);
  switch (rule) {
    case LsPaletteRule::Nobu3:
      return "PALETTE.NB3";
    case LsPaletteRule::SouSou:
      if (name == "logo.e5") return "logo_p.e5";
      if (name == "mmap.e5") return "pmpalet.e5";
      return "spalet.e5";
    case LsPaletteRule::E3:
      return name == "mmap.e3" ? "pmpalet.e3" : "spalet.e3";
    case LsPaletteRule::E4:
      if (name == "mmap.e4") return "pmpalet.e4";
      if (name == "logo.e4" || name == "acertwp.e4") return std::string(base);
      return "spalet.e4";
    case LsPaletteRule::Sk1:
      // An empty name tells the caller that the file holds its own palette.
      if (name == "edlogo.sk1" || name == "map.sk1") return {};
      return "map.sk1";
  }
  return {};
}

}  // namespace zentrova
