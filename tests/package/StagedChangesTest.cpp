// The package dialog's model: rows, button states, staging, cancelling and
// saving replacements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/PackageSaveSupport.h"
#include "package/StagedChanges.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::BuildTestPackage;
using test::LayoutTestReader;
using test::PatternBytes;

// Marks index 1, the "dir/" entry of the fixture's package, as a directory.
class FolderEntryReader : public LayoutTestReader {
 public:
  bool IsEntryDirectory(uint32_t index) override { return index == 1; }
};

// Writes a three-entry package, an 11-byte replacement and an empty file to a scratch folder, then
// opens the package read-write.
class PackageDialogModel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> image =
        BuildTestPackage({{"a.bmp", PatternBytes(300, 1)}, {"dir/", {}}, {"b.bmp", PatternBytes(400, 2)}});
    original = std::string(image.begin(), image.end());
    package = scratch.WriteFile("p.pak", original);
    replacement = scratch.WriteFile("r.bin", "REPLACEMENT");
    empty = scratch.WriteFile("e.bin", "");
    ASSERT_TRUE(reader.Open(package.c_str(), FSO_READWRITE));
  }
  ScratchFolder scratch;
  FolderEntryReader reader;
  std::string original, package, replacement, empty;
};

// The directory drops out of the rows, so row 1 is entry 2. Stage and Buttons take row indices,
// while StagedPath and IsPending take entry numbers. Replace needs exactly one selected row.
// cancelReplace follows the selected row's staged state, while saveReplace is on whenever anything
// is pending.
TEST_F(PackageDialogModel, RowsSkipDirectoriesAndButtonsFollowTheSelection) {
  PackageReplacementModel model(reader, true);
  ASSERT_EQ(model.rows().size(), 2u);
  EXPECT_EQ(model.rows()[1].entry, 2u);
  EXPECT_EQ(model.rows()[1].number, 2u);
  EXPECT_EQ(model.rows()[1].name, "b.bmp");

  PackageButtons none = model.Buttons({});
  EXPECT_TRUE(none.extractAll);
  EXPECT_FALSE(none.extract || none.replace || none.cancelReplace || none.saveReplace);
  PackageButtons two = model.Buttons({0, 1});
  EXPECT_TRUE(two.extract);
  EXPECT_FALSE(two.replace);

  EXPECT_EQ(model.Stage({0, 1}, replacement), StageResult::NotOneRow);
  // Both an empty file and a missing one are refused, and nothing gets staged.
  EXPECT_EQ(model.Stage({1}, empty), StageResult::InvalidFile);
  EXPECT_EQ(model.Stage({1}, scratch.Path("missing")), StageResult::InvalidFile);
  EXPECT_FALSE(model.AnyPending());
  EXPECT_EQ(model.Stage({1}, replacement), StageResult::Staged);
  EXPECT_EQ(model.StagedPath(2), replacement);
  EXPECT_TRUE(model.Buttons({1}).cancelReplace);
  EXPECT_FALSE(model.Buttons({0}).cancelReplace);
  EXPECT_TRUE(model.Buttons({0}).saveReplace);

  model.CancelStaged({0, 1});
  EXPECT_FALSE(model.AnyPending());
  EXPECT_FALSE(model.Buttons({1}).saveReplace);

  // With a false second argument, staging is refused and the replace button stays off.
  PackageReplacementModel readOnly(reader, false);
  EXPECT_EQ(readOnly.Stage({1}, replacement), StageResult::NotAllowed);
  EXPECT_FALSE(readOnly.Buttons({1}).replace);
}

TEST_F(PackageDialogModel, SaveWritesTheStagedFilesAndClearsThem) {
  PackageReplacementModel model(reader, true);
  ASSERT_EQ(model.Stage({1}, replacement), StageResult::Staged);
  EXPECT_EQ(model.Save(), SaveStatus::Saved);
  EXPECT_TRUE(model.saved());
  EXPECT_FALSE(model.AnyPending());
  // The saved package is read back through the same reader, so entry 2 now holds the replacement's
  // 11 bytes.
  EntryData entry = ReadEntryToMemory(reader, 2);
  EXPECT_EQ(std::string(entry.data.get(), entry.data.get() + entry.length), "REPLACEMENT");
  // The first save cleared what was staged, so a second save has nothing to write.
  EXPECT_EQ(model.Save(), SaveStatus::NothingToSave);
}

TEST_F(PackageDialogModel, AFailedSaveKeepsEveryStagedFileAndThePackage) {
  PackageReplacementModel model(reader, true);
  ASSERT_EQ(model.Stage({1}, replacement), StageResult::Staged);
  scratch.WriteFile("r.bin", "CHANGED SINCE");  // another size than when it was staged
  // The staged file's size no longer matches, so the save refuses. The entry stays pending, and
  // the package file keeps its original bytes.
  EXPECT_EQ(model.Save(), SaveStatus::BadReplacement);
  EXPECT_FALSE(model.saved());
  EXPECT_TRUE(model.IsPending(2));
  EXPECT_EQ(scratch.ReadFile(package), original);
}

TEST_F(PackageDialogModel, ExtractSelectedReportsAnyFailure) {
  PackageReplacementModel model(reader, true);
  EXPECT_TRUE(model.ExtractSelected({0, 1}, scratch.Path("out")));
  EXPECT_EQ(scratch.ReadFile(scratch.Path("out/b.bmp")).size(), 400u);
  // Row 7 does not exist, so the call reports failure.
  EXPECT_FALSE(model.ExtractSelected({0, 7}, scratch.Path("out2")));
  EXPECT_TRUE(model.ExtractAll(scratch.Path("all")));
}

}  // namespace
}  // namespace zentrova
