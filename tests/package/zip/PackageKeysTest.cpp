// The key settings: the key file syntax and the process-wide store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "package/zip/PackageKeys.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The key store is process-wide, so each test starts and ends with it empty.
class PackageZipKeys : public ::testing::Test {
 protected:
  void SetUp() override { ClearPackageKeys(); }
  void TearDown() override { ClearPackageKeys(); }
};

// Names match regardless of letter case, and setting an empty value makes the key read as unset
// again.
TEST_F(PackageZipKeys, KeysAreEmptyUntilSet) {
  EXPECT_TRUE(GetPackageKey(kKeyZipPassword).empty());
  SetPackageKey("ZipPassword", Bytes("pw"));
  EXPECT_EQ(GetPackageKey("zippassword"), Bytes("pw"));  // names ignore letter case
  SetPackageKey("ZIPPASSWORD", {});
  EXPECT_TRUE(GetPackageKey(kKeyZipPassword).empty());
}

// Covers both comment markers and blank lines, a trailing carriage return and leading spaces.
// Values: a quoted one whose inner quotes are kept as written, hex pairs with spaces and mixed
// case, a 0x list with commas, and a bare hex run. A later empty value clears a key set earlier
// under another letter case.
TEST_F(PackageZipKeys, KeyFileSyntax) {
  const std::string text =
      "# comment\n"
      "; another comment\n"
      "\n"
      "ZipPassword = \"two words \"\"quoted\"\n"
      "RfsSeed=41 42 43 44 45 46 47 48 49 4a 4B 4c\r\n"
      "  PakXorTable = 0x01,0x02, 0xFF\n"
      "IpfPassword = 00ff10\n"
      "Cleared = 01\n"
      "cleared =\n";
  std::string error;
  ASSERT_TRUE(ParsePackageKeys(text, &error)) << error;
  EXPECT_EQ(GetPackageKey(kKeyZipPassword), Bytes("two words \"\"quoted"));
  EXPECT_EQ(GetPackageKey(kKeyRfsSeed), Bytes("ABCDEFGHIJKL"));
  EXPECT_EQ(GetPackageKey(kKeyPakXorTable), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
  EXPECT_EQ(GetPackageKey(kKeyIpfPassword), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_TRUE(GetPackageKey("Cleared").empty());
}

TEST_F(PackageZipKeys, MalformedLinesApplyNothing) {
  const struct {
    const char* text;
    const char* detail;
  } cases[] = {
      {"ZipPassword = \"x\"\nno equals sign\n", "line 2"},
      {"RfsSeed = 4\n", "line 1"},
      {"RfsSeed = 4g\n", "line 1"},
      {"A = 01\nB = \"open\n", "line 2"},
      {"A = \"x\" tail\n", "line 1"},
      {"bad name = 01\n", "line 1"},
      {" = 01\n", "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearFailure();
    std::string error;
    EXPECT_FALSE(ParsePackageKeys(c.text, &error));
    EXPECT_NE(error.find(c.detail), std::string::npos) << error;
    EXPECT_EQ(LastFailure().what, error);
    EXPECT_TRUE(GetPackageKey(kKeyZipPassword).empty());
    EXPECT_TRUE(GetPackageKey("A").empty());
  }
}

TEST_F(PackageZipKeys, LoadsAKeyFile) {
  platform::testing::ScratchFolder scratch;
  const std::string path = scratch.WriteFile("keys.txt", "ZipPassword = \"from file\"\n");
  ASSERT_TRUE(LoadPackageKeys(path.c_str()));
  EXPECT_EQ(GetPackageKey(kKeyZipPassword), Bytes("from file"));

  std::string error;
  // A missing key file fails with a message of its own.
  EXPECT_FALSE(LoadPackageKeys(scratch.Path("missing.txt").c_str(), &error));
  EXPECT_NE(error.find("cannot open key file"), std::string::npos);
}

// With nothing held the message says "not set", otherwise how many bytes it holds. An expected
// length of 0 leaves the byte count out.
TEST_F(PackageZipKeys, MessageNamesTheSetting) {
  EXPECT_EQ(KeySettingMessage("RfsSeed", 12, 0), "needs the key setting \"RfsSeed\" (12 bytes), which is not set");
  EXPECT_EQ(KeySettingMessage("RfsSeed", 12, 3), "needs the key setting \"RfsSeed\" (12 bytes), which holds 3 bytes");
  EXPECT_EQ(KeySettingMessage("ZipPassword", 0, 0), "needs the key setting \"ZipPassword\", which is not set");
}

}  // namespace
}  // namespace zentrova
