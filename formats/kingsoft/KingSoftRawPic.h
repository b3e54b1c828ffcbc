// The raw pictures of the KingSoft war games' ".dat" and ".win" files:
// CRawPic8 sources (formats/common/RawPic.h) whose table comes from the
// add-on archive, "DLZ\" + name (type id 134) or "JZCX\" + name (type id
// 135).
//
// Palette: "COMMON.PAL" in the selected file's folder, 256 entries of four
// bytes (red, green, blue, a flag byte that is not shown) at offset 0; for
// the file "MAINMENU.WIN" the same 1,024 bytes at offset 480,000 of the
// file itself. Init fails with 4 without a table and 35 ("缺少调色板") when
// the palette cannot be read.
#pragma once

#include <cstdint>

#include "formats/common/RawPic.h"

namespace zentrova {

inline constexpr const char* kKingSoftPaletteFileName = "COMMON.PAL";
inline constexpr const char* kKingSoftMainMenuName = "MAINMENU.WIN";
inline constexpr uint32_t kKingSoftMainMenuPaletteAt = 480000;

class CKingSoftRawPicBase : public CRawPic8 {
 public:
  int Init(CAbstractFile* supportFile) override;

 private:
  bool LoadKingSoftPalette();
};

class CKingSoftRawPic_DLZ : public CKingSoftRawPicBase {};

class CKingSoftRawPic_JZCX : public CKingSoftRawPicBase {};

}  // namespace zentrova
