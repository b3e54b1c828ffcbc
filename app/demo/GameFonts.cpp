#include "app/demo/GameFonts.h"

#include <string_view>

#include "support/Drawing.h"
#include "support/GameFontWriters.h"

namespace zentrova::demo {

using namespace testkit;  // the block font and the font writers of the test kit

namespace {

constexpr std::string_view kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.!:'/ ";
constexpr int kGlyphWidth = 16;
constexpr int kGlyphHeight = 14;

// One character of the 5 x 7 block font at twice its size (10 x 14),
// centred in a 16 x 14 glyph.
Glyph1Bit BlockGlyph(char c) {
  Glyph1Bit glyph(kGlyphWidth, kGlyphHeight);
  DrawText(std::string_view(&c, 1), 3, 0, 2, [&glyph](int x, int y, double cover) {
    if (cover >= 0.5) glyph.Set(x, y, true);
  });
  return glyph;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildGameFonts() {
  std::vector<Glyph1Bit> glyphs;
  for (const char c : kCharacters) glyphs.push_back(BlockGlyph(c));
  // 43 x 28 bytes: none of the three sizes with a layout of their own.
  return {{"zentrova.16p", WriteFixedFont1Bit(glyphs)}};
}

}  // namespace zentrova::demo
