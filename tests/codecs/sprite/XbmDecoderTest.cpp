// xbm sprites and groups (format 50): colour forms, plain and run-coded
// colours and alpha planes, groups as frames, and the hostile cases.
#include "codecs/sprite/XbmDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/sprite/SpriteTestSupport.h"
#include "core/ByteReader.h"
#include "support/SpriteWriters.h"

namespace zentrova {
namespace {

using test::AllPixels;
using test::DecodeBytes;
using test::DecodeResult;
using test::PixelAt;
using testkit::WriteXbm;
using testkit::WriteXbmGroup;
using testkit::XbmSprite;
using Bytes = std::vector<uint8_t>;
using Alpha = XbmSprite::Alpha;

// Takes the frame before headerOnly, the reverse of DecodeBytes.
DecodeResult Decode(const Bytes& bytes, int32_t frame = 0, bool headerOnly = false) {
  return DecodeBytes(DecodeXbm, bytes, headerOnly, frame);
}

XbmSprite Plain(uint32_t width, uint32_t height, std::vector<int32_t> colours) {
  // Sets only the size and colours. A -1 in colours marks a transparent pixel, and the default
  // form decodes as 5-6-5, as the group test shows.
  XbmSprite s;
  s.width = width;
  s.height = height;
  s.colours = std::move(colours);
  return s;
}

// 0x7C00 is pure red in 5-5-5 and a dark red with some green in 5-6-5.
TEST(CodecXbm, FlagsAndKeyColourChooseTheColourForm) {
  struct Case {
    uint16_t form;
    uint32_t key;
    bool is565;
  };
  // Only flags 0x1010 with key 0xF81F select 5-6-5. Key 0x7C1F or flags 0x0F10 give 5-5-5, whether
  // the colours are plain or run-coded.
  const Case cases[] = {
      {0x1010, 0xF81F, true}, {0x1010, 0x7C1F, false}, {0x0F10, 0xF81F, false}, {0x0F10, 0x7C1F, false}};
  for (const Case& c : cases) {
    for (bool run : {false, true}) {
      XbmSprite s = Plain(2, 1, {0x7C00, 0xFFFF});
      s.form = c.form;
      s.key = c.key;
      s.runColours = run;
      const DecodeResult d = Decode(WriteXbm(s));
      ASSERT_EQ(d.result, 1) << d.failure.ToString();
      const auto expand = c.is565 ? Expand565 : Expand555;
      EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{expand(0x7C00), expand(0xFFFF)}))
          << std::hex << c.form << " " << c.key << (run ? " run-coded" : " plain");
    }
  }
}

TEST(CodecXbm, RunCodedColoursAlternateTransparentAndColoured) {
  // Row 0 is two transparent, two coloured and one transparent pixel. Row 1 is two red pixels,
  // then three transparent ones to its end.
  XbmSprite s = Plain(5, 2, {-1, -1, 0x001F, 0x03E0, -1, 0x7C00, 0x7C00, -1, -1, -1});
  s.form = 0x0F10;
  s.runColours = true;
  const DecodeResult d = Decode(WriteXbm(s));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0, 0, 0xFF0000FF, 0xFF00FF00, 0,  //
                                                 0xFFFF0000, 0xFFFF0000, 0, 0, 0}));
}

TEST(CodecXbm, RunCodedAlphaSkipsAndSets) {
  // Skip 3, literal 2 (0x80, 0x40): pixels 0 to 2 keep their alpha.
  XbmSprite s = Plain(5, 1, {0x7FFF, 0x7FFF, -1, 0x7FFF, -1});
  s.form = 0x0F10;
  s.runColours = true;
  s.alpha = Alpha::kRun;
  s.alphas = {-1, -1, -1, 0x80, 0x40};
  const DecodeResult d = Decode(WriteXbm(s));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // A literal alpha on a transparent pixel gives it that alpha.
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0x80FFFFFF, 0x40000000}));
}

TEST(CodecXbm, PlainAlphaSetsEveryPixel) {
  XbmSprite s = Plain(3, 2, {0x7FFF, 0x7FFF, 0x7FFF, -1, 0x001F, -1});
  s.form = 0x0F10;
  s.runColours = true;
  s.alpha = Alpha::kPlain;
  // Every pixel takes the plane's alpha, even a transparent one: alpha 7 on transparent pixel 3
  // gives 0x07000000.
  s.alphas = {0, 1, 255, 7, 128, 0};
  const DecodeResult d = Decode(WriteXbm(s));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  // Alpha 0 on a white pixel keeps the colour bits, giving 0x00FFFFFF. The last pixel, transparent
  // with alpha 0, is plain 0.
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0x00FFFFFF, 0x01FFFFFF, 0xFFFFFFFF, 0x07000000, 0x800000FF, 0}));
}

TEST(CodecXbm, GroupMembersAreFrames) {
  std::vector<Bytes> members;
  for (int32_t i = 0; i < 4; ++i) {
    // Member i is 1 pixel wide, i + 1 high and filled with 0x001F x i, so each frame is known by
    // its height and its bottom pixel.
    const std::vector<int32_t> colours(static_cast<size_t>(i + 1), 0x001F * i);
    members.push_back(WriteXbm(Plain(1, static_cast<uint32_t>(i + 1), colours)));
  }
  const Bytes group = WriteXbmGroup(members);
  for (int32_t frame = 0; frame < 4; ++frame) {
    const DecodeResult d = Decode(group, frame);
    ASSERT_EQ(d.result, 1) << frame << ": " << d.failure.ToString();
    EXPECT_EQ(d.frameCount, 4u);
    EXPECT_EQ(d.header.bmiHeader.biHeight, -(frame + 1));
    EXPECT_EQ(PixelAt(d, 0, frame), Expand565(static_cast<uint16_t>(0x001F * frame)));
  }
  // Frame 4 is past the four members, so it fails but still reports the count.
  const DecodeResult past = Decode(group, 4);
  EXPECT_EQ(past.result, 0);
  EXPECT_EQ(past.frameCount, 4u);
  EXPECT_EQ(Decode(group, -1).result, 0);
  EXPECT_EQ(Decode(members[0], 1).result, 0) << "a single sprite has frame 0 only";
}

TEST(CodecXbm, RunsPastTheRowAreCut) {
  // A coloured run of 4 pixels in a row of 2, then the next row.
  XbmSprite s = Plain(2, 2, {});
  s.form = 0x0F10;
  s.runColours = true;
  s.colours = {0x7C00, 0x7C00, 0x001F, -1};
  Bytes bytes = WriteXbm(s);
  // Row 0: transparent 0, coloured 4 bytes -> widen it to 8 bytes (4 pixels).
  const size_t row0 = 64 + 8;
  ASSERT_EQ(LoadU16le(bytes, row0 + 2), 4);
  StoreU16le(&bytes[row0 + 2], 8);
  // Four more bytes follow row 0's two colours, so the run now holds four pixels. Only two fit in
  // the row, and row 1 still starts after the widened run, giving blue then transparent.
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(row0 + 8), {0x1F, 0x00, 0x1F, 0x00});
  const DecodeResult d = Decode(bytes);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0}));
}

// An odd length counts whole pixels (rounded down) but all its bytes
// toward the row's end.
TEST(CodecXbm, OddRunLengthsCountWholePixels) {
  XbmSprite s = Plain(3, 1, {-1, 0x7C00, 0x7C00});
  s.form = 0x0F10;
  s.runColours = true;
  Bytes bytes = WriteXbm(s);
  const size_t row = 64 + 4;
  // Run lengths are in bytes, two per pixel, so the one leading transparent pixel is stored as 2.
  ASSERT_EQ(LoadU16le(bytes, row), 2);
  StoreU16le(&bytes[row], 3);  // 1 pixel, but 3 bytes count toward the row
  const DecodeResult d = Decode(bytes);
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(AllPixels(d), (std::vector<uint32_t>{0, 0xFFFF0000, 0xFFFF0000}));
}

TEST(CodecXbm, HostileHeadersAndPlanesFailBeforeAllocating) {
  // Three good 4 x 2 bases, with run-coded alpha, with plain alpha and with run-coded colours.
  // Each must decode before the cases patch it.
  XbmSprite alphaRun = Plain(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  alphaRun.alpha = Alpha::kRun;
  alphaRun.alphas = {-1, 10, 20, -1, 30, -1, -1, 40};
  const Bytes withRunAlpha = WriteXbm(alphaRun);
  ASSERT_EQ(Decode(withRunAlpha).result, 1);
  XbmSprite alphaPlain = alphaRun;
  alphaPlain.alpha = Alpha::kPlain;
  const Bytes withPlainAlpha = WriteXbm(alphaPlain);
  ASSERT_EQ(Decode(withPlainAlpha).result, 1);
  XbmSprite runs = Plain(4, 2, {1, 2, -1, 4, 5, 6, 7, -1});
  runs.runColours = true;
  const Bytes withRuns = WriteXbm(runs);
  ASSERT_EQ(Decode(withRuns).result, 1);

  struct Case {
    const char* name;
    Bytes base;
    uint32_t at;
    uint32_t value;
    const char* reason;
  };
  // Patched u32 fields: 20 is the width, 24 the height, 28 the flags, 32 the key colour and 40 an
  // alpha plane field. Each case must fail for its named reason.
  const Case cases[] = {
      {"60000 x 2 plain colours in 16 bytes", withRunAlpha, 20, 60000, "plain colours shorter"},
      {"width beyond the int range", withRunAlpha, 20, 0x80000000, "sprite too large"},
      {"65536 rows of run-coded alpha in 26 bytes", withRunAlpha, 24, 65536, "too short for its rows"},
      {"zero height", withRunAlpha, 24, 0, "zero width or height"},
      {"run-coded alpha plane of 4 GiB", withRunAlpha, 40, 0xFFFFFFF0, "alpha plane passes the end"},
      {"run-coded alpha plane too short for its rows", withRunAlpha, 40, 8, "too short for its rows"},
      {"run-coded alpha cut inside a row", withRunAlpha, 40, 16, "alpha row"},
      {"plain alpha plane of 60000 x 2", withPlainAlpha, 20, 60000, "alpha plane passes the end"},
      {"run-coded colours of 30000 rows", withRuns, 24, 30000, "too short for their rows"},
      {"flags 0x1011", withRuns, 28, 0x11011, "unknown flags"},
      {"flags with 2 in the high half", withRuns, 28, 0x21010, "unknown flags"},
      {"key colour 0xF800", withRuns, 32, 0xF800, "unknown key colour"},
  };
  for (const Case& c : cases) {
    Bytes bad = c.base;
    StoreU32le(&bad[c.at], c.value);
    const DecodeResult d = Decode(bad);
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_NE(d.failure.what.find(c.reason), std::string::npos) << c.name << ": " << d.failure.ToString();
  }
  Bytes cut = withRuns;
  // Cutting the last two bytes must fail, naming colour row 1.
  cut.resize(cut.size() - 2);
  const DecodeResult d = Decode(cut);
  EXPECT_EQ(d.result, 0);
  EXPECT_NE(d.failure.what.find("colour row 1 passes the end"), std::string::npos) << d.failure.ToString();
}

TEST(CodecXbm, HostileGroupsFail) {
  const Bytes member = WriteXbm(Plain(1, 1, {0x001F}));
  const Bytes good = WriteXbmGroup({member, member});
  ASSERT_EQ(Decode(good, 1).result, 1);
  struct Case {
    const char* name;
    uint32_t at;
    uint32_t value;
    int32_t frame;
    const char* reason;
  };
  // The u32 at 16 is the member count, and 24 and 28 hold the offsets of members 0 and 1.
  // good.size() - 63 leaves only 63 bytes for member 1, and each case decodes the frame that its
  // patched field affects.
  const Case cases[] = {
      {"a billion members", 16, 1000000000, 0, "passes the end of the group"},
      {"member offset beyond the group", 28, 0xFFFFFF00, 1, "lies outside the group"},
      {"member too short for its header", 28, static_cast<uint32_t>(good.size() - 63), 1, "lies outside the group"},
      {"member offset pointing at the group itself", 24, 0, 0, "not an xbm sprite"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    StoreU32le(&bad[c.at], c.value);
    const DecodeResult d = Decode(bad, c.frame);
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_NE(d.failure.what.find(c.reason), std::string::npos) << c.name << ": " << d.failure.ToString();
  }
  Bytes notGroup = good;
  // Changing byte 5 of the group's signature makes the data no group at all.
  notGroup[5] = 'X';
  EXPECT_NE(Decode(notGroup).failure.what.find("not an xbm group"), std::string::npos);
}

}  // namespace
}  // namespace zentrova
