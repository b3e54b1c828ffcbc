// The 1-bit font sources: every picture is one glyph with one frame.
//
// Glyphs are stored without any header, one after the other, as rows of
// bits: leftmost pixel in the most significant bit, a set bit is ink. Rows
// of a width that is a multiple of 8 are whole bytes; the 12-pixel SanBF
// glyphs are one bit stream of 12 x 12 bits (18 bytes), each row taking
// the next 12 bits.
//
// San2 to San5, "*.16p" (type 309, CGameFont_San5): the layout follows from
// the file's size.
//
//   file size   glyphs            w x h                  glyph i at
//   14,336      1,792             8 x 8                  i x 8
//   34,500      1,150             16 x 14                i x 30 + 2 (records of 30 bytes:
//                                                        2 bytes not shown, then the glyph)
//   384,704     13,739            16 x 14 for i < 13,736 i x 28;
//                                 16 x 16 for the last 3 i x 32 - 54,944
//   any other   size / 28         16 x 14                i x 28
//
// SanBF, "*.fnt" (type 310, CGameFont_SanBF): the glyph size comes from the
// file's own name, which is 10 characters long with the size in characters
// 4 and 5 (counting from 0): "FONT12.FNT" holds 12 x 12 glyphs, "FONT16.FNT"
// 16 x 16 ones. Other sizes and other names are refused (code 6).
//
//   glyph size   bytes per glyph   glyphs
//   12           18                size / 18
//   16           32                size / 32
//
// MagicWin, "*.16" (type 315, CGameFont_MagicWin16): 16 x 16 glyphs of 32
// bytes, size / 32 of them. "*.24" (type 316, CGameFont_MagicWin24): 24 x 24
// glyphs of 72 bytes, size / 72 of them. Bytes after the last whole glyph
// are not shown.
//
// Frames: 1 bit per pixel, top-down, rows of 4 bytes (the glyph's row bits
// first, the rest 0). Palette entry 0 is white and entry 1 black, both with
// a fourth byte of 0: the frame carries no transparency, so ink stays black
// on white wherever it is drawn or written. The bit count is set by Init,
// the two palette entries by every LoadPicture. A frame other than 0, or a
// glyph beyond the file's end, gives nothing.
#pragma once

#include <cstdint>

#include "formats/fonts/GameFont.h"

namespace zentrova {

// The largest glyph of the 1-bit fonts: rows of at most 32 pixels (one
// 4-byte frame row), at most 32 rows.
inline constexpr int kMaxGlyph1BitSize = 32;

// Bytes of a w x h glyph stored as one bit stream: ceil(w x h / 8). A
// width that is a multiple of 8 gives h x (w / 8).
uint32_t Glyph1BitBytes(int width, int height);

// The frame of a w x h glyph (1 <= w, h <= 32) from its stored bits: h rows
// of 4 bytes. Null when it cannot be allocated.
PixelBuffer BuildGlyph1BitFrame(const uint8_t* glyph, int width, int height);

// Palette entries 0 (white) and 1 (black) of the 1-bit glyph frames.
void SetGlyph1BitPalette(FrameHeader& header);

class CGameFont_San5 : public CGameFont {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  // Where glyph `glyph` lies and how large it is, for a font of `fileSize`
  // bytes (the table above).
  struct Glyph {
    uint64_t offset = 0;
    int width = 0;
    int height = 0;
  };
  static uint32_t GlyphCount(uint64_t fileSize);
  static Glyph Locate(uint64_t fileSize, uint32_t glyph);

 private:
  uint64_t fileSize_ = 0;
};

// The 1-bit fonts of one fixed glyph size: glyph i at i x its byte count.
class CGameFontBase_1Bit : public CGameFont {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  // The glyph size in pixels.
  virtual int GlyphWidth(uint32_t picture, int32_t frame) = 0;
  virtual int GlyphHeight(uint32_t picture, int32_t frame) = 0;

 protected:
  // Sets the bit count and pictureCount = file size / glyph bytes.
  int InitFixedGlyphs(int width, int height);
};

class CGameFont_SanBF : public CGameFontBase_1Bit {
 public:
  int Init(CAbstractFile* supportFile) override;
  int GlyphWidth(uint32_t picture, int32_t frame) override;
  int GlyphHeight(uint32_t picture, int32_t frame) override;

  // The glyph size a file name gives (its last path component), or 0 when
  // it gives none: 10 characters, characters 4 and 5 decimal digits.
  static uint32_t GlyphSizeFromName(std::string_view path);

  uint32_t glyphSize = 0;
};

class CGameFont_MagicWin16 : public CGameFontBase_1Bit {
 public:
  int Init(CAbstractFile* supportFile) override;
  int GlyphWidth(uint32_t picture, int32_t frame) override;
  int GlyphHeight(uint32_t picture, int32_t frame) override;
};

class CGameFont_MagicWin24 : public CGameFontBase_1Bit {
 public:
  int Init(CAbstractFile* supportFile) override;
  int GlyphWidth(uint32_t picture, int32_t frame) override;
  int GlyphHeight(uint32_t picture, int32_t frame) override;
};

}  // namespace zentrova
