// `zentrova-cli scan`: the printed tree of a game folder, as text and JSON,
// and its failures.
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CliSupport.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using ::testing::HasSubstr;

// Four one-byte files, in PIC, PIC/Sub, map and Fight. The types in the expected tree cannot come
// from these contents.
class CliScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {"PIC/b.pgm", "PIC/Sub/a.bmp", "map/m.MAP", "Fight/f.cgm"}) scratch_.WriteFile(path, "x");
  }
  ScratchFolder scratch_;
};

// The expected text spells the folders as "Pic" and "Map" and joins paths with backslashes, even
// though on disk they are "PIC" and "map" with slashes. Categories are indented two spaces and
// files four, each file followed by its type.
constexpr const char* kBaWangBieJiTree =
    "霸王别姬\n"
    "  Fight\n"
    "    Fight\\f.cgm  [type 121]\n"
    "  Map\n"
    "    Map\\m.MAP  [type 120]\n"
    "  Pic\n"
    "    Pic\\Sub\\a.bmp  [type 0]\n"
    "    Pic\\b.pgm  [type 122]\n";

TEST_F(CliScanTest, PrintsTheTreeByCommandIdOrKey) {
  // The numeric command id, the settings key, and the same key in lower case all select the same
  // game.
  for (const char* game : {"15228", "PATH_RAYS_BQT", "path_rays_bqt"}) {
    platform::ProcessResult r = RunCli({"scan", game, scratch_.root()});
    EXPECT_EQ(r.exitCode, 0) << game << ": " << r.err;
    EXPECT_EQ(r.out, kBaWangBieJiTree) << game;
  }
}

TEST_F(CliScanTest, JsonCarriesKindsAndTypes) {
  platform::ProcessResult r = RunCli({"scan", "15228", scratch_.root(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["commandId"], 15228);
  EXPECT_EQ(doc["iniKey"], "PATH_RAYS_BQT");
  EXPECT_EQ(doc["title"], "霸王别姬");
  // The folder is reported with a trailing slash added to the path given.
  EXPECT_EQ(doc["folder"], scratch_.root() + "/");
  EXPECT_EQ(doc["fileCount"], 4);
  const nlohmann::json& root = doc["tree"];
  EXPECT_EQ(root["kind"], "root");
  ASSERT_EQ(root["children"].size(), 3u);
  // Index 2 matches the text output, where Pic is the third category.
  const nlohmann::json& pic = root["children"][2];
  EXPECT_EQ(pic["text"], "Pic");
  EXPECT_EQ(pic["kind"], "category");
  ASSERT_EQ(pic["children"].size(), 2u);
  EXPECT_EQ(pic["children"][0]["text"], "Pic\\Sub\\a.bmp");
  EXPECT_EQ(pic["children"][0]["kind"], "file");
  EXPECT_EQ(pic["children"][0]["type"], 0);
}

TEST_F(CliScanTest, DocumentsFolderCanBeGiven) {
  scratch_.WriteFile("docs/Koei/San9PK/Edit/G_me.s9", "x");
  const std::string docs = scratch_.Path("docs");
  // The game folder given is PIC, yet the output lists only the documents-folder file, under its
  // full path.
  platform::ProcessResult r = RunCli({"scan", "PATH_SAN9", scratch_.Path("PIC"), "--documents", docs});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "San9\n  " + docs + "/Koei/San9PK/Edit/G_me.s9  [type 160]\n");
}

TEST_F(CliScanTest, Failures) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // The usage cases carry an empty message. HasSubstr("") matches anything, so for them only exit
  // code 2 is checked.
  const Case cases[] = {
      {{"scan", "12345678", scratch_.root()}, 1, "unknown game"},
      {{"scan", "PATH_NOPE", scratch_.root()}, 1, "unknown game"},
      {{"scan", "15228", scratch_.Path("missing")}, 1, "no such folder"},
      {{"scan", "15228"}, 2, ""},
      {{"scan"}, 2, ""},
  };
  for (const Case& c : cases) {
    platform::ProcessResult r = RunCli(c.args);
    // Printing the argument count tells the failing case apart.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.size();
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // No failure may print the game title on stdout.
    EXPECT_EQ(r.out.find("霸王别姬"), std::string::npos);
  }
}

}  // namespace
}  // namespace zentrova
