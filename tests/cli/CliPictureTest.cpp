// zentrova-cli on real pictures: info on single images and ZIP packages,
// export of frames into a folder, and the list of types.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CliSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using test::AsString;
using test::RunCli;

// Pixel (x, y) from the top is (x * 40, y * 60, 200) in R, G, B.
std::string SmallBmp(int32_t width, int32_t height) {
  return test::CliTestBmp(width, height, test::CliBmpPattern{200, 0});
}

TEST(CliPictureInfo, SinglePictureByContentAndByType) {
  ScratchFolder scratch;
  // The name says JPEG; detection by content (the default type 12) still
  // finds the BMP, while type 3 (JPEG) fails to decode it.
  const std::string path = scratch.WriteFile("pic.jpg", SmallBmp(5, 3));
  platform::ProcessResult byContent = RunCli({"info", path});
  ASSERT_EQ(byContent.exitCode, 0) << byContent.err;
  EXPECT_THAT(byContent.out, HasSubstr("pictures: 1\n"));
  EXPECT_THAT(byContent.out, HasSubstr("5x3x24"));

  platform::ProcessResult asBmp = RunCli({"info", "--type", "0", path, "--json"});
  ASSERT_EQ(asBmp.exitCode, 0) << asBmp.err;
  nlohmann::json doc = nlohmann::json::parse(asBmp.out);
  EXPECT_EQ(doc["class"], "CPic_Format<0,0,CFileBase>");
  EXPECT_EQ(doc["pictures"][0]["width"], 5);
  EXPECT_EQ(doc["pictures"][0]["height"], 3);
  EXPECT_EQ(doc["pictures"][0]["bits"], 24);
  EXPECT_EQ(doc["pictures"][0]["frames"], 1);

  platform::ProcessResult asJpeg = RunCli({"info", "--type", "3", path});
  ASSERT_EQ(asJpeg.exitCode, 0) << asJpeg.err;
  EXPECT_THAT(asJpeg.out, Not(HasSubstr("5x3x24")));
}

TEST(CliPictureInfo, ZipPackageListsEntriesAndPictures) {
  ScratchFolder scratch;
  const std::string bmp = SmallBmp(4, 2);
  std::vector<test::ZipWriterEntry> entries(3);
  entries[0].name = "readme.txt";
  entries[0].data = test::Bytes("hello");
  entries[1].name = "art/a.bmp";
  entries[1].data.assign(bmp.begin(), bmp.end());
  entries[1].method = 8;
  entries[2].name = "art/b.bmp";
  entries[2].data.assign(bmp.begin(), bmp.end());
  entries[2].password = "secret";
  const std::string zip = scratch.WriteFile("pack.zip", AsString(test::WriteZip(entries)));

  platform::ProcessResult r = RunCli({"info", "--type", "11", zip, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["entryCount"], 3);
  EXPECT_EQ(doc["entries"][0]["name"], "readme.txt");
  EXPECT_EQ(doc["entries"][0]["compressed"], false);
  EXPECT_EQ(doc["entries"][1]["name"], "art/a.bmp");
  EXPECT_EQ(doc["entries"][1]["compressed"], true);
  EXPECT_EQ(doc["entries"][1]["unpackedSize"], bmp.size());
  EXPECT_EQ(doc["entries"][2]["enciphered"], true);
  EXPECT_EQ(doc["entries"][2]["storedSize"], bmp.size() + 12);
  // Only the entries with a picture name are pictures.
  ASSERT_EQ(doc["pictureCount"], 2);
  EXPECT_EQ(doc["pictures"][0]["name"], "art/a.bmp");
  EXPECT_EQ(doc["pictures"][0]["width"], 4);

  platform::ProcessResult text = RunCli({"info", "-t", "11", zip});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("entries: 3\n"));
  EXPECT_THAT(text.out, HasSubstr("pictures: 2\n"));
}

TEST(CliPictureInfo, TypeWithoutSourceOrBadPackageFails) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("x.zip", "not a zip at all");
  platform::ProcessResult noClass = RunCli({"info", "--type", "171", path});
  EXPECT_EQ(noClass.exitCode, 1);
  EXPECT_THAT(noClass.err, HasSubstr("type 171 has no picture source"));

  platform::ProcessResult badZip = RunCli({"info", "--type", "11", path, "--verbose"});
  EXPECT_EQ(badZip.exitCode, 1);
  EXPECT_THAT(badZip.err, HasSubstr("cannot open"));
  EXPECT_TRUE(badZip.out.empty()) << badZip.out;
}

TEST(CliPictureExport, WritesFramesNamedByPictureAndFrame) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("in/pic.bmp", SmallBmp(6, 4));
  const std::string out = scratch.Path("out/deeper");
  platform::ProcessResult r = RunCli({"export", path, "--out", out, "--format", "png", "--info"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string png = platform::JoinPath(out, "1-1.png");
  EXPECT_THAT(r.out, HasSubstr(png));
  EXPECT_TRUE(platform::IsRegularFile(png));
  EXPECT_TRUE(platform::IsRegularFile(png + ".info.txt"));
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  std::optional<test::RgbaImage> read = test::ReadWithPillow(png);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->width, 6);
  ASSERT_EQ(read->height, 4);
  // Top-left and bottom-right pixels as written.
  EXPECT_EQ(read->Pixel(0, 0)[0], 0);
  EXPECT_EQ(read->Pixel(0, 0)[1], 0);
  EXPECT_EQ(read->Pixel(0, 0)[2], 200);
  EXPECT_EQ(read->Pixel(5, 3)[0], 200);
  EXPECT_EQ(read->Pixel(5, 3)[1], 180);
}

TEST(CliPictureExport, EachFormatAndPictureSelection) {
  ScratchFolder scratch;
  const std::string bmp = SmallBmp(3, 3);
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "a.bmp";
  entries[0].data.assign(bmp.begin(), bmp.end());
  entries[1].name = "b.bmp";
  entries[1].data.assign(bmp.begin(), bmp.end());
  const std::string zip = scratch.WriteFile("pack.zip", AsString(test::WriteZip(entries)));
  struct Case {
    const char* format;
    const char* expected;
  };
  for (const Case& c : {Case{"bmp", "2-1.bmp"}, Case{"jpg", "2-1.jpg"}, Case{"shp", "2-1.shp"},
                        Case{"mng", "2-1.png"}}) {
    SCOPED_TRACE(c.format);
    const std::string out = scratch.Path(std::string("out-") + c.format);
    platform::ProcessResult r =
        RunCli({"export", "--type", "11", zip, "--out", out, "--format", c.format, "--picture", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, c.expected)));
    std::error_code error;
    EXPECT_EQ(platform::ListDirectory(out, error).size(), 1u) << "only picture 2 is exported";
  }
  platform::ProcessResult beyond = RunCli({"export", "-t", "11", zip, "--out", scratch.Path("x"), "-p", "3"});
  EXPECT_EQ(beyond.exitCode, 1);
  EXPECT_THAT(beyond.err, HasSubstr("there is no picture 3"));
}

TEST(CliPictureExport, UndecodableFileFailsAndWritesNothing) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("junk.bin", std::string(100, 'j'));
  const std::string out = scratch.Path("out");
  platform::ProcessResult r = RunCli({"export", path, "--out", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot export"));
  std::error_code error;
  EXPECT_TRUE(platform::ListDirectory(out, error).empty());
}

TEST(CliPictureInfo, ItemTextRelativeToAGameFolder) {
  ScratchFolder scratch;
  scratch.WriteFile("Game/PIC/Sub/Face.BMP", SmallBmp(2, 2));
  // The item text as the game scan lists it: '\' separators, the letter
  // case of the game list rather than of the disk.
  platform::ProcessResult r =
      RunCli({"info", "--game-folder", scratch.Path("Game"), "--type", "0", "pic\\sub\\face.bmp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("2x2x24"));

  const std::string out = scratch.Path("out");
  platform::ProcessResult e =
      RunCli({"export", "-g", scratch.Path("Game"), "-t", "0", "Pic\\Sub\\FACE.bmp", "--out", out});
  ASSERT_EQ(e.exitCode, 0) << e.err;
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, "1-1.png")));

  // Font types report their picture count without a source.
  platform::ProcessResult font = RunCli({"info", "-g", scratch.Path("Game"), "-t", "313", "F_Font1.tr5"});
  ASSERT_EQ(font.exitCode, 0) << font.err;
  EXPECT_THAT(font.out, HasSubstr("pictures: 6\n"));
}

TEST(CliPictureExport, PasswordFromTheKeyFile) {
  ScratchFolder scratch;
  const std::string bmp = SmallBmp(3, 2);
  std::vector<test::ZipWriterEntry> entries(1);
  entries[0].name = "locked.bmp";
  entries[0].data.assign(bmp.begin(), bmp.end());
  entries[0].password = "open sesame";
  const std::string zip = scratch.WriteFile("pack.zip", AsString(test::WriteZip(entries)));
  const std::string keys = scratch.WriteFile("keys.txt", "# test keys\nZipPassword = \"open sesame\"\n");

  platform::ProcessResult locked = RunCli({"export", "-t", "11", zip, "--out", scratch.Path("a")});
  EXPECT_EQ(locked.exitCode, 1);
  platform::ProcessResult opened = RunCli({"--keys", keys, "export", "-t", "11", zip, "--out", scratch.Path("b")});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(scratch.Path("b"), "1-1.png")));

  platform::ProcessResult missing = RunCli({"--keys", scratch.Path("none.txt"), "formats"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot load the key file"));
}

TEST(CliFormats, ListsTypesWithTheirClasses) {
  platform::ProcessResult r = RunCli({"formats"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("0\tCPic_Format<0,0,CFileBase>\n"));
  EXPECT_THAT(r.out, HasSubstr("11\tCPackageFilePicDerived<CZipFile>\n"));
  EXPECT_THAT(r.out, HasSubstr("12\tCPic_FormatAll\n"));
}

}  // namespace
}  // namespace zentrova
