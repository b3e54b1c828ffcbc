// Runs the built zentrova-cli as a child process and checks what it prints
// and how it exits.
#include <cstdint>
#include <optional>
#include <sstream>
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
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using test::RunCli;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Writes sample.dat, 1234 bytes in a temporary folder, whose content no format recognises.
// TearDown removes the folder only when SetUp managed to create it.
class CliInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("zentrova-cli-test");
    ASSERT_FALSE(folder_.empty());
    path_ = platform::JoinPath(folder_, "sample.dat");
    std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path_.c_str(), FSO_CREATE | FSO_WRITE);
    ASSERT_NE(file, nullptr);
    std::string bytes(kSampleSize, '\0');
    // Byte i is (i × 7 + 1) truncated to 8 bits. For example, i = 40 gives 281 - 256 = 25.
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
  // Every case here must exit with 2 and print something on stderr.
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
  // Unrecognised content falls back to type 12 with one picture, and the listing still succeeds.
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
    // The picture cannot be decoded, so it carries an "error" key. The file is not a package, so
    // there is no "entries" key.
    EXPECT_TRUE(picture.contains("error"));
    EXPECT_FALSE(doc.contains("entries"));
  }
}

TEST_F(CliInfoTest, MissingFileFailsWithMessageOnStderr) {
  const std::string missing = platform::JoinPath(folder_, "no-such-file.dat");
  // The exact text expected from a run without --verbose.
  const std::string message = "zentrova-cli: cannot open " + missing + ": no such file\n";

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
    // What follows the plain message must be a second line of detail in the same "zentrova-cli: "
    // form.
    EXPECT_THAT(verbose.err.substr(message.size()), StartsWith("zentrova-cli: "));
    EXPECT_TRUE(verbose.out.empty()) << verbose.out;
  }
}

TEST_F(CliInfoTest, FolderIsNotAPackage) {
  platform::ProcessResult r = RunCli({"info", folder_});
  // Only a non-zero exit is required here, not exactly 1.
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr("cannot open"));
}

// Every refusal names its reason on its own line, with or without
// --verbose: "zentrova-cli: cannot open X: no such file", never a bare
// "cannot open X".
TEST(CliRefusals, EveryRefusalSaysWhy) {
  platform::testing::ScratchFolder scratch;
  const std::string junk = scratch.WriteFile("junk.bin", std::string(100, 'j'));
  const std::string notZip = scratch.WriteFile("bad.zip", "not a zip at all");
  const std::string folder = scratch.MakeFolder("folder");
  const std::string missing = scratch.Path("missing.bmp");
  const std::string sk2 = scratch.WriteFile("Documents/Koei/SK2/BGImage01.sk2", "x");
  const std::string out = scratch.Path("out");
  const std::string frame = platform::JoinPath(out, "1-1.png");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // ending in ": ": a reason of the core's follows
  };
  const Case cases[] = {
      {{"info", missing}, "cannot open " + missing + ": no such file"},
      {{"info", folder}, "cannot open " + folder + ": it is a folder, not a file"},
      {{"info", "-t", "11", notZip}, "cannot open " + notZip + ": "},
      {{"info", "-t", "171", junk},
       "cannot open " + junk + ": type 171 has no picture source (see: zentrova-cli formats)"},
      // The special rules see the file name of command-line paths and of
      // absolute (documents-folder) paths.
      {{"info", "-t", "146", "-g", scratch.root(), "Data/mark.e2"},
       "cannot open Data/mark.e2: type 146 opens mark.e2 as CKOEIRawPic_KouMei, which this build does not include"},
      {{"info", "-t", "190", sk2}, "cannot open " + sk2 + ": type 190 opens nothing for a file named BGImage01.sk2"},
      {{"export", junk, "--out", out}, "cannot export " + frame + ": "},
      {{"export", junk, "--out", out, "--picture", "1"}, "cannot export " + frame + ": "},
      {{"export", "-t", "313", junk, "--out", out},
       "cannot export " + junk + ": type 313 reports 6 pictures but has no picture source to decode them"},
      {{"export-multi", "99999", scratch.root(), "-o", out},
       "unknown game 99999: no game has this command id or settings key (see: zentrova-cli games)"},
      {{"export-multi", "15228", missing, "-o", out}, "cannot scan " + missing + ": no such folder"},
      {{"scan", "15228", junk}, "cannot scan " + junk + ": it is a file, not a folder"},
      {{"replace", missing, "-t", "11", "--entry", "1", "--with", junk}, "cannot open " + missing + ": no such file"},
      {{"import", folder, "-t", "0", "-p", "1", "--frame", "1", "-i", junk},
       "cannot open " + folder + ": it is a folder, not a file"},
      {{"extract", notZip, "--out", out}, "cannot open " + notZip + ": "},
  };
  for (const Case& c : cases) {
    for (bool verbose : {false, true}) {
      // Each case runs twice, the second time with --verbose appended at the end.
      std::vector<std::string> args = c.args;
      if (verbose) args.push_back("--verbose");
      SCOPED_TRACE(args[0] + " " + c.message + (verbose ? " --verbose" : ""));
      platform::ProcessResult r = RunCli(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(r.out.empty()) << r.out;
      const std::string expected = "zentrova-cli: " + c.message;
      bool found = false;
      std::istringstream lines(r.err);
      for (std::string line; std::getline(lines, line);) {
        // A line counts when it starts with the expected text.
        if (line.rfind(expected, 0) == 0) {
          found = true;
          // A prefix match already makes the line as long as the expected text. When that text
          // ends in ": ", this also requires at least one character of reason after it.
          EXPECT_GT(line.size(), expected.size() - (expected.back() == ' ' ? 0 : 1)) << line;
        }
        // No refusal stops after its object.
        if (line.rfind("zentrova-cli: cannot ", 0) == 0) {
          // Every "cannot" line needs a further ": " after the prefix, as in "cannot open X: no
          // such file". A bare "cannot open X" fails this check.
          EXPECT_NE(line.find(": ", std::string("zentrova-cli: ").size()), std::string::npos) << line;
        }
      }
      // The expected line must appear in both the plain and the verbose run.
      EXPECT_TRUE(found) << r.err;
    }
  }
}

}  // namespace
}  // namespace zentrova
