// SGP sprites (format 14): every operation, premultiplied colours, rows
// that run on past their byte count, and the limits on hostile rows.
#include "codecs/sprite/SgpDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/sprite/SpriteTestSupport.h"
#include "support/SpriteWriters.h"

namespace zentrova {
namespace {

using test::AllPixels;
using test::DecodeBytes;
using test::DecodeResult;
using test::PixelAt;
using testkit::SgpRow;
using testkit::WriteSgp;

// Takes headerOnly before frame, in DecodeBytes's own order, unlike the other sprite tests.
DecodeResult Decode(const std::vector<uint8_t>& bytes, bool headerOnly = false, int32_t frame = 0) {
  return DecodeBytes(DecodeSgp, bytes, headerOnly, frame);
}

TEST(CodecSgp, TransparentRunThenOneColourRun) {
  // One row of 8 pixels: five transparent, then three of 5-6-5 white. The header must also report
  // 32 bits per pixel.
  const DecodeResult d = Decode(WriteSgp(8, 1, {SgpRow().Transparent(5).Fill(3, 0xFFFF)}));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 8);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -1);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  // Red 255, green 63 x 4 = 252, blue 255, alpha 255.
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0xFFFFFCFF, 0xFFFFFCFF, 0xFFFFFCFF}));
}

TEST(CodecSgp, EveryOperation) {
  const uint16_t red = 0xF800;
  const uint16_t blue = 0x001F;
  // The rows, in order: literal colours through ops 0, 3 and 4; a transparent run and a fill;
  // translucent literals at levels 0, 15, 31 and 32; four colours sharing level 15; a translucent
  // fill; two translucent fills at levels 0 and 31; an empty row.
  const DecodeResult d = Decode(WriteSgp(
      4, 7,
      {SgpRow().Colours({red, blue}, 0).Colours({blue}, 3).Colours({red}, 4), SgpRow().Transparent(2).Fill(2, blue),
       SgpRow().Translucent({red, 0x8000, blue, 0xF800}, {0, 15, 31, 32}),
       SgpRow().SameLevel(15, {0x8000, 0x0400, 0x0010, 0}), SgpRow().FillTranslucent(4, 0x8000, 15),
       SgpRow().FillTranslucent(2, red, 0).FillTranslucent(2, red, 31), SgpRow()}));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // A level counts toward transparency: 0 is opaque and 31 invisible. Level 15 gives d = 31 - 15 =
  // 16, so alpha is 16 x 255 / 31 = 131.
  const uint32_t opaqueRed = 0xFFFF0000;
  const uint32_t opaqueBlue = 0xFF0000FF;
  // d = 16: alpha 131; red 16 x 31 / 16 = 31 -> 248; green 32 x 31 / 16 = 62 -> 248; blue 16 -> 31 -> 248.
  const uint32_t halfRed = 0x83F80000;
  EXPECT_EQ(PixelAt(d, 0, 0), opaqueRed);
  EXPECT_EQ(PixelAt(d, 1, 0), opaqueBlue);
  EXPECT_EQ(PixelAt(d, 2, 0), opaqueBlue);  // op 3 is op 0
  EXPECT_EQ(PixelAt(d, 3, 0), opaqueRed);   // op 4 is op 0
  EXPECT_EQ(PixelAt(d, 0, 1), 0u);
  EXPECT_EQ(PixelAt(d, 2, 1), opaqueBlue);
  EXPECT_EQ(PixelAt(d, 0, 2), 0xFFF80000u);  // premultiplied at level 0: red 31 x 8
  EXPECT_EQ(PixelAt(d, 1, 2), halfRed);
  EXPECT_EQ(PixelAt(d, 2, 2), 0u);  // level 31: invisible
  EXPECT_EQ(PixelAt(d, 3, 2), 0u);  // level 32 counts as 31
  EXPECT_EQ(PixelAt(d, 0, 3), halfRed);
  EXPECT_EQ(PixelAt(d, 1, 3), 0x8300F800u);  // green 32 -> 62 -> 248
  EXPECT_EQ(PixelAt(d, 2, 3), 0x830000F8u);
  EXPECT_EQ(PixelAt(d, 3, 3), 0x83000000u);  // premultiplied black keeps its alpha
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(d, x, 4), halfRed);
  EXPECT_EQ(PixelAt(d, 1, 5), 0xFFF80000u);
  EXPECT_EQ(PixelAt(d, 2, 5), 0u);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(d, x, 6), 0u) << "an empty row is transparent";
}

TEST(CodecSgp, UnknownOperationFailsTheWholeDecode) {
  const std::vector<uint8_t> bytes = WriteSgp(4, 2, {SgpRow().Fill(4, 0xFFFF), SgpRow().Raw(8, 1, {0, 0})});
  const DecodeResult d = Decode(bytes);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_NE(d.failure.what.find("unknown operation 8"), std::string::npos) << d.failure.ToString();
  // Row 0 is valid, yet the unknown op in row 1 leaves no pixels at all. The header-only decode
  // still succeeds.
  EXPECT_EQ(Decode(bytes, true).result, 1) << "the header alone is fine";
}

// The next row begins where the row's last run code ended, even when that
// code passed the row's byte count.
TEST(CodecSgp, NextRowStartsWhereTheLastCodeEnded) {
  std::vector<uint8_t> bytes = WriteSgp(2, 2, {SgpRow().Fill(2, 0x001F), SgpRow().Fill(2, 0xF800)});
  bytes[13] = 1;  // the first row claims one byte; its code takes five
  const DecodeResult d = Decode(bytes);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // Row 1 decodes as red only because its codes are read after all five bytes of row 0's code, not
  // after the one byte claimed.
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000}));
}

TEST(CodecSgp, RunsPastTheRowEndAreCutAndUnreachedPixelsStayTransparent) {
  // Row 0's fill of 1000 is cut at 3, and its two trailing colours are not carried into row 1. Row
  // 2 has room for only one of its translucent pixels, so its same-level code draws nothing.
  const DecodeResult d =
      Decode(WriteSgp(3, 3,
                      {SgpRow().Fill(1000, 0x001F).Colours({0xF800, 0xF800}), SgpRow().Colours({0xF800}),
                       SgpRow().Transparent(2).Translucent({0x8000, 0x8000}, {0, 0}).SameLevel(0, {0x8000})}));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // 0xFF800000 is 0x8000 at level 0: red 16 x 8 = 128, fully opaque.
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFF0000FF,  //
                                                 0xFFFF0000, 0, 0,                    //
                                                 0, 0, 0xFF800000}));
}

TEST(CodecSgp, EncodedPictureDecodesToItsQuantisedColours) {
  testkit::RgbaCanvas canvas(9, 4, testkit::Rgba{0, 0, 0, 0});
  for (int x = 0; x < 9; ++x) {
    canvas.At(x, 0) = testkit::Rgba{200, 100, 50, 255};                                     // op 5
    canvas.At(x, 1) = testkit::Rgba{static_cast<uint8_t>(x * 30), 10, 20, 255};             // op 0
    canvas.At(x, 2) = testkit::Rgba{255, 255, 255, static_cast<uint8_t>(x < 4 ? 128 : 0)};  // op 7, op 1
    canvas.At(x, 3) = testkit::Rgba{static_cast<uint8_t>(x * 30), 0, 0, static_cast<uint8_t>(40 + x * 20)};  // op 2
  }
  // EncodeSgp picks the ops noted beside each row, and the decode must give back the colours as
  // quantised to 5-6-5.
  const DecodeResult d = Decode(testkit::EncodeSgp(canvas));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  for (int x = 0; x < 9; ++x) {
    const testkit::Rgba p = canvas.At(x, 1);
    // Quantised to 5-6-5, the values 200, 100 and 50 become 25, 25 and 6, which is 0xCB26;
    // Expand565 widens that back.
    EXPECT_EQ(PixelAt(d, x, 0), Expand565(static_cast<uint16_t>(200 >> 3 << 11 | 100 >> 2 << 5 | 50 >> 3)));
    EXPECT_EQ(PixelAt(d, x, 1), Expand565(static_cast<uint16_t>(p.r >> 3 << 11 | p.g >> 2 << 5 | p.b >> 3)));
    // Only pixels 0-3, with alpha 128, stay visible, while alpha 0 decodes to a transparent 0.
    EXPECT_EQ(PixelAt(d, x, 2) == 0, x >= 4);
    // Translucent pixels keep their alpha to within one level (255 / 31).
    const uint32_t alpha = PixelAt(d, x, 3) >> 24;
    EXPECT_NEAR(static_cast<double>(alpha), 40.0 + x * 20, 9.0) << x;
  }
}

TEST(CodecSgp, HeaderOnlyFramesAndSignature) {
  const std::vector<uint8_t> good = WriteSgp(3, 2, {SgpRow().Fill(3, 1), SgpRow().Fill(3, 2)});
  const DecodeResult header = Decode(good, true);
  EXPECT_EQ(header.result, 1);
  EXPECT_EQ(header.pixels, nullptr);
  EXPECT_EQ(header.header.bmiHeader.biWidth, 3);
  EXPECT_EQ(header.header.bmiHeader.biHeight, -2);
  EXPECT_EQ(Decode(good, false, 1).result, 0) << "one frame only";
  // Bytes 0 and 3 to 5 are each checked as part of the signature, so flipping bit 0x40 in any one
  // of them fails.
  for (size_t at : {0, 3, 4, 5}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x40;
    EXPECT_EQ(Decode(bad, true).result, 0) << "signature byte " << at;
  }
}

// Rows that pass the end of the data fail; a height the data cannot hold
// the row counts of fails before the frame is allocated.
TEST(CodecSgp, HostileRowsFailWithAReason) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // Dropping the last byte cuts the last colour of the only row.
  std::vector<uint8_t> cut = WriteSgp(4, 1, {SgpRow().Colours({1, 2, 3, 4})});
  cut.resize(cut.size() - 1);
  // A 100 x 60000 sprite with no rows and 10 spare bytes has far too little data for 60000 row
  // counts. It must fail before the 24 MB frame is allocated.
  std::vector<uint8_t> tall = WriteSgp(100, 60000, {});
  tall.resize(tall.size() + 10, 0);
  // The height is 2 but only one row is written, so the second row's data is missing.
  std::vector<uint8_t> countOnly = WriteSgp(4, 2, {SgpRow().Fill(4, 7)});
  // 65535 x 65535 pixels at 4 bytes each is about 16 GiB, which must be rejected as oversized.
  const Case cases[] = {
      {"colours cut by the end of the data", cut, "rows pass the end of the data"},
      {"60000 rows in 10 bytes", tall, "too short for the counts of 60000 rows"},
      {"second row missing", countOnly, "rows pass the end of the data"},
      {"no rows at all", WriteSgp(1, 1, {}), "too short for the counts"},
      {"zero width", WriteSgp(0, 1, {SgpRow()}), "zero width or height"},
      {"65535 x 65535 (16 GiB of pixels)", WriteSgp(65535, 65535, {SgpRow()}), "invalid or oversized"},
  };
  for (const Case& c : cases) {
    const DecodeResult d = Decode(c.bytes);
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_NE(d.failure.what.find(c.reason), std::string::npos) << c.name << ": " << d.failure.ToString();
  }
}

}  // namespace
}  // namespace zentrova
