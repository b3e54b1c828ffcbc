// The picture source of HERODISK (type id 89), the disk image of
// "武林群侠传" (directory and sector chains in HeroDisk.h). One frame per
// entry. Each entry's data begin with a 16-byte head, little-endian:
//
//   offset 0   u16 width
//          2   u16 height
//          4   4 bytes not read (but see the JPEG test)
//          8   u32 kind
//         12   4 bytes not read
//
// Tested in this order:
//   first u32 = 0                       invalid: 20
//   bytes FF FB                         an MP3 sound: 26 ("MP3文件")
//   FF D8 FF E0, "JFIF" at 6            a JPEG file, the whole data (head
//                                       included), decoded as format id 4
//   kind 0x19700328                     16-bit 5-5-5 pixels, rows top to
//                                       bottom, exactly 2 x width x height
//                                       bytes after the head
//   kind 0                              an 8-bit mask in run form
//                                       (HeroRuns.h), grey ramp
//   kind 1                              256 u16 5-5-5 colours (512 bytes,
//                                       red in bits 10-14), then an 8-bit
//                                       image in run form
//   any other kind                      invalid: 20
//
// Entries that do not fit their kind give no picture: a 16-bit entry whose
// size is not 16 + 2 x width x height, and a width or height of 0, leave
// the error code as it is (the reason in errorDetail). A kind-1 entry
// shorter than its head and palette (528 bytes) fails with 17, as do run
// images whose rows run past their data and sector chains that leave the
// file, loop or need more sectors than the file holds. An entry larger
// than 20 MiB fails with 8 before anything is read.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/softworld/HeroDisk.h"
#include "picture/GamePic.h"

namespace zentrova {

inline constexpr uint32_t kHeroKind555 = 0x19700328;
inline constexpr uint32_t kHeroKindMask = 0;
inline constexpr uint32_t kHeroKindPalette = 1;
inline constexpr uint32_t kHeroPaletteBytes = 512;

class CZGPic_Hero : public CGamePic {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  std::vector<HeroEntry> heroEntries;

 private:
  void FailAt(int32_t code, uint64_t offset, const std::string& what);
  void NoPicture(const std::string& why);
  PixelBuffer LoadJpeg(const HeroEntry& entry, int32_t frame);
  PixelBuffer Load555(const HeroEntry& entry, uint32_t width, uint32_t height);
  PixelBuffer LoadRuns(const HeroEntry& entry, uint32_t width, uint32_t height, bool literal);
};

}  // namespace zentrova
