// CGameFont: base of the picture sources that show the bitmap font files of
// several strategy games. Every glyph becomes a frame of 1 or 4 bits per
// pixel that is viewed and exported like any other frame.
//
// A font file is read through the plain one-entry reader: the whole file is
// one entry, and the sources read glyphs from the reader's open file at the
// offsets their layouts give (GameFont1Bit.h, GameFont4Bit.h). No source
// takes a support file from the picture holder; the 4-bit fonts find their
// palette file beside the font themselves.
//
// Frames are top-down (negative height) with rows padded to 4 bytes. The
// fonts add no picture names and no import.
//
// Error codes: 5 when a frame cannot be allocated, 6 when a glyph lies
// partly or wholly beyond the end of the file (nothing is shown then, never
// bytes that were not read); the families add their own (6 for a SanBF name
// that gives no glyph size, 35 for a missing palette of a 4-bit font).
#pragma once

#include <cstdint>
#include <string_view>

#include "picture/GamePic.h"

namespace zentrova {

class CGameFont : public CGamePic {
 public:
  // The size of the open font file, 0 without one.
  uint64_t FontFileSize();
  // Reads exactly `count` bytes of the glyph shown as (picture, frame) at
  // `offset` of the open font file. False (code 6, the detail naming
  // `format`, the glyph and the offset) when the range does not lie inside
  // the file or fewer bytes arrive.
  bool ReadGlyphBytes(uint64_t offset, uint8_t* out, uint32_t count, std::string_view format, uint32_t picture,
                      int32_t frame);
  // Sets the code with a detail naming the format and the byte offset.
  void FailAt(int32_t code, std::string_view format, uint64_t offset, std::string_view what);
};

}  // namespace zentrova
