// The 4-bit font sources of San9 and San10 and their palette file.
#include "formats/fonts/GameFont4Bit.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/Diagnostics.h"
#include "file/FileRead.h"
#include "file/FileSystem.h"

namespace zentrova {

namespace {

// Glyph data starts after a 16-byte header and a page table of 512 bytes per page.
constexpr uint64_t kHeaderBytes = 16;
constexpr uint64_t kPageTableBytesPerPage = 512;
// The page count is one byte, so at most 255 pages.
constexpr uint64_t kPageCountOffset = 1;
// 26 x 26 pixels at 4 bits each is 338 bytes, the largest San10 glyph and the size of the stack
// buffer.
constexpr uint32_t kLargestGlyphBytes = 26 * 26 / 2;

// Picture i is section i, and sections lie back to back in this order, so the order sets every
// offset.
constexpr std::array kSan9Sections{
    GlyphSection{12, 24, false}, GlyphSection{24, 24, true}, GlyphSection{8, 16, false},
    GlyphSection{16, 16, true},  GlyphSection{6, 12, false}, GlyphSection{12, 12, true},
};

constexpr std::array kSan10Sections{
    GlyphSection{12, 24, false}, GlyphSection{14, 26, false}, GlyphSection{24, 24, true}, GlyphSection{26, 26, true},
    GlyphSection{8, 16, false},  GlyphSection{10, 18, false}, GlyphSection{16, 16, true}, GlyphSection{18, 18, true},
    GlyphSection{6, 12, false},  GlyphSection{8, 14, false},  GlyphSection{12, 12, true}, GlyphSection{14, 14, true},
};

// Even widths keep each row whole bytes at two pixels per byte; the static_assert checks every
// section at compile time.
constexpr bool SectionsFit(std::span<const GlyphSection> sections) {
  for (const GlyphSection& section : sections) {
    if (section.width % 2 != 0 || section.GlyphBytes() > kLargestGlyphBytes) return false;
  }
  return true;
}
static_assert(SectionsFit(kSan9Sections) && SectionsFit(kSan10Sections));

// Byte b with its eight bits in the opposite order.
constexpr std::array<uint8_t, 256> MakeReversedBytes() {
  std::array<uint8_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t reversed = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      if ((b & (1u << bit)) != 0) reversed |= 0x80u >> bit;
    }
    table[b] = static_cast<uint8_t>(reversed);
  }
  return table;
}
// Built at compile time; 0x01 becomes 0x80, 0xC0 becomes 0x03.
constexpr std::array<uint8_t, 256> kReversedBytes = MakeReversedBytes();

CFileSystem& FilesOf(const CGameFont& font) {
  // The palette is opened through the reader's file system, and through the default one only when
  // there is none.
  return font.reader && font.reader->fileSystem != nullptr ? *font.reader->fileSystem : DefaultFileSystem();
}

// Init of both 4-bit fonts: the page count from the header, the palette
// from the file beside the font.
int InitFourBitFont(CGameFont& font, uint32_t& pageCount, uint32_t pictures, int which, std::string_view format) {
  if (font.errorCode != kPicOk) return 0;
  uint8_t head[2] = {};
  if (!font.reader || !font.reader->file || !TryReadExactAt(*font.reader->file, 0, head, sizeof head)) {
    font.FailAt(kPicReadFailed, format, 0, "the file is shorter than its 2-byte header");
    return 0;
  }
  // For example, a second byte of 3 gives 3 pages and glyph data from 16 + 1,536 = 1,552.
  pageCount = head[kPageCountOffset];
  TraceField(format, kPageCountOffset, "pages", pageCount);
  font.header->bmiHeader.biBitCount = 4;
  // Cleared first so LastFailure afterwards holds only what LoadFontPalette reported, which then
  // replaces the generic detail.
  ClearFailure();
  if (LoadFontPalette(FilesOf(font), font.folder, which, font.header->bmiColors) != 1) {
    font.Fail(kPicPaletteFailed, "the palette file beside the font is missing or shorter than 128 bytes");
    if (!LastFailure().empty()) font.errorDetail = LastFailure();
    return 0;
  }
  // Set only after the palette loads.
  font.pictureCount = pictures;
  return 1;
}

// Frame `frame` of picture `picture`: the glyph, its rows padded to 4
// bytes and, for San9, every byte's bits reversed.
PixelBuffer LoadFourBitGlyph(CGameFont& font, std::span<const GlyphSection> sections, uint32_t pageCount,
                             uint32_t picture, int32_t frame, bool reverseBits, std::string_view format) {
  // Also bounded by sections.size() so sections[picture] stays in range.
  if (picture >= font.pictureCount || picture >= sections.size()) return nullptr;
  font.BeginPicture(picture, frame, 0);
  const GlyphSection& section = sections[picture];
  // Set per picture, since each section holds its own number of glyphs for the page count.
  font.frameCount = section.GlyphCount(pageCount);
  if (static_cast<uint32_t>(frame) >= font.frameCount) return nullptr;

  const uint32_t bytes = section.GlyphBytes();
  // For San9 picture 1, frame 2: after section 0, plus 2 x 288 bytes (24 x 24 / 2).
  const uint64_t offset =
      GlyphSectionStart(sections, picture, pageCount) + uint64_t{static_cast<uint32_t>(frame)} * bytes;
  uint8_t glyph[kLargestGlyphBytes];
  if (!font.ReadGlyphBytes(offset, glyph, bytes, format, picture, frame)) return nullptr;

  const size_t rowBytes = section.width / 2u;
  // Rows are width / 2 bytes in and padded to 4 out: 12 pixels go 6 to 8 bytes, 26 pixels 13 to
  // 16.
  const size_t stride = RowStride(section.width, 4);
  PixelBuffer pixels = AllocatePixels(uint64_t{stride} * section.height);
  if (!pixels) {
    font.Fail(kPicOutOfMemory, "cannot allocate the glyph");
    return nullptr;
  }
  font.SetFrameSize(section.width, -static_cast<int32_t>(section.height));
  for (size_t row = 0; row < section.height; ++row) {
    const uint8_t* in = glyph + row * rowBytes;
    uint8_t* out = pixels.get() + row * stride;
    // Reversing all eight bits swaps the two pixels of each byte and reverses each pixel's four
    // bits.
    if (reverseBits) {
      for (size_t i = 0; i < rowBytes; ++i) out[i] = kReversedBytes[in[i]];
    } else {
      std::copy(in, in + rowBytes, out);
    }
  }
  return pixels;
}

}  // namespace

uint64_t GlyphSectionStart(std::span<const GlyphSection> sections, uint32_t index, uint32_t pageCount) {
  uint64_t start = kHeaderBytes + kPageTableBytesPerPage * pageCount;
  // Sums count x bytes of the earlier sections; an index past the end gives the end of all
  // sections.
  for (uint32_t k = 0; k < index && k < sections.size(); ++k) {
    start += uint64_t{sections[k].GlyphCount(pageCount)} * sections[k].GlyphBytes();
  }
  return start;
}

void BuildFontPalette(std::span<const uint8_t, kFontPaletteFileBytes> file, RGBQUAD* palette16) {
  for (size_t i = 0; i < 16; ++i) {
    // Uses 4-byte entries 0 to 7 and 16 to 23 of the 128-byte file; i = 8 reads entry 16 at byte
    // 64.
    const size_t entry = i < 8 ? i : i + 8;
    const uint8_t* rgba = file.data() + 4 * entry;
    RGBQUAD& out = palette16[i];
    out.rgbRed = rgba[0];
    out.rgbGreen = rgba[1];
    out.rgbBlue = rgba[2];
    // The fourth byte is doubled, e.g. 64 gives 128; 128 maps to 255 instead of 256 wrapping to 0.
    out.rgbReserved = rgba[3] == 128 ? 255 : static_cast<uint8_t>(rgba[3] * 2);
  }
}

int LoadFontPalette(CFileSystem& files, const std::string& folder, int which, RGBQUAD* palette16) {
  // 0 selects the San9 palette file, 1 the San10 one.
  if (which != 0 && which != 1) return -1;
  // The folder is joined directly, so it must already end with a separator.
  const std::string path = folder + (which == 0 ? kSan9PaletteName : kSan10PaletteName);
  std::unique_ptr<CAbstractFile> file = files.OpenFile(path.c_str(), FSO_READ);
  if (!file) {
    ReportFailure("font palette", "cannot open " + path);
    return -1;
  }
  std::array<uint8_t, kFontPaletteFileBytes> bytes{};
  // A file shorter than 128 bytes fails; bytes beyond them are ignored.
  if (!TryReadExactAt(*file, 0, bytes.data(), bytes.size())) {
    ReportFailureAt("font palette", 0, path + " holds fewer than 128 bytes");
    return -1;
  }
  BuildFontPalette(bytes, palette16);
  return 1;
}

// ---------------------------------------------------------------------------

std::span<const GlyphSection> CGameFont_San9::Sections() { return kSan9Sections; }

int CGameFont_San9::Init(CAbstractFile*) {
  // San9 takes palette file 0 and its six sections as pictures.
  return InitFourBitFont(*this, pageCount, static_cast<uint32_t>(kSan9Sections.size()), 0, "San9 font");
}

PixelBuffer CGameFont_San9::LoadPicture(uint32_t picture, int32_t frame) {
  // Only San9 reverses the bits of its glyph bytes.
  return LoadFourBitGlyph(*this, kSan9Sections, pageCount, picture, frame, true, "San9 font");
}

std::span<const GlyphSection> CGameFont_San10::Sections() { return kSan10Sections; }

int CGameFont_San10::Init(CAbstractFile*) {
  return InitFourBitFont(*this, pageCount, static_cast<uint32_t>(kSan10Sections.size()), 1, "San10 font");
}

PixelBuffer CGameFont_San10::LoadPicture(uint32_t picture, int32_t frame) {
  return LoadFourBitGlyph(*this, kSan10Sections, pageCount, picture, frame, false, "San10 font");
}

}  // namespace zentrova
