// The central directory of ZIP archives written by the test-side writer:
// locating the end record, counts, ZIP64, names and the routing of each
// entry's data.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "package/ArchiveFileSystem.h"
#include "package/FileBase.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipTestSupport.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using test::Bytes;
using test::EntryText;
using test::InMemoryZip;
using test::Put16;
using test::Put32;
using test::WriteZip;
using test::ZipLayout;
using test::ZipWriterEntry;
using test::ZipWriterOptions;

std::vector<uint8_t> Text(size_t n, char seed = 'a') {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + (i * 7 + i / 13) % 26);
  return bytes;
}

std::string AsString(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

ZipWriterEntry Entry(std::string name, std::vector<uint8_t> data, uint16_t method = 0) {
  ZipWriterEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.method = method;
  return entry;
}

std::vector<ZipWriterEntry> ThreeEntries() {
  return {Entry("one.txt", Text(100)), Entry("dir/two.bmp", Text(5000, 'A'), 8), Entry("three", Text(1))};
}

TEST(PackageZipDirectory, OpensEntriesInDirectoryOrder) {
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(ThreeEntries())));
  CZipFile& reader = zip.reader;
  ASSERT_EQ(reader.GetEntryCount(), 3u);
  EXPECT_STREQ(reader.GetEntryName(1), "dir/two.bmp");
  EXPECT_EQ(reader.GetEntrySize(0), 100u);
  EXPECT_EQ(reader.GetEntryUnpackedSize(1), 5000u);
  EXPECT_LT(reader.GetEntrySize(1), 5000u);
  EXPECT_FALSE(reader.IsEntryCompressed(0));
  EXPECT_TRUE(reader.IsEntryCompressed(1));
  EXPECT_EQ(reader.GetEntryCipherMode(1), 0u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(EntryText(reader, i), AsString(ThreeEntries()[i].data)) << i;
  reader.Close();
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  EXPECT_FALSE(reader.IsOpen());
}

TEST(PackageZipDirectory, EmptyArchiveOpensWithoutEntries) {
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip({})));
  EXPECT_EQ(zip.reader.GetEntryCount(), 0u);
}

// The end record is searched for backwards; it counts only where its
// comment runs exactly to the end of the file.
TEST(PackageZipDirectory, EndRecordSearch) {
  struct Case {
    const char* what;
    size_t comment;
    int commentLengthChange;  // added to the end record's comment length
    size_t trailing;          // bytes appended after the comment
    bool opens;
  } cases[] = {
      {"no comment", 0, 0, 0, true},
      {"100-byte comment", 100, 0, 0, true},
      {"longest comment", 65535, 0, 0, true},
      {"comment length one short", 100, -1, 0, false},
      {"comment length one long", 100, 1, 0, false},
      {"claims a comment that is missing", 0, 5, 0, false},
      {"bytes after the comment", 10, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipWriterOptions options;
    options.comment.assign(c.comment, 'c');
    ZipLayout layout;
    std::vector<uint8_t> bytes = WriteZip(ThreeEntries(), options, &layout);
    Put16(bytes, layout.endRecord + 20, static_cast<uint16_t>(c.comment + c.commentLengthChange));
    bytes.insert(bytes.end(), c.trailing, 'x');
    InMemoryZip zip;
    ClearFailure();
    EXPECT_EQ(zip.Open(bytes), c.opens) << LastFailure().ToString();
    if (c.opens) {
      EXPECT_EQ(zip.reader.GetEntryCount(), 3u);
      EXPECT_EQ(layout.endRecord, bytes.size() - 22 - c.comment);
    } else {
      EXPECT_FALSE(zip.reader.IsOpen());
      EXPECT_FALSE(LastFailure().empty());
    }
  }
}

TEST(PackageZipDirectory, ArchiveSpanningDisksFails) {
  ZipLayout layout;
  std::vector<uint8_t> bytes = WriteZip(ThreeEntries(), {}, &layout);
  Put16(bytes, layout.endRecord + 8, 2);  // entries on this disk != total
  InMemoryZip zip;
  ClearFailure();
  EXPECT_FALSE(zip.Open(bytes));
  EXPECT_NE(LastFailure().what.find("several disks"), std::string::npos);
}

// Written without ZIP64, 70,000 entries leave 70,000 - 65,536 = 4,464 in
// the 16-bit count field.
TEST(PackageZipDirectory, SeventyThousandEntriesWithWrappedCount) {
  std::vector<ZipWriterEntry> entries;
  entries.reserve(70000);
  for (int i = 0; i < 70000; ++i) {
    entries.push_back(Entry("e" + std::to_string(i), Bytes(std::to_string(i * 3))));
  }
  ZipLayout layout;
  std::vector<uint8_t> bytes = WriteZip(entries, {}, &layout);
  ASSERT_EQ(bytes[layout.endRecord + 10] | bytes[layout.endRecord + 11] << 8, 4464);
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(bytes)) << LastFailure().ToString();
  ASSERT_EQ(zip.reader.GetEntryCount(), 70000u);
  EXPECT_STREQ(zip.reader.GetEntryName(69999), "e69999");
  EXPECT_EQ(EntryText(zip.reader, 65536), std::to_string(65536 * 3));
  EXPECT_EQ(EntryText(zip.reader, 69999), std::to_string(69999 * 3));

  // One record fewer than the wrapped count promises fails.
  InMemoryZip fewer;
  Put16(bytes, layout.endRecord + 8, 4465);
  Put16(bytes, layout.endRecord + 10, 4465);
  EXPECT_FALSE(fewer.Open(bytes));
}

// Checked against unzip: the writer's wrapped-count archive is one the
// archive tool reads too, with the same bytes.
TEST(PackageZipDirectory, WrappedCountArchiveMatchesUnzip) {
  if (!test::HaveTool("unzip", "-v")) GTEST_SKIP() << "unzip is not installed";
  std::vector<ZipWriterEntry> entries;
  for (int i = 0; i < 70000; ++i) entries.push_back(Entry("f/" + std::to_string(i), Bytes("#" + std::to_string(i))));
  std::vector<uint8_t> bytes = WriteZip(entries);
  platform::testing::ScratchFolder scratch;
  const std::string path = scratch.WriteFile("wrapped.zip", AsString(bytes));
  // unzip warns about the count but extracts everything (exit status 1).
  std::optional<platform::ProcessResult> unzip = platform::RunProcess({"unzip", "-p", path});
  ASSERT_TRUE(unzip);
  CZipFile reader;
  ASSERT_TRUE(reader.Open(path.c_str(), FSO_READ));
  std::optional<std::string> all = test::AllEntries(reader);
  ASSERT_TRUE(all);
  EXPECT_TRUE(*all == unzip->out);
}

TEST(PackageZipDirectory, Zip64FieldsAreRead) {
  std::vector<ZipWriterEntry> entries = ThreeEntries();
  for (ZipWriterEntry& entry : entries) entry.zip64 = true;
  ZipWriterOptions options;
  options.zip64End = true;
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(entries, options))) << LastFailure().ToString();
  ASSERT_EQ(zip.reader.GetEntryCount(), 3u);
  EXPECT_EQ(zip.reader.GetEntryStoredSize64(0), 100u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(EntryText(zip.reader, i), AsString(entries[i].data)) << i;
}

TEST(PackageZipDirectory, Zip64EndRecordRequiredWhenFieldsSaturate) {
  ZipWriterOptions options;
  options.zip64End = true;
  ZipLayout layout;
  std::vector<uint8_t> bytes = WriteZip(ThreeEntries(), options, &layout);
  Put32(bytes, layout.zip64Locator, 0x12345678);  // no locator any more
  InMemoryZip zip;
  ClearFailure();
  EXPECT_FALSE(zip.Open(bytes));
  EXPECT_NE(LastFailure().what.find("ZIP64"), std::string::npos) << LastFailure().ToString();
}

// Data in front of the archive (a self-extracting stub) moves everything;
// the offsets in the directory do not count it.
TEST(PackageZipDirectory, DataInFrontOfTheArchive) {
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "ZIP64" : "classic");
    ZipWriterOptions options;
    options.prefix.assign(777, 0xCC);
    options.zip64End = zip64;
    InMemoryZip zip;
    ASSERT_TRUE(zip.Open(WriteZip(ThreeEntries(), options))) << LastFailure().ToString();
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(EntryText(zip.reader, i), AsString(ThreeEntries()[i].data)) << i;
  }
}

// Junk between the directory and the end record: the directory offset
// field is believed instead.
TEST(PackageZipDirectory, JunkAfterTheDirectory) {
  ZipWriterOptions options;
  options.afterDirectory.assign(40, 0xEE);
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(ThreeEntries(), options))) << LastFailure().ToString();
  EXPECT_EQ(EntryText(zip.reader, 1), AsString(ThreeEntries()[1].data));
}

TEST(PackageZipDirectory, LocalExtraFieldLongerThanCentral) {
  std::vector<ZipWriterEntry> entries = ThreeEntries();
  entries[0].localExtra = {0x55, 0x54, 0x09, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  entries[0].centralExtra = {0x55, 0x54, 0x05, 0x00, 1, 2, 3, 4, 5};
  ZipLayout layout;
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(entries, {}, &layout)));
  EXPECT_EQ(zip.reader.GetEntryOffset(0), layout.dataOffsets[0]);
  EXPECT_EQ(EntryText(zip.reader, 0), AsString(entries[0].data));
  // The plain entry opens as a window onto those bytes.
  CFileSystem_Archive files(&zip.reader);
  std::unique_ptr<CAbstractFile> file = files.OpenFile("ONE.TXT", 0);
  ASSERT_TRUE(file);
  auto* ranged = dynamic_cast<CRangedFile*>(file.get());
  ASSERT_NE(ranged, nullptr);
  EXPECT_EQ(ranged->base(), layout.dataOffsets[0]);
  EXPECT_EQ(file->GetSize64(), 100u);
}

TEST(PackageZipDirectory, DirectoryEntries) {
  std::vector<ZipWriterEntry> entries = {Entry("folder/", {}), Entry("dosfolder", {}), Entry("file", Text(3))};
  entries[1].externalAttributes = 0x10;  // MS-DOS directory attribute
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(entries)));
  EXPECT_TRUE(zip.reader.IsEntryDirectory(0));
  EXPECT_TRUE(zip.reader.IsEntryDirectory(1));
  EXPECT_FALSE(zip.reader.IsEntryDirectory(2));
  EXPECT_FALSE(ReadEntryToMemory(zip.reader, 0));
}

// A method this reader cannot decode is refused, never copied out as if
// its stored bytes were the entry.
TEST(PackageZipDirectory, UnsupportedMethodsAreRefused) {
  struct Case {
    uint16_t method;
    uint16_t flags;
    const char* detail;
  } cases[] = {
      {12, 0, "method 12 (bzip2) is not supported"},
      {9, 0, "method 9 (deflate64) is not supported"},
      {14, 0, "(LZMA) is not supported"},
      {99, 0, "(AES encryption) is not supported"},
      {0, 0x41, "strong encryption is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    std::vector<ZipWriterEntry> entries = {Entry("odd.bmp", Text(64), c.method), Entry("fine.txt", Text(10))};
    entries[0].extraFlags = c.flags;
    InMemoryZip zip;
    ASSERT_TRUE(zip.Open(WriteZip(entries)));
    EXPECT_TRUE(zip.reader.IsEntryCompressed(0));
    EXPECT_FALSE(zip.reader.IsEntryDecodable(0));
    ClearFailure();
    EXPECT_FALSE(ReadEntryToMemory(zip.reader, 0));
    EXPECT_NE(LastFailure().what.find(c.detail), std::string::npos) << LastFailure().ToString();
    test::VectorOutputFile output;
    EXPECT_EQ(ExtractEntryTo(zip.reader, 0, output), 0u);
    EXPECT_TRUE(output.bytes.empty());
    CFileSystem_Archive files(&zip.reader);
    EXPECT_EQ(files.OpenFile("odd.bmp", 0), nullptr);
    EXPECT_EQ(EntryText(zip.reader, 1), AsString(Text(10)));
  }
}

TEST(PackageZipDirectory, DamagedDeflateDataFailTheEntry) {
  std::vector<ZipWriterEntry> entries = {Entry("x.bmp", Text(4000), 8)};
  ZipLayout layout;
  std::vector<uint8_t> bytes = WriteZip(entries, {}, &layout);
  InMemoryZip cut;
  std::vector<uint8_t> shortened = bytes;
  // Claim one byte more than the stream yields.
  Put32(shortened, layout.centralRecords[0] + 24, 4001);
  ASSERT_TRUE(cut.Open(shortened));
  ClearFailure();
  EXPECT_FALSE(EntryText(cut.reader, 0));
  EXPECT_NE(LastFailure().what.find("4000 of 4001"), std::string::npos) << LastFailure().ToString();

  InMemoryZip damaged;
  std::vector<uint8_t> broken = bytes;
  for (size_t i = 0; i < layout.storedSizes[0]; ++i) broken[layout.dataOffsets[0] + i] = 0xFF;
  ASSERT_TRUE(damaged.Open(broken));
  ClearFailure();
  EXPECT_FALSE(EntryText(damaged.reader, 0));
  EXPECT_FALSE(LastFailure().empty());
}

// Names: UTF-8 by flag, the configured code page otherwise, and the 0x5C
// trail byte of a double-byte character is not a separator.
TEST(PackageZipDirectory, NameConversion) {
  const std::string gbkTrail5C = "\x95\x5C";  // U+661E in GBK; its second byte is '\'
  const std::string utf8Trail5C = "\xE6\x98\x9E";
  const std::string gbkPicture = "\xCD\xBC\xC6\xAC";  // U+56FE U+7247 in GBK
  const std::string utf8Picture = "\xE5\x9B\xBE\xE7\x89\x87";
  std::vector<ZipWriterEntry> entries = {
      Entry("dir\\" + gbkTrail5C + ".bmp", Text(5)),
      Entry(gbkPicture + "/" + gbkTrail5C + "\\x.bmp", Text(6)),
      Entry(utf8Picture + ".bmp", Text(7)),
      Entry("plain\\ascii.txt", Text(8)),
  };
  entries[2].utf8Name = true;
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(entries)));
  EXPECT_EQ(zip.reader.GetEntryName(0), "dir/" + utf8Trail5C + ".bmp");
  EXPECT_EQ(zip.reader.GetEntryName(1), utf8Picture + "/" + utf8Trail5C + "/x.bmp");
  EXPECT_EQ(zip.reader.GetEntryName(2), utf8Picture + ".bmp");
  EXPECT_STREQ(zip.reader.GetEntryName(3), "plain/ascii.txt");
  EXPECT_EQ(zip.reader.FindEntry(("DIR/" + utf8Trail5C + ".BMP").c_str()), 0u);

  // The process-wide code page, and a reader's own.
  {
    test::ScopedZipCodePage big5(platform::CodePage::Big5);
    InMemoryZip other;
    ASSERT_TRUE(other.Open(WriteZip({Entry("\xB9\xCF.bmp", Text(1))})));  // U+5716 in Big5
    EXPECT_STREQ(other.reader.GetEntryName(0), "\xE5\x9C\x96.bmp");
  }
  InMemoryZip own;
  own.reader.nameCodePage = platform::CodePage::ShiftJis;
  ASSERT_TRUE(own.Open(WriteZip({Entry("\x95\x5C.bmp", Text(1))})));  // U+8868 in Shift_JIS
  EXPECT_STREQ(own.reader.GetEntryName(0), "\xE8\xA1\xA8.bmp");
}

// Info-ZIP's Unicode path field gives the UTF-8 name of names stored in
// another code page, but only for the exact name bytes it was made for.
TEST(PackageZipDirectory, UnicodePathExtraField) {
  auto unicodePath = [](const std::string& stored, const std::string& utf8) {
    std::vector<uint8_t> field = {0x75, 0x70, 0, 0, 1, 0, 0, 0, 0};
    Put16(field, 2, static_cast<uint16_t>(5 + utf8.size()));
    Put32(field, 5, test::ZipCrc(Bytes(stored)));
    field.insert(field.end(), utf8.begin(), utf8.end());
    return field;
  };
  const std::string stored = "\xCD\xBC.bmp";  // GBK
  std::vector<ZipWriterEntry> entries = {Entry(stored, Text(1)), Entry(stored, Text(1))};
  entries[0].centralExtra = unicodePath(stored, "\xE5\x9B\xBE-u.bmp");
  entries[1].centralExtra = unicodePath("other bytes", "\xE5\x9B\xBE-u.bmp");
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(entries)));
  EXPECT_STREQ(zip.reader.GetEntryName(0), "\xE5\x9B\xBE-u.bmp");
  EXPECT_STREQ(zip.reader.GetEntryName(1), "\xE5\x9B\xBE.bmp");  // CRC mismatch: GBK
}

TEST(PackageZipDirectory, ArchiveFileSystemOpensEntriesByName) {
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(ThreeEntries())));
  CFileSystem_Archive files(&zip.reader);
  EXPECT_EQ(files.OpenFile("DIR/TWO.BMP", FSO_READWRITE), nullptr);
  EXPECT_EQ(files.OpenFile("dir\\two.bmp", 0), nullptr);  // ZIP names use '/'
  std::unique_ptr<CAbstractFile> packed = files.OpenFile("DIR/Two.Bmp", 0);
  ASSERT_TRUE(packed);
  EXPECT_NE(dynamic_cast<CReadOnlyMemoryFile*>(packed.get()), nullptr);
  ASSERT_EQ(packed->GetSize64(), 5000u);
  std::string bytes(5000, '\0');
  EXPECT_EQ(packed->Read(bytes.data(), 5000), 5000u);
  EXPECT_EQ(bytes, AsString(ThreeEntries()[1].data));
  ASSERT_TRUE(packed->info);
  EXPECT_STREQ(packed->info->GetName(), "dir/two.bmp");
}

}  // namespace
}  // namespace zentrova
