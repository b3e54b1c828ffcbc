// The 1-bit font sources: San5, the fixed-size family (SanBF, MagicWin).
#include "formats/fonts/GameFont1Bit.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"

namespace zentrova {

namespace {

// One 4-byte frame row holds the widest accepted glyph, 32 pixels at one bit each.
constexpr uint32_t kRowBytes = 4;
// 32 x 32 / 8 = 128 bytes, the stack buffer that every accepted glyph fits.
constexpr uint32_t kMaxGlyphBytes = kMaxGlyph1BitSize * kMaxGlyph1BitSize / 8;

// San5 file sizes with a layout of their own.
constexpr uint64_t kSan5Small = 14336;
constexpr uint64_t kSan5Records = 34500;
constexpr uint64_t kSan5Large = 384704;
// In the 384,704-byte layout, glyph 13,736 starts at 13,736 x 28 = 384,608 and also at 13,736 x 32
// - 54,944 = 384,608, so the tall run follows the short one without a gap; its three 32-byte
// glyphs end exactly at 384,704.
constexpr uint32_t kSan5LargeTallFirst = 13736;

// Caps the count at the 32-bit maximum instead of letting it wrap.
uint32_t ClampCount(uint64_t count) {
  return static_cast<uint32_t>(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max()));
}

// The last path component (after '/' or '\\').
std::string_view LastComponent(std::string_view path) {
  // Both separators are accepted; with neither, the whole string is the name.
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

uint32_t Glyph1BitBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Multiplied in 64 bits; 12 x 12 gives (144 + 7) / 8 = 18 bytes, 16 x 14 gives 28.
  return static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) + 7) / 8);
}

PixelBuffer BuildGlyph1BitFrame(const uint8_t* glyph, int width, int height) {
  // Callers take any null as an allocation failure, so the base loader checks the size itself
  // first.
  if (width < 1 || width > kMaxGlyph1BitSize || height < 1 || height > kMaxGlyph1BitSize) return nullptr;
  PixelBuffer pixels = AllocatePixels(uint64_t{kRowBytes} * static_cast<uint32_t>(height));
  if (!pixels) return nullptr;
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  // Byte-aligned widths copy w / 8 stored bytes to the start of each 4-byte row; 24 pixels copy 3
  // bytes per row.
  if (w % 8 == 0) {
    const size_t stored = w / 8;
    for (size_t row = 0; row < h; ++row) std::memcpy(pixels.get() + row * kRowBytes, glyph + row * stored, stored);
    return pixels;
  }
  // Rows that do not end on a byte: the glyph is one bit stream.
  for (size_t row = 0; row < h; ++row) {
    uint8_t* out = pixels.get() + row * kRowBytes;
    for (size_t x = 0; x < w; ++x) {
      // Position in the stream: for a 12-wide glyph, row 1, x 0 is bit 12, byte 1, mask 0x08.
      const size_t bit = row * w + x;
      if ((glyph[bit >> 3] & (0x80u >> (bit & 7))) != 0) out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
  }
  return pixels;
}

void SetGlyph1BitPalette(FrameHeader& header) {
  header.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
  header.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
}

// ---------------------------------------------------------------------------
// San5

uint32_t CGameFont_San5::GlyphCount(uint64_t fileSize) {
  // Only the three known sizes get fixed counts; any other size is read as 28-byte glyphs, e.g.
  // 2,800 bytes give 100.
  switch (fileSize) {
    case kSan5Small:
      return 1792;
    case kSan5Records:
      return 1150;
    case kSan5Large:
      return 13739;
    default:
      return ClampCount(fileSize / 28);
  }
}

// A glyph past the end is not caught here but by the read in LoadPicture.
CGameFont_San5::Glyph CGameFont_San5::Locate(uint64_t fileSize, uint32_t glyph) {
  const uint64_t i = glyph;
  switch (fileSize) {
    case kSan5Small:
      return {i * 8, 8, 8};
    case kSan5Records:
      // Records of 30 bytes with the glyph after 2 bytes: glyph 1 lies at 32.
      return {i * 30 + 2, 16, 14};
    case kSan5Large:
      if (glyph >= kSan5LargeTallFirst) return {i * 32 - 54944, 16, 16};
      return {i * 28, 16, 14};
    default:
      return {i * 28, 16, 14};
  }
}

int CGameFont_San5::Init(CAbstractFile*) {
  // A failure set before Init makes it return 0.
  if (errorCode != kPicOk) return 0;
  // Kept because Locate needs the size again on every load.
  fileSize_ = FontFileSize();
  pictureCount = GlyphCount(fileSize_);
  header->bmiHeader.biBitCount = 1;
  TraceField("San5 font", 0, "file size", static_cast<int64_t>(fileSize_));
  TraceField("San5 font", 0, "glyphs", pictureCount);
  return 1;
}

PixelBuffer CGameFont_San5::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, 0);
  // A frame beyond frameCount gives null without setting a failure.
  if (static_cast<uint32_t>(frame) >= frameCount) return nullptr;
  const Glyph glyph = Locate(fileSize_, picture);
  uint8_t bits[kMaxGlyphBytes];
  // San5 glyphs are at most 16 x 16, i.e. 32 bytes, well inside bits.
  const uint32_t bytes = Glyph1BitBytes(glyph.width, glyph.height);
  if (!ReadGlyphBytes(glyph.offset, bits, bytes, "San5 font", picture, frame)) return nullptr;
  PixelBuffer pixels = BuildGlyph1BitFrame(bits, glyph.width, glyph.height);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the glyph");
    return nullptr;
  }
  SetGlyph1BitPalette(*header);
  // Negative height marks the frame top-down, matching the stored row order.
  SetFrameSize(glyph.width, -glyph.height);
  return pixels;
}

// ---------------------------------------------------------------------------
// Fixed-size glyphs

int CGameFontBase_1Bit::InitFixedGlyphs(int width, int height) {
  const uint32_t bytes = Glyph1BitBytes(width, height);
  // A zero glyph size gives no pictures instead of a division by zero; bytes after the last whole
  // glyph are dropped, e.g. 1,000 bytes of 32-byte glyphs give 31.
  pictureCount = bytes == 0 ? 0 : ClampCount(FontFileSize() / bytes);
  header->bmiHeader.biBitCount = 1;
  TraceField("1-bit font", 0, "glyph bytes", bytes);
  TraceField("1-bit font", 0, "glyphs", pictureCount);
  return 1;
}

PixelBuffer CGameFontBase_1Bit::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, 0);
  if (static_cast<uint32_t>(frame) >= frameCount) return nullptr;
  const int width = GlyphWidth(picture, frame);
  const int height = GlyphHeight(picture, frame);
  // The sizes come from virtual methods, so this check keeps any subclass inside the 128-byte
  // stack buffer and the 4-byte rows.
  if (width < 1 || width > kMaxGlyph1BitSize || height < 1 || height > kMaxGlyph1BitSize) {
    Fail(kPicBadData, "glyph size beyond 32 x 32 pixels");
    return nullptr;
  }
  const uint32_t bytes = Glyph1BitBytes(width, height);
  uint8_t bits[kMaxGlyphBytes];
  // Glyph i at i x bytes in 64 bits, e.g. 24 x 24 glyph 10 at 720.
  if (!ReadGlyphBytes(uint64_t{picture} * bytes, bits, bytes, "1-bit font", picture, frame)) return nullptr;
  PixelBuffer pixels = BuildGlyph1BitFrame(bits, width, height);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the glyph");
    return nullptr;
  }
  SetGlyph1BitPalette(*header);
  SetFrameSize(width, -height);
  return pixels;
}

// ---------------------------------------------------------------------------
// SanBF

uint32_t CGameFont_SanBF::GlyphSizeFromName(std::string_view path) {
  const std::string_view name = LastComponent(path);
  // Characters, not bytes: a UTF-8 sequence counts once.
  size_t characters = 0;
  size_t digitAt[2] = {std::string_view::npos, std::string_view::npos};
  for (size_t i = 0; i < name.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so each character is counted at its first
    // byte.
    if ((static_cast<uint8_t>(name[i]) & 0xC0) == 0x80) continue;
    // Records where characters 4 and 5 begin; in "FONT16.FNT" they are '1' and '6'.
    if (characters == 4 || characters == 5) digitAt[characters - 4] = i;
    ++characters;
  }
  // Only 10-character names count: "FONT16.FNT" does, "FONT16A.FNT" does not; with 10 characters
  // both positions are set, so name[at] below stays in range.
  if (characters != 10) return 0;
  uint32_t size = 0;
  for (const size_t at : digitAt) {
    const char c = name[at];
    // A non-digit, as in "FONTAB.FNT", gives 0.
    if (c < '0' || c > '9') return 0;
    // Two digits read as a decimal number: '1', '6' gives 16.
    size = size * 10 + static_cast<uint32_t>(c - '0');
  }
  return size;
}

int CGameFont_SanBF::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  // The name of the open file as it was opened, else the one the source
  // was given.
  std::string_view name = fileName;
  if (reader && reader->file && reader->file->info && reader->file->info->GetName() != nullptr) {
    name = reader->file->info->GetName();
  }
  glyphSize = GlyphSizeFromName(name);
  TraceField("SanBF font", 0, "glyph size", glyphSize);
  // Only 12 and 16 are accepted; "FONT24.FNT" yields 24 and is refused.
  if (glyphSize != 12 && glyphSize != 16) {
    Fail(kPicReadFailed, "the file name gives no glyph size of 12 or 16 (a name like FONT16.FNT)");
    return 0;
  }
  // SanBF glyphs are square.
  return InitFixedGlyphs(static_cast<int>(glyphSize), static_cast<int>(glyphSize));
}

// Every SanBF glyph has the same size, so picture and frame are ignored.
int CGameFont_SanBF::GlyphWidth(uint32_t, int32_t) { return static_cast<int>(glyphSize); }

int CGameFont_SanBF::GlyphHeight(uint32_t, int32_t) { return static_cast<int>(glyphSize); }

// ---------------------------------------------------------------------------
// MagicWin

int CGameFont_MagicWin16::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  // MagicWin sizes are fixed, so no name is checked.
  return InitFixedGlyphs(16, 16);
}

int CGameFont_MagicWin16::GlyphWidth(uint32_t, int32_t) { return 16; }

int CGameFont_MagicWin16::GlyphHeight(uint32_t, int32_t) { return 16; }

int CGameFont_MagicWin24::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  return InitFixedGlyphs(24, 24);
}

int CGameFont_MagicWin24::GlyphWidth(uint32_t, int32_t) { return 24; }

int CGameFont_MagicWin24::GlyphHeight(uint32_t, int32_t) { return 24; }

}  // namespace zentrova
