// `zentrova-cli extract`: entries of a package written into a folder,
// chosen entries, hostile entry names, and its failures.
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
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<test::ZipWriterEntry> entries;
  for (const auto& [name, data] : files) {
    test::ZipWriterEntry entry;
    entry.name = name;
    entry.data.assign(data.begin(), data.end());
    entry.method = data.size() > 8 ? 8 : 0;
    entries.push_back(std::move(entry));
  }
  return test::AsString(test::WriteZip(entries));
}

TEST(CliExtract, WritesEveryEntryWithItsFolders) {
  ScratchFolder scratch;
  // No pictures at all: a package opens for extraction all the same.
  const std::string zip = scratch.WriteFile(
      "pack.zip", ZipOf({{"readme.txt", "hello"}, {"img/ui/a.dat", "compressed bytes here"}, {"img/b.dat", "b"}}));
  const std::string out = scratch.Path("out");
  platform::ProcessResult r = RunCli({"extract", zip, "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("extracted 3 of 3 entries"));
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "readme.txt")), "hello");
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "img/ui/a.dat")), "compressed bytes here");
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "img/b.dat")), "b");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(CliExtract, EntryListChoosesEntriesByNumber) {
  ScratchFolder scratch;
  const std::string zip =
      scratch.WriteFile("pack.zip", ZipOf({{"1.txt", "1"}, {"2.txt", "2"}, {"3.txt", "3"}, {"4.txt", "4"}, {"5.txt", "5"}}));
  struct Case {
    const char* list;
    std::vector<std::string> files;
  };
  for (const Case& c : {Case{"2,4-5", {"2.txt", "4.txt", "5.txt"}}, Case{"1-1", {"1.txt"}}, Case{"5", {"5.txt"}},
                        Case{"ALL", {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}}}) {
    SCOPED_TRACE(c.list);
    const std::string out = scratch.Path(std::string("out-") + c.list);
    platform::ProcessResult r = RunCli({"extract", "-t", "11", zip, "--out", out, "--entries", c.list});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(SortedNames(out), ElementsAreArray(c.files));
    EXPECT_THAT(r.out, HasSubstr("extracted " + std::to_string(c.files.size()) + " of " +
                                 std::to_string(c.files.size()) + " entries"));
  }
  for (const char* list : {"0", "6", "1-6", "3,2", "2-2,2", "", ",1", "1 ,2", "all"}) {
    SCOPED_TRACE(list);
    const std::string out = scratch.Path("refused");
    platform::ProcessResult r = RunCli({"extract", zip, "--out", out, "--entries", list});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("invalid entry list"));
    EXPECT_FALSE(platform::Exists(out)) << "nothing is created for a refused list";
  }
}

// Entry names come from the package: none of them may put a file outside
// the output folder, whatever separators, drive letters or ".." it uses.
TEST(CliExtract, HostileEntryNamesStayInsideTheOutputFolder) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile("work/evil.zip", ZipOf({{"../x", "climb"},
                                                                    {"/etc/x", "absolute"},
                                                                    {"C:\\x", "drive"},
                                                                    {"a/../../x", "climb twice"},
                                                                    {"..\\..\\x", "backslash climb"},
                                                                    {"ok/fine.txt", "fine"}}));
  const std::string out = scratch.Path("work/out");
  platform::ProcessResult r = RunCli({"extract", zip, "--out", out});
  // Some entries are refused: not everything was written.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("skipped entry 1 \"../x\""));
  EXPECT_THAT(r.err, HasSubstr("skipped entry 4 \"a/../../x\""));
  EXPECT_THAT(r.err, HasSubstr("skipped entry 5"));
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "ok/fine.txt")), "fine");

  // Nothing beside the package and the output folder, nothing above them.
  EXPECT_THAT(SortedNames(scratch.root()), ElementsAre("work"));
  EXPECT_THAT(SortedNames(scratch.Path("work")), ElementsAre("evil.zip", "out"));
  // What was written inside the output folder (names made relative).
  std::vector<std::string> found;
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    std::error_code error;
    for (const platform::DirEntry& entry : platform::ListDirectory(platform::JoinPath(out, relative), error)) {
      const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
      if (entry.isDirectory) {
        pending.push_back(path);
      } else {
        found.push_back(path);
        EXPECT_THAT(scratch.ReadFile(platform::JoinPath(out, path)), Not(HasSubstr("climb"))) << path;
      }
    }
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found.size(), 3u) << ::testing::PrintToString(found);
  EXPECT_THAT(found, ::testing::Contains("ok/fine.txt"));
  EXPECT_THAT(found, ::testing::Contains("etc/x"));
}

TEST(CliExtract, WhatIsNotAnOpenPackageFails) {
  ScratchFolder scratch;
  const std::string bmp = scratch.WriteFile("pic.bmp", test::CliTestBmp(2, 2));
  const std::string junk = scratch.WriteFile("junk.zip", "not a zip");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::string out = scratch.Path("out");
  for (const Case& c : {Case{{"extract", "-t", "0", bmp, "--out", out}, 1, "type 0 is not a package type"},
                        Case{{"extract", junk, "--out", out}, 1, "cannot open"},
                        Case{{"extract", scratch.Path("none.zip"), "--out", out}, 1, "cannot open"},
                        Case{{"extract", "-t", "171", junk, "--out", out}, 1, "has no picture source"},
                        Case{{"extract", junk}, 2, "--out"}}) {
    SCOPED_TRACE(c.args[1]);
    platform::ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_FALSE(platform::Exists(out));
}

}  // namespace
}  // namespace zentrova
