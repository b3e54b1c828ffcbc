// A CPK game end to end through zentrova-cli: a folder laid out as the
// game's scan rows expect (command 15146: "*.cpk" under gamedata\ and, with
// sub-folders, gamedata\QEBWorld\, the "*.smp" music packages under
// gamedata\Music\), scanned, exported and extracted; the exported pictures
// are read back with Pillow and compared with the pictures the packages
// were built from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/CpkWriter.h"
#include "support/Drawing.h"
#include "support/ImageFixtures.h"
#include "support/StandardImageWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using test::SortedNames;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::Rgba;
using testkit::RgbaCanvas;

// A w x h picture whose pixel (x, y) is (seed + 30x, 20y, 255 - seed).
RgbaCanvas Picture(int width, int height, uint8_t seed) {
  // The red channel wraps through the uint8_t cast. Alpha is always 255, and ExpectPicture
  // compares only red, green and blue.
  RgbaCanvas canvas(width, height, Rgba{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      canvas.At(x, y) = Rgba{uint8_t(seed + 30 * x), uint8_t(20 * y), uint8_t(255 - seed), 255};
    }
  }
  return canvas;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A parent of −1 puts the entry at the top level. Otherwise the parent is the index of a folder
// entry in the same list, for example 0 for "ui".
test::CpkWriterEntry Entry(std::string name, std::vector<uint8_t> data, int parent = -1) {
  test::CpkWriterEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.parent = parent;
  return entry;
}

test::CpkWriterEntry Folder(std::string name, int parent = -1) {
  test::CpkWriterEntry entry;
  entry.name = std::move(name);
  entry.directory = true;
  entry.parent = parent;
  return entry;
}

class CpkGameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CpkWriterOptions v2;
    v2.version = 2;

    // gamedata\pic.cpk: ui\a.bmp (LZO1X) and b.png.
    std::vector<test::CpkWriterEntry> pic = {Folder("ui"), Entry("a.bmp", testkit::WriteBmp24(Picture(6, 4, 10)), 0),
                                             Entry("b.png", testkit::WritePng32(Picture(3, 5, 90)))};
    // Only a.bmp is compressed, so extraction must unpack it to match the BMP byte for byte.
    pic[1].compress = true;
    scratch_.WriteFile("qeb4/gamedata/pic.cpk", AsText(test::WriteCpk(pic, v2)));

    // gamedata\QEBWorld\town\map.cpk: an enciphered directory (capacity
    // 300) and an entry packed, then enciphered.
    std::vector<test::CpkWriterEntry> map = {Entry("tile.bmp", testkit::WriteBmp24(Picture(5, 5, 200))),
                                             Entry("notes.txt", {'h', 'i'})};
    map[0].compress = true;
    map[0].encipher = true;
    // A capacity of 300 gives a version 2 directory of 300 × 32 = 9,600 bytes. That is above the
    // 8,192 bytes stored plainly, so the directory gets enciphered regions, and the error text
    // below quotes 9,600.
    test::CpkWriterOptions large = v2;
    large.capacity = 300;
    scratch_.WriteFile("qeb4/gamedata/QEBWorld/town/map.cpk", AsText(test::WriteCpk(map, large)));

    // gamedata\Music\theme.smp: sound, and a cover picture.
    std::vector<test::CpkWriterEntry> music = {Entry("theme.mp3", std::vector<uint8_t>(100, 0x55)),
                                               Entry("cover.bmp", testkit::WriteBmp24(Picture(4, 2, 40)))};
    scratch_.WriteFile("qeb4/gamedata/Music/theme.smp", AsText(test::WriteCpk(music, v2)));

    // The key file: the made-up key of the test kit, as hexadecimal bytes.
    std::string line = "CpkXxteaKey =";
    for (uint8_t byte : test::CpkKeyBytes()) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", byte);
      line += hex;
    }
    // keys_ keeps the path of the written file, which is passed to --keys.
    keys_ = scratch_.WriteFile("keys.txt", "# made up for the test\n" + line + "\n");
  }

  // Pillow's reading of an exported picture equals the drawn one.
  void ExpectPicture(const std::string& path, const RgbaCanvas& drawn) {
    SCOPED_TRACE(path);
    std::optional<test::RgbaImage> read = test::ReadWithPillow(path);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->width, drawn.width);
    ASSERT_EQ(read->height, drawn.height);
    for (int y = 0; y < drawn.height; ++y) {
      for (int x = 0; x < drawn.width; ++x) {
        const Rgba& want = drawn.At(x, y);
        const uint8_t* got = read->Pixel(x, y);
        ASSERT_EQ(got[0], want.r) << x << "," << y;
        ASSERT_EQ(got[1], want.g) << x << "," << y;
        ASSERT_EQ(got[2], want.b) << x << "," << y;
      }
    }
  }

  ScratchFolder scratch_;
  std::string keys_;
};

TEST_F(CpkGameFolderTest, ScanListsThePackagesByType) {
  // With the game's backslash paths, .cpk packages report type 15 and .smp packages report type
  // 16, including those in sub-folders.
  platform::ProcessResult r = RunCli({"scan", "15146", scratch_.Path("qeb4")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("gamedata\\pic.cpk  [type 15]\n"));
  EXPECT_THAT(r.out, HasSubstr("gamedata\\QEBWorld\\town\\map.cpk  [type 15]\n"));
  EXPECT_THAT(r.out, HasSubstr("gamedata\\Music\\theme.smp  [type 16]\n"));
}

TEST_F(CpkGameFolderTest, ExportsEveryPictureWithTheKey) {
  const std::string out = scratch_.Path("out");
  platform::ProcessResult r = RunCli({"--keys", keys_, "export-multi", "15146", scratch_.Path("qeb4"), "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string data = platform::JoinPath(out, "gamedata");
  // Pictures are named after their package with a running number. pic.cpk yields two pictures,
  // from a.bmp and b.png, while the "ui" folder yields none.
  EXPECT_THAT(SortedNames(data), ElementsAre("Music", "QEBWorld", "pic_1-1.png", "pic_2-1.png"));
  EXPECT_THAT(SortedNames(platform::JoinPath(data, "QEBWorld/town")), ElementsAre("map_1-1.png"));
  // theme.smp yields only its cover picture; the MP3 entry is not exported.
  EXPECT_THAT(SortedNames(platform::JoinPath(data, "Music")), ElementsAre("theme_1-1.png"));
  // The file listings are checked before this line, so they still run when Pillow is missing.
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  ExpectPicture(platform::JoinPath(data, "pic_1-1.png"), Picture(6, 4, 10));
  ExpectPicture(platform::JoinPath(data, "pic_2-1.png"), Picture(3, 5, 90));
  ExpectPicture(platform::JoinPath(data, "QEBWorld/town/map_1-1.png"), Picture(5, 5, 200));
  ExpectPicture(platform::JoinPath(data, "Music/theme_1-1.png"), Picture(4, 2, 40));
}

// Without the key the package with the enciphered directory does not open,
// and the reason names the setting; the other packages still export.
TEST_F(CpkGameFolderTest, WithoutTheKeyTheFailureNamesTheSetting) {
  const std::string none = scratch_.WriteFile("empty-keys.txt", "# no keys\n");
  platform::ProcessResult one = RunCli({"--keys", none, "export", "gamedata\\QEBWorld\\town\\map.cpk", "--type", "15",
                                        "--game-folder", scratch_.Path("qeb4"), "--out", scratch_.Path("one")});
  // Exporting that one package fails with exit code 1. The message gives the directory size, the
  // setting name and the key length.
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_THAT(one.err, HasSubstr("cannot open gamedata\\QEBWorld\\town\\map.cpk: directory of 9600 bytes is "
                                 "enciphered: it needs the key setting \"CpkXxteaKey\" (16 bytes), which is not set"));

  const std::string out = scratch_.Path("out");
  platform::ProcessResult all = RunCli({"--keys", none, "export-multi", "15146", scratch_.Path("qeb4"), "--out", out});
  // export-multi still exits 0 when one of its packages cannot open.
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_TRUE(platform::Exists(platform::JoinPath(out, "gamedata/pic_2-1.png")));
  EXPECT_TRUE(platform::Exists(platform::JoinPath(out, "gamedata/Music/theme_1-1.png")));
  EXPECT_FALSE(platform::Exists(platform::JoinPath(out, "gamedata/QEBWorld/town/map_1-1.png")));
}

TEST_F(CpkGameFolderTest, ExtractsTheEntriesWithTheirFolders) {
  const std::string out = scratch_.Path("extracted");
  platform::ProcessResult r =
      RunCli({"extract", "gamedata\\pic.cpk", "--type", "15", "--game-folder", scratch_.Path("qeb4"), "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The count of 3 includes the "ui" folder entry alongside the two files.
  EXPECT_THAT(r.out, HasSubstr("extracted 3 of 3 entries"));
  EXPECT_THAT(SortedNames(out), ElementsAre("b.png", "ui"));
  EXPECT_EQ(scratch_.ReadFile(platform::JoinPath(out, "ui/a.bmp")), AsText(testkit::WriteBmp24(Picture(6, 4, 10))));
  EXPECT_EQ(scratch_.ReadFile(platform::JoinPath(out, "b.png")), AsText(testkit::WritePng32(Picture(3, 5, 90))));

  const std::string map = scratch_.Path("map");
  // With the key, map.cpk's enciphered directory opens. tile.bmp, which was packed and then
  // enciphered, comes back equal to the written BMP.
  platform::ProcessResult enciphered = RunCli({"--keys", keys_, "extract", "gamedata\\QEBWorld\\town\\map.cpk",
                                               "--type", "15", "--game-folder", scratch_.Path("qeb4"), "--out", map});
  ASSERT_EQ(enciphered.exitCode, 0) << enciphered.err;
  EXPECT_EQ(scratch_.ReadFile(platform::JoinPath(map, "tile.bmp")), AsText(testkit::WriteBmp24(Picture(5, 5, 200))));
  EXPECT_EQ(scratch_.ReadFile(platform::JoinPath(map, "notes.txt")), "hi");
}

}  // namespace
}  // namespace zentrova
