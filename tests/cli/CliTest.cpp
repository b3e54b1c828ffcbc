// Runs the built zentrova-cli as a child process and checks what it prints
// and how it exits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CliSupport.h"
#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"

namespace zentrova {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::RunCli;

class CliInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("zentrova-cli-test");
    ASSERT_FALSE(folder_.empty());
    path_ = platform::JoinPath(folder_, "sample.dat");
    std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path_.c_str(), FSO_CREATE | FSO_WRITE);
    ASSERT_NE(file, nullptr);
    std::string bytes(kSampleSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    ASSERT_TRUE(file->WriteExact(bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
  void TearDown() override {
    if (!folder_.empty()) platform::RemoveAll(folder_);
  }

  static constexpr uint32_t kSampleSize = 1234;
  std::string folder_;
  std::string path_;
};

TEST(CliTest, VersionPrintsProgramNameAndVersion) {
  platform::ProcessResult r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("zentrova-cli ") + ZENTROVA_VERSION + "\n");
}

TEST(CliTest, HelpListsCommandsAndGlobalOptions) {
  platform::ProcessResult r = RunCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("info"));
  EXPECT_THAT(r.out, HasSubstr("--verbose"));
  EXPECT_THAT(r.out, HasSubstr("--version"));
}

TEST(CliTest, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},              // no command
      {"info"},        // missing FILE
      {"frobnicate"},  // unknown command
      {"--no-such-option", "info", "x"},
      {"info", "a", "b"},  // one FILE only
      {"info", "a", "--type", "400"},
      {"export", "a"},  // --out is required
      {"export", "a", "--out", "d", "--format", "gif"},
      {"export", "a", "--out", "d", "--picture", "0"},
  };
  for (const auto& args : cases) {
    platform::ProcessResult r = RunCli(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_FALSE(r.err.empty()) << joined;
  }
}

TEST_F(CliInfoTest, UnknownContentIsOnePictureThatDoesNotDecode) {
  platform::ProcessResult r = RunCli({"info", path_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("type: 12 (CPic_FormatAll)\n"));
  EXPECT_THAT(r.out, HasSubstr("pictures: 1\n"));
  EXPECT_THAT(r.out, HasSubstr("sample.dat"));
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(CliInfoTest, JsonListingParses) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", "--json", path_}, std::vector<std::string>{"info", path_, "--json"}}) {
    platform::ProcessResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["file"], path_);
    EXPECT_EQ(doc["type"], 12);
    EXPECT_EQ(doc["pictureCount"], 1);
    ASSERT_EQ(doc["pictures"].size(), 1u);
    const nlohmann::json& picture = doc["pictures"][0];
    EXPECT_EQ(picture["picture"], 1);
    EXPECT_EQ(picture["name"], "sample.dat");
    EXPECT_TRUE(picture.contains("error"));
    EXPECT_FALSE(doc.contains("entries"));
  }
}

TEST_F(CliInfoTest, MissingFileFailsWithMessageOnStderr) {
  const std::string missing = platform::JoinPath(folder_, "no-such-file.dat");
  const std::string message = "zentrova-cli: cannot open " + missing + "\n";

  platform::ProcessResult plain = RunCli({"info", missing});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(plain.err, message);
  EXPECT_TRUE(plain.out.empty()) << plain.out;

  // --verbose adds the detail behind the failure, before or after the command.
  for (const auto& args :
       {std::vector<std::string>{"--verbose", "info", missing}, std::vector<std::string>{"info", missing, "-v"}}) {
    platform::ProcessResult verbose = RunCli(args);
    EXPECT_EQ(verbose.exitCode, 1);
    EXPECT_THAT(verbose.err, StartsWith(message));
    EXPECT_THAT(verbose.err.substr(message.size()), StartsWith("zentrova-cli: "));
    EXPECT_TRUE(verbose.out.empty()) << verbose.out;
  }
}

TEST_F(CliInfoTest, FolderIsNotAPackage) {
  platform::ProcessResult r = RunCli({"info", folder_});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr("cannot open"));
}

}  // namespace
}  // namespace zentrova
