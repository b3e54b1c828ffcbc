// The Eagle picture source: "EAGLE.WP" entries as 8-bit grey pictures, the
// other files counted but without pictures, entries too small refused.
#include "formats/softworld/ZGPic_EagleDos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "support/SoftWorldWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using testkit::Bytes;

// Members are destroyed in reverse order, so the picture source goes before the file system it
// reads from.
struct Opened {
  test::MemoryFileSystem files;
  CZGPic_EagleDos pic;
};

void Open(Opened& o, const std::string& name, const Bytes& package) {
  o.files.Add("/game/" + name, package);
  test::UseMemoryFiles(o.pic, o.files);
  // OpenFile and Init report success as 1.
  ASSERT_EQ(o.pic.OpenFile(("/game/" + name).c_str()), 1) << o.pic.errorDetail.ToString();
  ASSERT_EQ(o.pic.Init(nullptr), 1);
}

Bytes Indices(size_t count, uint8_t seed) {
  Bytes out(count);
  // The value seed + 7k wraps modulo 256, giving varied indices without any zero run.
  for (size_t k = 0; k < count; ++k) out[k] = static_cast<uint8_t>(seed + 7 * k);
  return out;
}

TEST(ZGPic_EagleDos, WpEntriesAreGreyPicturesWithPaddedRows) {
  const Bytes first = Indices(5 * 3, 10);
  const Bytes second = Indices(4 * 2, 90);
  Opened o;
  Open(o, "eagle.wp",
       testkit::WriteEaglePackage({testkit::EagleWpEntry(5, 3, first), testkit::EagleWpEntry(4, 2, second)}));
  ASSERT_EQ(o.pic.GetPictureCount(), 2u);

  PixelBuffer pixels = o.pic.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << o.pic.errorDetail.ToString();
  const BITMAPINFOHEADER& h = o.pic.header->bmiHeader;
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biWidth, 5);
  // A negative biHeight marks a top-down bitmap.
  EXPECT_EQ(h.biHeight, -3);
  for (int k = 0; k < 256; ++k) {
    const RGBQUAD& q = o.pic.header->bmiColors[k];
    // The entries carry no palette, so a grey ramp is expected: entry k is (k, k, k) with
    // rgbReserved 0.
    ASSERT_TRUE(q.rgbRed == k && q.rgbGreen == k && q.rgbBlue == k && q.rgbReserved == 0) << k;
  }
  for (int y = 0; y < 3; ++y) {
    // Width 5 gives rows of 8 bytes. Bytes 5 to 7 of each row are padding and must be 0.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels[y * 8 + x], first[y * 5 + x]) << x << "," << y;
    for (int x = 5; x < 8; ++x) EXPECT_EQ(pixels[y * 8 + x], 0) << "padding " << x << "," << y;
  }
  pixels = o.pic.LoadPicture(1, 0);
  ASSERT_NE(pixels, nullptr);
  // Width 4 already fills its stride, so the first 8 output bytes are exactly the 2 rows of
  // indices.
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 8), second);
  // Index 2 is past the two entries, and frame 1 does not exist for a still picture. Both give no
  // pixels.
  EXPECT_EQ(o.pic.LoadPicture(2, 0), nullptr);
  EXPECT_EQ(o.pic.LoadPicture(0, 1), nullptr);
}

TEST(ZGPic_EagleDos, OtherFilesAreCountedButShowNoPicture) {
  Opened o;
  // The file name does not match "EAGLE.WP" (the first test shows lowercase matches), so both
  // entries are counted but none is decoded.
  Open(o, "EAGLE.FIG", testkit::WriteEaglePackage({testkit::EagleWpEntry(2, 2, Bytes(4, 1)), Bytes(7, 0)}));
  EXPECT_EQ(o.pic.GetPictureCount(), 2u);
  EXPECT_EQ(o.pic.LoadPicture(0, 0), nullptr);
  // Declining to draw is not an error: the code stays kPicOk and the detail names the file that
  // would have pictures.
  EXPECT_EQ(o.pic.errorCode, kPicOk);
  EXPECT_NE(o.pic.errorDetail.what.find("EAGLE.WP"), std::string::npos);
}

TEST(ZGPic_EagleDos, EntriesTooSmallForTheirPictureAreRefused) {
  struct Case {
    Bytes entry;
    const char* reason;
  };
  const Case cases[] = {
      {testkit::EagleWpEntry(4, 3, Bytes(11, 1)), "does not fit"},
      {testkit::EagleWpEntry(0xFFFF, 0xFFFF, Bytes(3, 1)), "does not fit"},
      {testkit::EagleWpEntry(0, 3, Bytes(3, 1)), "0 x 3"},
      {Bytes{4, 0, 1}, "shorter than its 4-byte head"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Opened o;
    Open(o, "EAGLE.WP", testkit::WriteEaglePackage({c.entry}));
    EXPECT_EQ(o.pic.LoadPicture(0, 0), nullptr);
    EXPECT_EQ(o.pic.errorCode, kPicBadData);
    EXPECT_NE(o.pic.errorDetail.what.find(c.reason), std::string::npos) << o.pic.errorDetail.ToString();
  }
}

}  // namespace
}  // namespace zentrova
