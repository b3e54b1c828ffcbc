// The 1-bit font sources: San5 layouts by file size, the fixed-size SanBF
// and MagicWin fonts, the SanBF name test, frames, palette and glyphs that
// cannot be read whole.
#include "formats/fonts/GameFont1Bit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/fonts/FontTestSupport.h"
#include "support/GameFontWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using fonttest::FrameBytes;
using fonttest::OpenFont;
using testkit::Glyph1Bit;
using Bytes = std::vector<uint8_t>;

// The frame rows of a glyph of `rowBytes` bytes a row stored at `offset`.
Bytes ExpectedRows(const Bytes& file, uint64_t offset, uint32_t rowBytes, uint32_t rows) {
  // Frame rows are 4 bytes apart: each glyph row of `rowBytes` file bytes goes to the start of its
  // frame row and the rest stays 0, so a 16-pixel row is 2 file bytes then 2 zeros, a 24-pixel row
  // 3 bytes then 1 zero.
  Bytes frame(size_t{rows} * 4, 0);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t b = 0; b < rowBytes; ++b) frame[r * 4 + b] = file[offset + r * rowBytes + b];
  }
  return frame;
}

// Seeds start at 1, so each glyph of the list gets a pattern of its own and a glyph read from the
// wrong place shows.
std::vector<Glyph1Bit> Glyphs(int width, int height, uint32_t count) {
  std::vector<Glyph1Bit> glyphs;
  for (uint32_t i = 0; i < count; ++i) glyphs.push_back(testkit::PatternGlyph1Bit(width, height, i + 1));
  return glyphs;
}

// Fonts opened here read through `files_`, so the fixture's memory file system must outlive every
// font a test keeps.
class Font1Bit : public ::testing::Test {
 protected:
  template <typename Font>
  std::unique_ptr<Font> Open(const std::string& name, Bytes bytes, int* result = nullptr) {
    files_.Add("/game/" + name, std::move(bytes));
    return OpenFont<Font>(files_, "/game/" + name, result);
  }

  test::MemoryFileSystem files_;
};

struct San5Case {
  uint64_t size;
  uint32_t glyphs;
  int width;   // of glyph 0
  int height;  // of glyph 0
};

// 14336 bytes give 8x8 glyphs of 8 bytes (14336 / 8 = 1792); 14336 + 28 does not, and gives 513
// glyphs of 28 bytes; 2827 gives 100 with 27 bytes left over, and 27 bytes give none.
TEST_F(Font1Bit, San5GlyphCountsFollowTheFileSize) {
  for (const San5Case& c : {San5Case{14336, 1792, 8, 8}, San5Case{34500, 1150, 16, 14}, San5Case{384704, 13739, 16, 14},
                            San5Case{30, 1, 16, 14}, San5Case{27, 0, 0, 0}, San5Case{28 * 100 + 27, 100, 16, 14},
                            San5Case{14336 + 28, 513, 16, 14}}) {
    SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
    int result = 0;
    auto font = Open<CGameFont_San5>("FONT.16P", test::PatternBytes(c.size, 7), &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(font->GetPictureCount(), c.glyphs);
    // The index equal to the count is one past the last glyph and gives no frame.
    EXPECT_EQ(font->LoadPicture(c.glyphs, 0), nullptr);
    if (c.glyphs == 0) continue;
    PixelBuffer pixels = font->LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr) << font->errorDetail.ToString();
    EXPECT_EQ(font->header->bmiHeader.biWidth, c.width);
    // A negative height marks the frame's rows as stored top row first.
    EXPECT_EQ(font->header->bmiHeader.biHeight, -c.height);
  }
}

struct San5Glyph {
  uint64_t size;
  uint32_t glyph;
  uint64_t offset;  // where its rows start
  int width;
  int height;
};

TEST_F(Font1Bit, San5GlyphsLieWhereTheLayoutOfTheirSizeSays) {
  // In the 384704-byte layout glyphs 0 to 13735 are 28-byte 16x14 glyphs and the last three are
  // 32-byte 16x16 glyphs: 13736 x 28 = 384608, and 384608 + 3 x 32 = 384704.
  for (const San5Glyph& c : {
           San5Glyph{14336, 0, 0, 8, 8},
           San5Glyph{14336, 1791, 14336 - 8, 8, 8},  // the last 8 bytes
           San5Glyph{34500, 0, 2, 16, 14},           // bytes 2 to 29
           San5Glyph{34500, 1149, 34500 - 28, 16, 14},
           San5Glyph{384704, 13735, 13735 * 28, 16, 14},
           San5Glyph{384704, 13736, 13736 * 28, 16, 16},
           San5Glyph{384704, 13738, 384704 - 32, 16, 16},  // ends at the end of the file
           San5Glyph{30, 0, 0, 16, 14},
       }) {
    SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes, glyph " + std::to_string(c.glyph));
    const Bytes file = test::PatternBytes(c.size, 11);
    auto font = Open<CGameFont_San5>("Font.16p", file);
    PixelBuffer pixels = font->LoadPicture(c.glyph, 0);
    ASSERT_NE(pixels, nullptr) << font->errorDetail.ToString();
    EXPECT_EQ(font->header->bmiHeader.biBitCount, 1);
    EXPECT_EQ(font->header->bmiHeader.biWidth, c.width);
    EXPECT_EQ(font->header->bmiHeader.biHeight, -c.height);
    // The row width in bytes is the glyph width / 8: 1 for 8 pixels, 2 for 16.
    EXPECT_EQ(FrameBytes(pixels, *font),
              ExpectedRows(file, c.offset, static_cast<uint32_t>(c.width) / 8, static_cast<uint32_t>(c.height)));
  }
}

// Five 16x14 glyphs written back to back make 140 bytes, which the size rule reads as five 28-byte
// glyphs.
TEST_F(Font1Bit, San5ShowsTheGlyphsItWasWrittenWith) {
  const std::vector<Glyph1Bit> glyphs = Glyphs(16, 14, 5);
  auto font = Open<CGameFont_San5>("demo.16p", testkit::WriteFixedFont1Bit(glyphs));
  ASSERT_EQ(font->GetPictureCount(), glyphs.size());
  for (uint32_t i = 0; i < glyphs.size(); ++i) {
    PixelBuffer pixels = font->LoadPicture(i, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(font->GetFrameCount(i), 1u);
    EXPECT_EQ(FrameBytes(pixels, *font), testkit::Glyph1BitFrameRows(glyphs[i])) << "glyph " << i;
  }
}

// Ink is black on white and the frame carries no transparency: the two
// entries' fourth bytes are 0, so views and writers draw it opaque.
TEST_F(Font1Bit, GlyphFramesAreOpaqueBlackOnWhite) {
  auto font = Open<CGameFont_MagicWin16>("A.16", testkit::WriteFixedFont1Bit(Glyphs(16, 16, 1)));
  PixelBuffer pixels = font->LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr);
  const FrameHeader& h = *font->header;
  // The frame header must pass IsValidHeader and carry exactly two palette entries, index 0 for
  // clear bits and 1 for set bits.
  EXPECT_TRUE(IsValidHeader(h));
  EXPECT_EQ(PaletteCount(h), 2u);
  const RGBQUAD white = h.bmiColors[0];
  const RGBQUAD black = h.bmiColors[1];
  EXPECT_EQ((std::vector<int>{white.rgbRed, white.rgbGreen, white.rgbBlue, white.rgbReserved}),
            (std::vector<int>{255, 255, 255, 0}));
  EXPECT_EQ((std::vector<int>{black.rgbRed, black.rgbGreen, black.rgbBlue, black.rgbReserved}),
            (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(HasAlpha(h));
}

TEST_F(Font1Bit, MagicWinCountsWholeGlyphsOnly) {
  {
    Bytes file = testkit::WriteFixedFont1Bit(Glyphs(16, 16, 3));
    file.resize(100, 0xEE);  // 3 glyphs and 4 bytes
    auto font = Open<CGameFont_MagicWin16>("A.16", file);
    ASSERT_EQ(font->GetPictureCount(), 3u);
    // The glyph size is fixed by the class: the answer is 16 whatever the arguments, even for an
    // index past the three glyphs.
    EXPECT_EQ(font->GlyphWidth(0, 0), 16);
    EXPECT_EQ(font->GlyphHeight(7, 3), 16);
    const std::vector<Glyph1Bit> glyphs = Glyphs(16, 16, 3);
    PixelBuffer pixels = font->LoadPicture(2, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(FrameBytes(pixels, *font), testkit::Glyph1BitFrameRows(glyphs[2]));
  }
  {
    Bytes file = testkit::WriteFixedFont1Bit(Glyphs(24, 24, 1));
    // A 24x24 glyph takes 72 bytes, so 143 bytes are one byte short of a second glyph and the
    // count stays 1.
    file.resize(143, 0xEE);  // one glyph and 71 bytes
    auto font = Open<CGameFont_MagicWin24>("A.24", file);
    ASSERT_EQ(font->GetPictureCount(), 1u);
    PixelBuffer pixels = font->LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(font->header->bmiHeader.biWidth, 24);
    EXPECT_EQ(font->header->bmiHeader.biHeight, -24);
    EXPECT_EQ(FrameBytes(pixels, *font), testkit::Glyph1BitFrameRows(Glyphs(24, 24, 1)[0]));
    EXPECT_EQ(font->LoadPicture(1, 0), nullptr);
  }
}

struct NameCase {
  const char* path;
  uint32_t glyphSize;  // 0: refused
};

// The name test looks at the file's own name, not at the folders above it,
// and counts characters, not bytes.
TEST_F(Font1Bit, SanBFTakesTheGlyphSizeFromTheFileName) {
  // 12 and 16 open; 14, one digit, three digits and a non-digit are refused, as is a digit pair
  // that sits only in a folder name.
  for (const NameCase& c : {
           NameCase{"/game/FONT12.FNT", 12},
           NameCase{"/game/FONT16.FNT", 16},
           NameCase{"/a longer folder/with more/font16.fnt", 16},
           NameCase{"C:\\Games\\SanBF\\ABCD12.XYZ", 12},
           NameCase{"/game/\xE5\xAD\x97\xE4\xBD\x93\xE5\xAD\x97\xE4\xBD\x93"
                    "16.FNT",
                    16},  // four CJK characters, then "16.FNT"
           NameCase{"/game/FONT14.FNT", 0},
           NameCase{"/game/FONT1.FNT", 0},
           NameCase{"/game/FONT016.FNT", 0},
           NameCase{"/game/FONT0<.FNT", 0},  // 0 x 10 + 12, but not a digit
           NameCase{"/FONT16.FNT/FONT.FNT", 0},
       }) {
    SCOPED_TRACE(c.path);
    const Bytes file = testkit::WriteFixedFont1Bit(Glyphs(16, 16, 2));
    files_.Add(c.path, file);
    int result = 0;
    auto font = OpenFont<CGameFont_SanBF>(files_, c.path, &result);
    if (c.glyphSize == 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(font->errorCode, kPicReadFailed);
      // A refused name fails with kPicReadFailed and that code's text, and leaves no glyphs.
      EXPECT_STREQ(font->GetErrorText(), "读取数据失败");
      EXPECT_EQ(font->GetPictureCount(), 0u);
      continue;
    }
    ASSERT_EQ(result, 1) << font->errorDetail.ToString();
    EXPECT_EQ(font->glyphSize, c.glyphSize);
    // The file is two 16x16 glyphs, 64 bytes; read as 12-pixel glyphs of 12 x 12 / 8 = 18 bytes it
    // holds 64 / 18 = 3 whole glyphs with 10 bytes left over.
    EXPECT_EQ(font->GetPictureCount(), 64u / (c.glyphSize * c.glyphSize / 8));
  }
  // The parse itself yields any two-digit value, 99 here; only the open limits the size to 12 or
  // 16.
  EXPECT_EQ(CGameFont_SanBF::GlyphSizeFromName("FONT99.FNT"), 99u);
  EXPECT_EQ(CGameFont_SanBF::GlyphSizeFromName("FONT0<.FNT"), 0u);
}

TEST_F(Font1Bit, SanBFShowsItsGlyphs) {
  for (const int size : {12, 16}) {
    SCOPED_TRACE("glyph size " + std::to_string(size));
    const std::vector<Glyph1Bit> glyphs = Glyphs(size, size, 3);
    Bytes file = testkit::WriteFixedFont1Bit(glyphs);
    // Three glyphs take 54 bytes at size 12 and 96 at size 16; 17 more bytes are less than one
    // glyph of either (18 or 32), so the count stays 3.
    ASSERT_EQ(file.size(), 3u * size * size / 8);
    file.resize(file.size() + 17, 0x55);  // less than a glyph more
    auto font = Open<CGameFont_SanBF>("FONT" + std::to_string(size) + ".FNT", file);
    ASSERT_EQ(font->GetPictureCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      PixelBuffer pixels = font->LoadPicture(i, 0);
      ASSERT_NE(pixels, nullptr) << font->errorDetail.ToString();
      EXPECT_EQ(font->header->bmiHeader.biWidth, size);
      EXPECT_EQ(font->header->bmiHeader.biHeight, -size);
      EXPECT_EQ(FrameBytes(pixels, *font), testkit::Glyph1BitFrameRows(glyphs[i])) << "glyph " << i;
    }
  }
}

TEST_F(Font1Bit, OnlyFrameZeroOfAGlyphExists) {
  auto font = Open<CGameFont_San5>("A.16P", testkit::WriteFixedFont1Bit(Glyphs(16, 14, 2)));
  ASSERT_NE(font->LoadPicture(1, 0), nullptr);
  EXPECT_EQ(font->errorCode, kPicOk);
  // A frame other than 0 gives no buffer but sets no error: errorCode stays kPicOk after a
  // successful load.
  for (const int32_t frame : {1, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(font->LoadPicture(0, frame), nullptr) << frame;
    EXPECT_EQ(font->errorCode, kPicOk);
  }
  EXPECT_EQ(font->LoadPicture(2, 0), nullptr);
  // UINT32_MAX must not wrap round to a valid glyph, and an index out of range is no error either.
  EXPECT_EQ(font->LoadPicture(UINT32_MAX, 0), nullptr);
  EXPECT_EQ(font->errorCode, kPicOk);

  auto fixed = Open<CGameFont_MagicWin16>("B.16", testkit::WriteFixedFont1Bit(Glyphs(16, 16, 1)));
  EXPECT_EQ(fixed->LoadPicture(0, 1), nullptr);
  EXPECT_EQ(fixed->LoadPicture(0, -1), nullptr);
  EXPECT_NE(fixed->LoadPicture(0, 0), nullptr);
}

// Serves one file whose reads stop short of the size it reports, as a file
// that shrinks after it was opened.
class ShrinkingFileSystem : public CFileSystem {
 public:
  // `readable` is how many bytes reads deliver; the reported size stays that of `bytes`, so the
  // glyph count is taken from the full size.
  ShrinkingFileSystem(Bytes bytes, uint64_t readable) : bytes_(std::move(bytes)), readable_(readable) {}
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    // Only plain reading opens; any other flags give no file.
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto file = std::make_unique<test::ShortReadFile>(bytes_, readable_);
    file->owner = this;
    file->info = std::make_unique<CFileInfo_Default>(name);
    return file;
  }

 private:
  Bytes bytes_;
  uint64_t readable_;
};

// A glyph the file cannot deliver whole gives no frame and code 6; it never
// shows bytes that were not read.
TEST_F(Font1Bit, GlyphsThatCannotBeReadWholeGiveNoFrame) {
  {
    // Three 16x14 glyphs report 84 bytes but reads stop at 48: glyph 0 (bytes 0 to 27) is whole,
    // glyph 1 starts at 28 and gets only 20 of its 28 bytes, and glyph 2 at 56 gets none.
    ShrinkingFileSystem files(testkit::WriteFixedFont1Bit(Glyphs(16, 14, 3)), 28 + 20);
    auto font = OpenFont<CGameFont_San5>(files, "/game/A.16P");
    ASSERT_EQ(font->GetPictureCount(), 3u);
    EXPECT_NE(font->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(font->LoadPicture(1, 0), nullptr);
    EXPECT_EQ(font->errorCode, kPicReadFailed);
    EXPECT_TRUE(font->errorDetail.hasOffset);
    EXPECT_EQ(font->errorDetail.offset, 28u);
    EXPECT_EQ(font->LoadPicture(2, 0), nullptr);
    EXPECT_EQ(font->errorCode, kPicReadFailed);
    // A later good read clears the failure: errorCode returns to kPicOk.
    EXPECT_NE(font->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(font->errorCode, kPicOk);
  }
  {
    // 12x12 glyphs take 18 bytes; 35 readable bytes are glyph 0 and 17 bytes of glyph 1, one
    // short, so the failure is at offset 18.
    ShrinkingFileSystem files(testkit::WriteFixedFont1Bit(Glyphs(12, 12, 2)), 18 + 17);
    auto font = OpenFont<CGameFont_SanBF>(files, "/game/FONT12.FNT");
    ASSERT_EQ(font->GetPictureCount(), 2u);
    EXPECT_NE(font->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(font->LoadPicture(1, 0), nullptr);
    EXPECT_EQ(font->errorCode, kPicReadFailed);
    EXPECT_EQ(font->errorDetail.offset, 18u);
  }
}

// A read-only file of 6 GiB whose bytes are computed from their position,
// the bits above 32 included, so that a glyph read at an offset cut to 32
// bits would show other bytes.
class HugeFile : public CAbstractFile64 {
 public:
  static constexpr uint64_t kSize = 6ull << 30;
  // The last term is 0 below 4 GiB and 0x5B from 4 to 8 GiB, while shifting p by 2^32 leaves the
  // low 8 bits of p and p >> 8 unchanged, so ByteAt(p + 2^32) is ByteAt(p) ^ 0x5B and a cut offset
  // reads other bytes.
  static uint8_t ByteAt(uint64_t p) { return static_cast<uint8_t>(p ^ (p >> 8) ^ ((p >> 32) * 0x5B)); }

  // Copies up to `count` bytes, stops at kSize and returns how many were copied; the position
  // moves by that many.
  uint32_t Read(void* buffer, uint32_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t n = 0;
    for (; n < count && position_ < kSize; ++n) out[n] = ByteAt(position_++);
    return n;
  }
  uint32_t Write(const void*, uint32_t) override { return 0; }
  bool SeekBegin64(int64_t distance) override {
    // A negative target or one past kSize fails and leaves the position as it was; exactly kSize
    // is allowed, where reads give 0 bytes.
    if (distance < 0 || static_cast<uint64_t>(distance) > kSize) return false;
    position_ = static_cast<uint64_t>(distance);
    return true;
  }
  bool SeekCurrent64(int64_t distance) override { return SeekBegin64(static_cast<int64_t>(position_) + distance); }
  // The distance counts back from the end: SeekEnd64(0) lands at kSize and SeekEnd64(28) 28 bytes
  // before it.
  bool SeekEnd64(int64_t distance) override { return SeekBegin64(static_cast<int64_t>(kSize) - distance); }
  uint64_t GetPosition64() override { return position_; }
  uint64_t GetSize64() override { return kSize; }
  // Writing and resizing always fail.
  bool SetSize64(uint64_t) override { return false; }

 private:
  uint64_t position_ = 0;
};

class HugeFileSystem : public CFileSystem {
 public:
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto file = std::make_unique<HugeFile>();
    file->owner = this;
    file->info = std::make_unique<CFileInfo_Default>(name);
    return file;
  }
};

// Glyph counts and offsets of files beyond 4 GiB are exact.
TEST(Font1BitHugeFile, GlyphsBeyondFourGibibytesAreReadWhereTheyLie) {
  HugeFileSystem files;
  struct Case {
    // Held as CGameFont so the three font classes share one loop.
    std::unique_ptr<CGameFont> font;
    uint32_t glyphBytes;
    int width;
    int height;
  };
  std::vector<Case> cases;
  cases.push_back({OpenFont<CGameFont_San5>(files, "/game/HUGE.16P"), 28, 16, 14});
  cases.push_back({OpenFont<CGameFont_MagicWin24>(files, "/game/HUGE.24"), 72, 24, 24});
  cases.push_back({OpenFont<CGameFont_SanBF>(files, "/game/FONT16.FNT"), 32, 16, 16});
  for (Case& c : cases) {
    SCOPED_TRACE(c.glyphBytes);
    // Whole glyphs only: 6 GiB is 6442450944 bytes, so 28-byte glyphs give 230087533 with 20 bytes
    // over, 72-byte glyphs 89478485, and 32-byte glyphs exactly 201326592.
    const uint64_t count = HugeFile::kSize / c.glyphBytes;
    ASSERT_EQ(c.font->GetPictureCount(), count);
    // Each count is below 2^32, so the cast below keeps the index; both glyphs lie past 4 GiB,
    // e.g. the last 28-byte glyph at 230087532 x 28 = 6442450896.
    for (const uint64_t glyph : {count - 1, count * 3 / 4 + 12345}) {
      PixelBuffer pixels = c.font->LoadPicture(static_cast<uint32_t>(glyph), 0);
      ASSERT_NE(pixels, nullptr) << c.font->errorDetail.ToString();
      const uint64_t offset = glyph * c.glyphBytes;
      // Without this the case could pass with offsets that 32 bits still hold.
      ASSERT_GT(offset, uint64_t{UINT32_MAX});
      Bytes file(c.glyphBytes);
      // The expected bytes come from ByteAt at the full 64-bit offset, not from reading the file.
      for (uint32_t i = 0; i < c.glyphBytes; ++i) file[i] = HugeFile::ByteAt(offset + i);
      EXPECT_EQ(FrameBytes(pixels, *c.font),
                ExpectedRows(file, 0, static_cast<uint32_t>(c.width) / 8, static_cast<uint32_t>(c.height)));
    }
  }
}

TEST(Font1BitGlyphs, BitStreamRowsOfTwelvePixels) {
  // Row 0 is the first 12 bits, row 1 the next 12: 0xAB 0xCD 0xEF gives
  // rows 0xABC and 0xDEF.
  uint8_t glyph[18] = {0xAB, 0xCD, 0xEF};
  // Rows follow each other in the bit stream and each lands at the start of its own 4-byte frame
  // row, high bits first, with the 4 unused low bits of its second byte cleared.
  PixelBuffer pixels = BuildGlyph1BitFrame(glyph, 12, 12);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ((Bytes(pixels.get(), pixels.get() + 8)), (Bytes{0xAB, 0xC0, 0, 0, 0xDE, 0xF0, 0, 0}));
  // The size counts bits, not rounded rows: 12 x 12 / 8 = 18 bytes, where byte-aligned rows would
  // take 24; 24 x 24 / 8 = 72.
  EXPECT_EQ(Glyph1BitBytes(12, 12), 18u);
  EXPECT_EQ(Glyph1BitBytes(24, 24), 72u);
  // A width of 33 gives no buffer at all rather than a partial frame.
  EXPECT_EQ(BuildGlyph1BitFrame(glyph, 33, 1), nullptr);
}

}  // namespace
}  // namespace zentrova
