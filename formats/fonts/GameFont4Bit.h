// The 4-bit font sources of San9 ("F_Font.s9", type 311, CGameFont_San9)
// and San10 ("FontB.s10", type 312, CGameFont_San10), with their palette.
//
// A picture is one glyph set (one glyph height, half or full width); every
// frame of it is one glyph. Little-endian file, no names.
//
//   offset        size        field
//   0             1           not read
//   1             1           P, pages of 256 double-byte glyphs (0 to 255)
//   2             14          not read
//   16            512 x P     not read
//   16 + 512 P    ...         the glyph sections, in picture order, each
//                             directly after the one before
//
// A section holds 256 half-width glyphs (width = height / 2) or 256 x P
// full-width ones (width = height). A glyph is h rows of w / 2 bytes, two
// pixels a byte, no padding. San9 stores each byte with its bits reversed
// (bit 0 is bit 7 of the shown byte, and so on: the two pixels swap and the
// four bits of each are reversed); San10 stores them as shown.
//
//   San9 picture   0      1      2     3      4     5
//   w x h          12x24  24x24  8x16  16x16  6x12  12x12
//   width          half   full   half  full   half  full
//
//   San10 picture  0      1      2      3      4     5      6      7      8     9     10     11
//   w x h          12x24  14x26  24x24  26x26  8x16  10x18  16x16  18x18  6x12  8x14  12x12  14x14
//   width          half   half   full   full   half  half   full   full   half  half  full   full
//
// So San9 picture 1 starts at 16 + 512 P + 256 x 144 and San10 picture 11
// at 146,448 + 253,440 P; every offset and product is 64-bit.
//
// Palette file, beside the font ("p_font.s9" for San9, "fontc.s10" for
// San10; looked up without regard to letter case): 32 entries of 4 bytes,
// red, green, blue, alpha (0 to 128). Frame palette entries 0 to 7 come
// from file entries 0 to 7, entries 8 to 15 from file entries 16 to 23;
// alpha 128 becomes 255, any other alpha twice its value kept to 8 bits. A
// palette file shorter than 128 bytes counts as missing.
//
// Frames: 4 bits per pixel, top-down, rows padded to 4 bytes, the palette
// written once by Init. Error codes: 35 (Init) without a palette file, 6
// when the header or a glyph lies beyond the end of the file, 5 when a
// frame cannot be allocated. A frame at or beyond the picture's frame count
// (compared unsigned, so -1 too) gives nothing and leaves the code as it
// was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/fonts/GameFont.h"

namespace zentrova {

class CFileSystem;

// One glyph section: glyph size and whether it holds 256 x P glyphs.
struct GlyphSection {
  uint8_t width;
  uint8_t height;
  bool fullWidth;

  constexpr uint32_t GlyphBytes() const { return uint32_t{width} * height / 2; }
  constexpr uint32_t GlyphCount(uint32_t pageCount) const { return fullWidth ? 256 * pageCount : 256; }
};

// Where section `index` of `sections` starts for P = `pageCount`.
uint64_t GlyphSectionStart(std::span<const GlyphSection> sections, uint32_t index, uint32_t pageCount);

inline constexpr const char* kSan9PaletteName = "p_font.s9";
inline constexpr const char* kSan10PaletteName = "fontc.s10";
inline constexpr uint32_t kFontPaletteFileBytes = 128;

// Reads the palette file `which` (0: "p_font.s9", 1: "fontc.s10") in
// `folder` (ending with a separator) through `files` into palette entries
// 0 to 15. Returns 1, or -1 when the file cannot be opened or holds fewer
// than 128 bytes (the entries are then left as they were).
int LoadFontPalette(CFileSystem& files, const std::string& folder, int which, RGBQUAD* palette16);

// The 16 entries from the 128 bytes of a palette file.
void BuildFontPalette(std::span<const uint8_t, kFontPaletteFileBytes> file, RGBQUAD* palette16);

class CGameFont_San9 : public CGameFont {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  static std::span<const GlyphSection> Sections();

  uint32_t pageCount = 0;
};

class CGameFont_San10 : public CGameFont {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  static std::span<const GlyphSection> Sections();

  uint32_t pageCount = 0;
};

}  // namespace zentrova
