// Names taken from game folders and picture sources never lead outside the
// output folder: the cleaning of single names and of relative folders, and
// the sub-folder and name prefix of the multi-file export.
#include <gtest/gtest.h>

#include <string>

#include "output/ProcessFun_OutputMulti.h"
#include "output/SafeOutputPath.h"

namespace zentrova {
namespace {

// Each separator, drive colon, control byte (NUL and 0x7F included) and each of < > " | ? * is
// replaced by one underscore, keeping the length. Names made only of dots become underscores,
// while "..png" is kept, and an empty name becomes "_".
TEST(OutputSafePath, CleansSingleNames) {
  struct Case {
    std::string name;
    const char* expected;
  };
  const Case cases[] = {
      {"hero_1-1.png", "hero_1-1.png"},
      {"..", "__"},
      {".", "_"},
      {"...", "___"},
      {"..png", "..png"},
      {"", "_"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"/etc/passwd", "_etc_passwd"},
      {"C:x.png", "C_x.png"},
      {std::string("a\x01"
                   "b\x1f"
                   "c\x7f",
                   6),
       "a_b_c_"},
      {std::string("nul\0x", 5), "nul_x"},
      {"a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
      {"英雄_1-1.png", "英雄_1-1.png"},
      {"\xE8\x8B\xB1", "\xE8\x8B\xB1"},  // bytes above 0x7F are kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SafeNameComponent(c.name), c.expected);
  }
}

// Both slash kinds split the path. Empty and "." parts are dropped, so a leading separator cannot
// make the result absolute. ".." parts become "__" folders instead of climbing. The result uses
// forward slashes with no trailing one.
TEST(OutputSafePath, RelativeFoldersNeverClimbOrStartAtTheRoot) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"data\\", "data"},
      {"Data\\Map\\sub\\", "Data/Map/sub"},
      {"data/map", "data/map"},
      {"", ""},
      {"\\", ""},
      {".\\data\\.\\", "data"},
      {"..\\..\\etc\\", "__/__/etc"},
      {"a\\..\\b", "a/__/b"},
      {"\\abs\\olute\\", "abs/olute"},
      {"//server//share", "server/share"},
      {"C:\\Windows\\", "C_/Windows"},
      {"d\x01r\\", "d_r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SafeRelativeFolder(c.path), c.expected);
  }
}

// A drive colon or a leading separator makes an item path unplaceable. A leading ".." does not,
// because the folder part is cleaned later.
TEST(OutputSafePath, ItemPathsWithDriveOrRootCannotBePlaced) {
  EXPECT_TRUE(IsAbsoluteItemPath("C:\\Games\\a.pak"));
  EXPECT_TRUE(IsAbsoluteItemPath("a:b"));
  EXPECT_TRUE(IsAbsoluteItemPath("/home/user/Documents/a.sav"));
  EXPECT_TRUE(IsAbsoluteItemPath("\\a.pak"));
  EXPECT_FALSE(IsAbsoluteItemPath("data\\hero.pak"));
  EXPECT_FALSE(IsAbsoluteItemPath("..\\hero.pak"));  // placeable: the sub-folder is cleaned
}

// The name is cleaned as a single component, so "../x.png" becomes ".._x.png" in the output
// folder. A trailing slash on the folder does not double the separator.
TEST(OutputSafePath, FilePathsStayBelowTheOutputFolder) {
  EXPECT_EQ(OutputFilePath("/out", "", "1-1.png"), "/out/1-1.png");
  EXPECT_EQ(OutputFilePath("/out/", "data", "hero_1-1.png"), "/out/data/hero_1-1.png");
  EXPECT_EQ(OutputFilePath("/out", "", "../x.png"), "/out/.._x.png");
  EXPECT_EQ(OutputFilePath("/out", "", "sub/x.png"), "/out/sub_x.png");
}

// The sub-folder is the entry's cleaned folder part. The prefix comes from the name without its
// last extension: "archive.tar.gz" gives "archive.tar_", and a name that is only an extension,
// ".pak", gives "_".
TEST(OutputSafePath, MultiFileSubFoldersAndNamePrefixes) {
  struct Case {
    const char* entry;
    const char* subFolder;
    const char* prefix;
  };
  const Case cases[] = {
      {"data\\hero.pak", "data", "hero_"},
      {"hero.pak", "", "hero_"},
      {"Data\\Map\\sub\\X.MAP", "Data/Map/sub", "X_"},
      {"data\\archive.tar.gz", "data", "archive.tar_"},
      {"data\\noext", "data", "noext_"},
      {"data\\.pak", "data", "_"},
      {"Data\\tex", "Data", "tex_"},  // folder items (texture sets) are named after the folder
      {"..\\..\\evil.pak", "__/__", "evil_"},
      {"data\\..", "data", "__"},  // ".." as a name: the stem "." is cleaned
      {"a\x02\\b\x03.pak", "a_", "b__"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(MultiExportSubFolder(c.entry), c.subFolder);
    EXPECT_EQ(MultiExportPrefix(c.entry), c.prefix);
  }
}

}  // namespace
}  // namespace zentrova
