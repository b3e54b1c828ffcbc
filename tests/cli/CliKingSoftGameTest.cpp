// The KingSoft games end to end through `zentrova-cli`: synthetic game
// folders (a PAK package of pictures under Data\ for command 3000, IMG
// pictures for command 3010) are scanned, and every picture is exported and
// read back.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/KingSoftWriters.h"
#include "support/StandardImageWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::RunCli;
using test::SortedNames;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// Fills a deterministic pattern: red x*7+seed, green y*5, blue x^y^seed, alpha 255, each wrapping
// modulo 256 through the uint8_t cast. For example (3, 2) with seed 1 gives (22, 10, 0). A
// different seed for each picture makes a swapped export order show up as wrong colours.
testkit::RgbaCanvas Canvas(int width, int height, uint8_t seed) {
  testkit::RgbaCanvas canvas(width, height, testkit::Rgba{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      canvas.At(x, y) = testkit::Rgba{static_cast<uint8_t>(x * 7 + seed), static_cast<uint8_t>(y * 5),
                                      static_cast<uint8_t>(x ^ y ^ seed), 255};
    }
  }
  return canvas;
}

using Decoded = test::DecodedPng;
using test::ReadPng;

// The colour (red, green, blue) of pixel (x, y), counted from the top.
std::array<uint8_t, 3> ColourAt(const Decoded& image, int x, int y) {
  const BITMAPINFOHEADER& h = image.header.bmiHeader;
  // A positive biHeight means rows are stored bottom-up, so the y-th row from the top sits at
  // height-1-y. For example height 4 and y 0 give stored row 3. Any other height is read as
  // top-down.
  const int row = h.biHeight > 0 ? h.biHeight - 1 - y : y;
  // The byte offset is the row times RowStride for this width and bit count, plus x times the
  // bytes per pixel.
  const size_t at =
      static_cast<size_t>(row) * RowStride(h.biWidth, h.biBitCount) + static_cast<size_t>(x) * h.biBitCount / 8;
  if (h.biBitCount == 8) {
    // In 8-bit pictures the byte is an index into the colour table.
    const RGBQUAD& q = image.header.bmiColors[image.pixels[at]];
    return {q.rgbRed, q.rgbGreen, q.rgbBlue};
  }
  // Pixels of other depths are stored blue, green, red, so the order is reversed here.
  return {image.pixels[at + 2], image.pixels[at + 1], image.pixels[at]};
}

TEST(CliKingSoftGame, APakGameFolderScansAndExportsEveryPicture) {
  ScratchFolder scratch;
  // Three pictures, the last one larger than one 64 KiB block.
  const std::vector<testkit::RgbaCanvas> canvases = {Canvas(9, 4, 1), Canvas(16, 16, 2), Canvas(160, 150, 3)};
  std::vector<Bytes> entries;
  for (const testkit::RgbaCanvas& canvas : canvases) entries.push_back(testkit::WriteBmp24(canvas));
  // The pixel bytes alone come to 160*150*3 = 72000, so the third entry is larger than one
  // 65536-byte block.
  ASSERT_GT(entries[2].size(), 65536u);
  const Bytes pak = testkit::WriteKingSoftPak(entries).bytes;
  scratch.WriteFile("jx/Data/heroes.pak", std::string(pak.begin(), pak.end()));
  scratch.WriteFile("jx/Data/notes.txt", "not a package");
  // This copy lies outside Data\, and the exact scan output below proves that neither it nor
  // notes.txt is listed.
  scratch.WriteFile("jx/other.pak", std::string(pak.begin(), pak.end()));  // outside Data\: not scanned

  platform::ProcessResult scan = RunCli({"scan", "3000", scratch.Path("jx")});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  // Exact output: the game title, then one indented line with the path relative to the game
  // folder, '\' separators and the detected type.
  EXPECT_EQ(scan.out, "新剑侠情缘\n  Data\\heroes.pak  [type 129]\n");

  const std::string out = scratch.Path("out");
  platform::ProcessResult exported = RunCli({"export-multi", "3000", scratch.Path("jx"), "--out", out});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Exports keep the Data subfolder and are named after the package, then the picture number from
  // 1, then frame 1.
  EXPECT_THAT(SortedNames(platform::JoinPath(out, "Data")),
              ElementsAre("heroes_1-1.png", "heroes_2-1.png", "heroes_3-1.png"));
  for (size_t i = 0; i < canvases.size(); ++i) {
    SCOPED_TRACE(i);
    const Decoded image =
        ReadPng(scratch.ReadFile(platform::JoinPath(out, "Data/heroes_" + std::to_string(i + 1) + "-1.png")));
    ASSERT_TRUE(image.ok);
    const testkit::RgbaCanvas& canvas = canvases[i];
    ASSERT_EQ(image.header.bmiHeader.biWidth, canvas.width);
    // AbsHeight is used because the decoded header may give a negative height for top-down rows.
    ASSERT_EQ(AbsHeight(image.header.bmiHeader.biHeight), canvas.height);
    // Samples every 7th row and every 5th column instead of every pixel.
    for (int y = 0; y < canvas.height; y += 7) {
      for (int x = 0; x < canvas.width; x += 5) {
        const testkit::Rgba& c = canvas.At(x, y);
        ASSERT_EQ(ColourAt(image, x, y), (std::array<uint8_t, 3>{c.r, c.g, c.b})) << x << ", " << y;
      }
    }
  }
}

TEST(CliKingSoftGame, ImgPicturesOfAWarGameExportWithTheirPalette) {
  ScratchFolder scratch;
  testkit::IndexCanvas image(30, 10, 0);
  for (int y = 0; y < 10; ++y) {
    // Indices cycle through 0..63, so only the first 64 palette entries are used.
    for (int x = 0; x < 30; ++x) image.Set(x, y, (x + 3 * y) % 64);
  }
  std::array<uint8_t, 768> palette{};
  // Palette values stay within 0..63, and the expected colours below are multiplied by 4. For
  // example index 1 has palette bytes 15, 20, 25, which export as (60, 80, 100).
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 5) % 64);
  const Bytes img = testkit::WriteKingSoftImg(image, palette);
  scratch.WriteFile("dlz/field.IMG", std::string(img.begin(), img.end()));

  platform::ProcessResult scan = RunCli({"scan", "3010", scratch.Path("dlz")});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  // HasSubstr is used because the game title line comes before the file line.
  EXPECT_THAT(scan.out, HasSubstr("field.IMG  [type 133]"));

  const std::string out = scratch.Path("out");
  platform::ProcessResult exported = RunCli({"export-multi", "3010", scratch.Path("dlz"), "--out", out});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // No subfolder here, since the IMG lies directly in the game folder.
  const Decoded decoded = ReadPng(scratch.ReadFile(platform::JoinPath(out, "field_1-1.png")));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.header.bmiHeader.biWidth, 30);
  EXPECT_EQ(AbsHeight(decoded.header.bmiHeader.biHeight), 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 30; ++x) {
      const int index = image.At(x, y);
      const std::array<uint8_t, 3> expected = {static_cast<uint8_t>(palette[3 * index] * 4),
                                               static_cast<uint8_t>(palette[3 * index + 1] * 4),
                                               static_cast<uint8_t>(palette[3 * index + 2] * 4)};
      ASSERT_EQ(ColourAt(decoded, x, y), expected) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace zentrova
