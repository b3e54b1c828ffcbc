/*
 * Tests CFileSystem_Archive over a test package reader: name lookup in any letter case, refusal of
 * every write or create mode, and the kind of file each entry opens as. Plain entries open as
 * CRangedFile windows onto the package file. Compressed entries, and plain entries with a cipher
 * mode, are decoded into read-only memory files. The fixture builds one four-entry package image
 * and opens the reader on it before each test. Each archive takes the reader by pointer, so the
 * reader must be open for entries to open.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "package/ArchiveFileSystem.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using test::BuildTestPackage;
using test::CompressionRule;
using test::PatternBytes;
using test::TestEntry;
using test::TestEntryOffset;
using test::TestPackageReader;

class FileArchive : public ::testing::Test {
 protected:
  // Index 0 is plain, 1 is flagged compressed, 2 is plain with a cipher mode, and 3 is empty;
  // tests refer to these indexes and compare against entries_[i].data.
  void SetUp() override {
    entries_ = {
        {"DATA\\Plain.bin", PatternBytes(300, 1)},
        {"data/packed.bin", PatternBytes(5000, 2), true},
        {"Ciphered.bin", PatternBytes(64, 3), false, kCipherDecodedPieces},
        {"Empty.bin", {}},
    };
    image_ = BuildTestPackage(entries_);
    // A failed ASSERT in SetUp stops the test before its body runs.
    ASSERT_TRUE(reader_.OpenImage(image_));
  }

  std::vector<TestEntry> entries_;
  std::vector<uint8_t> image_;
  TestPackageReader reader_;
};

TEST_F(FileArchive, LooksNamesUpInAnyLetterCase) {
  CFileSystem_Archive archive(&reader_);
  auto file = archive.OpenFile("data\\plain.BIN", FSO_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->owner, &archive);
  ASSERT_NE(file->info, nullptr);
  EXPECT_STREQ(file->info->GetName(), "DATA\\Plain.bin");
  // The file's info records the package and the entry index (0 for the first entry), and its Clone
  // keeps the stored name.
  auto* info = dynamic_cast<CFileInfo_FileBase*>(file->info.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->index(), 0u);
  EXPECT_EQ(info->package(), &reader_);
  EXPECT_STREQ(info->Clone()->GetName(), "DATA\\Plain.bin");

  EXPECT_EQ(archive.OpenFile("no such entry", FSO_READ), nullptr);
  EXPECT_EQ(archive.OpenFile(nullptr, FSO_READ), nullptr);
  // Names are compared whole, separators included.
  EXPECT_EQ(archive.OpenFile("data/plain.bin", FSO_READ), nullptr);
}

TEST_F(FileArchive, EntriesAreReadOnly) {
  CFileSystem_Archive archive(&reader_);
  // Each of these write or create combinations is refused for both plain and compressed entries,
  // not only FSO_WRITE alone.
  for (uint32_t flags : {FSO_WRITE, FSO_READWRITE, FSO_CREATE, FSO_CREATE | FSO_WRITE, 3u}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(archive.OpenFile("DATA\\Plain.bin", flags), nullptr);
    EXPECT_EQ(archive.OpenFile("data/packed.bin", flags), nullptr);
  }
}

TEST_F(FileArchive, APlainEntryIsAWindowOntoThePackage) {
  CFileSystem_Archive archive(&reader_);
  auto file = archive.OpenFile("DATA\\Plain.bin", FSO_READ);
  ASSERT_NE(file, nullptr);
  auto* window = dynamic_cast<CRangedFile*>(file.get());
  ASSERT_NE(window, nullptr);
  // The window shares the reader's package file and starts at the entry's offset, so its first
  // byte equals image_[offset].
  EXPECT_EQ(window->parent(), reader_.file.get());
  uint64_t offset = TestEntryOffset(entries_, 0);
  EXPECT_EQ(window->base(), offset);
  EXPECT_EQ(file->GetSize64(), 300u);
  uint8_t first = 0;
  ASSERT_EQ(file->Read(&first, 1), 1u);
  EXPECT_EQ(first, image_[offset]);
  EXPECT_EQ(first, entries_[0].data[0]);
}

TEST_F(FileArchive, AnEntryThatNeedsDecodingIsAReadOnlyMemoryFile) {
  CFileSystem_Archive archive(&reader_);
  auto file = archive.OpenFile("DATA/PACKED.BIN", FSO_READ);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(dynamic_cast<CReadOnlyMemoryFile*>(file.get()), nullptr);
  EXPECT_EQ(file->GetSize64(), 5000u);
  std::vector<uint8_t> out(5000);
  ASSERT_EQ(file->Read(out.data(), 5000), 5000u);
  EXPECT_EQ(out, entries_[1].data);
  uint8_t byte = 0;
  // Writes to the decoded copy move 0 bytes. Its info keeps the stored name, not the
  // "DATA/PACKED.BIN" spelling used to open it.
  EXPECT_EQ(file->Write(&byte, 1), 0u);
  EXPECT_STREQ(file->info->GetName(), "data/packed.bin");

  // A plain entry with a cipher mode is deciphered into memory as well.
  auto ciphered = archive.OpenFile("ciphered.bin", FSO_READ);
  ASSERT_NE(ciphered, nullptr);
  ASSERT_NE(dynamic_cast<CReadOnlyMemoryFile*>(ciphered.get()), nullptr);
  std::vector<uint8_t> plain(64);
  ASSERT_EQ(ciphered->Read(plain.data(), 64), 64u);
  EXPECT_EQ(plain, entries_[2].data);
}

TEST_F(FileArchive, OpenEntryChecksTheIndexAndTheData) {
  CFileSystem_Archive archive(&reader_);
  // Index 4 is one past the last of the four entries.
  EXPECT_EQ(archive.OpenEntry(4), nullptr);
  EXPECT_EQ(archive.OpenEntry(kNoEntry), nullptr);
  ASSERT_NE(archive.OpenEntry(1), nullptr);
  // Entries larger than the caller allows are not decoded.
  archive.maxEntryLength = 4999;
  EXPECT_EQ(archive.OpenEntry(1), nullptr);
  // An empty plain entry is an empty window.
  auto empty = archive.OpenEntry(3);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize64(), 0u);
}

TEST_F(FileArchive, AWindowBeyondThePackageFileIsRefused) {
  TestPackageReader reader;
  std::vector<uint8_t> image = BuildTestPackage({{"A", PatternBytes(100)}});
  // Make the directory promise 200 bytes.
  image[8 + 8] = 200;
  ASSERT_TRUE(reader.OpenImage(image));
  CFileSystem_Archive archive(&reader);
  EXPECT_EQ(archive.OpenFile("a", FSO_READ), nullptr);
}

TEST_F(FileArchive, EqualSizesMeanPlainUnderTheSizeRule) {
  TestPackageReader reader;
  reader.rule = CompressionRule::SizesDiffer;
  std::vector<uint8_t> image = BuildTestPackage({{"same", PatternBytes(40)}, {"packed", PatternBytes(40), true}});
  // Flag the first entry compressed: with equal sizes the rule still says plain.
  image[8 + 12] = 1;
  ASSERT_TRUE(reader.OpenImage(image));
  EXPECT_FALSE(reader.EntryCompressed(0));
  EXPECT_TRUE(reader.EntryCompressed(1));
  CFileSystem_Archive archive(&reader);
  auto same = archive.OpenFile("SAME", FSO_READ);
  ASSERT_NE(same, nullptr);
  EXPECT_NE(dynamic_cast<CRangedFile*>(same.get()), nullptr);
  EXPECT_EQ(same->GetSize64(), 40u);
  auto packed = archive.OpenFile("PACKED", FSO_READ);
  ASSERT_NE(packed, nullptr);
  EXPECT_NE(dynamic_cast<CReadOnlyMemoryFile*>(packed.get()), nullptr);
  EXPECT_EQ(reader.unpackCalls, 1);
}

TEST_F(FileArchive, NamelessPackagesHaveNamelessEntries) {
  TestPackageReader reader;
  // Entries without names cannot be found by OpenFile, not even with an empty name, but they still
  // open by index.
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"", PatternBytes(10)}, {"", PatternBytes(20), true}})));
  CFileSystem_Archive archive(&reader);
  EXPECT_EQ(archive.OpenFile("", FSO_READ), nullptr);
  auto file = archive.OpenEntry(1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->info->GetName(), nullptr);
  // The info of an index the package no longer has names nothing.
  CFileInfo_FileBase stale(&reader, 7);
  EXPECT_EQ(stale.GetName(), nullptr);
}

TEST_F(FileArchive, AClosedPackageOpensNothing) {
  // After Close, an archive built on the reader opens nothing, either by index or by name.
  reader_.Close();
  CFileSystem_Archive archive(&reader_);
  EXPECT_EQ(archive.OpenEntry(0), nullptr);
  EXPECT_EQ(archive.OpenFile("DATA\\Plain.bin", FSO_READ), nullptr);
}

}  // namespace
}  // namespace zentrova
