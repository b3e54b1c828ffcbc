// Archives made by independent tools (Info-ZIP's zip, Python's zipfile):
// every entry's bytes must equal what `unzip -p` prints for the same file.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "package/ArchiveFileSystem.h"
#include "package/FileBase.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipTestSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::AllEntries;
using test::EntryText;
using test::ScopedPackageKey;
using test::UnzipPrint;

std::string Pattern(size_t n, uint32_t seed) {
  std::string text(n, '\0');
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    text[i] = static_cast<char>(state >> 16);
  }
  return text;
}

std::string Repeated(size_t n) {
  std::string text;
  while (text.size() < n) text += "The quick brown fox jumps over the lazy dog. ";
  text.resize(n);
  return text;
}

class PackageZipTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("unzip", "-v")) GTEST_SKIP() << "unzip is not installed";
    source_ = scratch_.MakeFolder("source");
    scratch_.WriteFile("source/a.txt", Repeated(5000));
    scratch_.WriteFile("source/b.bin", Pattern(3000, 7));  // incompressible: stored
    scratch_.WriteFile("source/empty.txt", "");
    scratch_.WriteFile("source/sub/c.txt", Repeated(70000));
    scratch_.WriteFile("source/sub/deeper/d.bin", Pattern(100000, 3));
  }

  bool HaveZip() { return test::HaveTool("zip", "-v"); }

  // Runs `zip` inside the source folder; its standard output (for "-" as
  // the archive) comes back.
  std::optional<std::string> RunZip(std::vector<std::string> arguments, const std::string& input = {}) {
    std::vector<std::string> argv = {"env", "-C", source_, "zip", "-q"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::optional<platform::ProcessResult> result = platform::RunProcess(argv, input);
    if (!result || result->exitCode != 0) return std::nullopt;
    return result->out;
  }

  // Opens the archive, checks the listing against the expectations and
  // every entry's bytes against unzip -p.
  void ExpectSameAsUnzip(const std::string& archive, const std::string& password = {}) {
    std::optional<std::string> expected = UnzipPrint(archive, password);
    ASSERT_TRUE(expected) << "unzip failed on " << archive;
    CZipFile reader;
    ClearFailure();
    ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ)) << LastFailure().ToString();
    std::optional<std::string> all = AllEntries(reader);
    ASSERT_TRUE(all) << LastFailure().ToString();
    EXPECT_EQ(all->size(), expected->size());
    EXPECT_TRUE(*all == *expected) << archive;
  }

  ScratchFolder scratch_;
  std::string source_;
};

TEST_F(PackageZipTools, InfoZipArchiveMatchesUnzip) {
  if (!HaveZip()) GTEST_SKIP() << "zip is not installed";
  const std::string archive = scratch_.Path("plain.zip");
  ASSERT_TRUE(RunZip({"-r", archive, "a.txt", "b.bin", "empty.txt", "sub"}));
  ExpectSameAsUnzip(archive);

  CZipFile reader;
  ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ));
  std::vector<std::string> names;
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) names.push_back(reader.GetEntryName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.bin", "empty.txt", "sub/", "sub/c.txt", "sub/deeper/",
                                             "sub/deeper/d.bin"}));
  EXPECT_TRUE(reader.IsEntryDirectory(3));
  EXPECT_FALSE(reader.IsEntryDirectory(4));
  // zip stored the incompressible file and deflated the text.
  EXPECT_FALSE(reader.IsEntryCompressed(1));
  EXPECT_TRUE(reader.IsEntryCompressed(0));
  EXPECT_EQ(reader.GetEntryMethod(0), 8);
  EXPECT_EQ(reader.GetEntryUnpackedSize(0), 5000u);
}

// Info-ZIP writes a local extra field 4 bytes longer than the central one
// (its Unix extra field carries the owner only in the local copy): the
// data offset must come from the local header's own lengths.
TEST_F(PackageZipTools, StoredEntryWindowUsesLocalHeaderLengths) {
  if (!HaveZip()) GTEST_SKIP() << "zip is not installed";
  const std::string archive = scratch_.Path("plain.zip");
  ASSERT_TRUE(RunZip({archive, "b.bin"}));
  CZipFile reader;
  ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ));
  ASSERT_EQ(reader.GetEntryCount(), 1u);
  ASSERT_FALSE(reader.IsEntryCompressed(0));

  CFileSystem_Archive entries(&reader);
  std::unique_ptr<CAbstractFile> file = entries.OpenFile("B.BIN", 0);
  ASSERT_TRUE(file);
  std::string bytes(3000, '\0');
  ASSERT_EQ(file->Read(bytes.data(), 3000), 3000u);
  EXPECT_TRUE(bytes == Pattern(3000, 7));
}

TEST_F(PackageZipTools, PasswordArchiveMatchesUnzip) {
  if (!HaveZip()) GTEST_SKIP() << "zip is not installed";
  const std::string archive = scratch_.Path("secret.zip");
  ASSERT_TRUE(RunZip({"-r", "-P", "pass word", archive, "a.txt", "b.bin", "sub"}));
  {
    ScopedPackageKey key(kKeyZipPassword, test::Bytes("pass word"));
    ExpectSameAsUnzip(archive, "pass word");
  }
  // Without the password the archive still lists, but no entry extracts,
  // and the detail names the setting.
  CZipFile reader;
  ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ));
  EXPECT_EQ(reader.GetEntryCipherMode(0), uint32_t{kCipherStoredWhole});
  ClearFailure();
  EXPECT_FALSE(EntryText(reader, 0));
  EXPECT_NE(LastFailure().what.find("\"ZipPassword\""), std::string::npos) << LastFailure().ToString();
  // A wrong password fails, as a rule on the check byte. The check is one
  // byte of a random header, so once in 256 archives a wrong password
  // passes it; the deciphered data then fail to inflate or their CRC.
  ScopedPackageKey wrong(kKeyZipPassword, test::Bytes("pass-word"));
  ClearFailure();
  EXPECT_FALSE(EntryText(reader, 0));
  const std::string why = LastFailure().ToString();
  EXPECT_TRUE(why.find("check byte") != std::string::npos || why.find("Inflate") != std::string::npos ||
              why.find("CRC") != std::string::npos)
      << why;
}

// Streamed to a pipe, zip cannot seek back: sizes and CRC follow the data
// in descriptors, the local headers hold zeros, and an enciphered entry's
// check byte is the high byte of its time.
TEST_F(PackageZipTools, StreamedArchivesMatchUnzip) {
  if (!HaveZip()) GTEST_SKIP() << "zip is not installed";
  struct Case {
    const char* file;
    std::vector<std::string> arguments;
    std::string password;
  } cases[] = {
      {"streamed.zip", {"-r", "-", "a.txt", "b.bin", "empty.txt", "sub"}, ""},
      {"streamed-secret.zip", {"-r", "-P", "hunter2", "-", "a.txt", "b.bin", "sub"}, "hunter2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::optional<std::string> bytes = RunZip(c.arguments);
    ASSERT_TRUE(bytes);
    const std::string archive = scratch_.WriteFile(c.file, *bytes);
    CZipFile reader;
    ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ)) << LastFailure().ToString();
    EXPECT_NE(reader.GetEntryFlags(0) & 0x0008, 0) << "expected a data descriptor";
    std::optional<ScopedPackageKey> key;
    if (!c.password.empty()) key.emplace(kKeyZipPassword, test::Bytes(c.password));
    ExpectSameAsUnzip(archive, c.password);
  }
}

// zip reading its standard input writes a ZIP64 local header and the ZIP64
// end records, although the end record itself is not saturated.
TEST_F(PackageZipTools, ArchiveOfStandardInputMatchesUnzip) {
  if (!HaveZip()) GTEST_SKIP() << "zip is not installed";
  const std::string input = Repeated(12345);
  std::optional<std::string> bytes = RunZip({"-", "-"}, input);
  ASSERT_TRUE(bytes);
  const std::string archive = scratch_.WriteFile("stdin.zip", *bytes);
  ExpectSameAsUnzip(archive);
  CZipFile reader;
  ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ));
  ASSERT_EQ(reader.GetEntryCount(), 1u);
  EXPECT_EQ(EntryText(reader, 0), input);
}

class PackageZipPython : public PackageZipTools {
 protected:
  void SetUp() override {
    PackageZipTools::SetUp();
    if (IsSkipped()) return;
    if (!test::HaveTool("python3", "--version")) GTEST_SKIP() << "python3 is not installed";
  }

  // Runs a Python script with the archive path and the source folder as
  // its arguments.
  bool RunPython(const std::string& script, const std::string& archive) {
    std::optional<platform::ProcessResult> result = platform::RunProcess({"python3", "-c", script, archive, source_});
    EXPECT_TRUE(result && result->exitCode == 0) << (result ? result->err : "python3 did not start");
    return result && result->exitCode == 0;
  }
};

TEST_F(PackageZipPython, StoredDeflatedUtf8AndCommentMatchUnzip) {
  const std::string archive = scratch_.Path("python.zip");
  ASSERT_TRUE(RunPython(R"(
import os, sys, zipfile
archive, source = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, 'w') as z:
    z.comment = b'made by a test' * 8
    z.write(os.path.join(source, 'a.txt'), 'a.txt', compress_type=zipfile.ZIP_DEFLATED)
    z.write(os.path.join(source, 'b.bin'), 'b.bin', compress_type=zipfile.ZIP_STORED)
    z.writestr('pictures/', b'')
    z.writestr(zipfile.ZipInfo('pictures/\u56fe\u7247.bmp'), open(os.path.join(source, 'sub', 'c.txt'), 'rb').read(),
               compress_type=zipfile.ZIP_DEFLATED)
)",
                        archive));
  ExpectSameAsUnzip(archive);
  CZipFile reader;
  ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ));
  ASSERT_EQ(reader.GetEntryCount(), 4u);
  EXPECT_TRUE(reader.IsEntryDirectory(2));
  EXPECT_STREQ(reader.GetEntryName(3), "pictures/\xE5\x9B\xBE\xE7\x89\x87.bmp");  // flag bit 11: UTF-8
  EXPECT_EQ(reader.FindEntry("PICTURES/\xE5\x9B\xBE\xE7\x89\x87.BMP"), 3u);
}

TEST_F(PackageZipPython, ForcedZip64MatchesUnzip) {
  const std::string archive = scratch_.Path("zip64.zip");
  ASSERT_TRUE(RunPython(R"(
import os, sys, zipfile
archive, source = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, 'w', compression=zipfile.ZIP_DEFLATED) as z:
    for name in ['a.txt', 'b.bin', 'sub/c.txt', 'sub/deeper/d.bin']:
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(source, name), 'rb') as f, z.open(info, 'w', force_zip64=True) as out:
            out.write(f.read())
)",
                        archive));
  ExpectSameAsUnzip(archive);
}

// More than 65,535 entries: the end record's count saturates and the ZIP64
// end record holds the real count.
TEST_F(PackageZipPython, MoreThan65535EntriesMatchUnzip) {
  const std::string archive = scratch_.Path("many.zip");
  ASSERT_TRUE(RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(65600):
        z.writestr('d/f%05d.txt' % i, 'entry %d' % i)
)",
                        archive));
  ExpectSameAsUnzip(archive);
  CZipFile reader;
  ASSERT_TRUE(reader.Open(archive.c_str(), FSO_READ));
  ASSERT_EQ(reader.GetEntryCount(), 65600u);
  EXPECT_STREQ(reader.GetEntryName(65599), "d/f65599.txt");
  EXPECT_EQ(EntryText(reader, 65599), "entry 65599");
}

}  // namespace
}  // namespace zentrova
