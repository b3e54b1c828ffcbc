// zentrova-cli on real pictures: info on single images and ZIP packages,
// export of frames into a folder, and the list of types.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CliSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::AsString;
using test::RunCli;
using ::testing::HasSubstr;
using ::testing::Not;

// Pixel (x, y) from the top is (x * 40, y * 60, 200) in R, G, B.
std::string SmallBmp(int32_t width, int32_t height) {
  // The export test below relies on this pattern. In a 6x4 picture the bottom-right pixel (5, 3)
  // is (200, 180, 200).
  return test::CliTestBmp(width, height, test::CliBmpPattern{200, 0});
}

TEST(CliPictureInfo, SinglePictureByContentAndByType) {
  ScratchFolder scratch;
  // The name says JPEG; detection by content (the default type 12) still
  // finds the BMP, while type 3 (JPEG) fails to decode it.
  const std::string path = scratch.WriteFile("pic.jpg", SmallBmp(5, 3));
  // With no --type, the default content detection is used.
  platform::ProcessResult byContent = RunCli({"info", path});
  ASSERT_EQ(byContent.exitCode, 0) << byContent.err;
  EXPECT_THAT(byContent.out, HasSubstr("pictures: 1\n"));
  // The text form gives each picture as width x height x bits.
  EXPECT_THAT(byContent.out, HasSubstr("5x3x24"));

  platform::ProcessResult asBmp = RunCli({"info", "--type", "0", path, "--json"});
  ASSERT_EQ(asBmp.exitCode, 0) << asBmp.err;
  nlohmann::json doc = nlohmann::json::parse(asBmp.out);
  // The JSON names the class that handles the chosen type.
  EXPECT_EQ(doc["class"], "CPic_Format<0,0,CFileBase>");
  EXPECT_EQ(doc["pictures"][0]["width"], 5);
  EXPECT_EQ(doc["pictures"][0]["height"], 3);
  EXPECT_EQ(doc["pictures"][0]["bits"], 24);
  EXPECT_EQ(doc["pictures"][0]["frames"], 1);

  // Decoding as JPEG still exits 0; the picture is just not listed with its size.
  platform::ProcessResult asJpeg = RunCli({"info", "--type", "3", path});
  ASSERT_EQ(asJpeg.exitCode, 0) << asJpeg.err;
  EXPECT_THAT(asJpeg.out, Not(HasSubstr("5x3x24")));
}

TEST(CliPictureInfo, ZipPackageListsEntriesAndPictures) {
  ScratchFolder scratch;
  const std::string bmp = SmallBmp(4, 2);
  std::vector<test::ZipWriterEntry> entries(3);
  entries[0].name = "readme.txt";
  entries[0].data = test::Bytes("hello");
  entries[1].name = "art/a.bmp";
  entries[1].data.assign(bmp.begin(), bmp.end());
  // Method 8 is ZIP deflate, so this entry is compressed; entry 0 keeps the default and is
  // reported uncompressed.
  entries[1].method = 8;
  entries[2].name = "art/b.bmp";
  entries[2].data.assign(bmp.begin(), bmp.end());
  entries[2].password = "secret";
  const std::string zip = scratch.WriteFile("pack.zip", AsString(test::WriteZip(entries)));

  platform::ProcessResult r = RunCli({"info", "--type", "11", zip, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["entryCount"], 3);
  EXPECT_EQ(doc["entries"][0]["name"], "readme.txt");
  EXPECT_EQ(doc["entries"][0]["compressed"], false);
  EXPECT_EQ(doc["entries"][1]["name"], "art/a.bmp");
  EXPECT_EQ(doc["entries"][1]["compressed"], true);
  EXPECT_EQ(doc["entries"][1]["unpackedSize"], bmp.size());
  EXPECT_EQ(doc["entries"][2]["enciphered"], true);
  // The enciphered entry stores 12 bytes more than its data, the size of the traditional ZIP
  // encryption header.
  EXPECT_EQ(doc["entries"][2]["storedSize"], bmp.size() + 12);
  // Only the entries with a picture name are pictures.
  ASSERT_EQ(doc["pictureCount"], 2);
  // Pictures are counted in entry order with non-pictures skipped, so picture 0 is the second
  // entry.
  EXPECT_EQ(doc["pictures"][0]["name"], "art/a.bmp");
  EXPECT_EQ(doc["pictures"][0]["width"], 4);

  // -t is the short form of --type.
  platform::ProcessResult text = RunCli({"info", "-t", "11", zip});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("entries: 3\n"));
  EXPECT_THAT(text.out, HasSubstr("pictures: 2\n"));
}

TEST(CliPictureInfo, TypeWithoutSourceOrBadPackageFails) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("x.zip", "not a zip at all");
  // A type with no picture source fails before the file is read as a package.
  platform::ProcessResult noClass = RunCli({"info", "--type", "171", path});
  EXPECT_EQ(noClass.exitCode, 1);
  EXPECT_THAT(noClass.err, HasSubstr("type 171 has no picture source"));

  // Even with --verbose, a failed open writes nothing to standard output.
  platform::ProcessResult badZip = RunCli({"info", "--type", "11", path, "--verbose"});
  EXPECT_EQ(badZip.exitCode, 1);
  EXPECT_THAT(badZip.err, HasSubstr("cannot open"));
  EXPECT_TRUE(badZip.out.empty()) << badZip.out;
}

TEST(CliPictureInfo, PackageWithoutPicturesListsItsEntries) {
  ScratchFolder scratch;
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "readme.txt";
  entries[0].data = test::Bytes("hello");
  entries[1].name = "notes.doc";
  entries[1].data = test::Bytes("x");
  const std::string zip = scratch.WriteFile("text.zip", AsString(test::WriteZip(entries)));

  // Both verbosity flags still list the entries and the note, and neither one reports the empty
  // package as an open failure.
  for (const char* verbose : {"--verbose", "--trace"}) {
    platform::ProcessResult text = RunCli({"info", "--type", "11", zip, verbose});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("entries: 2\n"));
    EXPECT_THAT(text.out, HasSubstr("readme.txt\n"));
    EXPECT_THAT(text.out, HasSubstr("notes.doc\n"));
    EXPECT_THAT(text.out, HasSubstr("pictures: 0 (the package holds no pictures among its 2 entries)\n"));
    EXPECT_THAT(text.err, Not(HasSubstr("cannot open")));
  }
  // The JSON carries the same note text as its own field.
  platform::ProcessResult json = RunCli({"info", "-t", "11", zip, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["entryCount"], 2);
  EXPECT_EQ(doc["pictureCount"], 0);
  EXPECT_EQ(doc["note"], "the package holds no pictures among its 2 entries");

  // Commands that need pictures refuse it, saying why.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "-t", "11", zip, "--out", scratch.Path("out")},
        std::vector<std::string>{"import", zip, "-t", "11", "-p", "1", "--frame", "1", "-i", zip}}) {
    // Both export and import exit 1 with the note as the reason, even though import is given the
    // same ZIP as its input.
    platform::ProcessResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    // Exact equality means nothing else may be written to standard error.
    EXPECT_EQ(r.err, "zentrova-cli: cannot open " + zip + ": the package holds no pictures among its 2 entries\n");
  }
}

// A BMP file whose pixels are a compressed stream (biCompression 4 JPEG or
// 5 PNG) after the 54 header bytes.
std::string BmpAroundStream(int32_t width, int32_t height, uint32_t compression, const std::string& stream) {
  // Keeps the 54 header bytes of a test BMP (14-byte file header plus 40-byte info header) and
  // appends the stream in place of the pixels.
  std::string bmp = test::CliTestBmp(width, height).substr(0, 54) + stream;
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  // Offset 2 is the file size field.
  put32(2, static_cast<uint32_t>(bmp.size()));
  // Offset 28 is the low byte of biBitCount.
  bmp[28] = 0;  // no bit count: the stream has its own
  // Offsets 30 and 34 are biCompression and biSizeImage.
  put32(30, compression);
  put32(34, static_cast<uint32_t>(stream.size()));
  return bmp;
}

// info lists a picture with its size exactly when export writes it: a frame
// whose header reads but whose pixels cannot be decoded or written is not
// presented as fine.
TEST(CliPictureInfo, ListsAPictureAsDecodedOnlyWhenExportWritesIt) {
  ScratchFolder scratch;
  const std::string plain = scratch.WriteFile("plain.bmp", SmallBmp(5, 3));
  // The CLI itself makes the PNG and JPEG streams.
  std::string streams[2];
  const char* formats[2] = {"png", "jpg"};
  // Exports the plain BMP once as PNG and once as JPEG, then reads the written 1-1 file back to
  // use as an embedded stream.
  for (int i = 0; i < 2; ++i) {
    const std::string out = scratch.Path(std::string("made-") + formats[i]);
    platform::ProcessResult made = RunCli({"export", plain, "--out", out, "--format", formats[i]});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    streams[i] = scratch.ReadFile(platform::JoinPath(out, std::string("1-1.") + formats[i]));
    ASSERT_FALSE(streams[i].empty());
  }
  struct Case {
    const char* name;
    std::string bytes;
    int decodable;  // 1 always, 0 never, -1 either (then info and export must agree)
  };
  // The embedded PNG and JPEG cases are marked -1, so for them only agreement between info and
  // export is checked; the junk stream must never decode.
  const Case cases[] = {
      {"plain.bmp", SmallBmp(5, 3), 1},
      {"png-inside.bmp", BmpAroundStream(5, 3, 5, streams[0]), -1},
      {"jpeg-inside.bmp", BmpAroundStream(5, 3, 4, streams[1]), -1},
      {"junk-inside.bmp", BmpAroundStream(5, 3, 4, "this is not a JPEG stream at all"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.WriteFile(c.name, c.bytes);
    platform::ProcessResult info = RunCli({"info", path, "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json picture = nlohmann::json::parse(info.out)["pictures"][0];
    // A picture counts as listed as decoded when its JSON entry has a width.
    const bool listedFine = picture.contains("width");

    const std::string out = scratch.Path(std::string("out-") + c.name);
    platform::ProcessResult exported = RunCli({"export", path, "--out", out});
    // Written means export exited 0 and the expected file exists.
    const bool written = exported.exitCode == 0 && platform::IsRegularFile(platform::JoinPath(out, "1-1.png"));
    EXPECT_EQ(listedFine, written) << info.out << exported.err;
    if (c.decodable >= 0) {
      EXPECT_EQ(listedFine, c.decodable == 1);
    }
    if (listedFine) {
      EXPECT_EQ(picture["width"], 5);
      EXPECT_EQ(picture["height"], 3);
    } else {
      // An undecoded picture must carry a non-empty error in info, and export must name the target
      // file in its message.
      EXPECT_FALSE(picture["error"].get<std::string>().empty());
      EXPECT_THAT(exported.err, HasSubstr("cannot export " + platform::JoinPath(out, "1-1.png") + ": "));
    }
  }
}

TEST(CliPictureExport, WritesFramesNamedByPictureAndFrame) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("in/pic.bmp", SmallBmp(6, 4));
  // The nested output folder is not created beforehand; the export below is expected to create it.
  const std::string out = scratch.Path("out/deeper");
  platform::ProcessResult r = RunCli({"export", path, "--out", out, "--format", "png", "--info"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string png = platform::JoinPath(out, "1-1.png");
  EXPECT_THAT(r.out, HasSubstr(png));
  EXPECT_TRUE(platform::IsRegularFile(png));
  // --info also writes a text file next to each picture.
  EXPECT_TRUE(platform::IsRegularFile(png + ".info.txt"));
  // The skip comes after the file checks, so those still run without Pillow.
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  std::optional<test::RgbaImage> read = test::ReadWithPillow(png);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->width, 6);
  ASSERT_EQ(read->height, 4);
  // Top-left and bottom-right pixels as written.
  EXPECT_EQ(read->Pixel(0, 0)[0], 0);
  EXPECT_EQ(read->Pixel(0, 0)[1], 0);
  EXPECT_EQ(read->Pixel(0, 0)[2], 200);
  EXPECT_EQ(read->Pixel(5, 3)[0], 200);
  EXPECT_EQ(read->Pixel(5, 3)[1], 180);
}

TEST(CliPictureExport, EachFormatAndPictureSelection) {
  ScratchFolder scratch;
  const std::string bmp = SmallBmp(3, 3);
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "a.bmp";
  entries[0].data.assign(bmp.begin(), bmp.end());
  entries[1].name = "b.bmp";
  entries[1].data.assign(bmp.begin(), bmp.end());
  const std::string zip = scratch.WriteFile("pack.zip", AsString(test::WriteZip(entries)));
  struct Case {
    const char* format;
    const char* expected;
  };
  for (const Case& c :
       {Case{"bmp", "2-1.bmp"}, Case{"jpg", "2-1.jpg"}, Case{"shp", "2-1.shp"}, Case{"mng", "2-1.png"}}) {
    SCOPED_TRACE(c.format);
    const std::string out = scratch.Path(std::string("out-") + c.format);
    platform::ProcessResult r =
        RunCli({"export", "--type", "11", zip, "--out", out, "--format", c.format, "--picture", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, c.expected)));
    std::error_code error;
    // --picture 2 limits the export to a single file, named 2-1.
    EXPECT_EQ(platform::ListDirectory(out, error).size(), 1u) << "only picture 2 is exported";
  }
  // The package holds only two pictures, so picture 3 fails.
  platform::ProcessResult beyond = RunCli({"export", "-t", "11", zip, "--out", scratch.Path("x"), "-p", "3"});
  EXPECT_EQ(beyond.exitCode, 1);
  EXPECT_THAT(beyond.err, HasSubstr("there is no picture 3"));
}

TEST(CliPictureExport, UndecodableFileFailsAndWritesNothing) {
  ScratchFolder scratch;
  // 100 bytes of 'j' match no picture, so export must fail and leave the output folder empty.
  const std::string path = scratch.WriteFile("junk.bin", std::string(100, 'j'));
  const std::string out = scratch.Path("out");
  platform::ProcessResult r = RunCli({"export", path, "--out", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot export"));
  std::error_code error;
  EXPECT_TRUE(platform::ListDirectory(out, error).empty());
}

TEST(CliPictureInfo, ItemTextRelativeToAGameFolder) {
  ScratchFolder scratch;
  scratch.WriteFile("Game/PIC/Sub/Face.BMP", SmallBmp(2, 2));
  // The item text as the game scan lists it: '\' separators, the letter
  // case of the game list rather than of the disk.
  platform::ProcessResult r =
      RunCli({"info", "--game-folder", scratch.Path("Game"), "--type", "0", "pic\\sub\\face.bmp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("2x2x24"));

  const std::string out = scratch.Path("out");
  platform::ProcessResult e =
      RunCli({"export", "-g", scratch.Path("Game"), "-t", "0", "Pic\\Sub\\FACE.bmp", "--out", out});
  ASSERT_EQ(e.exitCode, 0) << e.err;
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, "1-1.png")));

  // Font types report their picture count without a source.
  platform::ProcessResult font = RunCli({"info", "-g", scratch.Path("Game"), "-t", "313", "F_Font1.tr5"});
  ASSERT_EQ(font.exitCode, 0) << font.err;
  EXPECT_THAT(font.out, HasSubstr("pictures: 6\n"));
}

TEST(CliPictureExport, PasswordFromTheKeyFile) {
  ScratchFolder scratch;
  const std::string bmp = SmallBmp(3, 2);
  std::vector<test::ZipWriterEntry> entries(1);
  entries[0].name = "locked.bmp";
  entries[0].data.assign(bmp.begin(), bmp.end());
  entries[0].password = "open sesame";
  const std::string zip = scratch.WriteFile("pack.zip", AsString(test::WriteZip(entries)));
  // The key file holds a '#' comment line and a ZipPassword entry with a quoted value.
  const std::string keys = scratch.WriteFile("keys.txt", "# test keys\nZipPassword = \"open sesame\"\n");

  // Without the key file the locked entry cannot be exported.
  platform::ProcessResult locked = RunCli({"export", "-t", "11", zip, "--out", scratch.Path("a")});
  EXPECT_EQ(locked.exitCode, 1);
  // --keys is a global option placed before the command.
  platform::ProcessResult opened = RunCli({"--keys", keys, "export", "-t", "11", zip, "--out", scratch.Path("b")});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(scratch.Path("b"), "1-1.png")));

  // A missing key file fails even for formats, which needs no password.
  platform::ProcessResult missing = RunCli({"--keys", scratch.Path("none.txt"), "formats"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot load the key file"));
}

TEST(CliFormats, ListsTypesWithTheirClasses) {
  platform::ProcessResult r = RunCli({"formats"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each line gives the type number, a tab and the class name.
  EXPECT_THAT(r.out, HasSubstr("0\tCPic_Format<0,0,CFileBase>\n"));
  EXPECT_THAT(r.out, HasSubstr("11\tCPackageFilePicDerived<CZipFile>\n"));
  EXPECT_THAT(r.out, HasSubstr("12\tCPic_FormatAll\n"));
}

}  // namespace
}  // namespace zentrova
