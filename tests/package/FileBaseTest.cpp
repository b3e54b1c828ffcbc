/*
 * Tests the base package reader `CFileBase`, the array container that sizes its block lists, and a
 * small reader assembled from the reader templates. A plain file opened through the base reader
 * acts as a package of one unnamed entry that spans the whole file. Setting `fileSystem` before
 * `Open` routes the open through an in-memory file system; without it, `Open` uses
 * `DefaultFileSystem()`. Each open replaces the previous entry list, and a failed open leaves the
 * reader closed with no entries. After `Close`, or for an index out of range, the per-entry
 * accessors answer with zero, false or null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file/FileSystem.h"
#include "package/FileBase.h"
#include "package/FileTemplates.h"
#include "platform/FileSystemOps.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using test::BuildTestPackage;
using test::MemoryFileSystem;
using test::PatternBytes;
using test::TestPackageReader;

// A 1000-byte file gives one entry at offset 0 with stored and unpacked size 1000, no name, no
// compression and cipher mode 0. The format hooks answer with fixed results: writing a list fails,
// the extract and change notices succeed for entry 0 only, and `DecipherEntry` refuses.
TEST(PackageBase, AnyFileIsAPackageOfOneEntry) {
  MemoryFileSystem fs;
  fs.Add("file.bin", PatternBytes(1000));
  CFileBase reader;
  reader.fileSystem = &fs;
  // Before any open, the entry count is already zero.
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  // The file was added as "file.bin" but is opened as "FILE.BIN", and the open succeeds, so the
  // name lookup ignores letter case.
  ASSERT_TRUE(reader.Open("FILE.BIN", FSO_READ));
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.GetEntryCount(), 1u);
  EXPECT_EQ(reader.EntryOffset(0), 0u);
  EXPECT_EQ(reader.EntrySize(0), 1000u);
  EXPECT_EQ(reader.EntryUnpackedSize(0), 1000u);
  EXPECT_EQ(reader.EntryName(0), nullptr);
  EXPECT_FALSE(reader.EntryCompressed(0));
  EXPECT_EQ(reader.EntryCipherMode(0), 0u);
  EXPECT_FALSE(reader.EntryExcluded(0));
  EXPECT_FALSE(reader.EntryDirectory(0));
  EXPECT_FALSE(reader.IsEntryEmpty(0));
  EXPECT_FALSE(reader.WriteEntryList("list.txt"));
  EXPECT_TRUE(reader.OnEntryExtracted(0, "out.bin"));
  EXPECT_TRUE(reader.OnEntryChanged(0, "new.bin"));
  EXPECT_FALSE(reader.OnEntryChanged(1, "new.bin"));
  // A layout commit with empty lists and zero values is accepted by the base reader.
  EXPECT_TRUE(reader.CommitLayout({}, {}, {}, {}, 0, 0));
  uint8_t byte = 0;
  EXPECT_FALSE(reader.DecipherEntry(0, &byte, 1));

  // `ReadEntryToMemory` returns an owned buffer with its length, and the result tests false when
  // nothing could be read.
  EntryData entry = ReadEntryToMemory(reader, 0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry.length, 1000u);
  EXPECT_EQ(std::vector<uint8_t>(entry.data.get(), entry.data.get() + 1000), PatternBytes(1000));

  // After `Close`, entry 0 answers as an out-of-range index would, and reading it fails.
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  EXPECT_EQ(reader.EntrySize(0), 0u);
  EXPECT_FALSE(ReadEntryToMemory(reader, 0));
}

// No `fileSystem` is set here, so the real disk is used through `DefaultFileSystem()`. The file is
// written as "Game.DAT" and opened as "game.dat".
TEST(PackageBase, OpenUsesTheDefaultFileSystemAndFailsClosed) {
  std::string folder = platform::MakeTemporaryFolder("zentrova-packagebase");
  ASSERT_FALSE(folder.empty());
  std::string path = platform::JoinPath(folder, "Game.DAT");
  {
    // The inner scope ends the writing handle's life before the reader opens the same path.
    auto file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes = PatternBytes(77);
    ASSERT_EQ(file->Write(bytes.data(), 77), 77u);
  }
  CFileBase reader;
  ASSERT_TRUE(reader.Open(platform::JoinPath(folder, "game.dat").c_str(), FSO_READ));
  EXPECT_EQ(reader.EntrySize(0), 77u);
  // The `owner` of the opened file shows which file system served it.
  EXPECT_EQ(reader.file->owner, &DefaultFileSystem());
  // A failed open leaves the reader closed.
  EXPECT_FALSE(reader.Open(platform::JoinPath(folder, "missing.dat").c_str(), FSO_READ));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  platform::RemoveAll(folder);
}

// Of four entries, one has no name and two differ only in letter case. A lookup compares whole
// names without regard to case and returns the lowest matching index, so "TITLE.bmp" gives 0
// rather than 3.
TEST(PackageBase, FindEntryIgnoresLetterCase) {
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({
      {"Title.BMP", PatternBytes(4)},
      {"", PatternBytes(4)},
      {"sprites\\Hero.spr", PatternBytes(4)},
      {"title.bmp", PatternBytes(4)},
  })));
  EXPECT_EQ(reader.FindEntry("TITLE.bmp"), 0u);  // the first match wins
  EXPECT_EQ(reader.FindEntry("SPRITES\\HERO.SPR"), 2u);
  // The folder part belongs to the name, so the bare file name does not match.
  EXPECT_EQ(reader.FindEntry("hero.spr"), kNoEntry);  // whole names only
  EXPECT_EQ(reader.FindEntry("Title.BM"), kNoEntry);
  EXPECT_EQ(reader.FindEntry(""), kNoEntry);  // an entry without a name never matches
  EXPECT_EQ(reader.FindEntry(nullptr), kNoEntry);
}

// The single-entry view of a plain file has no name, so even the file's own name is not found. In
// a package whose entries are all nameless, neither "" nor an index written as text finds
// anything.
TEST(PackageBase, FindEntryOnANamelessPackage) {
  MemoryFileSystem fs;
  fs.Add("file.bin", PatternBytes(10));
  CFileBase reader;
  reader.fileSystem = &fs;
  ASSERT_TRUE(reader.Open("file.bin", FSO_READ));
  EXPECT_EQ(reader.FindEntry("file.bin"), kNoEntry);

  TestPackageReader nameless;
  ASSERT_TRUE(nameless.OpenImage(BuildTestPackage({{"", PatternBytes(4)}, {"", PatternBytes(4)}})));
  EXPECT_EQ(nameless.FindEntry(""), kNoEntry);
  EXPECT_EQ(nameless.FindEntry("0"), kNoEntry);
}

// One entry is stored compressed with cipher mode `kCipherStoredWhole`, which reports as 2.
// Indices 1, 2 and `kNoEntry` get zero, false or null from every accessor, and `IsEntryEmpty`
// reports true for them.
TEST(PackageBase, BoundedAccessorsAnswerZeroOutOfRange) {
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"A", PatternBytes(8), true, kCipherStoredWhole}})));
  EXPECT_TRUE(reader.EntryCompressed(0));
  EXPECT_EQ(reader.EntryCipherMode(0), 2u);
  for (uint32_t index : {1u, 2u, kNoEntry}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(reader.EntryOffset(index), 0u);
    EXPECT_EQ(reader.EntrySize(index), 0u);
    EXPECT_EQ(reader.EntryUnpackedSize(index), 0u);
    EXPECT_FALSE(reader.EntryCompressed(index));
    EXPECT_EQ(reader.EntryCipherMode(index), 0u);
    EXPECT_FALSE(reader.EntryExcluded(index));
    EXPECT_FALSE(reader.EntryDirectory(index));
    EXPECT_EQ(reader.EntryName(index), nullptr);
    EXPECT_TRUE(reader.IsEntryEmpty(index));
  }
}

// The second image has one entry and the first had two, so the count of 1 shows that the list was
// replaced rather than appended to.
TEST(PackageBase, ReopeningStartsFromAnEmptyList) {
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"A", PatternBytes(8)}, {"B", PatternBytes(8)}})));
  EXPECT_EQ(reader.GetEntryCount(), 2u);
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"C", PatternBytes(8)}})));
  EXPECT_EQ(reader.GetEntryCount(), 1u);
  EXPECT_EQ(reader.FindEntry("a"), kNoEntry);
  // A directory that does not parse leaves the reader closed and empty.
  std::vector<uint8_t> bad = BuildTestPackage({{"D", PatternBytes(8)}});
  // Cutting the image to 12 bytes leaves a directory that cannot be read.
  bad.resize(12);
  EXPECT_FALSE(reader.OpenImage(bad));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetEntryCount(), 0u);
}

// `Allocate` refuses a count above `limits::kMaxEntries` and leaves the container empty.
// `SetCount` can only shorten it.
TEST(PackageBase, ArrayContainerIsSizedOnceAndShortened) {
  CFileBase_Array<CFileBaseBlock_Plain> blocks;
  EXPECT_FALSE(blocks.Allocate(limits::kMaxEntries + 1));
  EXPECT_TRUE(blocks.empty());
  ASSERT_TRUE(blocks.Allocate(5));
  EXPECT_EQ(blocks.size(), 5u);
  // Index 4 receives a value and then falls outside the range once `SetCount(3)` shortens the
  // array.
  blocks[4].size = 9;
  blocks.SetCount(3);
  EXPECT_EQ(blocks.size(), 3u);
  blocks.SetCount(10);  // never lengthens
  EXPECT_EQ(blocks.size(), 3u);
  // Iteration covers only the shortened count.
  EXPECT_EQ(blocks.end() - blocks.begin(), 3);
  blocks.clear();
  EXPECT_TRUE(blocks.empty());
}

// A nameless array reader, assembled from the templates as the formats do.
class TwoEntryPlainReader : public CFilePlainBase<CFileBase_Array<CFileBaseBlock_Plain>> {
 public:
  // `OpenPackageFile` opens the file first, and then a fixed layout of two blocks covers the
  // 10-byte file exactly. Each block is written as {size, offset}, which the assertions on entry 1
  // confirm: size 6 at offset 4.
  bool Open(const char* path, uint32_t flags) override {
    if (!OpenPackageFile(path, flags)) return false;
    if (!blocks.Allocate(2)) return false;
    blocks[0] = {4, 0};
    blocks[1] = {6, 4};
    return true;
  }
};

// The templates derive everything from the blocks: the unpacked size equals the stored size,
// nothing is compressed, and there are no names.
TEST(PackageBase, TemplatesAnswerFromTheBlocks) {
  MemoryFileSystem fs;
  fs.Add("two.bin", PatternBytes(10));
  TwoEntryPlainReader reader;
  reader.fileSystem = &fs;
  ASSERT_TRUE(reader.Open("two.bin", FSO_READ));
  EXPECT_EQ(reader.GetEntryCount(), 2u);
  EXPECT_EQ(reader.EntryOffset(1), 4u);
  EXPECT_EQ(reader.EntrySize(1), 6u);
  EXPECT_EQ(reader.EntryUnpackedSize(1), 6u);
  EXPECT_FALSE(reader.EntryCompressed(1));
  EXPECT_EQ(reader.EntryName(1), nullptr);
  EntryData second = ReadEntryToMemory(reader, 1);
  ASSERT_TRUE(second);
  // The first byte of entry 1 equals byte 4 of the file, so reads honour the block offset.
  EXPECT_EQ(second.data[0], PatternBytes(10)[4]);
  reader.Close();
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  EXPECT_FALSE(reader.IsOpen());
}

}  // namespace
}  // namespace zentrova
