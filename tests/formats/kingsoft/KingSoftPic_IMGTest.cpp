// IMG pictures of the war games: the height from the file size, the rows
// at the frame stride, the 6-bit palette, and the files too short to hold a
// picture.
#include "formats/kingsoft/KingSoftPic_IMG.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "core/ByteReader.h"
#include "registry/CreatorTable.h"
#include "support/KingSoftWriters.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

// Each value is (i * 7) % 64, so every palette byte fits in 6 bits (0 to 63).
std::array<uint8_t, 768> Palette6() {
  std::array<uint8_t, 768> palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
  return palette;
}

// Index (x * 11 + y * 3) % 256, so neighbouring pixels and rows differ.
testkit::IndexCanvas Pattern(int width, int height) {
  testkit::IndexCanvas image(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.Set(x, y, (x * 11 + y * 3) % 256);
  }
  return image;
}

// Keeps Init's result apart from the source; init stays 0 when OpenFile does not return 1.
struct Opened {
  std::unique_ptr<CGamePic> pic;
  int init = 0;
};

Opened Open(const Bytes& bytes, zt::MemoryFileSystem& files) {
  Opened opened;
  opened.pic = CreatePictureSource(133);
  files.Add("/game/map.img", bytes);
  zt::UseMemoryFiles(*opened.pic, files);
  if (opened.pic->OpenFile("/game/map.img") == 1) opened.init = opened.pic->Init(nullptr);
  return opened;
}

TEST(KingSoftPic_IMG, ThirtyByTenFromTheFileSize) {
  const testkit::IndexCanvas image = Pattern(30, 10);
  const std::array<uint8_t, 768> palette = Palette6();
  const Bytes file = testkit::WriteKingSoftImg(image, palette);
  // A 16-byte header, one byte per pixel (30 × 10 = 300), then a 768-byte palette: 1084 bytes.
  ASSERT_EQ(file.size(), 16u + 30 * 10 + 768);
  // The width is stored at offset 6 as width minus one: 29 for 30.
  ASSERT_EQ(LoadU16le(file, 6), 29);
  zt::MemoryFileSystem files;
  Opened opened = Open(file, files);
  ASSERT_EQ(opened.init, 1) << opened.pic->errorDetail.ToString();
  CGamePic& pic = *opened.pic;
  ASSERT_NE(dynamic_cast<CKingSoftPic_IMG*>(&pic), nullptr);
  EXPECT_EQ(pic.GetPictureCount(), 1u);
  PixelBuffer pixels = pic.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
  EXPECT_EQ(pic.header->bmiHeader.biWidth, 30);
  // A negative height: the rows are handed out top-down.
  EXPECT_EQ(pic.header->bmiHeader.biHeight, -10);
  EXPECT_EQ(pic.header->bmiHeader.biBitCount, 8);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 30; ++x) {
      // Output rows are 32 bytes apart, because 30 is padded up to a multiple of 4.
      ASSERT_EQ(pixels[static_cast<size_t>(y) * 32 + x], image.At(x, y)) << x << ", " << y;
    }
    EXPECT_EQ(pixels[static_cast<size_t>(y) * 32 + 30], 0);  // padding
    EXPECT_EQ(pixels[static_cast<size_t>(y) * 32 + 31], 0);
  }
  for (int i = 0; i < 256; ++i) {
    // Each 6-bit palette value is multiplied by 4, so 63 becomes 252.
    EXPECT_EQ(pic.header->bmiColors[i].rgbRed, palette[3 * i] * 4) << i;
    EXPECT_EQ(pic.header->bmiColors[i].rgbGreen, palette[3 * i + 1] * 4) << i;
    EXPECT_EQ(pic.header->bmiColors[i].rgbBlue, palette[3 * i + 2] * 4) << i;
    EXPECT_EQ(pic.header->bmiColors[i].rgbReserved, 0) << i;
  }
  // There is one frame and one picture, so frame 1 and picture 1 both fail.
  EXPECT_EQ(pic.LoadPicture(0, 1), nullptr);
  EXPECT_EQ(pic.LoadPicture(1, 0), nullptr);
}

TEST(KingSoftPic_IMG, BytesThatDoNotMakeARowAreIgnored) {
  Bytes file = testkit::WriteKingSoftImg(Pattern(8, 4), Palette6());
  // The inserted 7 bytes go right after the 4 rows of 8 (at 16 + 32). The pixel area becomes 39
  // bytes, which is 4 whole rows of 8 with 7 left over, so the height stays 4.
  file.insert(file.begin() + 16 + 32, {1, 2, 3, 4, 5, 6, 7});  // 7 more bytes before the palette
  zt::MemoryFileSystem files;
  Opened opened = Open(file, files);
  ASSERT_EQ(opened.init, 1);
  ASSERT_NE(opened.pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(opened.pic->header->bmiHeader.biHeight, -4);
}

TEST(KingSoftPic_IMG, FilesTooShortForAPictureFailInsteadOfWrapping) {
  const Bytes good = testkit::WriteKingSoftImg(Pattern(30, 10), Palette6());
  auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)); };
  // Rewrites the width-minus-one field, leaving the file size unchanged.
  auto withWidth = [&](uint16_t widthMinusOne) {
    Bytes bytes = good;
    StoreU16le(bytes.data() + 6, widthMinusOne);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t code;
  };
  // Under 16 bytes, or a changed signature byte, fails on the signature. 784 is the header plus
  // the palette with no pixels, and 784 + 29 is one byte short of a row of 30. Width 0xFFFF + 1 =
  // 65536 needs more than the 300 pixel bytes in the file.
  const std::vector<Case> cases = {
      {"empty", {}, kPicBadSignature},
      {"15 bytes", cut(15), kPicBadSignature},
      {"signature",
       [&] {
         Bytes bytes = good;
         bytes[3] = 'W';
         return bytes;
       }(),
       kPicBadSignature},
      {"16 bytes", cut(16), kPicBadData},
      {"783 bytes", cut(783), kPicBadData},
      {"784 bytes: no row", cut(784), kPicBadData},
      {"784 + 29 bytes for a width of 30", cut(784 + 29), kPicBadData},
      {"width 65536 in 1,084 bytes", withWidth(0xFFFF), kPicBadData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zt::MemoryFileSystem files;
    Opened opened = Open(c.bytes, files);
    EXPECT_EQ(opened.init, 0);
    EXPECT_EQ(opened.pic->errorCode, c.code);
    // A failed Init leaves the source with no pictures.
    EXPECT_EQ(opened.pic->GetPictureCount(), 0u);
  }
  // One row of 30 is enough.
  zt::MemoryFileSystem files;
  // The header plus exactly 30 pixel bytes, then the palette taken from the end of the good file:
  // one row, so the height is 1.
  Bytes oneRow = cut(16 + 30);
  oneRow.insert(oneRow.end(), good.end() - 768, good.end());
  Opened opened = Open(oneRow, files);
  ASSERT_EQ(opened.init, 1);
  ASSERT_NE(opened.pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(opened.pic->header->bmiHeader.biHeight, -1);
}

}  // namespace
}  // namespace zentrova
