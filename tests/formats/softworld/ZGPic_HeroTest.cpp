// The HERODISK picture source: every kind of entry of one disk image, the
// head tests in their order, and the entries refused.
#include "formats/softworld/ZGPic_Hero.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "support/Drawing.h"
#include "support/SoftWorldWriters.h"
#include "support/StandardImageWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using testkit::Bytes;

Bytes Indices(int width, int height, uint8_t seed) {
  Bytes out(static_cast<size_t>(width) * height);
  // Every fourth index is 0, so each picture holds both zero and nonzero values. The mask test
  // depends on this.
  for (size_t k = 0; k < out.size(); ++k) out[k] = k % 4 == 0 ? 0 : static_cast<uint8_t>(seed + k);
  return out;
}

std::vector<uint16_t> Colours() {
  std::vector<uint16_t> colours(256);
  // Odd entries also set bit 15, so the palette check covers how Expand555 treats that bit.
  for (size_t k = 0; k < 256; ++k) colours[k] = static_cast<uint16_t>(k * 0x0421 + (k & 1) * 0x8000);
  return colours;
}

class ZGPic_Hero : public ::testing::Test {
 protected:
  // Opens the disk; the picture count Init gives (or -1).
  int Open(const testkit::HeroDiskWriter& disk) {
    files_.Add("/wulin/HERODISK", disk.Image());
    test::UseMemoryFiles(pic_, files_);
    // OpenFile and Init must both return 1. Otherwise the count is replaced by -1, so the
    // assertion fails with a count rather than a crash.
    if (pic_.OpenFile("/wulin/HERODISK") != 1 || pic_.Init(nullptr) != 1) return -1;
    return static_cast<int>(pic_.GetPictureCount());
  }
  // Loads a picture, expecting failure with `code` and `reason`.
  void ExpectRefused(uint32_t picture, int32_t code, const char* reason) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(pic_.LoadPicture(picture, 0), nullptr);
    EXPECT_EQ(pic_.errorCode, code) << pic_.errorDetail.ToString();
    EXPECT_NE(pic_.errorDetail.what.find(reason), std::string::npos) << pic_.errorDetail.ToString();
  }

  test::MemoryFileSystem files_;
  CZGPic_Hero pic_;
};

TEST_F(ZGPic_Hero, KindOneWidthTenHasItsPaletteAndRowsOfTwelveBytes) {
  testkit::HeroDiskWriter disk;
  const Bytes indices = Indices(10, 7, 40);
  disk.AddEntry(testkit::HeroPaletteEntry(10, 7, Colours(), indices), true);
  ASSERT_EQ(Open(disk), 1) << pic_.errorDetail.ToString();
  PixelBuffer pixels = pic_.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic_.errorDetail.ToString();
  const BITMAPINFOHEADER& h = pic_.header->bmiHeader;
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biWidth, 10);
  EXPECT_EQ(h.biHeight, -7);
  for (int y = 0; y < 7; ++y) {
    // Width 10 gives a 12-byte stride, so source row y lands at y × 12 in the output.
    for (int x = 0; x < 10; ++x) ASSERT_EQ(pixels[y * 12 + x], indices[y * 10 + x]) << x << "," << y;
  }
  const std::vector<uint16_t> colours = Colours();
  for (int k = 0; k < 256; ++k) {
    const uint32_t want = Expand555(colours[k]);
    const RGBQUAD& q = pic_.header->bmiColors[k];
    // The entry's bytes are packed with blue lowest and rgbReserved highest, which must equal
    // Expand555 of the stored colour.
    ASSERT_EQ(q.rgbBlue | q.rgbGreen << 8 | q.rgbRed << 16 | uint32_t{q.rgbReserved} << 24, want) << k;
  }
}

TEST_F(ZGPic_Hero, MasksAnd555PicturesAndAPlainKindOneImage) {
  testkit::HeroDiskWriter disk;
  const Bytes mask = Indices(6, 3, 1);
  // Kind 0 with run-coded rows decoded as a mask. No palette follows its head.
  Bytes maskEntry = testkit::HeroHead(6, 3, 0);
  const Bytes runs = testkit::EncodeHeroRuns(6, 3, mask, false);
  maskEntry.insert(maskEntry.end(), runs.begin(), runs.end());
  disk.AddEntry(maskEntry);
  std::vector<uint16_t> wide(3 * 2);
  for (size_t k = 0; k < wide.size(); ++k) wide[k] = static_cast<uint16_t>(0x1234 + 999 * k);
  // The 555 entry stores its 3 x 2 pixels as 12 bytes with no row padding.
  disk.AddEntry(testkit::Hero555Entry(3, 2, wide));
  // Kind 1 stored plainly: the image is as long as height x stride.
  Bytes plain = testkit::HeroHead(5, 2, 1);
  // The 16-byte head plus 512 palette bytes, filled with 0x11, come before the image.
  plain.resize(16 + 512, 0x11);
  // 16 bytes equals 2 rows of the 8-byte stride for width 5, so the image is copied plainly:
  // pixels[0] is 100 and pixels[15] is 115.
  for (int k = 0; k < 16; ++k) plain.push_back(static_cast<uint8_t>(100 + k));
  disk.AddEntry(plain);
  ASSERT_EQ(Open(disk), 3) << pic_.errorDetail.ToString();

  PixelBuffer pixels = pic_.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic_.errorDetail.ToString();
  // The mask picture gets the grey ramp, so entry 255 is 255 and entry 9 is 9.
  EXPECT_EQ(pic_.header->bmiColors[255].rgbRed, 255);
  EXPECT_EQ(pic_.header->bmiColors[9].rgbGreen, 9);
  // Width 6 gives an 8-byte stride, so mask index k lands at k / 6 × 8 + k % 6. For example, k 7
  // lands at 9.
  for (int k = 0; k < 18; ++k) ASSERT_EQ(pixels[k / 6 * 8 + k % 6], mask[k] != 0 ? 255 : 0) << k;

  pixels = pic_.LoadPicture(1, 0);
  ASSERT_NE(pixels, nullptr) << pic_.errorDetail.ToString();
  // 3 pixels of 2 bytes each make 6 bytes, padded to 8, so byte 6 of each row is 0.
  EXPECT_EQ(pic_.header->bmiHeader.biBitCount, 16);
  EXPECT_EQ(pic_.header->bmiHeader.biHeight, -2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = pixels.get() + y * 8 + 2 * x;
      // Each pixel is read back little-endian and must equal the stored 16-bit value.
      ASSERT_EQ(p[0] | p[1] << 8, wide[y * 3 + x]) << x << "," << y;
    }
    EXPECT_EQ(pixels[y * 8 + 6], 0);
  }

  pixels = pic_.LoadPicture(2, 0);
  ASSERT_NE(pixels, nullptr) << pic_.errorDetail.ToString();
  EXPECT_EQ(pixels[0], 100);
  EXPECT_EQ(pixels[15], 115);
}

TEST_F(ZGPic_Hero, JpegEntriesGoToTheJpegDecoderHeadIncluded) {
  testkit::RgbaCanvas canvas(24, 16, testkit::Rgba{});
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) canvas.At(x, y) = testkit::Rgba{uint8_t(x * 10), uint8_t(y * 15), 90, 255};
  }
  const Bytes jpeg = testkit::WriteJpeg(canvas);
  // More than two 252-byte sectors, so the entry comes back over a chain of at least three.
  ASSERT_GT(jpeg.size(), 252u * 2);
  testkit::HeroDiskWriter disk;
  disk.AddEntry(jpeg, true);
  ASSERT_EQ(Open(disk), 1);
  PixelBuffer pixels = pic_.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic_.errorDetail.ToString();
  EXPECT_EQ(pic_.header->bmiHeader.biWidth, 24);
  // Only the size is checked. The sign of the height is left to the JPEG decoder.
  EXPECT_EQ(std::abs(pic_.header->bmiHeader.biHeight), 16);
}

TEST_F(ZGPic_Hero, HeadsAreTestedInOrder) {
  testkit::HeroDiskWriter disk;
  // The entry begins with bytes of an MP3 frame header. It is refused with code 26 before any
  // picture head is tried.
  Bytes mp3 = {0xFF, 0xFB, 0x90, 0x64};
  mp3.resize(400, 0x33);
  disk.AddEntry(mp3);           // 0
  disk.AddEntry(Bytes(20, 0));  // 1: first u32 0
  Bytes unknown = testkit::HeroHead(4, 4, 7);
  unknown.resize(60, 0);
  disk.AddEntry(unknown);  // 2
  Bytes short555 = testkit::Hero555Entry(3, 2, std::vector<uint16_t>(6, 1));
  // Dropping one byte leaves 11 of the 12 bytes that 3 x 2 two-byte pixels need.
  short555.pop_back();
  disk.AddEntry(short555);  // 3
  Bytes zeroWide = testkit::HeroHead(0, 4, 0);
  zeroWide.resize(40, 0);
  disk.AddEntry(zeroWide);  // 4
  Bytes shortPalette = testkit::HeroHead(2, 2, 1);
  // 527 bytes is one short of the 16-byte head plus 512-byte palette.
  shortPalette.resize(527, 0);
  disk.AddEntry(shortPalette);  // 5
  // Records with offset 0 or a size below 16 are skipped, so entry 8 becomes picture 6 and Open
  // counts 7.
  disk.SetRecord(6, 0, 5000);   // no entry: offset 0
  disk.SetRecord(7, 256, 15);   // no entry: size below 16
  Bytes badRows = testkit::HeroHead(4, 2, 0);
  const Bytes rows = {2, 0, 0, 1, 9, 0, 0};  // the second row claims 9 bytes
  badRows.insert(badRows.end(), rows.begin(), rows.end());
  disk.AddEntry(badRows);  // 8 -> picture 6
  ASSERT_EQ(Open(disk), 7);

  ExpectRefused(0, 26, "MP3");
  ExpectRefused(1, kPicUnsupported, "empty");
  ExpectRefused(2, kPicUnsupported, "unknown kind 7");
  // Sizes that do not fit their kind give no picture; the code stays.
  EXPECT_EQ(pic_.LoadPicture(3, 0), nullptr);
  EXPECT_EQ(pic_.errorCode, kPicUnsupported);
  EXPECT_NE(pic_.errorDetail.what.find("needs 12 bytes; the entry holds 11"), std::string::npos);
  EXPECT_EQ(pic_.LoadPicture(4, 0), nullptr);
  EXPECT_NE(pic_.errorDetail.what.find("0 x 4"), std::string::npos);
  ExpectRefused(5, kPicBadData, "shorter than its head and palette (528 bytes)");
  ExpectRefused(6, kPicBadData, "row 1 claims 9 bytes");
}

TEST_F(ZGPic_Hero, SectorChainsThatLoopOrLeaveTheFileAreRefused) {
  testkit::HeroDiskWriter disk;
  const Bytes indices = Indices(30, 30, 3);
  const Bytes entry = testkit::HeroPaletteEntry(30, 30, Colours(), indices);
  // Longer than three 252-byte sectors, so the chain reaches past its third sector and the loop is
  // met before the data is complete.
  ASSERT_GT(entry.size(), 3u * 252);
  disk.AddEntry(entry);
  disk.AddEntry(entry);
  const uint32_t looping = disk.AddChain(entry);
  disk.SetRecord(2, looping, static_cast<uint32_t>(entry.size()));
  // Sectors sit 256 bytes apart, so this points the third sector's next link at the second.
  disk.SetNext(looping + 2 * 256, looping + 256);  // the third sector leads back to the second
  // Reuses the same chain with a size of 0xFFFFFFF0, which is refused by size before the loop is
  // reached.
  disk.SetRecord(3, looping, 0xFFFFFFF0);          // a size far beyond the file
  disk.SetRecord(4, 0x7FFFFF00, 100);              // a first sector beyond the file
  ASSERT_EQ(Open(disk), 5);
  // Picture 1 still loads beside the damaged records, so each entry is judged on its own.
  EXPECT_NE(pic_.LoadPicture(1, 0), nullptr) << pic_.errorDetail.ToString();
  ExpectRefused(2, kPicBadData, "loops back");
  // 0xFFFFFFF0 is 4294967280 in decimal, which the message prints. A size this large gives
  // kPicTooLarge.
  ExpectRefused(3, kPicTooLarge, "4294967280 bytes");
  // A first sector outside the file gives kPicReadFailed, while the loop above gives kPicBadData.
  ExpectRefused(4, kPicReadFailed, "lies beyond");
}

}  // namespace
}  // namespace zentrova
