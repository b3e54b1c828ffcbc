// The picture sources of the Soft-World game "金庸群侠传":
//   type 87  CZGPic_JY_GRP  the ".grp" files with their ".idx" indexes, the
//                           full screens ("*.big", "kend.grp")
//   type 88  CZGPic_JY_MAP  the map files "SMP???" and "WMP???" with their
//                           "SDX???" / "WDX???" indexes
// Both read their index and the palette "mmap.col" from the folder of the
// opened file (names found without regard to letter case): index layouts in
// JyIndex.h, sprites and full screens in JySprite.h, the palette and its
// transparent twin in SoftWorldPalette.h. One frame per picture.
//
// Init fails with 4 ("找不到支持文件") when the index cannot be opened or
// has an invalid length, 17 ("无效的图片格式") for an index whose ends are
// 0, decrease or lie beyond the file, and 35 ("缺少调色板") when "mmap.col"
// cannot be read.
//
// LoadPicture fails with 7 for an entry of no bytes, 17 for a sprite whose
// head is short, whose width or height is 0, or whose rows run past its
// entry, 8 for an entry larger than 20 MiB. A full screen whose entry (or
// "*big" file) holds fewer than 64,000 bytes shows what it holds; the rest
// of the screen is index 0.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/softworld/JyIndex.h"
#include "picture/GamePic.h"

namespace zentrova {

class CZGPic_JY_Base : public CGamePic {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  std::vector<JyEntry> jyEntries;
  uint8_t opaqueTwin = 0;
  uint8_t transparentIndex = 0;
  bool hasTransparent = false;
  bool fullScreen = false;

 protected:
  CFileSystem& Files();
  // Reads "mmap.col", sets the palette, bit count 8 and the transparent
  // twin (unless `fullScreen`); false with 35 when it cannot be read.
  bool LoadJyPalette();
  void FailAt(int32_t code, uint64_t offset, const std::string& what);

 private:
  PixelBuffer LoadFullScreen(const JyEntry& entry);
  PixelBuffer LoadSprite(const JyEntry& entry);

  RGBQUAD palette_[256];
};

class CZGPic_JY_GRP : public CZGPic_JY_Base {
 public:
  int Init(CAbstractFile* supportFile) override;
};

class CZGPic_JY_MAP : public CZGPic_JY_Base {
 public:
  int Init(CAbstractFile* supportFile) override;
};

}  // namespace zentrova
