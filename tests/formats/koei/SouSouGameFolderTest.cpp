// A synthetic folder of the SouSou game (command 3502, "*.e5" files of type
// 148) end to end: the ordinary pictures open through the picture holder
// with their widths and palette numbers from the add-on archive and their
// palettes from the LS palette files beside them ("MMap.e5" from
// "pmpalet.e5", tiles from picture 40 on); the command line scans the
// folder and exports every picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "file/MemoryFile.h"
#include "formats/koei/LsPicPaletteFile.h"
#include "picture/CodecTable.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "registry/PictureHolder.h"
#include "support/KoeiLsWriters.h"
#include "support/KoeiRawWriters.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using ::testing::HasSubstr;
using testkit::Bytes;
using testkit::RawRecord;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes Package(const std::vector<Bytes>& entries) {
  std::vector<testkit::LsPackageEntry> list;
  for (const Bytes& data : entries) list.push_back({data, true});
  return testkit::WriteLsPackage(list, testkit::ShuffledLsTable(9)).bytes;
}

// A KOEI palette (blue, red, green) whose entry i is (red i, green 255 - i,
// blue seed).
Bytes Palette(uint8_t seed) {
  Bytes out;
  for (int i = 0; i < 256; ++i) {
    out.push_back(seed);
    out.push_back(static_cast<uint8_t>(i));
    out.push_back(static_cast<uint8_t>(255 - i));
  }
  return out;
}

Bytes Ramp(size_t count, uint8_t step) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i * step);
  return out;
}

class SouSouGameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = scratch_.Path("SouSou");
    // Face.e5: a 24 x 8 picture (palette 0), a 16 x 16 one (palette 1).
    scratch_.WriteFile("SouSou/Face.e5", AsText(Package({Ramp(24 * 8, 1), Ramp(16 * 16, 3)})));
    // MMap.e5: 41 pictures; 40 is 16 x 16 in 8 x 8 tiles.
    std::vector<Bytes> map(41, Bytes(64, 7));
    map[40] = testkit::PixelsAsTiles(Ramp(256, 1), 16, 16, 8, 8, 8);
    scratch_.WriteFile("SouSou/MMap.e5", AsText(Package(map)));
    scratch_.WriteFile("SouSou/SPALET.E5", AsText(Package({Palette(10), Palette(20)})));
    scratch_.WriteFile("SouSou/pmpalet.e5", AsText(Package({Palette(30)})));

    std::vector<test::ZipWriterEntry> addon(2);
    addon[0].name = "SouSou/Face.e5";
    addon[0].data = testkit::WriteRaw8Records({{24, 0}, {16, 1}});
    std::vector<RawRecord> mapRecords(41, RawRecord{8, 0});
    mapRecords[40] = {16, 0};
    addon[1].name = "SouSou/MMap.e5";
    addon[1].data = testkit::WriteRaw8Records(mapRecords);
    scratch_.WriteFile("Program/Addon.zip", AsText(test::WriteZip(addon)));
    holder_.gameFolder = game_ + "/";
    holder_.programFolder = scratch_.Path("Program") + "/";
  }

  ScratchFolder scratch_;
  std::string game_;
  CPictureHolder holder_;
};

TEST_F(SouSouGameFolder, PicturesOpenThroughThePictureHolder) {
  ASSERT_EQ(holder_.OpenItem("Face.e5", 148), 2u) << holder_.source->errorDetail.ToString();
  EXPECT_TRUE(holder_.lastOpen.supportFound);
  EXPECT_EQ(holder_.lastOpen.className, "CLSPicRaw8_SouSou");
  CGamePic& face = *holder_.source;
  ASSERT_NE(dynamic_cast<CLSPicRaw8_SouSou*>(&face), nullptr);
  for (const uint32_t picture : {0u, 1u}) {
    SCOPED_TRACE(picture);
    FrameHeader header;
    uint32_t frames = 0;
    std::string name;
    PixelBuffer pixels = holder_.LoadFrame(picture, 0, header, frames, name);
    ASSERT_NE(pixels, nullptr) << face.errorDetail.ToString();
    const int width = picture == 0 ? 24 : 16;
    EXPECT_EQ(header.bmiHeader.biWidth, width);
    EXPECT_EQ(AbsHeight(header.bmiHeader.biHeight), picture == 0 ? 8 : 16);
    EXPECT_EQ(pixels[static_cast<size_t>(width + 5)], static_cast<uint8_t>((width + 5) * (picture == 0 ? 1 : 3)));
    EXPECT_EQ(header.bmiColors[0].rgbBlue, picture == 0 ? 10 : 20);  // spalet.e5, entry 0 or 1
    EXPECT_EQ(header.bmiColors[9].rgbRed, 9);
  }

  ASSERT_EQ(holder_.OpenItem("MMap.e5", 148), 41u) << holder_.source->errorDetail.ToString();
  FrameHeader header;
  uint32_t frames = 0;
  std::string name;
  PixelBuffer pixels = holder_.LoadFrame(40, 0, header, frames, name);
  ASSERT_NE(pixels, nullptr) << holder_.source->errorDetail.ToString();
  EXPECT_EQ(header.bmiHeader.biWidth, 16);
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 256), Ramp(256, 1));
  EXPECT_EQ(header.bmiColors[0].rgbBlue, 30);  // pmpalet.e5
}

TEST_F(SouSouGameFolder, TheCommandLineScansAndExportsTheFolder) {
  platform::ProcessResult scan = test::RunCli({"scan", "3502", game_});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_THAT(scan.out, HasSubstr("三国志曹操传\n"));
  for (const char* file : {"Face.e5", "MMap.e5"}) {
    EXPECT_THAT(scan.out, HasSubstr(std::string(file) + "  [type 148]")) << file;
  }
  // Without the add-on archive beside the program every picture is 64
  // pixels wide; each exports all the same.
  const std::string out = scratch_.Path("out");
  platform::ProcessResult exported = test::RunCli({"export-multi", "3502", game_, "--out", out});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::vector<std::string> names = test::SortedNames(out);
  EXPECT_THAT(names, ::testing::Contains("Face_1-1.png"));
  EXPECT_THAT(names, ::testing::Contains("MMap_41-1.png"));

  const std::string png = scratch_.ReadFile(platform::JoinPath(out, "Face_1-1.png"));
  const Bytes bytes(png.begin(), png.end());
  CReadOnlyMemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
  DecodedPixels decoded;
  FrameHeader header;
  uint32_t frames = 0;
  ASSERT_EQ(FindDecoder(kFormatPng)(file, 0, static_cast<uint32_t>(bytes.size()), decoded, header, 0, &frames, nullptr),
            1);
  EXPECT_EQ(header.bmiHeader.biWidth, 64);
  EXPECT_EQ(AbsHeight(header.bmiHeader.biHeight), 3);  // 192 bytes
}

}  // namespace
}  // namespace zentrova
