// `zentrova-cli games`: the game list as text and as JSON.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Process.h"

namespace zentrova {
namespace {

using ::testing::HasSubstr;

// Puts the CLI path in front as the program argument and runs it. If the process cannot start, a
// non-fatal failure is recorded and a result with exit code -1 and two empty values is returned,
// so the caller's exit-code assertion fails instead of reading an empty optional.
platform::ProcessResult RunGamesCli(std::vector<std::string> args) {
  args.insert(args.begin(), ZENTROVA_CLI_PATH);
  std::optional<platform::ProcessResult> result = platform::RunProcess(args);
  EXPECT_TRUE(result.has_value()) << "could not start " << ZENTROVA_CLI_PATH;
  return result.value_or(platform::ProcessResult{-1, {}, {}});
}

// Splits on '\n' without keeping a final empty line, because the loop stops once start reaches the
// end. For example "a\nb\n" gives {"a", "b"}, "a\n\nb" gives {"a", "", "b"}, and empty text gives
// no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(CliGames, ListsEveryGameOnALine) {
  platform::ProcessResult r = RunGamesCli({"games"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  ASSERT_FALSE(r.out.empty());
  // Together with SplitLines dropping the last newline, this makes the line count below equal the
  // number of games.
  EXPECT_EQ(r.out.back(), '\n');
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 304u);
  for (const std::string& line : lines) {
    // Three tabs means four fields on each line: command id, INI key, title, and the menu path
    // joined by " › ".
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
  }
  EXPECT_EQ(lines.front(), "15020\tPATH_OBJECT_ASSAN\t傲世三国\t大陆 › 目标 › 傲世三国系列");
  // The newlines on both sides make this match one whole line, not the tail of one line or the
  // head of another.
  EXPECT_THAT(r.out, HasSubstr("\n3519\tPATH_SAN9\tSan9\t日韩 › KOEI › 三国志系列\n"));
}

TEST(CliGames, JsonListsGamesWithTheirScanRows) {
  platform::ProcessResult r = RunGamesCli({"games", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With exceptions off, bad JSON gives a discarded value instead of throwing, and the next line
  // reports it along with the first 200 characters.
  nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(doc.is_discarded()) << r.out.substr(0, 200);
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 304u);

  std::set<uint32_t> ids;
  for (const nlohmann::json& game : doc) {
    // This is checked before get<uint32_t>, which would throw on a value that is not a number.
    ASSERT_TRUE(game["commandId"].is_number_unsigned());
    // insert returns false in .second for a value already in the set, so a repeated commandId
    // fails here.
    EXPECT_TRUE(ids.insert(game["commandId"].get<uint32_t>()).second);
    EXPECT_TRUE(game["iniKey"].is_string());
    EXPECT_TRUE(game["title"].is_string());
    ASSERT_TRUE(game["menu"].is_array());
    EXPECT_FALSE(game["menu"].empty());
    ASSERT_TRUE(game["scanRows"].is_array());
    EXPECT_FALSE(game["scanRows"].empty());
  }

  const auto san9 =
      std::find_if(doc.begin(), doc.end(), [](const nlohmann::json& g) { return g["commandId"] == 3519; });
  ASSERT_NE(san9, doc.end());
  EXPECT_EQ((*san9)["iniKey"], "PATH_SAN9");
  EXPECT_EQ((*san9)["menu"], nlohmann::json::array({"日韩", "KOEI", "三国志系列"}));
  const nlohmann::json& rows = (*san9)["scanRows"];
  ASSERT_EQ(rows.size(), 4u);
  // The whole of row 1 is compared, including a null filter and an empty label, so any added or
  // renamed key fails the test.
  EXPECT_EQ(rows[1], nlohmann::json({{"type", 160},
                                     {"subFolder", ".\\Koei\\San9PK\\Edit\\"},
                                     {"label", ""},
                                     {"recursive", false},
                                     {"filter", nullptr}}));
  EXPECT_EQ(rows[2]["subFolder"], ".\\Koei\\San9PK Tc\\Edit\\");

  const auto mk1 =
      std::find_if(doc.begin(), doc.end(), [](const nlohmann::json& g) { return g["commandId"] == 15174; });
  ASSERT_NE(mk1, doc.end());
  EXPECT_EQ((*mk1)["menu"].size(), 3u);
  // Indexing rows 3 and 4 means this game must have at least five scan rows, and only its first
  // row scans recursively.
  EXPECT_EQ((*mk1)["scanRows"][0]["recursive"], true);
  EXPECT_EQ((*mk1)["scanRows"][3]["filter"], "F1");
  EXPECT_EQ((*mk1)["scanRows"][4]["filter"], "F2");

  // The last entry in the list is expected to have a one-level menu.
  EXPECT_EQ(doc.back()["menu"], nlohmann::json::array({"PicFormats"}));
}

}  // namespace
}  // namespace zentrova
