// Extracting entries into a folder: safe output paths for untrusted names,
// the nameless naming rule, folders, and no partial files after a failure.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileSystem.h"
#include "package/EntryOutputPath.h"
#include "package/ExtractToFolder.h"
#include "package/UnpackJobs.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::BuildTestPackage;
using test::PatternBytes;
using test::TestEntry;
using test::TestPackageReader;

// Entries whose names end in '/' are directories.
class FolderAwareReader : public TestPackageReader {
 public:
  // A name ending in either separator is a folder; a null name counts as empty and so as a file.
  bool IsEntryDirectory(uint32_t index) override {
    const char* name = GetEntryName(index);
    std::string_view view = name != nullptr ? name : "";
    return !view.empty() && (view.back() == '/' || view.back() == '\\');
  }
};

// Fails the decipher check of the second piece of an entry, after the
// first piece was written out.
class FailsSecondPiece : public TestPackageReader {
 public:
  // calls counts across all entries and only the second call fails, so a later entry deciphers
  // normally unless failDecipher is set.
  bool DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length) override {
    if (++calls == 2) return false;
    return TestPackageReader::DecipherEntry(index, buffer, length);
  }
  int calls = 0;
};

// Every file below `folder`, as paths relative to it.
void ListFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>& out) {
  std::error_code error;
  for (const platform::DirEntry& entry : platform::ListDirectory(folder, error)) {
    std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    if (entry.isDirectory) {
      out.push_back(relative + "/");
      ListFiles(platform::JoinPath(folder, entry.name), relative, out);
    } else {
      out.push_back(relative);
    }
  }
}

// Sorted, so comparisons don't depend on the order in which the directory lists its entries.
std::vector<std::string> SortedFiles(const std::string& folder) {
  std::vector<std::string> files;
  ListFiles(folder, "", files);
  std::sort(files.begin(), files.end());
  return files;
}

struct NameCase {
  const char* name;
  std::optional<std::string> relative;  // nothing: refused
};

// Each name comes with the relative path it must become, or nullopt where MakeEntryOutputPath must
// refuse it. Climbs with .. in either separator are refused, and so are parts that turn into ..
// once trailing dots or spaces go, and names that are only dots, a root or a drive. Roots, drives
// and server prefixes are dropped, and colons, control and reserved characters become _.
const NameCase kNames[] = {
    {"img/ui/a.png", "img/ui/a.png"},
    {"img\\ui\\a.png", "img/ui/a.png"},
    {"../x", std::nullopt},
    {"a/../../x", std::nullopt},
    {"..\\..\\y", std::nullopt},
    {"a/.../z", std::nullopt},  // "..." means ".." where trailing dots vanish
    {"a/.. /z", std::nullopt},
    {"..", std::nullopt},
    {".", std::nullopt},
    {"/", std::nullopt},
    {"C:", std::nullopt},
    {"/etc/x", "etc/x"},
    {"C:\\x", "x"},
    {"c:/windows/x", "windows/x"},
    {"\\\\server\\share\\x", "server/share/x"},
    {"x.txt:stream", "x.txt_stream"},
    {"a\x01"
     "b\x1f"
     "c\x7f.txt",
     "a_b_c_.txt"},
    {"a/./b", "a/b"},
    {"dir./file. ", "dir/file"},
    {"what?<>|\"*.bmp", "what______.bmp"},
    {"\xE5\x9C\x96/\xE7\x89\x87.bmp", "\xE5\x9C\x96/\xE7\x89\x87.bmp"},  // UTF-8 is kept
    // Direction overrides and marks (U+202E, U+2066, U+2069, U+200F,
    // U+200E, U+202A) are neutralised; other punctuation (U+2014) is kept.
    {"photo\xE2\x80\xAEgnp.exe", "photo_gnp.exe"},
    {"\xE2\x81\xA6x\xE2\x81\xA9/y\xE2\x80\x8F", "_x_/y_"},
    {"a\xE2\x80\x8E"
     "b\xE2\x80\xAA"
     "c",
     "a_b_c"},
    {"em\xE2\x80\x94"
     "dash",
     "em\xE2\x80\x94"
     "dash"},
};

TEST(EntryOutputPath, UntrustedNamesNeverClimbOutOfTheFolder) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    std::optional<EntryOutputPath> path = MakeEntryOutputPath(c.name);
    ASSERT_EQ(path.has_value(), c.relative.has_value());
    if (path) {
      EXPECT_EQ(path->relative, *c.relative);
    }
  }
  // altered stays false when only the separators changed, and is true once a root, a stream colon
  // or a direction mark is removed or replaced.
  EXPECT_FALSE(MakeEntryOutputPath("img/ui/a.png")->altered);
  EXPECT_FALSE(MakeEntryOutputPath("img\\a.png")->altered);
  EXPECT_TRUE(MakeEntryOutputPath("/etc/x")->altered);
  EXPECT_TRUE(MakeEntryOutputPath("x:y")->altered);
  EXPECT_TRUE(MakeEntryOutputPath("photo\xE2\x80\xAEgnp.exe")->altered);
  EXPECT_FALSE(MakeEntryOutputPath("em\xE2\x80\x94"
                                   "dash")
                   ->altered);
  // A nameless entry's file name uses the package name cleaned the same way, plus the index
  // counted from 1.
  EXPECT_EQ(NamelessEntryFileName("x\xE2\x80\xAEkap.exe", 0), "x_kap-1.out");
}

TEST(EntryOutputPath, NamelessEntriesAreNamedAfterThePackage) {
  struct Case {
    const char* package;
    uint32_t index;
    const char* expected;
  };
  // The index counts from 1 and is computed wider than 32 bits, so 0xFFFFFFFF gives 4294967296.
  // The stem is the last path part without its last extension, and output when that is empty, as
  // with .pak.
  const Case cases[] = {
      {"hero.pak", 4, "hero-5.out"},
      {"data", 4, "data-5.out"},
      {".pak", 4, "output-5.out"},
      {"", 0, "output-1.out"},
      {"C:\\games\\x.y.pak", 0, "x.y-1.out"},
      {"dir.d/sub/file", 1, "file-2.out"},
      {"a.pak", 0xFFFFFFFFu, "a-4294967296.out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    EXPECT_EQ(NamelessEntryFileName(c.package, c.index), c.expected);
  }
}

TEST(ExtractToFolder, HostileNamesWriteNothingOutsideTheFolder) {
  ScratchFolder scratch;
  std::string out = scratch.MakeFolder("deep/out");
  std::vector<TestEntry> entries;
  // One 10-byte entry per kNames case, so entry i matches kNames[i] and the refused indexes can be
  // found from the table.
  for (const NameCase& c : kNames) entries.push_back({c.name, PatternBytes(10, 1)});
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage(entries)));

  ExtractAllSummary summary = ExtractAllToFolderEx(reader, out);
  EXPECT_TRUE(summary.opened);
  std::vector<uint32_t> refused;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    if (!kNames[i].relative) refused.push_back(i);
  }
  // Refused names count as skipped, not failed.
  EXPECT_EQ(summary.skipped, refused);
  EXPECT_TRUE(summary.failed.empty());

  // Nothing beside the output folder; inside it, only the safe names.
  std::vector<std::string> all = SortedFiles(scratch.root());
  // rfind from position 0 checks that each path starts with deep/, so nothing landed beside or
  // above the output folder.
  for (const std::string& file : all) EXPECT_EQ(file.rfind("deep/", 0), 0u) << file;
  std::vector<std::string> written;
  for (const std::string& file : SortedFiles(out)) {
    if (file.back() != '/') written.push_back(file);
  }
  std::vector<std::string> expected;
  for (const NameCase& c : kNames) {
    if (c.relative) expected.push_back(*c.relative);
  }
  std::sort(expected.begin(), expected.end());
  // Several names clean up to the same path, such as img/ui/a.png from either separator, so
  // duplicates are dropped before comparing.
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(written, expected);
}

TEST(ExtractToFolder, NamedEntriesFoldersAndEmptyEntries) {
  ScratchFolder scratch;
  std::string out = scratch.MakeFolder("out");
  std::vector<uint8_t> bytes = PatternBytes(1500, 2);
  FolderAwareReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({
      {"img/ui/a.png", bytes},
      {"empty/", {}},
      {"IMG/b.png", bytes, true},
      {"zero.bin", {}},
  })));
  // All four must succeed: the folder entry empty/ becomes a folder, and zero.bin becomes an empty
  // file.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(ExtractEntryToFolder(reader, i, out)) << i;
  // Existing folders are matched without regard to letter case.
  EXPECT_EQ(SortedFiles(out),
            (std::vector<std::string>{"empty/", "img/", "img/b.png", "img/ui/", "img/ui/a.png", "zero.bin"}));
  std::string expected(bytes.begin(), bytes.end());
  EXPECT_EQ(scratch.ReadFile(scratch.Path("out/img/ui/a.png")), expected);
  EXPECT_EQ(scratch.ReadFile(scratch.Path("out/img/b.png")), expected);
  EXPECT_EQ(scratch.ReadFile(scratch.Path("out/zero.bin")), "");
  EXPECT_FALSE(ExtractEntryToFolder(reader, 4, out));  // no such entry
}

TEST(ExtractToFolder, NamelessEntriesTakeThePackagesName) {
  ScratchFolder scratch;
  // Five entries without names; entry 4 is named after hero.pak with 4 + 1.
  std::vector<TestEntry> entries(5, TestEntry{"", PatternBytes(20, 3)});
  std::vector<uint8_t> image = BuildTestPackage(entries);
  std::string package = scratch.WriteFile("hero.pak", std::string(image.begin(), image.end()));
  TestPackageReader reader;
  // Opened from a path rather than an image, so the reader has a package name to give nameless
  // entries.
  ASSERT_TRUE(reader.Open(package.c_str(), FSO_READ));
  ExtractOutcome outcome = ExtractEntryToFolderEx(reader, 4, scratch.Path("out"));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.path, scratch.Path("out/hero-5.out"));
  EXPECT_EQ(scratch.ReadFile(outcome.path).size(), 20u);
}

TEST(ExtractToFolder, AFailedExtractionLeavesNoPartialFile) {
  ScratchFolder scratch;
  std::string out = scratch.MakeFolder("out");
  scratch.WriteFile("out/kept.bin", "earlier");
  FailsSecondPiece reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({
      {"broken.bin", PatternBytes(2'000'000, 4), false, kCipherStoredPieces},
      {"kept.bin", PatternBytes(100, 5), false, kCipherStoredPieces},
  })));
  // The 2000000-byte entry fails on its second piece, after the first was written, and entry 1
  // fails through failDecipher. Neither leaves a file, and the earlier kept.bin keeps its
  // contents.
  EXPECT_EQ(ExtractEntryToFolderEx(reader, 0, out).status, ExtractStatus::Failed);  // after one piece
  EXPECT_EQ(reader.calls, 2);
  reader.failDecipher = true;
  EXPECT_EQ(ExtractEntryToFolderEx(reader, 1, out).status, ExtractStatus::Failed);
  EXPECT_EQ(SortedFiles(out), (std::vector<std::string>{"kept.bin"}));
  EXPECT_EQ(scratch.ReadFile(scratch.Path("out/kept.bin")), "earlier");
}

// Throws std::bad_alloc for one entry after part of it was written, as a
// decoder whose buffer cannot be had.
class RunsOutOfMemory : public TestPackageReader {
 public:
  // Writes 7 bytes for hungryEntry and then throws, so the caller must remove the partial file
  // itself and go on with the other entries.
  ExtractResult ExtractEntryStreamed(uint32_t index, CAbstractFile& output, const ExtractLimits& limits) override {
    if (index == hungryEntry) {
      output.Write("partial", 7);
      throw std::bad_alloc();
    }
    return TestPackageReader::ExtractEntryStreamed(index, output, limits);
  }
  uint32_t hungryEntry = 1;
};

TEST(ExtractToFolder, RunningOutOfMemoryFailsOnlyThatEntry) {
  ScratchFolder scratch;
  std::string out = scratch.MakeFolder("out");
  RunsOutOfMemory reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({
      {"a.bin", PatternBytes(100, 1)},
      {"hungry.bin", PatternBytes(3'000'000, 2), true},
      {"c.bin", PatternBytes(100, 3)},
  })));
  ExtractOutcome outcome = ExtractEntryToFolderEx(reader, 1, out);
  EXPECT_EQ(outcome.status, ExtractStatus::OutOfMemory);
  // The outcome still reports the 3000000 bytes of the entry that failed.
  EXPECT_EQ(outcome.entryBytes, 3'000'000u);

  ExtractAllSummary summary = ExtractAllToFolderEx(reader, out);
  EXPECT_EQ(summary.written, 2u);
  EXPECT_EQ(summary.failed, std::vector<uint32_t>{1});
  // The partial file went with the exception; nothing else is left.
  EXPECT_EQ(SortedFiles(out), (std::vector<std::string>{"a.bin", "c.bin"}));

  // The jobs go on with the next entry too.
  ScratchFolder again;
  RunUnpackAll(reader, again.root(), nullptr, nullptr);
  EXPECT_EQ(SortedFiles(again.root()), (std::vector<std::string>{"a.bin", "c.bin"}));
}

// A method that needs the whole entry in memory is held to the cap and to
// the ratio rule before its buffer is allocated.
TEST(ExtractToFolder, WholeEntryMethodsAreCheckedBeforeAllocating) {
  // 30 MiB of zeros packs very small, so the entry is above the default whole-entry cap and, once
  // the cap is raised, far above a modest ratio.
  const std::vector<uint8_t> zeros(30u << 20, 0);
  TestPackageReader reader;
  ASSERT_TRUE(
      reader.OpenImage(BuildTestPackage({{"big.raw", zeros, true}, {"small.raw", PatternBytes(5000, 2), true}})));
  ASSERT_GT(zeros.size(), limits::kMaxDecodedEntry);

  ClearFailure();
  test::VectorOutputFile refused;
  ExtractResult result = ExtractEntryToFile(reader, 0, refused);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.refused);
  EXPECT_EQ(reader.unpackCalls, 0);
  EXPECT_NE(LastFailure().what.find("whole in memory"), std::string::npos) << LastFailure().ToString();

  ExtractLimits roomy;
  // At 64 MiB the size passes, and the maxRatio of 50 catches the roughly 128 to 1 packing; with
  // maxRatio 0 the same entry is extracted in full.
  roomy.wholeEntryCap = 64u << 20;
  roomy.maxRatio = 50;  // about 128 to 1 here
  ClearFailure();
  EXPECT_TRUE(ExtractEntryToFile(reader, 0, refused, roomy).refused);
  EXPECT_NE(LastFailure().what.find("ratio limit"), std::string::npos) << LastFailure().ToString();
  EXPECT_EQ(reader.unpackCalls, 0);

  roomy.maxRatio = 0;
  test::VectorOutputFile output;
  result = ExtractEntryToFile(reader, 0, output, roomy);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(output.bytes.size(), zeros.size());
  EXPECT_TRUE(ExtractEntryToFile(reader, 1, output).ok);  // small entries meet no rule
}

TEST(ExtractToFolder, AStaleTemporaryOfADeadRunIsRemoved) {
  ScratchFolder scratch;
  std::string out = scratch.MakeFolder("out");
  // A child that exits at once gives a process id that is no longer running. The temporary is
  // named after it and dated ten minutes back, so the next extraction into the folder removes it.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string stale =
      scratch.WriteFile("out/.zentrova-tmp-" + std::to_string(child) + "-abcd1234-a.bin", "half written");
  const std::time_t old = std::time(nullptr) - 600;
  struct utimbuf times {
    old, old
  };
  ASSERT_EQ(::utime(stale.c_str(), &times), 0);

  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"a.bin", PatternBytes(10, 1)}})));
  ASSERT_TRUE(ExtractEntryToFolder(reader, 0, out));
  EXPECT_EQ(SortedFiles(out), (std::vector<std::string>{"a.bin"}));
}

// A full disk: the failure says so in the system's words.
TEST(ExtractToFolder, AFullDiskSaysNoSpaceLeftOnDevice) {
  // Where /dev/full can be opened, every write to it fails for lack of space; elsewhere the test
  // is skipped.
  std::unique_ptr<CAbstractFile> full = DefaultFileSystem().OpenFile("/dev/full", FSO_WRITE);
  if (full == nullptr) GTEST_SKIP() << "/dev/full cannot be opened";
  TestPackageReader reader;
  ASSERT_TRUE(reader.OpenImage(BuildTestPackage({{"a.bin", PatternBytes(100000, 1)}})));
  ClearFailure();
  EXPECT_FALSE(ExtractEntryToFile(reader, 0, *full).ok);
  EXPECT_NE(LastFailure().what.find("no space left on device"), std::string::npos) << LastFailure().ToString();
}

TEST(ExtractToFolder, AClosedPackageExtractsNothing) {
  ScratchFolder scratch;
  TestPackageReader reader;
  // A reader that was never opened extracts nothing, neither all entries nor entry 0.
  EXPECT_FALSE(ExtractAllToFolder(reader, scratch.root()));
  EXPECT_FALSE(ExtractEntryToFolder(reader, 0, scratch.root()));
}

}  // namespace
}  // namespace zentrova
