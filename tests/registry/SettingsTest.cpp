// The INI reader/writer and the game folders of "Zentrova.ini".
#include <cstdint>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "registry/IniFile.h"
#include "registry/Settings.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using ::testing::ElementsAre;

// Parses text into a fresh IniFile with no file behind it.
IniFile Parsed(std::string_view text) {
  IniFile ini;
  ini.Parse(text);
  return ini;
}

// Section and key names match regardless of case. Values lose their outer spaces. A matching pair
// of double or single quotes is removed and the inner spaces kept, while mismatched quotes stay.
// Lines without '=' and lines starting with ';' are not keys.
TEST(IniFileTest, ReadsSectionsAndKeysIgnoringCase) {
  const IniFile ini = Parsed(
      "; settings\n"
      "[Config]\n"
      "Language = zh_CN \n"
      "  Quoted=\"  spaced  \"\n"
      "Single='x'\n"
      "Uneven=\"x'\n"
      "no equals sign here\n"
      ";Commented=1\n"
      "[gamepath]\n"
      "PATH_SWD1=/games/swd1/\n"
      "path_swd1=/second/ignored/\n"
      "[GamePath]\n"
      "PATH_SWD2=/only/in/the/second/section/\n");
  EXPECT_EQ(ini.GetString("config", "LANGUAGE"), "zh_CN");
  EXPECT_EQ(ini.GetString("Config", "Quoted"), "  spaced  ");
  EXPECT_EQ(ini.GetString("Config", "Single"), "x");
  EXPECT_EQ(ini.GetString("Config", "Uneven"), "\"x'");
  EXPECT_FALSE(ini.Get("Config", "no equals sign here").has_value());
  EXPECT_FALSE(ini.Get("Config", "Commented").has_value());
  EXPECT_FALSE(ini.Get("Config", ";Commented").has_value());
  // The first section and the first key of a name count.
  EXPECT_EQ(ini.GetString("GAMEPATH", "Path_Swd1"), "/games/swd1/");
  // A second [GamePath] section is not read, so its key is not found.
  EXPECT_FALSE(ini.Get("GamePath", "PATH_SWD2").has_value());
  EXPECT_EQ(ini.GetString("Missing", "x", "fallback"), "fallback");
  // Keys lists every key line of the first matching section, duplicates included, in file order
  // and with the file's spelling.
  EXPECT_THAT(ini.Keys("GamePath"), ElementsAre("PATH_SWD1", "path_swd1"));
}

// GetInt reads an optional sign and the leading digits. "150 ; percent" gives 150, while GetString
// keeps the whole text. Text and empty values give 0, not the default; only a missing key gives
// 42. 4294967297 is 2^32 + 1 and comes back as 1.
TEST(IniFileTest, NumbersAreTheLeadingDigits) {
  const IniFile ini = Parsed(
      "[ViewOption]\n"
      "Zoom=150 ; percent\n"
      "Negative = -12abc\n"
      "Plus=+7\n"
      "Text=abc\n"
      "Empty=\n"
      "Wraps=4294967297\n");
  struct Case {
    const char* key;
    int32_t value;
  };
  const Case cases[] = {{"Zoom", 150}, {"Negative", -12}, {"Plus", 7},    {"Text", 0},
                        {"Empty", 0},  {"Wraps", 1},      {"Missing", 42}};
  for (const Case& c : cases) EXPECT_EQ(ini.GetInt("viewoption", c.key, 42), c.value) << c.key;
  EXPECT_EQ(ini.GetString("ViewOption", "Zoom"), "150 ; percent");
}

// Values keep at most 999 characters. The 1500 'a's are cut to 999, a value of exactly 999
// survives whole, and a default of 2000 characters is cut the same way.
TEST(IniFileTest, ValuesAreCutToTheBufferOf1000Characters) {
  const std::string ascii(1500, 'a');
  std::string cjk;
  for (int i = 0; i < 1200; ++i) cjk += "图";
  const IniFile ini = Parsed("[S]\nA=" + ascii + "\nB=" + cjk + "\nC=" + std::string(999, 'c') + "\n");
  EXPECT_EQ(ini.GetString("S", "A"), std::string(999, 'a'));
  // Characters, not bytes: 999 CJK characters of three bytes each.
  EXPECT_EQ(ini.GetString("S", "B").size(), 999u * 3);
  EXPECT_EQ(ini.GetString("S", "C"), std::string(999, 'c'));
  EXPECT_EQ(ini.GetString("S", "missing", std::string(2000, 'f')), std::string(999, 'f'));
}

// Writing keeps the BOM, the CRLF line ends, comments and untouched lines. A new key goes after
// the last key of its section, before the blank line. A newline in a value is written as a space.
// A new section follows a blank line at the end. RemoveKey drops only the key's line.
TEST(IniFileTest, WritingKeepsEverythingElse) {
  IniFile ini = Parsed(
      "\xEF\xBB\xBF; top comment\r\n"
      "[Config]\r\n"
      "Language=en ; note\r\n"
      "\r\n"
      "[GamePath]\r\n"
      "; keep me\r\n"
      "path_a=/a/\r\n"
      "\r\n"
      "[Other]\r\n"
      "x=1\r\n");
  ini.SetString("GAMEPATH", "PATH_A", "/new/a/");  // replaced in place, spelling of the key kept
  ini.SetString("gamepath", "PATH_B", "/b/\n图");  // added at the end of the section
  ini.SetInt("ViewOption", "Zoom", -5);            // new section at the end
  ini.RemoveKey("other", "X");
  EXPECT_EQ(ini.Text(),
            "\xEF\xBB\xBF; top comment\r\n"
            "[Config]\r\n"
            "Language=en ; note\r\n"
            "\r\n"
            "[GamePath]\r\n"
            "; keep me\r\n"
            "path_a=/new/a/\r\n"
            "PATH_B=/b/ 图\r\n"
            "\r\n"
            "[Other]\r\n"
            "\r\n"
            "[ViewOption]\r\n"
            "Zoom=-5\r\n");
  EXPECT_EQ(ini.GetString("GamePath", "path_b"), "/b/ 图");
}

// Loading a missing file succeeds with nothing in it. Saving creates the missing folders. A new
// file uses LF line ends with a blank line between sections.
TEST(IniFileTest, RoundTripThroughDisk) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("sub/dir/Zentrova.ini");  // folders are created
  IniFile ini;
  ASSERT_TRUE(ini.Load(path));  // missing: empty
  ini.SetString("GamePath", "PATH_RAYS_BQT", "/游戏/霸王别姬/");
  ini.SetInt("Config", "Count", 3);
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(scratch.ReadFile(path), "[GamePath]\nPATH_RAYS_BQT=/游戏/霸王别姬/\n\n[Config]\nCount=3\n");

  IniFile again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.GetString("gamepath", "path_rays_bqt"), "/游戏/霸王别姬/");
  EXPECT_EQ(again.GetInt("CONFIG", "COUNT", 0), 3);
  // Nothing but the file itself is left in its folder.
  std::error_code error;
  EXPECT_EQ(platform::ListDirectory(scratch.Path("sub/dir"), error).size(), 1u);
}

// A folder cannot be loaded as a file. Saving fails when a regular file stands where a folder
// would have to be created.
TEST(IniFileTest, UnreadableFileIsAFailure) {
  ScratchFolder scratch;
  IniFile ini;
  EXPECT_FALSE(ini.Load(scratch.MakeFolder("a folder.ini")));
  EXPECT_FALSE(ini.Save(scratch.WriteFile("file", "x") + "/below/Zentrova.ini"));
}

// GameFolder turns backslashes into '/' and adds a trailing '/'. An empty or missing key gives "".
// Saving keeps the stored spelling of values that were not set (PATH_SWD1 keeps its backslashes)
// and writes set folders with a trailing '/'. An empty key is ignored.
TEST(GameSettingsTest, FoldersAreNativeWithTrailingSlash) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("Zentrova.ini",
                                             "[GamePath]\n"
                                             "PATH_SWD1=D:\\Games\\Swd1\\\n"
                                             "PATH_SWD2=/games/swd2\n"
                                             "PATH_EMPTY=\n");
  GameSettings settings(path);
  ASSERT_TRUE(settings.Load());
  EXPECT_EQ(settings.GameFolder("PATH_SWD1"), "D:/Games/Swd1/");
  EXPECT_EQ(settings.GameFolder("path_swd2"), "/games/swd2/");
  EXPECT_EQ(settings.GameFolder("PATH_EMPTY"), "");
  EXPECT_EQ(settings.GameFolder("PATH_MISSING"), "");
  EXPECT_EQ(settings.GameFolder(""), "");

  settings.SetGameFolder("PATH_QEB1", "/games/pal");
  settings.SetGameFolder("PATH_SWD2", "/games/other/");
  settings.SetGameFolder("", "/ignored/");
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(scratch.ReadFile(path),
            "[GamePath]\n"
            "PATH_SWD1=D:\\Games\\Swd1\\\n"
            "PATH_SWD2=/games/other/\n"
            "PATH_EMPTY=\n"
            "PATH_QEB1=/games/pal/\n");
}

// The settings file in the program folder is used only if it exists there. Otherwise, or with an
// empty program folder, the settings go to the configuration folder.
TEST(GameSettingsTest, PortableCopyWinsOnlyWhenPresentAndWritable) {
  ScratchFolder scratch;
  const std::string program = scratch.MakeFolder("program");
  const std::string config = scratch.Path("config");
  EXPECT_EQ(SettingsFileLocation(program, config), config + "/Zentrova.ini");
  scratch.WriteFile("program/Zentrova.ini", "[GamePath]\n");
  EXPECT_EQ(SettingsFileLocation(program, config), program + "/Zentrova.ini");
  EXPECT_EQ(SettingsFileLocation("", config), config + "/Zentrova.ini");

  // A read-only program folder (as when installed system-wide) sends the
  // settings to the configuration folder even with a file present.
  std::optional<platform::ProcessResult> locked = platform::RunProcess({"chmod", "a-w", program});
  if (!locked || locked->exitCode != 0) GTEST_SKIP() << "chmod not available";
  // Checked only when the folder really became read-only, since some accounts can still write
  // after chmod.
  if (!platform::IsWritableFolder(program)) {
    EXPECT_EQ(SettingsFileLocation(program, config), config + "/Zentrova.ini");
  }
  // Gives write permission back to the owner of the program folder.
  platform::RunProcess({"chmod", "u+w", program});
}

}  // namespace
}  // namespace zentrova
