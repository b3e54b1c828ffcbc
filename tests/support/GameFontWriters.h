// Test-side writers of the game font files: 1-bit glyph files (San5
// "*.16p", SanBF "*.fnt", MagicWin "*.16" and "*.24"), the 4-bit San9 and
// San10 fonts and their palette files. Shared by the font tests, the fuzz
// seeds, the benchmark and the demo generator; header-only so that the
// benchmark programs (which link only the core library) can use them.
//
// The layouts are written here from their description, independently of
// the readers in formats/fonts/, so the tests check one against the other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace zentrova::testkit {

// A 1-bit glyph, top row first; ink[y * width + x] is 1 for a set pixel.
struct Glyph1Bit {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;

  Glyph1Bit() = default;
  Glyph1Bit(int w, int h) : width(w), height(h), ink(static_cast<size_t>(w) * h, 0) {}
  bool At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x] != 0; }
  void Set(int x, int y, bool on) {
    if (x >= 0 && y >= 0 && x < width && y < height) ink[static_cast<size_t>(y) * width + x] = on ? 1 : 0;
  }
};

// A deterministic, irregular glyph (different for every seed).
inline Glyph1Bit PatternGlyph1Bit(int width, int height, uint32_t seed) {
  Glyph1Bit glyph(width, height);
  uint32_t state = seed * 2654435761u + 12345u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      glyph.Set(x, y, ((state >> 16) & 3) == 0 || x == y % width);
    }
  }
  return glyph;
}

// The glyph's bits as stored: one bit stream, rows one after the other,
// leftmost pixel in the most significant bit; ceil(w x h / 8) bytes.
inline std::vector<uint8_t> PackGlyph1Bit(const Glyph1Bit& glyph) {
  const size_t bits = static_cast<size_t>(glyph.width) * glyph.height;
  std::vector<uint8_t> bytes((bits + 7) / 8, 0);
  for (size_t bit = 0; bit < bits; ++bit) {
    if (glyph.ink[bit] != 0) bytes[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
  }
  return bytes;
}

// Glyphs of one size one after the other (SanBF, MagicWin, and the San5
// layout of 16 x 14 glyphs at i x 28).
inline std::vector<uint8_t> WriteFixedFont1Bit(const std::vector<Glyph1Bit>& glyphs) {
  std::vector<uint8_t> file;
  for (const Glyph1Bit& glyph : glyphs) {
    const std::vector<uint8_t> bytes = PackGlyph1Bit(glyph);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  return file;
}

// The rows of a 1-bit glyph frame as the sources show it: h rows of 4
// bytes, the row's pixels first, the rest 0.
inline std::vector<uint8_t> Glyph1BitFrameRows(const Glyph1Bit& glyph) {
  std::vector<uint8_t> rows(static_cast<size_t>(glyph.height) * 4, 0);
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      if (glyph.At(x, y)) rows[static_cast<size_t>(y) * 4 + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  return rows;
}

// The 4-bit fonts.
enum class FourBitFontKind { kSan9, kSan10 };

struct FourBitSection {
  int width;
  int height;
  bool fullWidth;  // 256 x pages glyphs, else 256
};

inline std::vector<FourBitSection> FourBitFontSections(FourBitFontKind kind) {
  if (kind == FourBitFontKind::kSan9) {
    return {{12, 24, false}, {24, 24, true}, {8, 16, false}, {16, 16, true}, {6, 12, false}, {12, 12, true}};
  }
  return {{12, 24, false}, {14, 26, false}, {24, 24, true}, {26, 26, true}, {8, 16, false}, {10, 18, false},
          {16, 16, true},  {18, 18, true},  {6, 12, false}, {8, 14, false}, {12, 12, true}, {14, 14, true}};
}

inline uint32_t FourBitGlyphCount(const FourBitSection& section, uint32_t pages) {
  return section.fullWidth ? 256 * pages : 256;
}

inline uint8_t ReverseByteBits(uint8_t b) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out | (((b >> i) & 1) << (7 - i)));
  return out;
}

// Pixel (x, y) of glyph `frame` of picture `picture`, a value 0 to 15.
using FourBitPixel = std::function<uint8_t(uint32_t picture, uint32_t frame, int x, int y)>;

// A whole 4-bit font: the 16-byte header with byte 1 = pages, 512 x pages
// bytes of page table (filled with a pattern the sources never show), then
// every section's glyphs, rows of w / 2 bytes, the left pixel in the high
// four bits as shown; San9 stores each byte with its bits reversed.
inline std::vector<uint8_t> WriteFourBitFont(FourBitFontKind kind, uint8_t pages, const FourBitPixel& pixel) {
  std::vector<uint8_t> file(16, 0);
  file[0] = 0x5A;
  file[1] = pages;
  for (size_t i = 0; i < size_t{512} * pages; ++i) file.push_back(static_cast<uint8_t>(0xA5 ^ i));
  const std::vector<FourBitSection> sections = FourBitFontSections(kind);
  for (uint32_t picture = 0; picture < sections.size(); ++picture) {
    const FourBitSection& section = sections[picture];
    const uint32_t count = FourBitGlyphCount(section, pages);
    for (uint32_t frame = 0; frame < count; ++frame) {
      for (int y = 0; y < section.height; ++y) {
        for (int x = 0; x < section.width; x += 2) {
          const auto shown =
              static_cast<uint8_t>((pixel(picture, frame, x, y) & 15) << 4 | (pixel(picture, frame, x + 1, y) & 15));
          file.push_back(kind == FourBitFontKind::kSan9 ? ReverseByteBits(shown) : shown);
        }
      }
    }
  }
  return file;
}

// A pixel pattern that differs between pictures, frames and positions.
inline uint8_t FourBitPatternPixel(uint32_t picture, uint32_t frame, int x, int y) {
  return static_cast<uint8_t>((picture * 7 + frame * 3 + static_cast<uint32_t>(x) * 5 + static_cast<uint32_t>(y)) & 15);
}

// One palette file entry: red, green, blue, alpha (0 to 128).
struct FontPaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// The 128-byte palette file of 32 entries.
inline std::vector<uint8_t> WriteFontPalette(const std::array<FontPaletteEntry, 32>& entries) {
  std::vector<uint8_t> file;
  for (const FontPaletteEntry& entry : entries)
    file.insert(file.end(), {entry.red, entry.green, entry.blue, entry.alpha});
  return file;
}

// A palette of distinct colours; alpha runs 0, 16, ..., 128 and round.
inline std::array<FontPaletteEntry, 32> SampleFontPalette() {
  std::array<FontPaletteEntry, 32> entries{};
  for (uint32_t i = 0; i < 32; ++i) {
    entries[i] = FontPaletteEntry{static_cast<uint8_t>(8 * i), static_cast<uint8_t>(255 - 8 * i),
                                  static_cast<uint8_t>(40 + 5 * i), static_cast<uint8_t>((i % 9) * 16)};
  }
  return entries;
}

}  // namespace zentrova::testkit
