// The palettes of the DOS game, in "PAT.MKF" next to the other archives.
// The file is read as a raw file, not as an archive: palette p is the 768
// bytes at offset 40 + 768 x p, 256 entries of red, green and blue, each a
// 6-bit value (0 to 63) that is multiplied by 4 for display.
//
// Which palette a picture uses depends on its archive and its picture
// number: animations (RNG.MKF) use palette 3 for picture 3 and 4 for
// picture 6; full screens (FBP.MKF) use palette 2 for pictures 3 and 4 and
// 10 for picture 75; everything else palette 0.
#pragma once

#include <cstdint>
#include <string>

#include "formats/mkf/MkfFileKind.h"
#include "picture/FrameHeader.h"

namespace zentrova {

class CFileSystem;

inline constexpr const char* kMkfPaletteFileName = "PAT.mkf";
inline constexpr uint64_t kMkfPaletteStart = 40;
inline constexpr uint32_t kMkfPaletteBytes = 768;

uint32_t MkfPaletteNumber(MkfFileKind kind, uint32_t picture);

enum class MkfPaletteResult { kOk, kMissingFile, kShortFile };

// Reads palette `number` from the palette file at `path` (opened read-only
// through `files`) into 256 entries: red, green and blue times 4 (a byte
// above 63 wraps as an 8-bit product would), fourth byte 0.
MkfPaletteResult LoadMkfPalette(CFileSystem& files, const std::string& path, uint32_t number, RGBQUAD* palette256);

}  // namespace zentrova
