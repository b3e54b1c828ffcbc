// The Odin games end to end through zentrova-cli: synthetic game folders
// laid out as the games' scan rows expect (command 2600: "*.pak" PAKS
// packages, type 33; command 2603: "*.pak" and "*.pck" PCK packages, type
// 34, with the made-up keys in a key file; command 2620: the first fantasy
// game's PAKS packages with LZW directories and prefixed names, type 36),
// scanned and exported; the exported pictures are decoded again and
// compared with the sprites the packages were built from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/OdinWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using test::SortedNames;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::OdinPackageEntry;
using Bytes = std::vector<uint8_t>;

// The RGB565 value of pixel (x, y) of sprite `seed`.
uint16_t Colour(uint32_t x, uint32_t y, uint32_t seed) {
  return static_cast<uint16_t>(((x * 3 + seed) % 32) << 11 | ((y * 7 + seed) % 64) << 5 | ((x + y) % 32));
}

// A width x height sprite of body kind 0 with one full run per row.
Bytes Sprite(uint32_t width, uint32_t height, uint32_t seed) {
  testkit::ShpSprite sprite;
  sprite.width = width;
  sprite.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    testkit::ShpRun run;
    for (uint32_t x = 0; x < width; ++x) run.values.push_back(Colour(x, y, seed));
    sprite.rows.push_back({run});
  }
  return testkit::WriteShp(sprite);
}

// The sprite with its runs LZW-compressed (word A 0x80000000).
Bytes PackedSprite(uint32_t width, uint32_t height, uint32_t seed) {
  testkit::ShpSprite sprite;
  sprite.width = width;
  sprite.height = height;
  sprite.compressed = true;
  for (uint32_t y = 0; y < height; ++y) {
    testkit::ShpRun run;
    for (uint32_t x = 0; x < width; ++x) run.values.push_back(Colour(x, y, seed));
    sprite.rows.push_back({run});
  }
  return testkit::WriteShp(sprite);
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An exported PNG decoded through the codec table: it shows the sprite.
void ExpectSprite(const std::string& path, uint32_t width, uint32_t height, uint32_t seed) {
  SCOPED_TRACE(path);
  ScratchFolder reader;
  const std::string text = reader.ReadFile(path);
  const Bytes png(text.begin(), text.end());
  ASSERT_FALSE(png.empty());
  CReadOnlyMemoryFile file(png.data(), static_cast<uint32_t>(png.size()), false);
  DecodedPixels pixels;
  FrameHeader header;
  uint32_t frames = 0;
  ASSERT_EQ(FindDecoder(kFormatPng)(file, 0, static_cast<uint32_t>(png.size()), pixels, header, 0, &frames, nullptr),
            1);
  ASSERT_EQ(header.bmiHeader.biWidth, static_cast<int32_t>(width));
  ASSERT_EQ(std::abs(header.bmiHeader.biHeight), static_cast<int32_t>(height));
  const uint32_t bytesPerPixel = header.bmiHeader.biBitCount / 8;
  ASSERT_GE(bytesPerPixel, 3u);
  const uint32_t stride = (width * bytesPerPixel + 3) & ~3u;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t row = header.bmiHeader.biHeight < 0 ? y : height - 1 - y;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = pixels.buffer.get() + row * stride + x * bytesPerPixel;
      const uint16_t c = Colour(x, y, seed);
      ASSERT_EQ(p[2], (c >> 11) * 255 / 31) << x << "," << y;
      ASSERT_EQ(p[1], ((c >> 5) & 63) * 4) << x << "," << y;
      ASSERT_EQ(p[0], (c & 31) * 255 / 31) << x << "," << y;
    }
  }
}

class OdinGameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Command 2600: sprites.pak (an SHP sprite in a folder, a compressed
    // one, a text that is no picture).
    scratch_.WriteFile("sango1/sprites.pak", Text(testkit::WritePaks({{"人物\\hero.shp", Sprite(5, 4, 1)},
                                                                      {"readme.txt", {'h', 'i'}},
                                                                      {"horse.SHP", PackedSprite(6, 3, 2)}})
                                                      .bytes));
    // Command 2603: a PCK package named .pck and one named .pak.
    testkit::OdinPackageEntry deflated{"map\\tile.shp", Sprite(4, 4, 3)};
    deflated.deflate = true;
    scratch_.WriteFile("sango4/unit.pck", Text(testkit::WritePck({{"unit.shp", Sprite(3, 2, 4)}, deflated}).bytes));
    scratch_.WriteFile("sango4/face.pak", Text(testkit::WritePck({{"face.shp", Sprite(2, 5, 5)}}).bytes));
    // Command 2620: an LZW directory of 44-byte records, names behind a
    // three-character prefix.
    testkit::PaksOptions hsl1;
    hsl1.recordSize = 44;
    hsl1.directory = testkit::PaksDirectory::Lzw;
    hsl1.namePrefix = "幻世\\";
    scratch_.WriteFile("hsl1/pic.pak",
                       Text(testkit::WritePaks({{"魔王.shp", Sprite(7, 3, 6)}, {"b.wav", {1, 2}}}, hsl1).bytes));
    keys_ = scratch_.WriteFile("keys.txt", "# made up for the test\n" + testkit::OdinKeyFileText());
  }

  ScratchFolder scratch_;
  std::string keys_;
};

TEST_F(OdinGameFolderTest, ScanListsThePackagesByType) {
  platform::ProcessResult one = RunCli({"scan", "2600", scratch_.Path("sango1")});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_THAT(one.out, HasSubstr("sprites.pak  [type 33]\n"));
  platform::ProcessResult four = RunCli({"scan", "2603", scratch_.Path("sango4")});
  ASSERT_EQ(four.exitCode, 0) << four.err;
  EXPECT_THAT(four.out, HasSubstr("unit.pck  [type 34]\n"));
  EXPECT_THAT(four.out, HasSubstr("face.pak  [type 34]\n"));
  platform::ProcessResult hsl = RunCli({"scan", "2620", scratch_.Path("hsl1")});
  ASSERT_EQ(hsl.exitCode, 0) << hsl.err;
  EXPECT_THAT(hsl.out, HasSubstr("pic.pak  [type 36]\n"));
}

TEST_F(OdinGameFolderTest, ListsThePicturesWithTheirNames) {
  platform::ProcessResult r = RunCli({"info", "sprites.pak", "--type", "33", "--game-folder", scratch_.Path("sango1")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("人物\\hero.shp"));
  EXPECT_THAT(r.out, HasSubstr("horse.SHP"));
  platform::ProcessResult hsl = RunCli({"info", "pic.pak", "--type", "36", "--game-folder", scratch_.Path("hsl1")});
  ASSERT_EQ(hsl.exitCode, 0) << hsl.err;
  EXPECT_THAT(hsl.out, HasSubstr("魔王.shp"));
  EXPECT_THAT(hsl.out, ::testing::Not(HasSubstr("幻世")));
}

TEST_F(OdinGameFolderTest, ExportsEveryPicture) {
  const std::string out = scratch_.Path("out");
  platform::ProcessResult one = RunCli({"export-multi", "2600", scratch_.Path("sango1"), "--out", out + "/1"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_THAT(SortedNames(out + "/1"), ElementsAre("sprites_1-1.png", "sprites_2-1.png"));
  ExpectSprite(out + "/1/sprites_1-1.png", 5, 4, 1);
  ExpectSprite(out + "/1/sprites_2-1.png", 6, 3, 2);

  platform::ProcessResult four =
      RunCli({"--keys", keys_, "export-multi", "2603", scratch_.Path("sango4"), "--out", out + "/4"});
  ASSERT_EQ(four.exitCode, 0) << four.err;
  EXPECT_THAT(SortedNames(out + "/4"), ElementsAre("face_1-1.png", "unit_1-1.png", "unit_2-1.png"));
  ExpectSprite(out + "/4/unit_1-1.png", 3, 2, 4);
  ExpectSprite(out + "/4/unit_2-1.png", 4, 4, 3);
  ExpectSprite(out + "/4/face_1-1.png", 2, 5, 5);

  platform::ProcessResult hsl = RunCli({"export-multi", "2620", scratch_.Path("hsl1"), "--out", out + "/h"});
  ASSERT_EQ(hsl.exitCode, 0) << hsl.err;
  EXPECT_THAT(SortedNames(out + "/h"), ElementsAre("pic_1-1.png"));
  ExpectSprite(out + "/h/pic_1-1.png", 7, 3, 6);
}

TEST_F(OdinGameFolderTest, WithoutTheKeysAPckPackageNamesTheSetting) {
  const std::string none = scratch_.WriteFile("empty-keys.txt", "# no keys\n");
  platform::ProcessResult r = RunCli({"--keys", none, "export", "unit.pck", "--type", "34", "--game-folder",
                                      scratch_.Path("sango4"), "--out", scratch_.Path("none")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("\"OdinEndRecordKey\""));
}

}  // namespace
}  // namespace zentrova
