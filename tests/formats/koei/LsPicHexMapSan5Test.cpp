// The San5 hex map: 50 x 48 pictures below 47, 25 x 24 from 47 on, a
// grey palette, and entries shorter than their picture.
#include "formats/koei/LsPicHexMapSan5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/KoeiLsWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using testkit::Bytes;
using testkit::LsPackageEntry;
using testkit::PatternIndices;

constexpr const char* kPath = "/game/HEXMAP.s5";

// Writes the entries as an LS package (table seed 2) at kPath, then creates the reader and points
// it at the in-memory files before OpenFile reads the path; OpenFile and Init, here without a
// support file, must both return 1.
bool OpenOver(CLSPic_HexMap_San5& source, zt::MemoryFileSystem& files, const std::vector<LsPackageEntry>& entries) {
  files.Add(kPath, testkit::WriteLsPackage(entries, testkit::ShuffledLsTable(2)).bytes);
  source.CreateReader();
  source.reader->fileSystem = &files;
  return source.OpenFile(kPath) == 1 && source.Init(nullptr) == 1;
}

TEST(LsPicHexMapSan5, Pictures0To46Are50x48AndTheRest25x24) {
  std::vector<LsPackageEntry> entries;
  // Pictures 0 to 46 hold 50 x 48 = 2400 indices and 47 and 48 hold 25 x 24 = 600; one extra byte
  // ends each entry, and every third entry (0, 3, 6, ...) is stored unpacked while the rest are
  // packed.
  for (uint32_t i = 0; i < 49; ++i) {
    const uint32_t w = i < 47 ? 50 : 25;
    const uint32_t h = i < 47 ? 48 : 24;
    Bytes entry = PatternIndices(w, h, i);
    entry.push_back(0xEE);  // not read
    entries.push_back({entry, i % 3 != 0});
  }
  zt::MemoryFileSystem files;
  CLSPic_HexMap_San5 source;
  ASSERT_TRUE(OpenOver(source, files, entries));
  ASSERT_EQ(source.GetPictureCount(), 49u);
  struct Case {
    uint32_t picture, width, height, stride;
  };
  // Rows are padded to a multiple of 4 bytes: 50 becomes 52 and 25 becomes 28, and the padding
  // bytes must read as zero.
  for (const Case& c : {Case{0, 50, 48, 52}, Case{46, 50, 48, 52}, Case{47, 25, 24, 28}, Case{48, 25, 24, 28}}) {
    SCOPED_TRACE(c.picture);
    PixelBuffer pixels = source.LoadPicture(c.picture, 0);
    ASSERT_NE(pixels, nullptr) << source.errorDetail.ToString();
    EXPECT_EQ(source.bitmapInfo.bmiHeader.biBitCount, 8);
    EXPECT_EQ(source.bitmapInfo.bmiHeader.biWidth, static_cast<int32_t>(c.width));
    // A negative height marks the rows as top-down.
    EXPECT_EQ(source.bitmapInfo.bmiHeader.biHeight, -static_cast<int32_t>(c.height));
    const Bytes want = PatternIndices(c.width, c.height, c.picture);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.stride; ++x) {
        ASSERT_EQ(pixels[y * c.stride + x], x < c.width ? want[y * c.width + x] : 0) << x << "," << y;
      }
    }
    // Spot checks of the grey palette: entry i has red, green and blue all equal to i.
    for (int i : {0, 1, 128, 255}) {
      EXPECT_EQ(source.bitmapInfo.bmiColors[i].rgbRed, i);
      EXPECT_EQ(source.bitmapInfo.bmiColors[i].rgbGreen, i);
      EXPECT_EQ(source.bitmapInfo.bmiColors[i].rgbBlue, i);
      EXPECT_EQ(source.bitmapInfo.bmiColors[i].rgbReserved, 0);
    }
  }
}

TEST(LsPicHexMapSan5, EntriesShorterThanTheirHexFailWith6) {
  std::vector<LsPackageEntry> entries;
  // Every entry is filled with 5; entry 3 is one byte short of 50 x 48 = 2400 and entry 47 one
  // byte short of 25 x 24 = 600.
  for (uint32_t i = 0; i < 48; ++i) entries.push_back({Bytes(i == 3 ? 2399 : (i == 47 ? 599 : 2400), 5), true});
  zt::MemoryFileSystem files;
  CLSPic_HexMap_San5 source;
  ASSERT_TRUE(OpenOver(source, files, entries));
  // Picture 2 has its full length and loads, so the two failures come from length alone.
  EXPECT_NE(source.LoadPicture(2, 0), nullptr);
  for (uint32_t picture : {3u, 47u}) {
    SCOPED_TRACE(picture);
    EXPECT_EQ(source.LoadPicture(picture, 0), nullptr);
    EXPECT_EQ(source.errorCode, kPicReadFailed);
    EXPECT_NE(source.errorDetail.ToString().find(picture == 3 ? "needs 2400 bytes" : "needs 600 bytes"),
              std::string::npos)
        << source.errorDetail.ToString();
  }
}

}  // namespace
}  // namespace zentrova
