// The extraction batch jobs: progress texts and values, cancellation
// between entries, and files that are not packages.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "package/UnpackJobs.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::BuildTestPackage;
using test::PatternBytes;
using test::TestPackageReader;

// The error code is not checked; the count is just the size of whatever the listing returns.
size_t FileCount(const std::string& folder) {
  std::error_code error;
  return platform::ListDirectory(folder, error).size();
}

// Progress is reported once per entry, with the count of entries done so far. A callback that
// returns true on its third poll leaves two of the three files and a false result.
TEST(UnpackJobs, UnpackAllReportsEachEntryAndStopsWhenCancelled) {
  ScratchFolder scratch;
  TestPackageReader reader;
  ASSERT_TRUE(
      reader.OpenImage(BuildTestPackage({{"a", PatternBytes(5)}, {"b", PatternBytes(6)}, {"c", PatternBytes(7)}})));
  EXPECT_EQ(UnpackAllTotal(reader), 3u);

  std::vector<std::pair<std::string, uint32_t>> reports;
  auto progress = [&](const std::string& status, uint32_t value) { reports.emplace_back(status, value); };
  // A null cancel callback never cancels: all three entries are written.
  EXPECT_TRUE(RunUnpackAll(reader, scratch.Path("all"), nullptr, progress));
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, uint32_t>>{
                         {"Output File(1/3)...", 1}, {"Output File(2/3)...", 2}, {"Output File(3/3)...", 3}}));
  EXPECT_EQ(FileCount(scratch.Path("all")), 3u);

  int checks = 0;
  auto cancelAfterTwo = [&] { return ++checks > 2; };
  EXPECT_FALSE(RunUnpackAll(reader, scratch.Path("cancelled"), cancelAfterTwo, nullptr));
  EXPECT_EQ(FileCount(scratch.Path("cancelled")), 2u);
}

// Serves readers for some names; other files are not packages.
class FakeOpener : public PackageFileOpener {
 public:
  // Builds a fresh two-entry package named after the path's first letter, so x.pak yields x1 and
  // x2, and y.pak yields y1 and y2. These names stay distinct in the shared output folder. Returns
  // null for the one non-package name; the returned reader lives until Close.
  CFileBase* Open(const SelectedPackageFile& file) override {
    opened.push_back(file.relativePath);
    if (file.relativePath == "notapackage.bmp") return nullptr;
    reader = std::make_unique<TestPackageReader>();
    std::string prefix = file.relativePath.substr(0, 1);
    reader->OpenImage(BuildTestPackage({{prefix + "1", PatternBytes(4)}, {prefix + "2", PatternBytes(4)}}));
    return reader.get();
  }
  void Close() override {
    // Counted so the test can check that Close runs for every file, including the one that is not
    // a package.
    ++closes;
    reader.reset();
  }
  std::unique_ptr<TestPackageReader> reader;
  std::vector<std::string> opened;
  int closes = 0;
};

// Three selected files, one not a package: four entries land in one folder and Close runs three
// times. Entry reports carry the value reached before that file. After each file its own name is
// reported with the next value. The non-package gets only that line.
TEST(UnpackJobs, UnpackMultiExtractsEveryPackageIntoOneFolder) {
  ScratchFolder scratch;
  FakeOpener opener;
  std::vector<SelectedPackageFile> files = {{"x.pak", 1}, {"notapackage.bmp", 2}, {"y.pak", 3}};
  std::vector<std::pair<std::string, uint32_t>> reports;
  auto progress = [&](const std::string& status, uint32_t value) { reports.emplace_back(status, value); };
  EXPECT_TRUE(RunUnpackMulti(opener, files, scratch.root(), nullptr, progress));
  EXPECT_EQ(opener.closes, 3);
  EXPECT_EQ(FileCount(scratch.root()), 4u);
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, uint32_t>>{{"x.pak(1/2)...", 0},
                                                                    {"x.pak(2/2)...", 0},
                                                                    {"x.pak", 1},
                                                                    {"notapackage.bmp", 2},
                                                                    {"y.pak(1/2)...", 2},
                                                                    {"y.pak(2/2)...", 2},
                                                                    {"y.pak", 3}}));

  // With one poll allowed, the job stops inside x.pak after its first entry. Only x.pak is opened,
  // it is still closed, and one file is written.
  FakeOpener again;
  int checks = 0;
  EXPECT_FALSE(RunUnpackMulti(
      again, files, scratch.Path("cancelled"), [&] { return ++checks > 1; }, nullptr));
  EXPECT_EQ(again.opened, (std::vector<std::string>{"x.pak"}));
  EXPECT_EQ(again.closes, 1);
  EXPECT_EQ(FileCount(scratch.Path("cancelled")), 1u);
}

}  // namespace
}  // namespace zentrova
