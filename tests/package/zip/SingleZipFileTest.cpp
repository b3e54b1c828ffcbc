// A reader base unwrapping a ZIP archive of exactly one file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "package/FileTemplates.h"
#include "package/zip/SingleZipFile.h"
#include "support/TestPackages.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using test::MemoryFileSystem;
using test::ZipWriterEntry;

// Method 0 stores the data and method 8 deflates it, as in ordinary ZIP archives.
ZipWriterEntry Entry(std::string name, std::string data, uint16_t method) {
  ZipWriterEntry entry;
  entry.name = std::move(name);
  entry.data.assign(data.begin(), data.end());
  entry.method = method;
  return entry;
}

// A made-up package parsed from the unwrapped bytes: u32 count, then
// count records of (u32 size, u32 offset).
class WrappedPackage : public CFilePlainBase<CFileBase_Array<CFileBaseBlock_Plain>, CSingleZipFile_Mem> {
 public:
  // Opens the single archive entry through the base, then reads the header and records from the
  // unwrapped bytes. Only the first byte of each 4-byte field is taken, which is enough for the
  // small values the test writes.
  bool Open(const char* path, uint32_t flags) override {
    Close();
    if (!OpenPackageFile(path, flags)) return false;
    uint8_t header[4];
    if (!file->ReadExact(header, 4)) return Fail();
    uint32_t count = header[0];
    if (!blocks.Allocate(count)) return Fail();
    for (auto& block : blocks) {
      uint8_t record[8];
      if (!file->ReadExact(record, 8)) return Fail();
      block.size = record[0];
      block.offset = record[4];
    }
    return true;
  }

 private:
  // Closes before returning false, so a half-read package is not left open.
  bool Fail() {
    Close();
    return false;
  }
};

// For stored and deflated entries alike, the reader's file is a memory file holding exactly the
// inner bytes. It keeps the outer file system as owner and carries the outer archive's name, not
// the inner entry's.
TEST(PackageZipSingle, UnwrapsTheOnlyEntry) {
  for (uint16_t method : {uint16_t{0}, uint16_t{8}}) {
    SCOPED_TRACE(method);
    MemoryFileSystem files;
    const std::string content = "unwrapped bytes " + std::string(300, 'u');
    files.Add("one.zip", test::WriteZip({Entry("inner.dat", content, method)}));
    CSingleZipFile_Mem reader;
    reader.fileSystem = &files;
    ASSERT_TRUE(reader.Open("one.zip", FSO_READ)) << LastFailure().ToString();
    auto* memory = dynamic_cast<CMemoryFile*>(reader.file.get());
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(memory->GetSize32(), content.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory->GetBuffer()), content.size()), content);
    EXPECT_EQ(memory->owner, &files);
    ASSERT_TRUE(memory->info);
    EXPECT_STREQ(memory->info->GetName(), "one.zip");
    EXPECT_EQ(reader.GetEntryCount(), 1u);
  }
}

// An empty archive, two entries, method 12 and an entry with no bytes all fail. Each leaves the
// reader closed and records a failure.
TEST(PackageZipSingle, ArchivesNotOfExactlyOneReadableEntryFail) {
  ZipWriterEntry bzip2 = Entry("x", "data", 12);
  const std::vector<std::vector<ZipWriterEntry>> archives = {
      {},
      {Entry("a", "1", 0), Entry("b", "2", 0)},
      {bzip2},
      {Entry("empty", "", 0)},
  };
  for (const auto& entries : archives) {
    MemoryFileSystem files;
    files.Add("x.zip", test::WriteZip(entries));
    CSingleZipFile_Mem reader;
    reader.fileSystem = &files;
    ClearFailure();
    EXPECT_FALSE(reader.Open("x.zip", FSO_READ)) << entries.size();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(LastFailure().empty());
  }
  // Without a file system set, a nonexistent path also fails.
  CSingleZipFile_Mem reader;
  EXPECT_FALSE(reader.Open("/nonexistent/archive.zip", FSO_READ));
}

// Entry 1 spans offsets 23 and 24 of the unwrapped bytes: the "de" of the "abcde" written at 20.
TEST(PackageZipSingle, ReaderBuiltOnItParsesTheUnwrappedBytes) {
  // count 2; (size 3, offset 20); (size 2, offset 23); padding; data
  std::string inner(25, '\0');
  inner[0] = 2;
  inner[4] = 3;
  inner[8] = 20;
  inner[12] = 2;
  inner[16] = 23;
  inner.replace(20, 5, "abcde");
  MemoryFileSystem files;
  files.Add("pack.zip", test::WriteZip({Entry("pack.bin", inner, 8)}));
  WrappedPackage package;
  package.fileSystem = &files;
  ASSERT_TRUE(package.Open("pack.zip", FSO_READ));
  ASSERT_EQ(package.GetEntryCount(), 2u);
  EntryData second = ReadEntryToMemory(package, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.data.get()), second.length), "de");
}

}  // namespace
}  // namespace zentrova
