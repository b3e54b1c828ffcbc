/*
 * Exercises the file system helpers inside a ScratchFolder: directory listing, path queries,
 * creating, removing and renaming, temporary names, and pure path string functions. Failures come
 * back as false, an empty result or an empty optional, and some calls also fill a std::error_code
 * passed by reference. The tests pin edge cases such as empty paths, existing targets and repeated
 * calls, which callers rely on.
 */
#include "platform/FileSystemOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/CodePage.h"
#include "platform/ScratchFolder.h"

namespace zentrova::platform {
namespace {

using testing::ScratchFolder;

TEST(PlatformFileSystemOps, ListsNamesKindsAndSizes) {
  ScratchFolder scratch;
  scratch.WriteFile("a.bin", "abc");
  scratch.WriteFile("\xE4\xB8\xAD.txt", "");  // 中.txt
  scratch.MakeFolder("sub/deeper");
  std::error_code error;
  // Only direct children come back: "sub" appears but "sub/deeper" does not, and there are no "."
  // or ".." entries.
  std::vector<DirEntry> entries = ListDirectory(scratch.root(), error);
  EXPECT_FALSE(error);
  // Listing order is not fixed, so entries are sorted by name; std::string compares bytes as
  // unsigned, so the UTF-8 name sorts after the ASCII names.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& x, const DirEntry& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.bin");
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_EQ(entries[0].size, 3u);
  EXPECT_EQ(entries[1].name, "sub");
  EXPECT_TRUE(entries[1].isDirectory);
  // Folders report a size of 0.
  EXPECT_EQ(entries[1].size, 0u);
  EXPECT_EQ(entries[2].name, "\xE4\xB8\xAD.txt");

  // A missing path, a regular file and an empty path all give an empty list and set the error.
  for (const std::string& bad : {scratch.Path("missing"), scratch.Path("a.bin"), std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(ListDirectory(bad, error).empty());
    EXPECT_TRUE(error);
  }
}

TEST(PlatformFileSystemOps, PathQueries) {
  ScratchFolder scratch;
  std::string file = scratch.WriteFile("f.dat", "12345");
  std::string folder = scratch.MakeFolder("d");
  struct Case {
    std::string path;
    bool exists, directory, regular;
    std::optional<uint64_t> size;
  };
  const Case cases[] = {
      {file, true, false, true, 5},
      {folder, true, true, false, std::nullopt},
      {scratch.Path("none"), false, false, false, std::nullopt},
      {"", false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Exists(c.path), c.exists);
    EXPECT_EQ(IsDirectory(c.path), c.directory);
    EXPECT_EQ(IsRegularFile(c.path), c.regular);
    EXPECT_EQ(FileSize(c.path), c.size);
    // The scratch folder is writable, so the expected writability is exactly whether the path is a
    // folder.
    EXPECT_EQ(IsWritableFolder(c.path), c.directory);
  }
}

TEST(PlatformFileSystemOps, CreateRemoveAndRename) {
  ScratchFolder scratch;
  std::error_code error;
  std::string nested = scratch.Path("a/b/c");
  // Both calls must succeed; a second call on an existing folder is not an error.
  EXPECT_TRUE(CreateDirectories(nested, error));
  EXPECT_TRUE(CreateDirectories(nested, error)) << "an existing folder is success";
  EXPECT_FALSE(error);
  std::string file = scratch.WriteFile("a/file", "x");
  // A regular file in the middle or at the end of the path makes creation fail and sets the error.
  EXPECT_FALSE(CreateDirectories(scratch.Path("a/file/sub"), error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(CreateDirectories(file, error));
  EXPECT_TRUE(error);

  EXPECT_FALSE(RemoveFile(nested)) << "folders are not removed as files";
  EXPECT_TRUE(RemoveFile(file));
  // The file is gone after the first removal, so the second one reports false.
  EXPECT_FALSE(RemoveFile(file));

  std::string from = scratch.WriteFile("new.bmp", "new contents");
  std::string to = scratch.WriteFile("old.bmp", "old");
  // The rename replaces an existing target, and the target then holds the source's contents.
  EXPECT_TRUE(RenameReplace(from, to, error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(Exists(from));
  EXPECT_EQ(scratch.ReadFile(to), "new contents");
  EXPECT_FALSE(RenameReplace(from, to, error));
  // Once the source is gone, the error holds the standard no-such-file code.
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);

  EXPECT_TRUE(RemoveAll(scratch.Path("a")));
  EXPECT_FALSE(Exists(scratch.Path("a")));
  EXPECT_TRUE(RemoveAll(scratch.Path("a"))) << "nothing left to remove is success";
  // An empty path is a failure, unlike a path that no longer exists.
  EXPECT_FALSE(RemoveAll(""));
}

// Each call gives a new name in the target's folder, built as "." + base name + ".zentrova-" + six
// characters + ".tmp", and never creates the file.
TEST(PlatformFileSystemOps, TemporarySiblingIsFreshAndBeside) {
  ScratchFolder scratch;
  std::string target = scratch.WriteFile("pics/out.png", "taken");
  std::string first = TemporarySibling(target);
  std::string second = TemporarySibling(target);
  EXPECT_NE(first, second);
  for (const std::string& temporary : {first, second}) {
    SCOPED_TRACE(temporary);
    EXPECT_EQ(temporary.substr(0, scratch.Path("pics/").size()), scratch.Path("pics/"));
    std::string name(BaseName(temporary));
    EXPECT_EQ(name.rfind(".out.png.zentrova-", 0), 0u);
    EXPECT_EQ(name.size(), std::string(".out.png.zentrova-XXXXXX.tmp").size());
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_FALSE(Exists(temporary));
  }

  // A very long UTF-8 name is shortened on a character boundary so the
  // temporary name still fits the 255-byte limit.
  std::string longName;
  // The base name alone takes 240 bytes, and the temporary form adds 21 bytes, which gives 261 and
  // goes past 255, so it must be cut. A cut inside a three-byte character would fail the UTF-8
  // check.
  for (int i = 0; i < 80; ++i) longName += "\xE8\xA1\xA8";  // 表, 240 bytes
  std::string temporary = TemporarySibling(scratch.Path(longName));
  std::string_view name = BaseName(temporary);
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(IsValidUtf8(name));
  std::error_code error;
  // Creating the file shows the operating system accepts the shortened name.
  EXPECT_TRUE(NativeFile::Open(temporary, Access::Write, Disposition::CreateTruncate, error)) << error.message();
}

TEST(PlatformFileSystemOps, TemporaryFoldersLiveUnderTmpdir) {
  ScratchFolder scratch;
  const char* old = std::getenv("TMPDIR");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TMPDIR", (scratch.root() + "/").c_str(), 1);
  std::string first = MakeTemporaryFolder("job/");
  std::string second = MakeTemporaryFolder("job/");
  // TMPDIR is put back right after the two calls, so nothing after them sees the scratch value.
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_NE(first, second);
  for (const std::string& folder : {first, second}) {
    // The prefix "job/" gives folders named "job_..." directly under TMPDIR, not a nested "job"
    // folder.
    EXPECT_EQ(folder.rfind(scratch.root() + "/job_", 0), 0u) << folder;
    EXPECT_TRUE(IsWritableFolder(folder));
  }
}

TEST(PlatformFileSystemOps, SeparatorsJoinAndBaseName) {
  EXPECT_EQ(ToNativeSeparators("DATA\\Map\\x.mkf"), "DATA/Map/x.mkf");
  // Multibyte UTF-8 bytes are left alone; only backslashes change.
  EXPECT_EQ(ToNativeSeparators("\xE8\xA1\xA8\\a"), "\xE8\xA1\xA8/a");
  struct JoinCase {
    std::string_view folder, relative, joined;
  };
  // Slashes where the two parts meet collapse to one, and an empty part gives the other part
  // unchanged.
  const JoinCase joins[] = {
      {"out", "a.bmp", "out/a.bmp"},
      {"out/", "a.bmp", "out/a.bmp"},
      {"out//", "/a.bmp", "out/a.bmp"},
      {"/", "a", "/a"},
      {"", "a", "a"},
      {"out", "", "out"},
      {"out", "sub/a", "out/sub/a"},
  };
  for (const JoinCase& c : joins) {
    EXPECT_EQ(JoinPath(c.folder, c.relative), c.joined) << c.folder << " + " << c.relative;
  }
  EXPECT_EQ(BaseName("a/b/c.bmp"), "c.bmp");
  // A backslash also counts as a separator.
  EXPECT_EQ(BaseName("a\\b\\c.bmp"), "c.bmp");
  EXPECT_EQ(BaseName("c.bmp"), "c.bmp");
  // A path ending in a separator has an empty base name.
  EXPECT_EQ(BaseName("a/b/"), "");
}

}  // namespace
}  // namespace zentrova::platform
