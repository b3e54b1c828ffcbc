// `zentrova-cli replace` and `import`: changing a game file in place. Only
// types whose source can write frames back allow either (the Odin PAKS and
// PCK packages); every refusal leaves the file byte for byte as it was.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "file/MemoryFile.h"
#include "formats/odin/OdinPackagePic.h"
#include "formats/odin/OdinTestSupport.h"
#include "package/PackageFilePic.h"
#include "package/PackageFilePicSpe.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using ::testing::HasSubstr;

// True when the source's dynamic type is, or derives from, CPackageFilePic or CPackageFilePicSpe.
// The pointer form of dynamic_cast yields nullptr on a mismatch and does not throw. The coverage
// test below pairs this check with SupportsImport to find the types that allow replacement.
bool IsPackageSource(CGamePic& source) {
  return dynamic_cast<CPackageFilePic*>(&source) != nullptr || dynamic_cast<CPackageFilePicSpe*>(&source) != nullptr;
}

// One refused command: the arguments that follow the program path, and a piece of text that stderr
// must contain.
struct Refusal {
  std::vector<std::string> args;
  const char* message;
};

// Checks the whole refusal contract. The run exits with 1, stderr names the reason, stdout stays
// empty, and `file` reads back exactly as it did before the run. The trace label joins the
// arguments with spaces, so a failing loop iteration names its case.
void ExpectRefusedAndUnchanged(const ScratchFolder& scratch, const std::string& file, const Refusal& c) {
  // The snapshot must be taken before RunCli. Comparing after the run then catches any write,
  // including a partial one.
  const std::string before = scratch.ReadFile(file);
  std::string label;
  for (const std::string& arg : c.args) label += arg + " ";
  SCOPED_TRACE(label);
  platform::ProcessResult r = RunCli(c.args);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(c.message));
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(scratch.ReadFile(file), before);
}

TEST(CliReplace, RefusedWhereThePackageCannotRewriteItsDirectory) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile("pack.zip", test::ZipOfPictures(3));
  const std::string bmp = scratch.WriteFile("pic.bmp", test::CliTestBmp(3, 3));
  const std::string with = scratch.WriteFile("new.bin", "new bytes for the entry");
  const std::string empty = scratch.WriteFile("empty.bin", "");
  // Every registered ZIP-backed type: a ZIP archive keeps sizes and offsets
  // in local headers and its central directory, which a relayout would
  // leave pointing at the wrong bytes, so the archive is not touched.
  int zipTypes = 0;
  // Rows with a null className are skipped before the std::string is built, because constructing a
  // std::string from nullptr is undefined. Only rows whose class name matches exactly are counted.
  for (const CreatorRow& row : CreatorRows()) {
    if (row.className == nullptr || std::string(row.className) != "CPackageFilePicDerived<CZipFile>") continue;
    ++zipTypes;
    ExpectRefusedAndUnchanged(scratch, zip,
                              {{"replace", zip, "-t", std::to_string(row.typeId), "--entry", "2", "--with", with},
                               "do not allow replacing entries"});
  }
  // Keeps the loop from passing with nothing checked if no row carries that class name.
  EXPECT_GE(zipTypes, 1);
  for (const Refusal& c : {
           // An empty replacement file gets the same refusal as a non-empty one on type 11.
           Refusal{{"replace", zip, "-t", "11", "--entry", "1", "--with", empty}, "do not allow replacing entries"},
           Refusal{{"replace", bmp, "-t", "0", "--entry", "1", "--with", with}, "type 0 is not a package type"},
           Refusal{{"replace", scratch.Path("none.zip"), "-t", "11", "--entry", "1", "--with", with}, "cannot open"},
       }) {
    // The missing-file case names none.zip, which cannot be read back, so that case and the ZIP
    // cases check pack.zip stays unchanged. Only the bitmap case checks pic.bmp.
    ExpectRefusedAndUnchanged(scratch, c.args[1] == bmp ? bmp : zip, c);
  }
  // Entries are counted from 1: entry 0 is a usage error (exit 2), not a refusal (exit 1).
  platform::ProcessResult usage = RunCli({"replace", zip, "-t", "11", "--entry", "0", "--with", with});
  EXPECT_EQ(usage.exitCode, 2);
}

// The ZIP holds two pictures, so "-p 3" is out of range. For that case the expected message is the
// range error, not the import refusal.
TEST(CliImport, RefusedWhereTheTypeCannotWriteFramesBack) {
  ScratchFolder scratch;
  const std::string zip = scratch.WriteFile("pack.zip", test::ZipOfPictures(2));
  const std::string bmp = scratch.WriteFile("pic.bmp", test::CliTestBmp(4, 4));
  const std::string image = scratch.WriteFile("image.bmp", test::CliTestBmp(4, 4, 77));
  for (const Refusal& c : {
           Refusal{{"import", zip, "-t", "11", "-p", "1", "--frame", "1", "--image", image},
                   "do not allow importing images"},
           Refusal{{"import", bmp, "-t", "0", "-p", "1", "--frame", "1", "--image", image},
                   "do not allow importing images"},
           Refusal{{"import", zip, "-t", "11", "-p", "3", "--frame", "1", "--image", image}, "there is no picture 3"},
       }) {
    // Every case here names an existing file as args[1], so that file is the one checked.
    ExpectRefusedAndUnchanged(scratch, c.args[1], c);
  }
}

// The package types whose sources write frames back, with a package of
// each: a PAKS package (33) and a PCK package (34, with the made-up keys of
// the test kit in a key file). Each holds an SHP sprite, a text and a
// bitmap.
struct WritablePackage {
  // Type id passed with -t and checked by the coverage test.
  int32_t type;
  // File name the package is written under in the scratch folder.
  const char* name;
  std::vector<uint8_t> bytes;
};

// Builds three entries in this order: a 4×2 SHP sprite, 500 bytes of 'n', and a 3×3 bitmap. With
// 1-based entry numbers on the command line, "--entry 2" is notes.txt, and "-p 1" is the sprite.
// The import test calls this again to get the expected bytes of the bitmap entry.
std::vector<testkit::OdinPackageEntry> OdinEntries() {
  testkit::ShpSprite sprite;
  sprite.width = 4;
  sprite.height = 2;
  // Row one has a single run of four values and row two a single run of two.
  sprite.rows = {{testkit::ShpRun{0, {1, 2, 3, 4}}}, {testkit::ShpRun{1, {5, 6}}}};
  const std::string bmp = test::CliTestBmp(3, 3, 9);
  return {{"hero.shp", testkit::WriteShp(sprite)},
          {"notes.txt", std::vector<uint8_t>(500, 'n')},
          {"logo.bmp", std::vector<uint8_t>(bmp.begin(), bmp.end())}};
}

// The PAKS package comes first and the PCK second; the missing-keys test picks index 1 for the PCK
// bytes.
std::vector<WritablePackage> WritablePackages() {
  return {{33, "data.pak", testkit::WritePaks(OdinEntries()).bytes},
          {34, "data.pck", testkit::WritePck(OdinEntries()).bytes}};
}

// Any type other than 33 gets the PCK reader, so this is only right for the two types of
// WritablePackages.
std::unique_ptr<CFileBase> ReaderOf(int32_t type) {
  if (type == 33) return std::make_unique<COdinFile_PAK>();
  return std::make_unique<COdinFile_PCK>();
}

// Guards the list above. Each registered type whose source is a package source and reports
// SupportsImport must appear in WritablePackages. Types with no picture source come back null and
// are skipped.
TEST(CliReplace, EveryTypeThatAllowsReplacementHasItsRoundTripHere) {
  std::vector<int32_t> covered;
  for (const WritablePackage& package : WritablePackages()) covered.push_back(package.type);
  for (const CreatorRow& row : CreatorRows()) {
    std::unique_ptr<CGamePic> source = CreatePictureSource(row.typeId);
    if (!source || !IsPackageSource(*source) || !source->SupportsImport()) continue;
    EXPECT_NE(std::find(covered.begin(), covered.end(), row.typeId), covered.end())
        << "type " << row.typeId << " allows replacement: add its package fixture and round trips here";
  }
}

TEST(CliReplace, AnEntryIsReplacedAndTheOthersKeepTheirBytes) {
  ScratchFolder scratch;
  // The CLI child gets its keys from the file passed with --keys. The readers opened in this
  // process run while `keys` is in scope.
  odintest::ScopedOdinKeys keys;
  const std::string keyFile = scratch.WriteFile("keys.txt", testkit::OdinKeyFileText());
  // 1234 bytes, unlike the original 500, so the new data cannot simply overwrite the old entry in
  // place.
  const std::string with = scratch.WriteFile("new.txt", std::string(1234, 'w'));
  const std::vector<testkit::OdinPackageEntry> entries = OdinEntries();
  for (const WritablePackage& package : WritablePackages()) {
    SCOPED_TRACE(package.type);
    const std::string path = scratch.WriteFile(package.name, test::AsString(package.bytes));
    platform::ProcessResult r = RunCli(
        {"--keys", keyFile, "replace", path, "-t", std::to_string(package.type), "--entry", "2", "--with", with});
    // Stop this package here on failure, because the reads below would only repeat the error.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("replaced entry 2 notes.txt"));

    // The reader counts entries from 0, so command-line entry 2 is index 1 here.
    std::unique_ptr<CFileBase> reader = ReaderOf(package.type);
    ASSERT_TRUE(reader->Open(path.c_str(), FSO_READ));
    // The neighbours on both sides must keep their original bytes after the change in size.
    EXPECT_EQ(odintest::ReadEntry(*reader, 0), entries[0].data);
    EXPECT_EQ(odintest::ReadEntry(*reader, 1), std::vector<uint8_t>(1234, 'w'));
    EXPECT_EQ(odintest::ReadEntry(*reader, 2), entries[2].data);
    CMemoryFile out;
    // The replaced entry must also extract, not only read back raw.
    EXPECT_TRUE(ExtractEntryToFile(*reader, 1, out).ok);
  }
}

TEST(CliReplace, APckPackageWithoutItsKeysIsRefusedAndUnchanged) {
  ScratchFolder scratch;
  // The key file holds only a comment line, so it supplies no keys. No ScopedOdinKeys is set in
  // this test.
  const std::string none = scratch.WriteFile("keys.txt", "# none\n");
  const std::string with = scratch.WriteFile("new.txt", "new");
  const std::string path = scratch.WriteFile("data.pck", test::AsString(WritablePackages()[1].bytes));
  ExpectRefusedAndUnchanged(
      scratch, path,
      {{"--keys", none, "replace", path, "-t", "34", "--entry", "1", "--with", with}, "OdinEndRecordKey"});
}

TEST(CliImport, AFrameIsImportedAndDecodesAsTheImage) {
  ScratchFolder scratch;
  odintest::ScopedOdinKeys keys;
  const std::string keyFile = scratch.WriteFile("keys.txt", testkit::OdinKeyFileText());
  const std::string image = scratch.WriteFile("image.bmp", test::CliTestBmp(7, 5, 40));
  for (const WritablePackage& package : WritablePackages()) {
    SCOPED_TRACE(package.type);
    const std::string path = scratch.WriteFile(package.name, test::AsString(package.bytes));
    // Picture 1 frame 1 is hero.shp, a 4×2 sprite. A 7×5 result therefore shows the new image took
    // its place.
    platform::ProcessResult r = RunCli({"--keys", keyFile, "import", path, "-t", std::to_string(package.type), "-p",
                                        "1", "--frame", "1", "--image", image});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("as picture 1 frame 1"));

    std::unique_ptr<CGamePic> source = CreatePictureSource(package.type);
    ASSERT_NE(source, nullptr);
    // OpenFile and Init both report success as 1.
    ASSERT_EQ(source->OpenFile(path.c_str()), 1);
    ASSERT_EQ(source->Init(nullptr), 1);
    // LoadPicture counts from 0, so (0, 0) is picture 1 frame 1. On failure the source's error
    // detail is printed.
    ASSERT_NE(source->LoadPicture(0, 0), nullptr) << source->errorDetail.ToString();
    EXPECT_EQ(source->header->bmiHeader.biWidth, 7);
    // The sign of biHeight only gives the row order, so just its size is compared.
    EXPECT_EQ(std::abs(source->header->bmiHeader.biHeight), 5);
    // The bitmap entry is untouched.
    std::unique_ptr<CFileBase> reader = ReaderOf(package.type);
    ASSERT_TRUE(reader->Open(path.c_str(), FSO_READ));
    // Index 2 is logo.bmp, the entry after the one that changed.
    EXPECT_EQ(odintest::ReadEntry(*reader, 2), OdinEntries()[2].data);
  }
}

}  // namespace
}  // namespace zentrova
