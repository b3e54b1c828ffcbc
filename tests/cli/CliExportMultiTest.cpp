// `zentrova-cli export-multi`: the files of a scanned game folder exported
// into sub-folders of the output folder named after their paths.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using test::SortedNames;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Game 6004 scans "Data\" for packages of type 281 (ZIP archives named
// *.pak); game 15228 scans "Pic\" (with sub-folders) for BMP files.
class CliExportMultiTest : public ::testing::Test {
 protected:
  // The "hero5" tree holds two packages that the first test expects to give two pictures and one,
  // and the "bwbj" tree holds BMP files at two depths, so the recursive scan of "Pic\" has a
  // sub-folder to keep.
  void SetUp() override {
    scratch_.WriteFile("hero5/Data/hero.pak", test::ZipOfPictures(2));
    scratch_.WriteFile("hero5/Data/map.pak", test::ZipOfPictures(1));
    scratch_.WriteFile("bwbj/Pic/Sub/a.bmp", test::CliTestBmp(3, 2));
    scratch_.WriteFile("bwbj/Pic/b.bmp", test::CliTestBmp(2, 3));
  }
  ScratchFolder scratch_;
};

TEST_F(CliExportMultiTest, EachFileGoesToTheSubFolderOfItsPath) {
  const std::string out = scratch_.Path("out");
  // The game folder is the scanned root, and each file's path relative to it becomes the
  // sub-folder of the output folder that receives its pictures.
  platform::ProcessResult r = RunCli({"export-multi", "6004", scratch_.Path("hero5"), "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only "Data" appears, because both packages sit in that one folder; nothing is written straight
  // into the output folder.
  EXPECT_THAT(SortedNames(out), ElementsAre("Data"));
  // Each name is the file's stem, an underscore and the usual picture-frame name, so picture 2,
  // frame 1 of hero.pak gives "hero_2-1.png".
  EXPECT_THAT(SortedNames(platform::JoinPath(out, "Data")), ElementsAre("hero_1-1.png", "hero_2-1.png", "map_1-1.png"));
  // The written files are listed on stdout by their full paths, and the sub-folder is part of each
  // path.
  EXPECT_THAT(r.out, HasSubstr(platform::JoinPath(out, "Data/hero_2-1.png")));

  const std::string bmps = scratch_.Path("bmps");
  // The game is named by a text here instead of a number, and --info adds a ".info.txt" file
  // beside each image.
  platform::ProcessResult pic =
      RunCli({"export-multi", "PATH_RAYS_BQT", scratch_.Path("bwbj"), "--out", bmps, "--format", "bmp", "--info"});
  ASSERT_EQ(pic.exitCode, 0) << pic.err;
  // "Sub" sorts before "b_1-1.bmp" because upper-case letters come before lower-case ones in byte
  // order.
  EXPECT_THAT(SortedNames(platform::JoinPath(bmps, "Pic")), ElementsAre("Sub", "b_1-1.bmp", "b_1-1.bmp.info.txt"));
  EXPECT_THAT(SortedNames(platform::JoinPath(bmps, "Pic/Sub")), ElementsAre("a_1-1.bmp", "a_1-1.bmp.info.txt"));
}

TEST_F(CliExportMultiTest, TypesChooseTheFilesAndWorkersAgree) {
  // A third picture is added so that the two runs compare more than the files SetUp wrote.
  scratch_.WriteFile("bwbj/Pic/c.bmp", test::CliTestBmp(4, 4, 9));
  const std::string one = scratch_.Path("one");
  const std::string two = scratch_.Path("two");
  // The serial run asks for type 0 only, while the parallel run adds type 122 and a second worker;
  // the loop below requires the same bytes for these three BMP files either way.
  platform::ProcessResult serial = RunCli({"export-multi", "15228", scratch_.Path("bwbj"), "-o", one, "--types", "0"});
  ASSERT_EQ(serial.exitCode, 0) << serial.err;
  platform::ProcessResult parallel =
      RunCli({"export-multi", "15228", scratch_.Path("bwbj"), "-o", two, "--types", "0,122", "--jobs", "2"});
  ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
  for (const char* file : {"Pic/b_1-1.png", "Pic/c_1-1.png", "Pic/Sub/a_1-1.png"}) {
    const std::string written = scratch_.ReadFile(platform::JoinPath(one, file));
    // The serial file must not read as "<missing>", so two absent files cannot pass the equality
    // check as equal.
    EXPECT_NE(written, "<missing>") << file;
    EXPECT_EQ(scratch_.ReadFile(platform::JoinPath(two, file)), written) << file;
  }

  // Type 121 matches none of the BMP files, so the run fails with exit 1 and the output folder is
  // never created.
  platform::ProcessResult none =
      RunCli({"export-multi", "15228", scratch_.Path("bwbj"), "-o", scratch_.Path("none"), "--types", "121"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_THAT(none.err, HasSubstr("no files of those types"));
  EXPECT_FALSE(platform::Exists(scratch_.Path("none")));
}

// A listed file that opens with no picture is skipped with its reason on
// stderr and does not fail the export of the others.
TEST_F(CliExportMultiTest, FilesThatDoNotOpenAreSkippedWithTheirReason) {
  // These 13 bytes are fewer than the 22 bytes of a ZIP end-of-central-directory record, which is
  // the reason the expected message gives.
  scratch_.WriteFile("hero5/Data/broken.pak", "not a package");
  // One worker and two workers must both skip the file with the same message, still export the
  // other packages and exit with 0.
  for (const char* jobs : {"1", "2"}) {
    const std::string out = scratch_.Path(std::string("out") + jobs);
    platform::ProcessResult r = RunCli({"export-multi", "6004", scratch_.Path("hero5"), "-o", out, "--jobs", jobs});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The skipped file is named by its path relative to the game folder, written with a backslash.
    EXPECT_THAT(r.err, HasSubstr("skipped Data\\broken.pak: file shorter than an end-of-central-directory record"))
        << jobs;
    EXPECT_THAT(SortedNames(platform::JoinPath(out, "Data")),
                ElementsAre("hero_1-1.png", "hero_2-1.png", "map_1-1.png"))
        << jobs;
  }
}

TEST_F(CliExportMultiTest, RefusedArguments) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::string out = scratch_.Path("out");
  // Exit 1 marks failures found while running (an unknown game, a missing folder); exit 2 marks
  // refused arguments (type 400, zero jobs, no --out), and each message need only contain the
  // given word.
  for (const Case& c : {Case{{"export-multi", "99999", scratch_.Path("bwbj"), "-o", out}, 1, "unknown game"},
                        Case{{"export-multi", "15228", scratch_.Path("nowhere"), "-o", out}, 1, "no such folder"},
                        Case{{"export-multi", "15228", scratch_.Path("bwbj"), "-o", out, "--types", "400"}, 2, "400"},
                        Case{{"export-multi", "15228", scratch_.Path("bwbj"), "-o", out, "--jobs", "0"}, 2, "jobs"},
                        Case{{"export-multi", "15228", scratch_.Path("bwbj")}, 2, "--out"}}) {
    // The trace label joins the game and the last argument, which is enough to tell the five cases
    // apart.
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    platform::ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  // No case, whether refused at once or failed later, leaves anything in the output folder.
  EXPECT_THAT(SortedNames(out), IsEmpty());
}

}  // namespace
}  // namespace zentrova
