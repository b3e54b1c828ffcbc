// The KOEI palette and the palette files of the LS picture sources.
//
// A KOEI palette is 768 bytes: 256 triplets blue, red, green (in that
// order), 8 bits each. It becomes the frame header's 256 palette entries
// with fourth bytes 0: these palettes carry no transparency. The LS
// palette entries, the palettes inside the SK2 program file and the plain
// palette file of the E2 game all use it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "file/FileSystem.h"
#include "picture/FrameHeader.h"

namespace zentrova {

inline constexpr uint32_t kKoeiPaletteBytes = 768;

// Converts the first 768 bytes of `bytes` (which must hold them) into
// the 256 entries of `colors`.
void ConvertKoeiPalette(std::span<const uint8_t> bytes, RGBQUAD* colors);

// Reads entry `index` of the LS package at `path` (ReadLsEntry, into a
// 768-byte buffer of zeros: a larger entry is cut there, a shorter one
// leaves the rest black) and puts it into the header's palette. 1, or -1
// when the entry cannot be read or does not decode (the header is then
// left untouched).
int LoadLsPalette(const char* path, uint32_t index, FrameHeader& header, CFileSystem* files = nullptr);

// Which palette-file rule a picture source follows.
enum class LsPaletteRule : uint8_t {
  Nobu3,   // "PALETTE.NB3"
  SouSou,  // "logo_p.e5" for "Logo.e5", "pmpalet.e5" for "MMap.e5", else "spalet.e5" (also the "meff" files)
  E3,      // "pmpalet.e3" for "MMap.e3", else "spalet.e3"
  E4,      // "pmpalet.e4" for "MMap.e4", the file itself for "Logo.e4" and "Acertwp.e4", else "spalet.e4"
  Sk1,     // "map.sk1", except for "Edlogo.sk1" and "map.sk1", which hold their own
};

// The name of the palette file (in the folder of the opened file) for the
// opened file's name (its last path component; letter case ignored), or ""
// when the file holds its own palette.
std::string LsPaletteFileName(LsPaletteRule rule, std::string_view openedPath);

}  // namespace zentrova
