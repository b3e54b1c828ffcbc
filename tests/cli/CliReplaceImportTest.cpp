// `zentrova-cli replace` and `import`: changing a game file in place. Only
// types whose source can write frames back allow either; every refusal
// leaves the file byte for byte as it was.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "package/PackageFilePic.h"
#include "package/PackageFilePicSpe.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using ::testing::HasSubstr;

bool IsPackageSource(CGamePic& source) {
  return dynamic_cast<CPackageFilePic*>(&source) != nullptr || dynamic_cast<CPackageFilePicSpe*>(&source) != nullptr;
}

struct Refusal {
  std::vector<std::string> args;
  const char* message;
};

void ExpectRefusedAndUnchanged(const ScratchFolder& scratch, const std::string& file, const Refusal& c) {
  const std::string before = scratch.ReadFile(file);
  std::string label;
  for (const std::string& arg : c.args) label += arg + " ";
  SCOPED_TRACE(label);
  platform::ProcessResult r = RunCli(c.args);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(c.message));
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(scratch.ReadFile(file), before);
}

TEST(CliReplace, RefusedWhereThePackageCannotRewriteItsDirectory) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile("pack.zip", test::ZipOfPictures(3));
  const std::string bmp = scratch.WriteFile("pic.bmp", test::CliTestBmp(3, 3));
  const std::string with = scratch.WriteFile("new.bin", "new bytes for the entry");
  const std::string empty = scratch.WriteFile("empty.bin", "");
  // Every registered ZIP-backed type: a ZIP archive keeps sizes and offsets
  // in local headers and its central directory, which a relayout would
  // leave pointing at the wrong bytes, so the archive is not touched.
  int zipTypes = 0;
  for (const CreatorRow& row : CreatorRows()) {
    if (row.className == nullptr || std::string(row.className) != "CPackageFilePicDerived<CZipFile>") continue;
    ++zipTypes;
    ExpectRefusedAndUnchanged(scratch, zip,
                              {{"replace", zip, "-t", std::to_string(row.typeId), "--entry", "2", "--with", with},
                               "do not allow replacing entries"});
  }
  EXPECT_GE(zipTypes, 1);
  for (const Refusal& c : {
           Refusal{{"replace", zip, "-t", "11", "--entry", "1", "--with", empty}, "do not allow replacing entries"},
           Refusal{{"replace", bmp, "-t", "0", "--entry", "1", "--with", with}, "type 0 is not a package type"},
           Refusal{{"replace", scratch.Path("none.zip"), "-t", "11", "--entry", "1", "--with", with}, "cannot open"},
       }) {
    ExpectRefusedAndUnchanged(scratch, c.args[1] == bmp ? bmp : zip, c);
  }
  platform::ProcessResult usage = RunCli({"replace", zip, "-t", "11", "--entry", "0", "--with", with});
  EXPECT_EQ(usage.exitCode, 2);
}

TEST(CliImport, RefusedWhereTheTypeCannotWriteFramesBack) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile("pack.zip", test::ZipOfPictures(2));
  const std::string bmp = scratch.WriteFile("pic.bmp", test::CliTestBmp(4, 4));
  const std::string image = scratch.WriteFile("image.bmp", test::CliTestBmp(4, 4, 77));
  for (const Refusal& c : {
           Refusal{{"import", zip, "-t", "11", "-p", "1", "--frame", "1", "--image", image},
                   "do not allow importing images"},
           Refusal{{"import", bmp, "-t", "0", "-p", "1", "--frame", "1", "--image", image},
                   "do not allow importing images"},
           Refusal{{"import", zip, "-t", "11", "-p", "3", "--frame", "1", "--image", image}, "there is no picture 3"},
       }) {
    ExpectRefusedAndUnchanged(scratch, c.args[1], c);
  }
}

// The round trip needs a registered package type that rewrites its own
// directory (the import-capable sources). The creator table holds none yet;
// until it does, the refusals above are what the commands can show.
TEST(CliReplace, RoundTripNeedsATypeThatAllowsReplacement) {
  std::vector<int32_t> replaceable;
  for (const CreatorRow& row : CreatorRows()) {
    std::unique_ptr<CGamePic> source = CreatePictureSource(row.typeId);
    if (source && IsPackageSource(*source) && source->SupportsImport()) replaceable.push_back(row.typeId);
  }
  if (replaceable.empty()) GTEST_SKIP() << "no registered package type allows replacing entries yet";
  ADD_FAILURE() << "type " << replaceable.front()
                << " allows replacement: add its package fixture and a replace/import round trip here";
}

}  // namespace
}  // namespace zentrova
