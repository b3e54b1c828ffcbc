// Saving replaced entries into a package on disk: the bytes that result,
// the failures that must leave the package untouched, and a save
// interrupted at every write.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "package/EntryReplacement.h"
#include "package/PackageSaveSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::BuildTestPackage;
using test::FaultyFileSystem;
using test::LayoutTestReader;
using test::PatternBytes;
using test::TestEntry;
using test::WrongOffsetReader;

// Turns the bytes into a string so that a failed EXPECT_EQ prints readable contents and compares
// the whole length.
std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads the entry through the full extraction path, so packing and ciphers are undone before the
// bytes are compared.
std::vector<uint8_t> EntryBytes(CFileBase& reader, uint32_t index) {
  EntryData entry = ReadEntryToMemory(reader, index);
  return std::vector<uint8_t>(entry.data.get(), entry.data.get() + entry.length);
}

// Each test starts from a four-entry package on disk, with a packed entry 1 and a ciphered entry
// 2, and two replacement files: one of 5000 bytes, larger than any entry, and one of 10.
class PackageSave : public ::testing::Test {
 protected:
  void SetUp() override {
    entries = {
        {"a.bmp", PatternBytes(3000, 1)},
        {"b.bin", PatternBytes(2000, 2), true},
        {"c.dat", PatternBytes(700, 3), false, kCipherStoredPieces},
        {"d.txt", PatternBytes(200, 4)},
    };
    // The package's bytes are kept here so that every test can check the file on disk byte for
    // byte afterwards.
    original = AsText(BuildTestPackage(entries));
    grown = AsText(PatternBytes(5000, 11));
    shrunk = AsText(PatternBytes(10, 12));
    packagePath = scratch.WriteFile("game/GAME.TPK", original);
    grownPath = scratch.WriteFile("new/grown.bin", grown);
    shrunkPath = scratch.WriteFile("new/shrunk.bin", shrunk);
  }

  // Replaces the packed entry 1 with 5000 bytes and the ciphered entry 2 with 10, each with its
  // staged size, so one save both grows and shrinks the package.
  std::vector<EntryReplacement> Replacements() const {
    return {{1, grownPath, grown.size()}, {2, shrunkPath, shrunk.size()}};
  }

  // A count of 1 means only the package itself is in its folder: the save left no working copy or
  // temporary beside it.
  size_t FilesInGameFolder() const {
    std::error_code error;
    return platform::ListDirectory(scratch.Path("game"), error).size();
  }

  ScratchFolder scratch;
  std::vector<TestEntry> entries;
  std::string original, grown, shrunk;
  std::string packagePath, grownPath, shrunkPath;
};

TEST_F(PackageSave, ReplacedEntriesReadBackAsTheFilesBytesAndTheOthersUnchanged) {
  LayoutTestReader reader;
  ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
  ASSERT_EQ(SaveEntryReplacements(reader, Replacements()), SaveStatus::Saved);
  EXPECT_EQ(reader.commitCalls, 1);
  EXPECT_EQ(FilesInGameFolder(), 1u);  // no working copy left behind

  // The reader continues on the saved file, and a fresh one agrees.
  LayoutTestReader fresh;
  ASSERT_TRUE(fresh.Open(packagePath.c_str(), FSO_READ));
  // The reader that saved and a freshly opened one must agree; the replaced entries come back
  // plain and without a cipher, whatever entries 1 and 2 were before.
  for (CFileBase* r : {static_cast<CFileBase*>(&reader), static_cast<CFileBase*>(&fresh)}) {
    EXPECT_EQ(AsText(EntryBytes(*r, 0)), AsText(entries[0].data));
    EXPECT_EQ(AsText(EntryBytes(*r, 1)), grown);
    EXPECT_FALSE(r->EntryCompressed(1));
    EXPECT_EQ(AsText(EntryBytes(*r, 2)), shrunk);
    EXPECT_EQ(r->EntryCipherMode(2), kCipherNone);
    EXPECT_EQ(AsText(EntryBytes(*r, 3)), AsText(entries[3].data));
  }
  // The file gains both new files and loses the old bytes of entries 1 and 2, which run from entry
  // 1's offset to entry 3's: original size + 5000 + 10 minus that span.
  uint64_t expectedSize = original.size() + grown.size() + shrunk.size() -
                          (test::TestEntryOffset(entries, 3) - test::TestEntryOffset(entries, 1));
  EXPECT_EQ(scratch.ReadFile(packagePath).size(), expectedSize);
}

TEST_F(PackageSave, APlainFileThroughTheBaseReaderBecomesTheNewBytes) {
  CFileBase reader;
  ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
  // Through the base reader the whole file is entry 0, so replacing it makes the file exactly the
  // 10 new bytes and the entry's size 10.
  ASSERT_EQ(SaveEntryReplacements(reader, {{0, shrunkPath, shrunk.size()}}), SaveStatus::Saved);
  EXPECT_EQ(scratch.ReadFile(packagePath), shrunk);
  EXPECT_EQ(reader.EntrySize(0), shrunk.size());
}

TEST_F(PackageSave, AListNamingAnEntryTwiceKeepsTheLastReplacement) {
  LayoutTestReader reader;
  ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
  // The later replacement wins; entry 3 is the last, so the file ends at entry 3's offset plus 10.
  ASSERT_EQ(SaveEntryReplacements(reader, {{3, grownPath, grown.size()}, {3, shrunkPath, shrunk.size()}}),
            SaveStatus::Saved);
  EXPECT_EQ(AsText(EntryBytes(reader, 3)), shrunk);
  EXPECT_EQ(scratch.ReadFile(packagePath).size(), test::TestEntryOffset(entries, 3) + shrunk.size());
}

TEST_F(PackageSave, BadReplacementsAndBadDirectoriesLeaveThePackageUntouched) {
  std::string empty = scratch.WriteFile("new/empty.bin", "");
  struct Case {
    const char* what;
    std::vector<EntryReplacement> replacements;
    SaveStatus status;
  };
  // Each case must be refused before anything is written: a file that is gone, a file whose size
  // is not the staged one, an index past the four entries, and an empty list, which gives
  // NothingToSave.
  const std::vector<Case> cases = {
      {"file deleted since it was staged", {{1, scratch.Path("new/gone.bin"), 10}}, SaveStatus::BadReplacement},
      {"file changed size since it was staged", {{1, grownPath, grown.size() + 1}}, SaveStatus::BadReplacement},
      {"entry out of range", {{9, grownPath, grown.size()}}, SaveStatus::BadReplacement},
      {"nothing to save", {}, SaveStatus::NothingToSave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutTestReader reader;
    ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
    EXPECT_EQ(SaveEntryReplacements(reader, c.replacements), c.status);
    EXPECT_EQ(scratch.ReadFile(packagePath), original);
    EXPECT_EQ(FilesInGameFolder(), 1u);
  }
}

TEST_F(PackageSave, AFileOfFourGibibytesIsRefused) {
  std::string huge = scratch.Path("new/huge.bin");
  std::error_code error;
  auto file = platform::NativeFile::Open(huge, platform::Access::Write, platform::Disposition::CreateTruncate, error);
  ASSERT_TRUE(file);
  // Truncate to 2^32 makes a sparse file without writing 4 GiB; where the file system cannot do
  // that, the test is skipped.
  if (!file->Truncate(uint64_t{1} << 32)) GTEST_SKIP() << "cannot make a sparse 4 GiB file here";
  file.reset();
  LayoutTestReader reader;
  ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
  // No staged size is given, so the refusal comes from the file's own size.
  EXPECT_EQ(SaveEntryReplacements(reader, {{1, huge, std::nullopt}}), SaveStatus::BadReplacement);
  EXPECT_EQ(scratch.ReadFile(packagePath), original);
}

TEST_F(PackageSave, EntriesSharingBytesCannotBeSaved) {
  std::vector<uint8_t> image = BuildTestPackage(entries);
  // Entry 1's record (after the 8-byte header and entry 0's record) now
  // points at entry 0's data.
  size_t record1 = 8 + 16 + entries[0].name.size();
  // Writing entry 0's offset into the first field of entry 1's record makes the two entries share
  // bytes; with the 5-byte name a.bmp, record 1 starts at 8 + 16 + 5 = 29. The save is refused
  // even though entry 2, not entry 1, is replaced.
  StoreU32le(&image[record1], static_cast<uint32_t>(test::TestEntryOffset(entries, 0)));
  std::string shared = AsText(image);
  scratch.WriteFile("game/GAME.TPK", shared);
  LayoutTestReader reader;
  ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
  EXPECT_EQ(SaveEntryReplacements(reader, {{2, grownPath, grown.size()}}), SaveStatus::Refused);
  EXPECT_EQ(scratch.ReadFile(packagePath), shared);
}

TEST_F(PackageSave, APackageThatIsNotOnDiskIsNotSaved) {
  LayoutTestReader reader;
  // The package is read from memory, so there is no file to save into; the save fails and the
  // reader keeps the old entry 1.
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage(entries)));
  EXPECT_EQ(SaveEntryReplacements(reader, Replacements()), SaveStatus::Failed);
  EXPECT_EQ(AsText(EntryBytes(reader, 1)), AsText(entries[1].data));
}

// Interrupts the save at its 1st, 2nd, ... write (moves, new entry bytes,
// directory records, size changes) until a save runs through. Every
// interrupted save leaves the package byte for byte as it was, and the
// reader reading the old entries; the save that runs through writes
// exactly the intended result.
TEST_F(PackageSave, ASaveInterruptedAtAnyWriteLeavesTheOldOrTheNewPackage) {
  // An uninterrupted save first gives the bytes that every later save that runs through must
  // match.
  std::string intended;
  {
    LayoutTestReader reader;
    ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
    ASSERT_EQ(SaveEntryReplacements(reader, Replacements()), SaveStatus::Saved);
    intended = scratch.ReadFile(packagePath);
    ASSERT_NE(intended, original);
  }
  bool ranThrough = false;
  int interrupted = 0;
  // failAt counts writes from 1. Each round restores the original package and makes the failAt-th
  // write fail, and the loop stops once a save meets no fault. The bound of 500 ends the loop if
  // no save ever runs through, and EXPECT_TRUE(ranThrough) then fails.
  for (uint64_t failAt = 1; failAt < 500 && !ranThrough; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    scratch.WriteFile("game/GAME.TPK", original);
    FaultyFileSystem faulty;
    faulty.failAt = failAt;
    LayoutTestReader reader;
    // The file system is set before Open, so every write of the save goes through the fault
    // counter.
    reader.fileSystem = &faulty;
    ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
    SaveStatus status = SaveEntryReplacements(reader, Replacements());
    std::string after = scratch.ReadFile(packagePath);
    EXPECT_EQ(FilesInGameFolder(), 1u);
    if (status == SaveStatus::Saved) {
      EXPECT_EQ(after, intended);
      // A save reporting Saved must have made fewer writes than failAt; otherwise it ignored the
      // fault.
      EXPECT_LT(faulty.writes, failAt);  // only a save that met no fault succeeds
      ranThrough = true;
    } else {
      ++interrupted;
      EXPECT_EQ(status, SaveStatus::Failed);
      EXPECT_EQ(after, original);
      // After a failed save the reader must still read the old entries, not the ones it was about
      // to write.
      EXPECT_EQ(AsText(EntryBytes(reader, 1)), AsText(entries[1].data));
      EXPECT_EQ(AsText(EntryBytes(reader, 2)), AsText(entries[2].data));
    }
  }
  EXPECT_TRUE(ranThrough);
  // A size change, moves, two new entries and four directory records.
  EXPECT_GE(interrupted, 8);
}

// A reader that keeps the base CommitLayout, which writes nothing, whether
// the entries' sizes change or not.
TEST_F(PackageSave, AReaderThatCannotRewriteItsDirectoryIsNeverSavedInto) {
  // 200 bytes is the size of d.txt, so the second case changes no size at all and must still be
  // refused.
  const std::string sameSize = AsText(PatternBytes(200, 13));
  const std::string sameSizePath = scratch.WriteFile("new/same.bin", sameSize);
  struct Case {
    const char* what;
    std::vector<EntryReplacement> replacements;
  };
  const Case cases[] = {
      {"sizes change", Replacements()},
      {"a plain entry replaced by as many bytes", {{3, sameSizePath, sameSize.size()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestPackageReader reader;
    ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
    // Cleared before the save, so that LastFailure holds only this save's message.
    ClearFailure();
    EXPECT_EQ(SaveEntryReplacements(reader, c.replacements), SaveStatus::Unsupported);
    EXPECT_NE(LastFailure().what.find("cannot record replaced entries"), std::string::npos) << LastFailure().what;
    EXPECT_EQ(scratch.ReadFile(packagePath), original);
    EXPECT_EQ(FilesInGameFolder(), 1u);
    EXPECT_EQ(AsText(EntryBytes(reader, 3)), AsText(entries[3].data));
  }
}

TEST_F(PackageSave, ADirectoryRewrittenWrongIsCaughtAndNotSaved) {
  // This reader's rewritten directory disagrees with the planned layout for entry 3, as the
  // expected failure text shows. The save commits once, reads the result back, catches the
  // mismatch, and leaves the file and every entry as they were.
  WrongOffsetReader reader;
  ASSERT_TRUE(reader.Open(packagePath.c_str(), FSO_READWRITE));
  ClearFailure();
  EXPECT_EQ(SaveEntryReplacements(reader, Replacements()), SaveStatus::Failed);
  EXPECT_EQ(reader.commitCalls, 1);
  EXPECT_NE(LastFailure().what.find("rewritten directory gives entry 3"), std::string::npos) << LastFailure().what;
  EXPECT_EQ(scratch.ReadFile(packagePath), original);
  EXPECT_EQ(FilesInGameFolder(), 1u);
  for (uint32_t i = 0; i < entries.size(); ++i) EXPECT_EQ(AsText(EntryBytes(reader, i)), AsText(entries[i].data));
}

// ReplaceEntryData writes into the package in place. The base reader sees the 100-byte file as one
// entry. Without a size the 3-byte file is refused because the sizes differ. A size of 4, entry 1
// and a missing file are refused too. With the size 3, the bytes go over the start of the entry
// and the file keeps its 100 bytes.
TEST(ReplaceEntryData, WritesOnlyAFileOfTheLaidOutSize) {
  ScratchFolder scratch;
  std::string package = scratch.WriteFile("p.bin", std::string(100, 'x'));
  std::string replacement = scratch.WriteFile("r.bin", "NEW");
  CFileBase reader;
  ASSERT_TRUE(reader.Open(package.c_str(), FSO_READWRITE));
  EXPECT_FALSE(ReplaceEntryData(reader, 0, replacement));     // the entry is 100 bytes
  EXPECT_FALSE(ReplaceEntryData(reader, 0, replacement, 4));  // the file is 3 bytes
  EXPECT_FALSE(ReplaceEntryData(reader, 1, replacement, 3));  // no entry 1
  EXPECT_FALSE(ReplaceEntryData(reader, 0, scratch.Path("missing"), 3));
  EXPECT_EQ(scratch.ReadFile(package), std::string(100, 'x'));
  EXPECT_TRUE(ReplaceEntryData(reader, 0, replacement, 3));
  EXPECT_EQ(scratch.ReadFile(package), "NEW" + std::string(97, 'x'));
}

}  // namespace
}  // namespace zentrova
