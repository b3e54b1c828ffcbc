// `zentrova-cli extract`: entries of a package written into a folder,
// chosen entries, hostile entry names, any source with a package reader,
// damaged and oversized entries, full disks, and its failures.
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "formats/mkf/MkfTestSupport.h"
#include "package/zip/ZipTestSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using test::SortedNames;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Data longer than 8 bytes is deflated (method 8) and shorter data is stored (method 0), so
// "compressed bytes here" (21 bytes) is deflated while "hello" is stored, and both paths of the
// reader are exercised.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<test::ZipWriterEntry> entries;
  for (const auto& [name, data] : files) {
    test::ZipWriterEntry entry;
    entry.name = name;
    entry.data.assign(data.begin(), data.end());
    entry.method = data.size() > 8 ? 8 : 0;
    entries.push_back(std::move(entry));
  }
  return test::AsString(test::WriteZip(entries));
}

TEST(CliExtract, WritesEveryEntryWithItsFolders) {
  ScratchFolder scratch;
  // No pictures at all: a package opens for extraction all the same.
  const std::string zip = scratch.WriteFile(
      "pack.zip", ZipOf({{"readme.txt", "hello"}, {"img/ui/a.dat", "compressed bytes here"}, {"img/b.dat", "b"}}));
  const std::string out = scratch.Path("out");
  // No --type is given here, unlike in the next test, where -t 11 names the type explicitly.
  platform::ProcessResult r = RunCli({"extract", zip, "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The count is entries written out of entries chosen; the nested folders "img/ui" are created as
  // needed.
  EXPECT_THAT(r.out, HasSubstr("extracted 3 of 3 entries"));
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "readme.txt")), "hello");
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "img/ui/a.dat")), "compressed bytes here");
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "img/b.dat")), "b");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(CliExtract, EntryListChoosesEntriesByNumber) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile(
      "pack.zip", ZipOf({{"1.txt", "1"}, {"2.txt", "2"}, {"3.txt", "3"}, {"4.txt", "4"}, {"5.txt", "5"}}));
  struct Case {
    const char* list;
    std::vector<std::string> files;
  };
  // "2,4-5" mixes a single number with a range, and "1-1" is a one-entry range. Upper-case "ALL"
  // chooses every entry, while lower-case "all" is refused below.
  for (const Case& c : {Case{"2,4-5", {"2.txt", "4.txt", "5.txt"}}, Case{"1-1", {"1.txt"}}, Case{"5", {"5.txt"}},
                        Case{"ALL", {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}}}) {
    SCOPED_TRACE(c.list);
    const std::string out = scratch.Path(std::string("out-") + c.list);
    platform::ProcessResult r = RunCli({"extract", "-t", "11", zip, "--out", out, "--entries", c.list});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(SortedNames(out), ElementsAreArray(c.files));
    // Both numbers equal the size of the chosen set, so the second one counts the chosen entries
    // and not the five in the archive.
    EXPECT_THAT(r.out, HasSubstr("extracted " + std::to_string(c.files.size()) + " of " +
                                 std::to_string(c.files.size()) + " entries"));
  }
  // Entries 0 and 6 lie outside 1-5, "3,2" goes downwards, "2-2,2" names entry 2 twice, and an
  // empty list, a leading comma and a space are all refused, so "ALL" is matched case-sensitively.
  for (const char* list : {"0", "6", "1-6", "3,2", "2-2,2", "", ",1", "1 ,2", "all"}) {
    SCOPED_TRACE(list);
    const std::string out = scratch.Path("refused");
    platform::ProcessResult r = RunCli({"extract", zip, "--out", out, "--entries", list});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("invalid entry list"));
    // The list is checked before the output folder is made.
    EXPECT_FALSE(platform::Exists(out)) << "nothing is created for a refused list";
  }
}

// Entry names come from the package: none of them may put a file outside
// the output folder, whatever separators, drive letters or ".." it uses.
TEST(CliExtract, HostileEntryNamesStayInsideTheOutputFolder) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile("work/evil.zip", ZipOf({{"../x", "climb"},
                                                                    {"/etc/x", "absolute"},
                                                                    {"C:\\x", "drive"},
                                                                    {"a/../../x", "climb twice"},
                                                                    {"..\\..\\x", "backslash climb"},
                                                                    {"ok/fine.txt", "fine"}}));
  const std::string out = scratch.Path("work/out");
  platform::ProcessResult r = RunCli({"extract", zip, "--out", out});
  // Some entries are refused: not everything was written.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Entries are numbered from 1 in package order; entry 5 is the backslash climb, matched here
  // without its name.
  EXPECT_THAT(r.err, HasSubstr("skipped entry 1 \"../x\""));
  EXPECT_THAT(r.err, HasSubstr("skipped entry 4 \"a/../../x\""));
  EXPECT_THAT(r.err, HasSubstr("skipped entry 5"));
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "ok/fine.txt")), "fine");

  // Nothing beside the package and the output folder, nothing above them.
  EXPECT_THAT(SortedNames(scratch.root()), ElementsAre("work"));
  EXPECT_THAT(SortedNames(scratch.Path("work")), ElementsAre("evil.zip", "out"));
  // What was written inside the output folder (names made relative).
  std::vector<std::string> found;
  // Walks the output tree depth-first with a stack of relative paths, starting from "" for the
  // folder itself. Every entry holding "climb" is one that must be refused, so that text may
  // appear in no written file.
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    std::error_code error;
    for (const platform::DirEntry& entry : platform::ListDirectory(platform::JoinPath(out, relative), error)) {
      const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
      if (entry.isDirectory) {
        pending.push_back(path);
      } else {
        found.push_back(path);
        EXPECT_THAT(scratch.ReadFile(platform::JoinPath(out, path)), Not(HasSubstr("climb"))) << path;
      }
    }
  }
  std::sort(found.begin(), found.end());
  // Three files are expected: ok/fine.txt, "/etc/x" with its leading slash dropped as etc/x, and
  // one file from the drive-letter entry whose name the test leaves open.
  EXPECT_EQ(found.size(), 3u) << ::testing::PrintToString(found);
  EXPECT_THAT(found, ::testing::Contains("ok/fine.txt"));
  EXPECT_THAT(found, ::testing::Contains("etc/x"));
}

TEST(CliExtract, WhatIsNotAnOpenPackageFails) {
  ScratchFolder scratch;
  // The BMP is a picture but no package, and junk.zip has a package name but is not a valid
  // archive.
  const std::string bmp = scratch.WriteFile("pic.bmp", test::CliTestBmp(2, 2));
  const std::string junk = scratch.WriteFile("junk.zip", "not a zip");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::string out = scratch.Path("out");
  // A missing file fails like a damaged one with "cannot open", and only the missing --out is a
  // usage error with exit 2.
  for (const Case& c : {Case{{"extract", "-t", "0", bmp, "--out", out}, 1, "type 0 is not a package type"},
                        Case{{"extract", junk, "--out", out}, 1, "cannot open"},
                        Case{{"extract", scratch.Path("none.zip"), "--out", out}, 1, "cannot open"},
                        Case{{"extract", "-t", "171", junk, "--out", out}, 1, "has no picture source"},
                        Case{{"extract", junk}, 2, "--out"}}) {
    SCOPED_TRACE(c.args[1]);
    platform::ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  // None of the failing cases creates the output folder.
  EXPECT_FALSE(platform::Exists(out));
}

// The pictures of an MKF archive are its entries (its empty sub-files are
// none): they extract too, as the reader gives them (nameless entries take
// the archive's name).
TEST(CliExtract, AnyPackageReaderExtractsNotOnlyZipArchives) {
  ScratchFolder scratch;
  const std::vector<uint8_t> third = {'t', 'h', 'i', 'r', 'd'};
  // Three sub-files, the middle one empty.
  const mkftest::Bytes archive = mkftest::BuildMkf({{'a', 'b', 'c'}, {}, third});
  const std::string mkf = scratch.WriteFile("game/DATA.MKF", std::string(archive.begin(), archive.end()));
  const std::string out = scratch.Path("out");
  platform::ProcessResult r = RunCli({"extract", "-t", "13", mkf, "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The empty sub-file is no entry, so 2 of 2 are extracted and numbered 1 and 2 after it is
  // dropped; the names come from the archive's name "DATA" with ".out".
  EXPECT_THAT(r.out, HasSubstr("extracted 2 of 2 entries"));
  EXPECT_THAT(SortedNames(out), ElementsAre("DATA-1.out", "DATA-2.out"));
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "DATA-1.out")), "abc");
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "DATA-2.out")), "third");
  // Replacing stays with the sources that can write back.
  const std::string with = scratch.WriteFile("new.bin", "new");
  // Replacing entry 1 of this MKF archive must fail, while extracting it above succeeded.
  platform::ProcessResult replace = RunCli({"replace", mkf, "--type", "13", "--entry", "1", "--with", with});
  EXPECT_NE(replace.exitCode, 0);
}

// Python's zipfile writes empty files as the two-byte deflate stream 03 00.
TEST(CliExtract, EmptyFilesFromPythonsZipfileExtract) {
  // Skipped instead of failing where python3 is not installed.
  if (!test::HaveTool("python3", "--version")) GTEST_SKIP() << "python3 is not installed";
  ScratchFolder scratch;
  const std::string zip = scratch.Path("python.zip");
  // Writes 3000 deflated entries spread over 30 folders (i % 30). Each entry with i % 50 == 7 is
  // empty, and every other one repeats "line i\n" i % 40 + 1 times.
  std::optional<platform::ProcessResult> made = platform::RunProcess({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(3000):
        z.writestr("d%02d/f%04d.txt" % (i % 30, i), b"" if i % 50 == 7 else (b"line %d\n" % i) * (i % 40 + 1))
)",
                                                                      zip});
  ASSERT_TRUE(made && made->exitCode == 0) << (made ? made->err : "python3 did not start");
  const std::string out = scratch.Path("out");
  platform::ProcessResult r = RunCli({"extract", zip, "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
  EXPECT_THAT(r.out, HasSubstr("extracted 3000 of 3000 entries"));
  // i = 7 gives d07/f0007.txt; i = 2957 has 2957 % 50 = 7, so it is empty, and 2957 % 30 = 17,
  // hence d17.
  EXPECT_EQ(platform::FileSize(platform::JoinPath(out, "d07/f0007.txt")), 0u);
  EXPECT_EQ(platform::FileSize(platform::JoinPath(out, "d17/f2957.txt")), 0u);
  EXPECT_EQ(scratch.ReadFile(platform::JoinPath(out, "d01/f0001.txt")), "line 1\nline 1\n");
}

// Raw deflate of `size` zeros, made in pieces (a "bomb" of about 1,000 to 1).
struct ZeroBomb {
  std::vector<uint8_t> stream;
  uint32_t crc = 0;
};

// Feeds zeros into deflate at most 1 MiB at a time, so the input is never held whole; 384 MiB
// takes 384 passes, and only the last one uses Z_FINISH. A windowBits of -15 gives a raw stream
// with no zlib header, as a ZIP entry needs.
ZeroBomb MakeZeroBomb(uint32_t size) {
  ZeroBomb bomb;
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::vector<uint8_t> zeros(1u << 20, 0);
  std::vector<uint8_t> piece(1u << 16);
  // crc32 with a null buffer returns the start value, and each pass folds in the same n zeros
  // given to deflate, so the CRC covers exactly the compressed input.
  bomb.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  // The test "done <= size" lets a size of 0 still make one pass with n = 0 and Z_FINISH, which
  // yields a valid empty stream; the break after Z_FINISH ends the loop.
  for (uint32_t done = 0; done <= size;) {
    const uint32_t n = std::min<uint32_t>(size - done, static_cast<uint32_t>(zeros.size()));
    bomb.crc = static_cast<uint32_t>(crc32(bomb.crc, zeros.data(), n));
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = n;
    const int flush = done + n == size ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      z.next_out = piece.data();
      z.avail_out = static_cast<uInt>(piece.size());
      status = deflate(&z, flush);
      bomb.stream.insert(bomb.stream.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    done += n;
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return bomb;
}

// The archive of one deflated entry holding `bomb` (written stored, then
// its method, CRC and size patched, so that the writer does not deflate
// it again).
std::string ZipOfBomb(const std::string& name, const ZeroBomb& bomb, uint32_t size) {
  test::ZipWriterEntry entry;
  entry.name = name;
  entry.data = bomb.stream;
  test::ZipLayout layout;
  // The layout gives the offsets of the entry's local header and central record, which are patched
  // below.
  std::vector<uint8_t> bytes = test::WriteZip({entry}, {}, &layout);
  // Under the ZIP format the method sits at local +8 and central +10, the CRC at +14 and +16, and
  // the uncompressed size at +22 and +24. The compressed size stays as written, which is the
  // length of the stream.
  for (size_t at : {layout.localHeaders[0] + 8, layout.centralRecords[0] + 10}) test::Put16(bytes, at, 8);
  for (size_t at : {layout.localHeaders[0] + 14, layout.centralRecords[0] + 16}) test::Put32(bytes, at, bomb.crc);
  for (size_t at : {layout.localHeaders[0] + 22, layout.centralRecords[0] + 24}) test::Put32(bytes, at, size);
  return test::AsString(bytes);
}

// A bomb is refused by the ratio rule; with the rule turned off it is
// streamed to disk in a few MiB of memory.
TEST(CliExtract, ABombIsRefusedOrExtractedInBoundedMemory) {
  ScratchFolder scratch;
  // 384 MiB of zeros.
  const uint32_t size = 384u << 20;
  const ZeroBomb bomb = MakeZeroBomb(size);
  const std::string zip = scratch.WriteFile("bomb.zip", ZipOfBomb("zeros.bin", bomb, size));
  const std::string out = scratch.Path("out");
  // The default ratio rule refuses the entry, and the error names --max-ratio so the user knows
  // how to lift it.
  platform::ProcessResult refused = RunCli({"extract", zip, "--out", out});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr("refused entry 1 \"zeros.bin\""));
  EXPECT_THAT(refused.err, HasSubstr("--max-ratio"));
  EXPECT_THAT(SortedNames(out), IsEmpty());

  // The process is run directly, not through RunCli, so that /usr/bin/time can be put in front of
  // it.
  std::vector<std::string> argv = {ZENTROVA_CLI_PATH, "extract", zip, "--out", out, "--max-ratio", "0"};
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own shadow memory and quarantine would be measured too.
  const bool timed = false;
#else
  const bool timed = test::HaveTool("/usr/bin/time", "--version");
#endif
  // With "-f peak %M", time prints the peak resident set in KiB on stderr, which is why the number
  // is searched for in err.
  if (timed) argv.insert(argv.begin(), {"/usr/bin/time", "-f", "peak %M"});
  std::optional<platform::ProcessResult> r = platform::RunProcess(argv);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->exitCode, 0) << r->err;
  EXPECT_EQ(platform::FileSize(platform::JoinPath(out, "zeros.bin")), size);
  if (timed) {
    const size_t at = r->err.rfind("peak ");
    ASSERT_NE(at, std::string::npos) << r->err;
    const uint64_t peakKiB = std::strtoull(r->err.c_str() + at + 5, nullptr, 10);
    // 64 * 1024 KiB is 64 MiB, a sixth of the 384 MiB written, so the entry cannot have been held
    // whole in memory.
    EXPECT_LT(peakKiB, 64u * 1024) << "peak resident set of the extraction";
  }
}

TEST(CliExtract, ADamagedEntryFailsItsCrcAndLeavesNoFile) {
  ScratchFolder scratch;
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "bad.bin";
  entries[0].data.assign(200000, 'x');
  // Flips one bit of the stored bytes, so the data still reads to its end but no longer matches
  // the CRC recorded for it.
  entries[0].transformStored = [](std::vector<uint8_t>& stored) { stored[150000] ^= 1; };
  entries[1].name = "good.txt";
  entries[1].data.assign(5000, 'g');
  entries[1].method = 8;
  const std::string zip = scratch.WriteFile("damaged.zip", test::AsString(test::WriteZip(entries)));
  const std::string out = scratch.Path("out");
  // --verbose is given on purpose; the test then requires that the file is named and the CRC-32
  // mismatch is given as the reason.
  platform::ProcessResult r = RunCli({"--verbose", "extract", zip, "--out", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot extract entry 1 \"bad.bin\""));
  EXPECT_THAT(r.err, HasSubstr("CRC-32 mismatch"));
  // The damaged entry leaves no partial file, and the next entry is still extracted.
  EXPECT_THAT(SortedNames(out), ElementsAre("good.txt"));
}

TEST(CliExtract, HostileNamesCostOnlyTheirOwnEntries) {
  ScratchFolder scratch;
  std::vector<test::ZipWriterEntry> entries(5);
  // The two empty names are placeholders, replaced below.
  const char* names[] = {"first.txt", "", "", "photo\xE2\x80\xAEgnp.exe", "last.txt"};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].name = names[i];
    entries[i].data.assign(1, static_cast<uint8_t>('1' + i));
  }
  // A name of 60000 bytes is over the limit, so entry 2 is the one entry skipped: 4 of 5 are
  // extracted and the run exits with 1.
  entries[1].name = std::string(60000, 'n');
  // The explicit length of 10 keeps the NUL byte, which a plain C string would cut off; the
  // expected names show it turned into '_', with a renaming notice.
  entries[2].name = std::string("x\0.exe.txt", 10);
  // The UTF-8 flag makes the bytes between "photo" and "gnp" count as one character, which the
  // expected listing shows as a single '_'.
  entries[3].utf8Name = true;
  const std::string zip = scratch.WriteFile("names.zip", test::AsString(test::WriteZip(entries)));
  const std::string out = scratch.Path("out");
  platform::ProcessResult r = RunCli({"extract", zip, "--out", out});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.out, HasSubstr("extracted 4 of 5 entries"));
  EXPECT_THAT(r.err, HasSubstr("skipped entry 2: name of 60000 bytes is longer than the limit"));
  EXPECT_THAT(r.err, HasSubstr("entry 3 \"x_.exe.txt\" renamed"));
  EXPECT_THAT(r.err, HasSubstr("NUL byte"));
  EXPECT_THAT(SortedNames(out), ElementsAre("first.txt", "last.txt", "photo_gnp.exe", "x_.exe.txt"));
}

TEST(CliExtract, StaleTemporariesOfAKilledRunAreRemovedAndToldUnderVerbose) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile("pack.zip", ZipOf({{"a.txt", "a"}}));
  // The child exits at once and waitpid reaps it, so the pid in the stale name belongs to a
  // process that has ended.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string staleName = ".zentrova-tmp-" + std::to_string(child) + "-abcd1234-a.txt";
  const std::string stale = scratch.WriteFile("out/" + staleName, "half");
  // Ages the file by 600 seconds through utime, so it looks left over from an earlier run.
  const std::time_t old = std::time(nullptr) - 600;
  struct utimbuf times {
    old, old
  };
  ASSERT_EQ(::utime(stale.c_str(), &times), 0);
  platform::ProcessResult r = RunCli({"--verbose", "extract", zip, "--out", scratch.Path("out")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Under --verbose the removal is reported with the file's full path and the pid it was named
  // after.
  EXPECT_THAT(r.err, HasSubstr("removed " + stale + ", a temporary file left by process " + std::to_string(child)));
  EXPECT_THAT(SortedNames(scratch.Path("out")), ElementsAre("a.txt"));
}

// A small tmpfs stands for a full disk (skipped where it cannot be
// mounted): extraction and export name the system's reason.
class CliFullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mounting needs privileges; GTEST_SKIP in SetUp keeps the test body from running.
    mount_ = scratch_.MakeFolder("small");
    std::optional<platform::ProcessResult> r =
        platform::RunProcess({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount_});
    if (!r || r->exitCode != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted_ = true;
  }
  void TearDown() override {
    // Unmounts only what SetUp mounted, so a skipped test does not run umount.
    if (mounted_) platform::RunProcess({"umount", mount_});
  }

  ScratchFolder scratch_;
  std::string mount_;
  bool mounted_ = false;
};

TEST_F(CliFullDisk, ExtractionAndExportSayNoSpaceLeftOnDevice) {
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "big.bin";
  // One MiB of varied bytes, which is more than the 256 KiB tmpfs can hold.
  for (uint32_t i = 0; i < (1u << 20); ++i) entries[0].data.push_back(static_cast<uint8_t>(i * 2654435761u >> 24));
  entries[1].name = "small.txt";
  entries[1].data.assign(100, 's');
  const std::string zip = scratch_.WriteFile("pack.zip", test::AsString(test::WriteZip(entries)));
  platform::ProcessResult r = RunCli({"extract", zip, "--out", mount_});
  EXPECT_EQ(r.exitCode, 1);
  // The system's reason must be given, not a generic short-write message.
  EXPECT_THAT(r.err, HasSubstr("cannot extract entry 1 \"big.bin\": no space left on device"));
  EXPECT_THAT(r.err, Not(HasSubstr("came back short")));
  // small.txt still fits, and the failed big.bin leaves neither a partial file nor a temporary
  // one.
  EXPECT_THAT(SortedNames(mount_), ElementsAre("small.txt"));  // no partial file, no temporary

  const std::string bmp = scratch_.WriteFile("big.bmp", test::CliTestBmp(400, 400));
  // The export into the same tmpfs, already holding small.txt, must fail with the system's reason
  // too and leave nothing new behind.
  platform::ProcessResult e = RunCli({"--verbose", "export", bmp, "--type", "0", "--out", mount_, "--format", "bmp"});
  EXPECT_NE(e.exitCode, 0);
  EXPECT_THAT(e.err, HasSubstr("no space left on device"));
  EXPECT_THAT(SortedNames(mount_), ElementsAre("small.txt"));
}

}  // namespace
}  // namespace zentrova
