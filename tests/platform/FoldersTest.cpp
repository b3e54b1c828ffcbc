/*
 * Tests the user-folder lookups: DocumentsFolder, ConfigFolder, ProgramFolder and CurrentFolder.
 * The fixture points HOME and XDG_CONFIG_HOME into a scratch folder and clears XDG_DOCUMENTS_DIR,
 * so the machine's real settings cannot leak in. Each test then steers the lookup through
 * environment variables or a user-dirs.dirs file. EnvironmentGuard puts every changed variable
 * back when the fixture is destroyed.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/ScratchFolder.h"

namespace zentrova::platform {
namespace {

using testing::ScratchFolder;

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  // Each variable goes back to the value it had before its first Set, and one that was unset then
  // is removed again.
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first Set of a name records the old value, so later Sets of the same name cannot
    // overwrite it with a test value.
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  // Maps each changed variable to its earlier value; nullopt means it was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

class PlatformFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.MakeFolder("home");
    environment_.Set("HOME", home_);
    environment_.Set("XDG_CONFIG_HOME", scratch_.Path("config"));
    environment_.Set("XDG_DOCUMENTS_DIR", std::nullopt);
  }
  // The file goes under the folder that SetUp made XDG_CONFIG_HOME, where DocumentsFolder reads
  // it.
  void WriteUserDirs(std::string_view text) { scratch_.WriteFile("config/user-dirs.dirs", text); }

  ScratchFolder scratch_;
  // Declared after scratch_, so it is destroyed first and the environment is restored before the
  // scratch folder goes.
  EnvironmentGuard environment_;
  std::string home_;
};

TEST_F(PlatformFolders, DocumentsFromEnvironmentFirst) {
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/FromFile\"\n");
  environment_.Set("XDG_DOCUMENTS_DIR", "/srv/documents");
  // The environment variable wins over the file's entry.
  EXPECT_EQ(DocumentsFolder(), "/srv/documents");
}

TEST_F(PlatformFolders, DocumentsFromUserDirsFile) {
  struct Case {
    const char* label;
    const char* file;
    std::optional<std::string> expected;  // relative to HOME when not absolute
  };
  const Case cases[] = {
      {"home-relative",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "Dokumente"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
      {"indented, escaped quote", "  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "My \"Docs\""},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
      {"last assignment wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "B"},
      {"commented out", "#XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt},
      {"relative value ignored", "XDG_DOCUMENTS_DIR=\"Docs\"\n", std::nullopt},
      {"unquoted ignored", "XDG_DOCUMENTS_DIR=$HOME/Docs\n", std::nullopt},
      {"unterminated ignored", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", std::nullopt},
      {"other prefix ignored", "XDG_DOCUMENTS_DIRX=\"$HOME/Docs\"\n", std::nullopt},
      {"$HOMEX is not $HOME", "XDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case overwrites the same file, so no earlier case's entries remain.
    WriteUserDirs(c.file);
    std::optional<std::string> expected = c.expected;
    // Relative expectations are joined to HOME; an empty one gives the home folder itself.
    if (expected && (expected->empty() || expected->front() != '/')) expected = JoinPath(home_, *expected);
    EXPECT_EQ(DocumentsFolder(), expected);
  }
}

// Neither a missing file nor a file without a documents entry yields a result; only an existing
// home/Documents folder does.
TEST_F(PlatformFolders, DocumentsFallBackToExistingHomeDocuments) {
  EXPECT_EQ(DocumentsFolder(), std::nullopt);
  WriteUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  EXPECT_EQ(DocumentsFolder(), std::nullopt);
  std::string documents = scratch_.MakeFolder("home/Documents");
  EXPECT_EQ(DocumentsFolder(), documents);
}

// The config folder is XDG_CONFIG_HOME with "zentrova" added; when that variable is unset or
// relative, HOME/.config is used.
TEST_F(PlatformFolders, ConfigFolderFollowsXdgConfigHome) {
  EXPECT_EQ(ConfigFolder(), scratch_.Path("config/zentrova"));
  environment_.Set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(ConfigFolder(), home_ + "/.config/zentrova");
  environment_.Set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  EXPECT_EQ(ConfigFolder(), home_ + "/.config/zentrova");
}

TEST(PlatformFolderLocations, ProgramAndCurrentFolder) {
  std::string program = ProgramFolder();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.front(), '/');
  EXPECT_NE(program.back(), '/');
  // The program folder must hold the running test binary, so it is the executable's folder and not
  // the current one.
  EXPECT_TRUE(IsRegularFile(program + "/zentrova_tests")) << program;
  std::string current = CurrentFolder();
  EXPECT_EQ(current.front(), '/');
  EXPECT_TRUE(IsDirectory(current));
}

}  // namespace
}  // namespace zentrova::platform
