// `zentrova-cli export` as a batch job: picture ranges, the naming rule and
// digit counts, refused options, several workers, movies, and Ctrl-C.
#include <csignal>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "cli/InterruptibleChild.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using test::SortedNames;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class CliBatchExportTest : public ::testing::Test {
 protected:
  void SetUp() override { zip_ = scratch_.WriteFile("pack.zip", test::ZipOfPictures(12)); }

  platform::ProcessResult Export(const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args{"export", "--type", "11", zip_, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args);
  }

  ScratchFolder scratch_;
  std::string zip_;
};

TEST_F(CliBatchExportTest, RangeRuleAndDigitsNameTheFiles) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;  // sorted
  };
  const std::vector<Case> cases = {
      {{},
       {"1-1.png", "10-1.png", "11-1.png", "12-1.png", "2-1.png", "3-1.png", "4-1.png", "5-1.png", "6-1.png", "7-1.png",
        "8-1.png", "9-1.png"}},
      {{"--range", "2-3,12"}, {"12-1.png", "2-1.png", "3-1.png"}},
      {{"--range", "1-1,,5"}, {"1-1.png", "5-1.png"}},
      {{"--range", "3", "--digits", "3,2"}, {"003-01.png"}},
      {{"--range", "10-11", "--digits", "1,4", "--format", "bmp"}, {"10-0001.bmp", "11-0001.bmp"}},
      {{"--range", "1-2", "--rule", "pic{$PICID}"}, {"pic1.png", "pic2.png"}},
      {{"--range", "7", "--rule", "{$PICID}_{$PICID}-f{$FRAMEID}", "--digits", "2,1"}, {"07_07-f1.png"}},
      {{"--range", "12", "--rule", "x", "--format", "jpg"}, {"x.jpg"}},
      // Placeholders are matched exactly; other text is kept as written.
      {{"--range", "4", "--rule", "{$picid}-{$PICID}"}, {"{$picid}-4.png"}},
      // A rule cannot lead out of the folder: separators become '_'.
      {{"--range", "1", "--rule", "../up/{$PICID}"}, {".._up_1.png"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& option : c.options) label += option + " ";
    SCOPED_TRACE(label);
    const std::string out = scratch_.Path("out" + std::to_string(n++));
    platform::ProcessResult r = Export(out, c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(SortedNames(out), ElementsAreArray(c.files));
    // Every file written is listed on stdout.
    for (const std::string& file : c.files) EXPECT_THAT(r.out, HasSubstr(platform::JoinPath(out, file) + "\n"));
  }
  // Nothing escaped into the scratch folder itself.
  EXPECT_FALSE(platform::Exists(scratch_.Path("up")));
}

TEST_F(CliBatchExportTest, RefusedRangesRulesAndDigitsAreUsageErrors) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--range", ""}, "invalid range"},
      {{"--range", "0"}, "invalid range"},
      {{"--range", "0-3"}, "invalid range"},
      {{"--range", ",1"}, "invalid range"},
      {{"--range", "1,"}, "invalid range"},
      {{"--range", "1-"}, "invalid range"},
      {{"--range", "-1"}, "invalid range"},
      {{"--range", "1--2"}, "invalid range"},
      {{"--range", "1-2-3"}, "invalid range"},
      {{"--range", "5-3"}, "invalid range"},
      {{"--range", "1, 2"}, "invalid range"},
      {{"--range", "3-5,4-6"}, "invalid range"},
      {{"--range", "3-5,5"}, "invalid range"},
      {{"--range", "5,3"}, "invalid range"},
      {{"--range", "all"}, "invalid range"},
      {{"--range", "All"}, "invalid range"},
      {{"--range", "13"}, "the file has 12 pictures"},  // beyond the last picture
      {{"--range", "1-10,13"}, "invalid range"},        // one bad part fails the whole text
      {{"--rule", ""}, "the naming rule must not be empty"},
      {{"--rule", "", "--digits", "0,0"}, "the naming rule must not be empty"},  // the rule is checked first
      {{"--digits", "0,1"}, "invalid minimum digit counts"},
      {{"--digits", "1,11"}, "invalid minimum digit counts"},
      {{"--digits", "3"}, "invalid minimum digit counts"},
      {{"--digits", "1,2,3"}, "invalid minimum digit counts"},
      {{"--digits", "a,b"}, "invalid minimum digit counts"},
      {{"--digits", "-1,2"}, "invalid minimum digit counts"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& option : c.options) label += "[" + option + "] ";
    SCOPED_TRACE(label);
    const std::string out = scratch_.Path("refused" + std::to_string(n++));
    platform::ProcessResult r = Export(out, c.options);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(SortedNames(out), IsEmpty());
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // The batch options do not mix with the single-picture export.
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--picture", "1", "--range", "1"}, {"--frame", "1", "--rule", "x"}, {"--picture", "2", "--jobs", "2"}}) {
    platform::ProcessResult r = Export(scratch_.Path("mixed"), options);
    EXPECT_EQ(r.exitCode, 2) << options[2];
  }
}

TEST_F(CliBatchExportTest, TwoWorkersWriteTheSameFilesAsOne) {
  const std::string zip = scratch_.WriteFile("many.zip", test::ZipOfPictures(60, 5));
  auto run = [&](const std::string& out, const char* jobs) {
    return RunCli({"export", "-t", "11", zip, "--out", out, "--jobs", jobs, "--info", "--range", "2-40,45-60",
                   "--digits", "2,3", "--format", "bmp"});
  };
  const std::string one = scratch_.Path("one");
  const std::string two = scratch_.Path("two");
  platform::ProcessResult serial = run(one, "1");
  ASSERT_EQ(serial.exitCode, 0) << serial.err;
  platform::ProcessResult parallel = run(two, "2");
  ASSERT_EQ(parallel.exitCode, 0) << parallel.err;

  const std::vector<std::string> names = SortedNames(one);
  ASSERT_EQ(names.size(), 2u * 55) << "55 pictures, each with its info file";
  EXPECT_EQ(SortedNames(two), names);
  for (const std::string& name : names) {
    EXPECT_EQ(scratch_.ReadFile(platform::JoinPath(two, name)), scratch_.ReadFile(platform::JoinPath(one, name)))
        << name;
  }
}

TEST_F(CliBatchExportTest, FailedPicturesAreReportedAndFailTheRun) {
  // The second entry claims to be a BMP but is not one.
  std::vector<test::ZipWriterEntry> entries(3);
  const std::string bmp = test::CliTestBmp(3, 3);
  entries[0].name = "a.bmp";
  entries[0].data.assign(bmp.begin(), bmp.end());
  entries[1].name = "broken.bmp";
  entries[1].data = test::Bytes("BM but nothing more");
  entries[2].name = "c.bmp";
  entries[2].data.assign(bmp.begin(), bmp.end());
  const std::string zip = scratch_.WriteFile("broken.zip", test::AsString(test::WriteZip(entries)));
  const std::string out = scratch_.Path("out");
  platform::ProcessResult r = RunCli({"export", "-t", "11", zip, "--out", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot export " + platform::JoinPath(out, "2-1.png")));
  EXPECT_THAT(SortedNames(out), ElementsAreArray({"1-1.png", "3-1.png"}));
}

TEST_F(CliBatchExportTest, MovieFormatSkipsPicturesThatAreNoAnimation) {
  // Movies are written for animated pictures only; still pictures give no
  // file (and no failure), so this export has nothing to show.
  const std::string out = scratch_.Path("still");
  platform::ProcessResult still = Export(out, {"--format", "mng"});
  EXPECT_EQ(still.exitCode, 1);
  EXPECT_THAT(still.err, HasSubstr("nothing to export (no picture in the range is an animation)"));
  EXPECT_THAT(still.err, ::testing::Not(HasSubstr("cannot export")));
  EXPECT_THAT(SortedNames(out), IsEmpty());
}

// Ctrl-C during a long export: the job stops after the picture in progress
// and the program exits with 130, leaving the files written so far.
TEST_F(CliBatchExportTest, InterruptStopsTheJobWithExitCode130) {
  constexpr uint32_t kPictures = 3000;
  const std::string zip = scratch_.WriteFile("long.zip", test::ZipOfPictures(kPictures));
  const std::string out = scratch_.Path("long");
  test::InterruptibleChild child({ZENTROVA_CLI_PATH, "--verbose", "export", "-t", "11", zip, "--out", out});
  ASSERT_TRUE(child.started());
  // Not a terminal: with --verbose each status is a line of its own. The
  // first one shows the job (and the interrupt handling) is running.
  ASSERT_TRUE(child.WaitForLine("Output Image(")) << child.err();
  child.Signal(SIGINT);
  const int exitCode = child.Finish();
  EXPECT_EQ(exitCode, 130) << child.err();
  EXPECT_THAT(child.err(), HasSubstr("interrupted"));
  const size_t written = SortedNames(out).size();
  EXPECT_GE(written, 1u);
  EXPECT_LT(written, kPictures);
}

}  // namespace
}  // namespace zentrova
