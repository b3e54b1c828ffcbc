#include "platform/PathResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ScratchFolder.h"

namespace zentrova::platform {
namespace {

using testing::ScratchFolder;

TEST(PlatformPathResolver, NoCaseComparisonsFoldAsciiOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"DATA.MKF", "data.mkf", true},
      {"Map01", "mAP01", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "", true},
      {"@[`{", "`{@[", false},                            // neighbours of the letter ranges do not fold
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", false},  // UTF-8 É vs é: not ASCII
      {"\xD6\xD0.BMP", "\xD6\xD0.bmp", true},             // GBK bytes compared exactly, ASCII folded
      {"\xC9", "\xE9", false},                            // Latin-1 É vs é
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal);
  }
  EXPECT_TRUE(EndsWithNoCase("PIC.SHP", ".shp"));
  EXPECT_TRUE(EndsWithNoCase("x", ""));
  EXPECT_FALSE(EndsWithNoCase("shp", ".shp"));
  EXPECT_FALSE(EndsWithNoCase("PIC.SHPX", ".shp"));
  EXPECT_TRUE(StartsWithNoCase("MAP001.BMP", "map"));
  EXPECT_FALSE(StartsWithNoCase("MA", "map"));
  EXPECT_FALSE(StartsWithNoCase("XMAP", "map"));
  EXPECT_EQ(ToLowerAscii("DATA\\Map\xC3\x89.Mkf"), "data\\map\xC3\x89.mkf");
}

class PlatformPathResolverTree : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.WriteFile("game/data/map/x.mkf", "x");
    scratch_.WriteFile("game/data/map/y.mkf", "y");
    scratch_.WriteFile("game/SAVE", "a file named like the folder below");
    scratch_.WriteFile("game/save/slot1.sav", "s");
    scratch_.WriteFile("game/\xE8\xA1\xA8/\xC3\xA9.txt", "utf-8 names");  // 表/é.txt
  }
  std::string Game(std::string_view relative = {}) const { return scratch_.Path(JoinPath("game", relative)); }

  ScratchFolder scratch_;
};

TEST_F(PlatformPathResolverTree, ResolvesEachComponentIgnoringCase) {
  struct Case {
    const char* request;
    const char* expected;  // relative to the game folder; null: nothing
  };
  const Case cases[] = {
      {"DATA\\Map\\X.MKF", "data/map/x.mkf"},
      {"data/map/x.mkf", "data/map/x.mkf"},
      {"Data/MAP", "data/map"},
      {"\\DATA\\\\MAP\\.\\y.Mkf", "data/map/y.mkf"},   // leading, doubled and "." components
      {"DATA/Map/../MAP/X.MKF", "data/map/x.mkf"},     // ".." steps back one component
      {"..\\..\\DATA\\MAP\\X.MKF", "data/map/x.mkf"},  // ...but never out of the base folder
      {"Save/Slot1.SAV", "save/slot1.sav"},            // the file "SAVE" cannot hold anything
      {"SAVE", "SAVE"},                                // as the last component it is taken as is
      {"\xE8\xA1\xA8/\xC3\xA9.TXT", "\xE8\xA1\xA8/\xC3\xA9.txt"},
      {"\xE8\xA1\xA8/\xC3\x89.txt", nullptr},  // É and é differ: not ASCII
      {"DATA/MAP/Z.MKF", nullptr},
      {"DATA/NOPE/X.MKF", nullptr},
      {"DATA/MAP/X.MKF/INSIDE", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    std::optional<std::string> resolved = ResolveExistingIn(Game(), c.request);
    if (c.expected == nullptr) {
      EXPECT_FALSE(resolved) << *resolved;
    } else {
      EXPECT_EQ(resolved, Game(c.expected));
    }
  }
  EXPECT_EQ(ResolveExistingIn(Game(), ""), Game());
  EXPECT_EQ(ResolveExistingIn(Game() + "/", "DATA"), Game("data"));
}

TEST_F(PlatformPathResolverTree, ExactNameWinsThenSortedOrder) {
  scratch_.WriteFile("game/pics/Title.bmp", "1");
  scratch_.WriteFile("game/pics/TITLE.BMP", "2");
  scratch_.WriteFile("game/pics/title.BMP", "3");
  scratch_.MakeFolder("game/Pics");  // an empty twin of "pics"
  EXPECT_EQ(ResolveExistingIn(Game(), "pics/title.BMP"), Game("pics/title.BMP"));
  EXPECT_EQ(ResolveExistingIn(Game(), "pics/Title.bmp"), Game("pics/Title.bmp"));
  // No exact match: byte order puts upper case first.
  EXPECT_EQ(ResolveExistingIn(Game(), "pics/title.bmp"), Game("pics/TITLE.BMP"));
  EXPECT_EQ(ResolveExistingIn(Game(), "PICS"), Game("Pics"));
  // The first folder in order ("Pics") lacks the file; it is not searched further.
  EXPECT_FALSE(ResolveExistingIn(Game(), "PICS/TITLE.BMP"));
}

TEST_F(PlatformPathResolverTree, AbsoluteAndRelativePaths) {
  EXPECT_EQ(ResolveExisting(Game("DATA\\MAP\\X.MKF")), Game("data/map/x.mkf"));
  EXPECT_EQ(ResolveExisting("/"), "/");
  EXPECT_EQ(ResolveExisting("/.."), "/");
  EXPECT_FALSE(ResolveExisting(""));

  struct CurrentFolderGuard {
    std::filesystem::path saved = std::filesystem::current_path();
    ~CurrentFolderGuard() { std::filesystem::current_path(saved); }
  } guard;
  std::filesystem::current_path(Game("data"));
  EXPECT_EQ(ResolveExisting("MAP\\X.MKF"), "map/x.mkf");
  EXPECT_EQ(ResolveExisting("./Map"), "map");
  EXPECT_EQ(ResolveExisting("."), ".");
  EXPECT_EQ(ResolveExisting("..\\SAVE\\SLOT1.SAV"), "../save/slot1.sav");
  EXPECT_EQ(ResolveExisting("map/../../Data/Map"), "../data/map");
  EXPECT_EQ(ResolveExistingIn("", "..\\MAP"), "map") << "an empty base is the current folder, not to be left";
}

TEST_F(PlatformPathResolverTree, ResolveForCreateKeepsWhatIsMissing) {
  struct Case {
    const char* request;
    const char* expected;
  };
  const Case cases[] = {
      {"DATA\\MAP\\New.BMP", "data/map/New.BMP"},             // folders resolved, new name kept
      {"DATA\\MAP\\X.MKF", "data/map/x.mkf"},                 // an existing file is reused
      {"Data\\Export\\Sub\\A.bmp", "data/Export/Sub/A.bmp"},  // missing folders kept as written
      {"save/SLOT2.SAV", "save/SLOT2.SAV"},
      {"DATA/Export/../MAP/y.MKF", "data/map/y.mkf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(ResolveForCreate(Game() + "/" + c.request), Game(c.expected));
  }
}

}  // namespace
}  // namespace zentrova::platform
