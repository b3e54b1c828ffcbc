// The effect strips of the "meff" files: the frames, taken from the end of
// the entry, shown as one tall picture with the palette of "spalet.e5";
// and the entries whose sizes do not fit.
#include "formats/koei/LsPicAniMEff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ScratchFolder.h"
#include "support/KoeiLsWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using testkit::Bytes;
using testkit::LsPackageEntry;
using testkit::PatternIndices;
using testkit::WriteEffectEntry;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every package here is written under shuffled table 9.
std::string Package(const std::vector<LsPackageEntry>& entries) {
  return AsText(testkit::WriteLsPackage(entries, testkit::ShuffledLsTable(9)).bytes);
}

// Two 5 × 3 frames are stacked into one 5 × 6 picture. The negative height makes it top-down, and
// the package reports one frame per picture.
TEST(LsPicAniMEff, ShowsAllFramesAsOneTallPictureWithThePaletteOfSpalet) {
  ScratchFolder scratch;
  // Two frames of 5 x 3 after 7 unread bytes; palette entry 0 of SPALET.E5.
  const Bytes frames = PatternIndices(5, 6, 3);
  const std::string path = scratch.WriteFile("e5/meff01.e5", Package({{WriteEffectEntry(2, 5, 3, frames, 7), true}}));
  // The palette package sits beside the meff file under the upper-case name, and Init finds it
  // there.
  scratch.WriteFile("e5/SPALET.E5", Package({{testkit::KoeiPaletteSolid(9, 8, 7), true}}));
  CLSPicAni_MEff source;
  ASSERT_EQ(source.OpenFile(path.c_str()), 1);
  ASSERT_EQ(source.Init(nullptr), 1) << source.errorDetail.ToString();
  PixelBuffer pixels = source.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << source.errorDetail.ToString();
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biBitCount, 8);
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biWidth, 5);
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biHeight, -6);
  EXPECT_EQ(source.GetFrameCount(0), 1u);
  for (uint32_t y = 0; y < 6; ++y) {
    // Rows of 5 indices use a stride of 8, and the three padding bytes must be 0.
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixels[y * 8 + x], x < 5 ? frames[y * 5 + x] : 0) << x << "," << y;
  }
  EXPECT_EQ(source.bitmapInfo.bmiColors[200].rgbRed, 9);
  EXPECT_EQ(source.bitmapInfo.bmiColors[200].rgbGreen, 8);
  EXPECT_EQ(source.bitmapInfo.bmiColors[200].rgbBlue, 7);
}

// The palette is needed at Init: without it, Init returns 0 and the detail names the file it
// looked for.
TEST(LsPicAniMEff, WithoutItsPaletteFileInitFailsWith35) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("e5/meff01.e5", Package({{WriteEffectEntry(1, 4, 1, Bytes(4, 1))}}));
  CLSPicAni_MEff source;
  ASSERT_EQ(source.OpenFile(path.c_str()), 1);
  EXPECT_EQ(source.Init(nullptr), 0);
  EXPECT_EQ(source.errorCode, kPicPaletteFailed);
  EXPECT_NE(source.errorDetail.ToString().find("spalet.e5"), std::string::npos) << source.errorDetail.ToString();
}

// The 14 bytes of fields are checked first. The frame size is then checked in more than 32 bits:
// 255 × 65535 × 65535 = 1095183237375 must be reported as such, not as a wrapped value. Height
// 32769 passes the size check but exceeds the row limit, so it is reported as kPicTooLarge.
TEST(LsPicAniMEff, EffectsLargerThanTheirEntryFailWith6) {
  struct Case {
    const char* what;
    Bytes entry;
    int32_t code;
    const char* reason;
  };
  const Case cases[] = {
      {"shorter than the fields", Bytes(13, 1), kPicReadFailed, "fewer than the 14"},
      {"no frames", WriteEffectEntry(0, 4, 4, Bytes(16, 1)), kPicReadFailed, "no frames"},
      {"one byte short", WriteEffectEntry(2, 4, 4, Bytes(17, 1), 0), kPicReadFailed, "need 32 bytes"},
      // 255 x 65535 x 65535 does not fit 32 bits; it must not wrap.
      {"f x h x w beyond 32 bits", WriteEffectEntry(255, 65535, 65535, Bytes(64, 1)), kPicReadFailed,
       "need 1095183237375 bytes"},
      // 32-bit arithmetic would give 65536 x 65536 = 0 pixels.
      {"a product that wraps to 0 in 32 bits", WriteEffectEntry(1, 0, 0, Bytes(64, 1)), kPicReadFailed, "no width"},
      {"taller than the frame limits", WriteEffectEntry(2, 1, 32769, Bytes(65538, 1), 0), kPicTooLarge, "rows"},
  };
  ScratchFolder scratch;
  scratch.WriteFile("e5/spalet.e5", Package({{testkit::KoeiPaletteRamp(), true}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rewrites the same meff path. The flag marks only entries under 100000 bytes as
    // packed.
    const std::string path = scratch.WriteFile("e5/meff02.e5", Package({{c.entry, c.entry.size() < 100000}}));
    CLSPicAni_MEff source;
    ASSERT_EQ(source.OpenFile(path.c_str()), 1);
    // Init still succeeds for these entries, because the sizes are checked only when the picture
    // loads.
    ASSERT_EQ(source.Init(nullptr), 1);
    EXPECT_EQ(source.LoadPicture(0, 0), nullptr);
    EXPECT_EQ(source.errorCode, c.code);
    EXPECT_NE(source.errorDetail.ToString().find(c.reason), std::string::npos) << source.errorDetail.ToString();
  }
}

}  // namespace
}  // namespace zentrova
