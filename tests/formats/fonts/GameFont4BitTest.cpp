// The 4-bit font sources of San9 and San10: glyph sections and their frame
// counts, bit order, row padding, the palette file beside the font (found
// without regard to letter case, refused when short), and glyphs beyond
// the end of the file.
#include "formats/fonts/GameFont4Bit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/fonts/FontTestSupport.h"
#include "platform/ScratchFolder.h"
#include "support/GameFontWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using fonttest::FrameBytes;
using fonttest::OpenFont;
using testkit::FourBitFontKind;
using Bytes = std::vector<uint8_t>;

// Any kind other than kSan9 gets the San10 name; Put and Open both build their paths from it, so
// the stored font and the opened font always agree.
const char* FontName(FourBitFontKind kind) { return kind == FourBitFontKind::kSan9 ? "F_Font.s9" : "FontB.s10"; }
// The palette file stored beside the font, under the letter case given here; the palette failure
// test also checks that errorDetail names it.
const char* PaletteName(FourBitFontKind kind) { return kind == FourBitFontKind::kSan9 ? "p_font.s9" : "fontc.s10"; }

// The frame of glyph (picture, frame) as the writer's pattern draws it.
Bytes ExpectedFrame(const testkit::FourBitSection& section, uint32_t picture, uint32_t frame) {
  // Rows hold 4 bits a pixel and are rounded up to whole 32-bit words: a width of 6 gives 24 bits,
  // (24 + 31) / 32 = 1 word, a stride of 4 bytes; a width of 26 gives 104 bits, 4 words, 16 bytes.
  const size_t stride = (static_cast<size_t>(section.width) * 4 + 31) / 32 * 4;
  // Starts all zero so the nibbles can be ORed in and the padding bytes at the end of each row
  // stay zero, as RowsArePaddedWithZeros expects of the font.
  Bytes rows(stride * static_cast<size_t>(section.height), 0);
  for (int y = 0; y < section.height; ++y) {
    for (int x = 0; x < section.width; ++x) {
      const uint8_t value = testkit::FourBitPatternPixel(picture, frame, x, y);
      // Even x fills the high nibble and odd x the low one: value 5 at x = 0 and value 3 at x = 1
      // give the byte 0x53.
      rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 2] |=
          static_cast<uint8_t>(x % 2 == 0 ? value << 4 : value);
    }
  }
  return rows;
}

// Tests store their files with Put, or with files_.Add directly, before calling Open, which reads
// them back from that memory file system.
class Font4Bit : public ::testing::Test {
 protected:
  // Font and palette in /game/.
  void Put(FourBitFontKind kind, Bytes font, bool withPalette = true) {
    files_.Add(std::string("/game/") + FontName(kind), std::move(font));
    if (withPalette) {
      files_.Add(std::string("/game/") + PaletteName(kind), testkit::WriteFontPalette(testkit::SampleFontPalette()));
    }
  }

  // Picks the loader class by kind; result, when given, receives the open result, which the tests
  // compare with 1 for opened and 0 for refused.
  std::unique_ptr<CGameFont> Open(FourBitFontKind kind, int* result = nullptr) {
    const std::string path = std::string("/game/") + FontName(kind);
    if (kind == FourBitFontKind::kSan9) return OpenFont<CGameFont_San9>(files_, path, result);
    return OpenFont<CGameFont_San10>(files_, path, result);
  }

  test::MemoryFileSystem files_;
};

TEST_F(Font4Bit, EveryGlyphOfEverySectionIsWhereTheLayoutSays) {
  // Both kinds with one and with three pages, so the sections that grow with the pages change
  // length and every later section moves.
  for (const FourBitFontKind kind : {FourBitFontKind::kSan9, FourBitFontKind::kSan10}) {
    for (const uint8_t pages : {uint8_t{1}, uint8_t{3}}) {
      SCOPED_TRACE(std::string(FontName(kind)) + ", " + std::to_string(pages) + " pages");
      Put(kind, testkit::WriteFourBitFont(kind, pages, testkit::FourBitPatternPixel));
      int result = 0;
      auto font = Open(kind, &result);
      // errorDetail is streamed so that a refused font shows why.
      ASSERT_EQ(result, 1) << font->errorDetail.ToString();
      const std::vector<testkit::FourBitSection> sections = testkit::FourBitFontSections(kind);
      ASSERT_EQ(font->GetPictureCount(), sections.size());
      for (uint32_t picture = 0; picture < sections.size(); ++picture) {
        const uint32_t frames = testkit::FourBitGlyphCount(sections[picture], pages);
        // Probes the first, second, middle and last glyph; with 256 frames these are 0, 1, 128 and
        // 255.
        for (const uint32_t frame : {0u, 1u, frames / 2, frames - 1}) {
          SCOPED_TRACE("picture " + std::to_string(picture) + " frame " + std::to_string(frame));
          PixelBuffer pixels = font->LoadPicture(picture, static_cast<int32_t>(frame));
          ASSERT_NE(pixels, nullptr) << font->errorDetail.ToString();
          EXPECT_EQ(font->errorCode, kPicOk);
          EXPECT_EQ(font->GetFrameCount(picture), frames);
          EXPECT_EQ(font->header->bmiHeader.biBitCount, 4);
          EXPECT_EQ(font->header->bmiHeader.biWidth, sections[picture].width);
          // A negative height marks top-down rows in a BITMAPINFOHEADER, so the first row of the
          // buffer is the top of the glyph.
          EXPECT_EQ(font->header->bmiHeader.biHeight, -sections[picture].height);
          EXPECT_TRUE(IsValidHeader(*font->header));
          EXPECT_EQ(FrameBytes(pixels, *font), ExpectedFrame(sections[picture], picture, frame));
        }
        // One past the last frame gives no buffer, yet errorCode stays kPicOk: running out of
        // frames is not a read error.
        EXPECT_EQ(font->LoadPicture(picture, static_cast<int32_t>(frames)), nullptr);
        EXPECT_EQ(font->errorCode, kPicOk);
      }
    }
  }
}

TEST_F(Font4Bit, SectionStartsMatchTheTables) {
  const auto san9 = CGameFont_San9::Sections();
  const auto san10 = CGameFont_San10::Sections();
  for (const uint32_t p : {0u, 1u, 40u, 255u}) {
    SCOPED_TRACE("P = " + std::to_string(p));
    // Widened to 64 bits so that products such as 253440 * 255 are exact.
    const uint64_t P = p;
    // Each start is the 16-byte head plus the fixed sizes of earlier sections plus a multiple of P
    // for those that grow with the pages: San9 picture 1 starts at 36880 + 512 * P and picture 2
    // at 36880 + 74240 * P, so picture 1 holds 73728 bytes a page; with P = 1 picture 2 starts at
    // 111120.
    EXPECT_EQ(GlyphSectionStart(san9, 0, p), 16 + 512 * P);
    EXPECT_EQ(GlyphSectionStart(san9, 1, p), 16 + 512 * P + 36864);
    EXPECT_EQ(GlyphSectionStart(san9, 2, p), 36880 + 74240 * P);
    EXPECT_EQ(GlyphSectionStart(san9, 3, p), 36880 + 74240 * P + 16384);
    EXPECT_EQ(GlyphSectionStart(san9, 4, p), 53264 + 107008 * P);
    EXPECT_EQ(GlyphSectionStart(san9, 5, p), 53264 + 107008 * P + 9216);
    // Same rule for San10: where the P factor grows between neighbours the earlier picture grows
    // with the pages, where the constant grows its size is fixed.
    const uint64_t san10Starts[12] = {16 + 512 * P,        36880 + 512 * P,     83472 + 512 * P,
                                      83472 + 74240 * P,   83472 + 160768 * P,  99856 + 160768 * P,
                                      122896 + 160768 * P, 122896 + 193536 * P, 122896 + 235008 * P,
                                      132112 + 235008 * P, 146448 + 235008 * P, 146448 + 253440 * P};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(GlyphSectionStart(san10, i, p), san10Starts[i]) << "picture " << i;
  }
}

TEST_F(Font4Bit, San9WithoutPagesHasNoFullWidthGlyphs) {
  // With zero pages only the even pictures keep glyphs, 256 each; the odd sections are empty.
  Put(FourBitFontKind::kSan9, testkit::WriteFourBitFont(FourBitFontKind::kSan9, 0, testkit::FourBitPatternPixel));
  auto font = Open(FourBitFontKind::kSan9);
  ASSERT_EQ(font->GetPictureCount(), 6u);
  for (uint32_t picture = 0; picture < 6; ++picture) {
    SCOPED_TRACE("picture " + std::to_string(picture));
    PixelBuffer first = font->LoadPicture(picture, 0);
    if (picture % 2 == 0) {
      EXPECT_NE(first, nullptr);
      EXPECT_EQ(font->GetFrameCount(picture), 256u);
      EXPECT_NE(font->LoadPicture(picture, 255), nullptr);
      EXPECT_EQ(font->LoadPicture(picture, 256), nullptr);
    } else {
      // An empty section is not an error: LoadPicture gives nothing and errorCode stays kPicOk.
      EXPECT_EQ(first, nullptr);
      EXPECT_EQ(font->GetFrameCount(picture), 0u);
    }
    EXPECT_EQ(font->errorCode, kPicOk);
  }
}

// The frame index is compared unsigned: -1 is beyond every picture's frames.
TEST_F(Font4Bit, NegativeFramesAndPicturesBeyondTheCountGiveNothing) {
  Put(FourBitFontKind::kSan10, testkit::WriteFourBitFont(FourBitFontKind::kSan10, 1, testkit::FourBitPatternPixel));
  auto font = Open(FourBitFontKind::kSan10);
  ASSERT_NE(font->LoadPicture(0, 0), nullptr);
  // Read as unsigned, both values are at least 2^31, beyond any frame count here; picture 3 shows
  // that the rule is not special to picture 0.
  for (const int32_t frame : {-1, INT32_MIN}) {
    EXPECT_EQ(font->LoadPicture(0, frame), nullptr);
    EXPECT_EQ(font->LoadPicture(3, frame), nullptr);
  }
  // San10 has pictures 0 to 11, so 12 is the first one beyond the count.
  EXPECT_EQ(font->LoadPicture(12, 0), nullptr);
  EXPECT_EQ(font->errorCode, kPicOk);
}

// San9 stores every byte with its bits reversed, San10 as shown.
TEST_F(Font4Bit, San9ReversesTheBitsOfEveryByte) {
  for (const FourBitFontKind kind : {FourBitFontKind::kSan9, FourBitFontKind::kSan10}) {
    SCOPED_TRACE(FontName(kind));
    // An all-zero pattern leaves only the two bytes poked below nonzero.
    Bytes file = testkit::WriteFourBitFont(kind, 0, [](uint32_t, uint32_t, int, int) { return uint8_t{0}; });
    file[16] = 0x12;  // the first byte of glyph 0 of picture 0
    file[17] = 0x80;
    Put(kind, file);
    auto font = Open(kind);
    PixelBuffer pixels = font->LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr);
    // 0x12 is 00010010, which reversed reads 01001000, 0x48; 0x80 reversed is 0x01.
    if (kind == FourBitFontKind::kSan9) {
      EXPECT_EQ(pixels[0], 0x48);  // pixels 4 and 8
      EXPECT_EQ(pixels[1], 0x01);
    } else {
      EXPECT_EQ(pixels[0], 0x12);  // pixels 1 and 2
      EXPECT_EQ(pixels[1], 0x80);
    }
  }
}

// Rows of w / 2 bytes are padded to 4 with zero bytes.
TEST_F(Font4Bit, RowsArePaddedWithZeros) {
  // Every pixel is 15, so each data byte is 0xFF and any nonzero padding byte would show.
  Put(FourBitFontKind::kSan9,
      testkit::WriteFourBitFont(FourBitFontKind::kSan9, 0, [](uint32_t, uint32_t, int, int) { return uint8_t{15}; }));
  auto font = Open(FourBitFontKind::kSan9);
  PixelBuffer pixels = font->LoadPicture(4, 9);  // 6 x 12: 3 bytes a row, stride 4
  ASSERT_NE(pixels, nullptr);
  // Twelve rows at the 4-byte stride: 48 bytes, padding included.
  ASSERT_EQ(font->header->bmiHeader.biSizeImage, 48u);
  for (int row = 0; row < 12; ++row) {
    // Three data bytes carry the six pixels; the fourth byte is padding.
    EXPECT_EQ((Bytes(pixels.get() + row * 4, pixels.get() + row * 4 + 4)), (Bytes{0xFF, 0xFF, 0xFF, 0})) << row;
  }
}

TEST_F(Font4Bit, PaletteTakesEntriesZeroToSevenAndSixteenToTwentyThree) {
  std::array<testkit::FontPaletteEntry, 32> entries{};
  // Red i + 1 and green 100 + i make each file entry recognisable by its colour; alpha starts at
  // 0.
  for (uint8_t i = 0; i < 32; ++i) entries[i] = {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(100 + i), 200, 0};
  // Alpha 128 maps to 255 and any other value doubles: 64 gives 128, 127 gives 254, 1 gives 2, 0
  // stays 0.
  entries[0].alpha = 128;
  entries[1].alpha = 64;
  entries[2].alpha = 0;
  entries[3].alpha = 127;
  entries[16].alpha = 128;
  entries[23].alpha = 1;
  entries[8].alpha = 128;  // not used
  files_.Add("/game/F_Font.s9", testkit::WriteFourBitFont(FourBitFontKind::kSan9, 0, testkit::FourBitPatternPixel));
  files_.Add("/game/p_font.s9", testkit::WriteFontPalette(entries));
  int result = 0;
  auto font = Open(FourBitFontKind::kSan9, &result);
  ASSERT_EQ(result, 1);
  const RGBQUAD* palette = font->header->bmiColors;
  EXPECT_EQ(palette[0].rgbReserved, 255);  // 128
  EXPECT_EQ(palette[1].rgbReserved, 128);  // 64
  EXPECT_EQ(palette[2].rgbReserved, 0);    // 0
  EXPECT_EQ(palette[3].rgbReserved, 254);  // 127
  EXPECT_EQ(palette[8].rgbReserved, 255);  // file entry 16
  EXPECT_EQ(palette[15].rgbReserved, 2);   // file entry 23
  for (uint32_t i = 0; i < 16; ++i) {
    // Colours 0 to 7 come from entries 0 to 7 and colours 8 to 15 from entries 16 to 23: colour 8
    // takes entry 16, colour 15 entry 23.
    const uint32_t entry = i < 8 ? i : i + 8;
    EXPECT_EQ(palette[i].rgbRed, entry + 1) << i;
    EXPECT_EQ(palette[i].rgbGreen, 100 + entry) << i;
    EXPECT_EQ(palette[i].rgbBlue, 200) << i;
  }
  // Every frame keeps it.
  ASSERT_NE(font->LoadPicture(2, 5), nullptr);
  // Colour 15 is file entry 23, whose red is 23 + 1 = 24, so loading a frame left the palette in
  // the header.
  EXPECT_EQ(font->header->bmiColors[15].rgbRed, 24);
  // Sixteen colours, one for each 4-bit index.
  EXPECT_EQ(PaletteCount(*font->header), 16u);
}

TEST_F(Font4Bit, AMissingOrShortPaletteFileKeepsTheFontShut) {
  for (const FourBitFontKind kind : {FourBitFontKind::kSan9, FourBitFontKind::kSan10}) {
    // 0 means no palette file is written at all; 127 bytes gives a palette file that is too short.
    for (const size_t paletteBytes : {size_t{0}, size_t{127}}) {
      SCOPED_TRACE(std::string(FontName(kind)) + ", palette of " + std::to_string(paletteBytes) + " bytes");
      test::MemoryFileSystem files;
      files.Add(std::string("/game/") + FontName(kind),
                testkit::WriteFourBitFont(kind, 1, testkit::FourBitPatternPixel));
      if (paletteBytes != 0) files.Add(std::string("/game/") + PaletteName(kind), Bytes(paletteBytes, 0x40));
      // The other font's palette file does not count.
      files.Add(std::string("/game/") +
                    PaletteName(kind == FourBitFontKind::kSan9 ? FourBitFontKind::kSan10 : FourBitFontKind::kSan9),
                testkit::WriteFontPalette(testkit::SampleFontPalette()));
      // Starts at 1 so that a 0 afterwards shows that Open wrote the refusal.
      int result = 1;
      std::unique_ptr<CGameFont> font;
      if (kind == FourBitFontKind::kSan9) {
        font = OpenFont<CGameFont_San9>(files, std::string("/game/") + FontName(kind), &result);
      } else {
        font = OpenFont<CGameFont_San10>(files, std::string("/game/") + FontName(kind), &result);
      }
      EXPECT_EQ(result, 0);
      EXPECT_EQ(font->errorCode, kPicPaletteFailed);
      EXPECT_STREQ(font->GetErrorText(), "缺少调色板");
      // The detail names the palette file that was looked for, not the font file.
      EXPECT_NE(font->errorDetail.ToString().find(PaletteName(kind)), std::string::npos)
          << font->errorDetail.ToString();
      // A refused font offers no pictures.
      EXPECT_EQ(font->GetPictureCount(), 0u);
    }
  }
}

// Game folders copied from Windows differ in letter case from the names
// the fonts look for.
TEST(Font4BitOnDisk, ThePaletteIsFoundWhateverItsLetterCase) {
  // A real folder rather than the memory file system, so the names are matched against actual
  // directory entries.
  platform::testing::ScratchFolder scratch;
  const Bytes font = testkit::WriteFourBitFont(FourBitFontKind::kSan10, 1, testkit::FourBitPatternPixel);
  // Both names differ in letter case from those given by FontName and PaletteName.
  const std::string path = scratch.WriteFile("SAN10/FONTB.S10", std::string(font.begin(), font.end()));
  const Bytes palette = testkit::WriteFontPalette(testkit::SampleFontPalette());
  scratch.WriteFile("SAN10/FontC.S10", std::string(palette.begin(), palette.end()));
  // OpenFile and then Init, in that order; the checks below read the state the two calls leave.
  CGameFont_San10 source;
  ASSERT_EQ(source.OpenFile(path.c_str()), 1);
  ASSERT_EQ(source.Init(nullptr), 1) << source.errorDetail.ToString();
  EXPECT_EQ(source.pageCount, 1u);
  // Colour 0 takes its green from the sample palette, which shows that FontC.S10 was read.
  EXPECT_EQ(source.header->bmiColors[0].rgbGreen, 255);
  // With one page, the last San10 picture still loads its frame 255.
  EXPECT_NE(source.LoadPicture(11, 255), nullptr);
}

// Glyphs the header promises but the file does not hold: no frame, code 6,
// and the glyphs before them still show.
TEST_F(Font4Bit, GlyphsBeyondTheEndOfTheFileGiveNoFrame) {
  for (const FourBitFontKind kind : {FourBitFontKind::kSan9, FourBitFontKind::kSan10}) {
    SCOPED_TRACE(FontName(kind));
    Bytes file = testkit::WriteFourBitFont(kind, 2, testkit::FourBitPatternPixel);
    const std::vector<testkit::FourBitSection> sections = testkit::FourBitFontSections(kind);
    // Cut in the middle of glyph 10 of picture 1.
    const uint64_t glyphBytes = static_cast<uint64_t>(sections[1].width) * sections[1].height / 2;
    const uint64_t start = kind == FourBitFontKind::kSan9 ? GlyphSectionStart(CGameFont_San9::Sections(), 1, 2)
                                                          : GlyphSectionStart(CGameFont_San10::Sections(), 1, 2);
    // Keeps glyphs 0 to 9 of picture 1 whole and half of glyph 10; every later picture lies past
    // the cut.
    file.resize(start + 10 * glyphBytes + glyphBytes / 2);
    Put(kind, file);
    auto font = Open(kind);
    ASSERT_NE(font->LoadPicture(1, 9), nullptr);
    EXPECT_EQ(font->LoadPicture(1, 10), nullptr);
    EXPECT_EQ(font->errorCode, kPicReadFailed);
    // The offset is where glyph 10 begins, not where the file ends.
    EXPECT_EQ(font->errorDetail.offset, start + 10 * glyphBytes);
    EXPECT_EQ(font->LoadPicture(1, 11), nullptr);
    // Picture 5 lies wholly past the cut, so it fails the same way.
    EXPECT_EQ(font->LoadPicture(5, 0), nullptr);
    EXPECT_EQ(font->errorCode, kPicReadFailed);
    // Picture 0 lies before the cut; a good load sets errorCode back to kPicOk, so the code
    // describes only the latest call.
    EXPECT_NE(font->LoadPicture(0, 255), nullptr);
    EXPECT_EQ(font->errorCode, kPicOk);
  }
}

// The largest page count: offsets beyond 32 bits of a 16-bit product stay
// exact, and a tiny file gives code 6 instead of a frame.
TEST_F(Font4Bit, TheLargestPageCountOverATinyFile) {
  // Only the 16-byte head; byte 1 set to 255 gives the largest page count, seen below as 256 * 255
  // frames for picture 11.
  Bytes file(16, 0);
  file[1] = 255;
  Put(FourBitFontKind::kSan10, file);
  int result = 0;
  auto font = Open(FourBitFontKind::kSan10, &result);
  // Opening succeeds on the head alone; the missing glyphs only fail when one is loaded.
  ASSERT_EQ(result, 1);
  EXPECT_EQ(font->LoadPicture(11, 256 * 255 - 1), nullptr);
  EXPECT_EQ(font->GetFrameCount(11), 256u * 255);
  EXPECT_EQ(font->errorCode, kPicReadFailed);
  // Frame 65279 of 98-byte glyphs: 146448 + 64627200 + 6397342 = 71170990, computed in unsigned
  // long long.
  EXPECT_EQ(font->errorDetail.offset, 146448 + 253440ull * 255 + (256ull * 255 - 1) * 98);
}

TEST_F(Font4Bit, AFileShorterThanItsHeaderDoesNotOpen) {
  // One byte, shorter than the 16-byte head, so opening fails with a read error.
  Put(FourBitFontKind::kSan9, Bytes{0x00});
  int result = 1;
  auto font = Open(FourBitFontKind::kSan9, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(font->errorCode, kPicReadFailed);
}

}  // namespace
}  // namespace zentrova
