// The "*8" pictures of the LS packages: CLSPicOld8Base reads them, its
// three classes differ only in where the palette comes from.
//
//   "*8" entry (integers little-endian)
//   offset 0   2              "*" and "8"
//          2   2              width (u16)
//          4   2              height (u16)
//          6   width x height 8-bit palette indices, rows top to bottom,
//                             no row padding
//
// A picture is shown top-down with its rows padded to the frame stride.
// LoadPicture fails with 18 for an entry shorter than its 6-byte header
// or without the signature, and with 6 for an entry that cannot be read,
// a picture without width or height, or one whose width x height bytes
// do not lie in the entry (the bytes after them are not read).
//
// Palettes (KOEI palettes, KoeiPalette.h; a palette that cannot be read
// is error 35):
// - CLSPic8_SK1 ("*.sk1", type 189): one palette for all pictures, read
//   in Init: entry 0 of the file itself for "Edlogo.sk1", entry 2 for
//   "map.sk1", else entry 3 of "map.sk1" beside the opened file. Only the
//   first 768 bytes of the entry are used (a shorter one leaves the rest
//   black).
// - CLSPic8_SK2 ("*.sk2", type 190): two palettes, the 1,536 bytes at
//   offset 1,241,992 (0x12F388) of "SUIKO2.EXE" beside the opened file;
//   picture 21 of "Cg.sk2" takes the second, every other picture the
//   first.
// - CLSPic8_Nobu3 ("*.nb3", type 176): per picture, entry paletteNumbers
//   [picture] of "PALETTE.NB3" beside the opened file, read again for
//   every picture. The support file holds the numbers (u32 little-endian,
//   one per picture from the first; a picture without one takes 1).
// File names are found without regard to letter case.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/koei/LsPicBase.h"

namespace zentrova {

inline constexpr uint32_t kStar8HeaderBytes = 6;

class CLSPicOld8Base : public CLSPicBase {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
};

class CLSPic8_SK1 : public CLSPicOld8Base {
 public:
  int Init(CAbstractFile* supportFile) override;
};

inline constexpr const char* kSk2ProgramName = "SUIKO2.EXE";
inline constexpr uint64_t kSk2PalettesAt = 0x12F388;

class CLSPic8_SK2 : public CLSPicOld8Base {
 public:
  int Init(CAbstractFile* supportFile) override;
  int LoadPalette(uint32_t picture) override;

  std::array<uint8_t, 1536> exePalettes{};
};

class CLSPic8_Nobu3 : public CLSPicOld8Base {
 public:
  int Init(CAbstractFile* supportFile) override;
  int LoadPalette(uint32_t picture) override;

  std::vector<uint32_t> paletteNumbers;
};

}  // namespace zentrova
