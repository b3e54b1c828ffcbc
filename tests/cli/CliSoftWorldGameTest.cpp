// The Soft-World games end to end through `zentrova-cli`: synthetic game
// folders for "金庸群侠传" (command 2900: GRP/IDX pairs, a full screen,
// "kend.grp" and a map file with its "DX" index, types 87 and 88), for
// "武林群侠传" (command 2901: a sparse HERODISK made here, type 89) and for
// "神雕侠侣" (command 15341: Eagle packages, type 86), scanned, exported
// and read back.
#include <array>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/SoftWorldWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::AsString;
using test::RunCli;
using test::SortedNames;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testkit::Bytes;

using Decoded = test::DecodedPng;
using test::ReadPng;

// Red, green, blue and alpha of pixel (x, y), counted from the top.
std::array<uint8_t, 4> ColourAt(const Decoded& image, int x, int y) {
  // With a positive biHeight, rows are stored bottom-up, so y is flipped. For example, height 2
  // and y 0 give row 1. The byte offset is row × stride + x × bits / 8.
  const BITMAPINFOHEADER& h = image.header.bmiHeader;
  const int row = h.biHeight > 0 ? h.biHeight - 1 - y : y;
  const size_t at =
      static_cast<size_t>(row) * RowStride(h.biWidth, h.biBitCount) + static_cast<size_t>(x) * h.biBitCount / 8;
  if (h.biBitCount == 8) {
    // At 8 bits, the byte is a palette index, and alpha comes from the entry's reserved byte.
    const RGBQUAD& q = image.header.bmiColors[image.pixels[at]];
    return {q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved};
  }
  const uint8_t alpha = h.biBitCount == 32 ? image.pixels[at + 3] : 255;
  // Pixels are stored blue, green, red. Only 32-bit pixels carry an alpha byte; other depths are
  // treated as opaque.
  return {image.pixels[at + 2], image.pixels[at + 1], image.pixels[at], alpha};
}

Decoded Exported(const ScratchFolder& scratch, const std::string& out, const std::string& name) {
  // Reads out/name and decodes it as PNG; check `ok` before using the pixels.
  return ReadPng(scratch.ReadFile(platform::JoinPath(out, name)));
}

// The colour of entry k in SampleMmapCol(3, 200), whose entry 200 repeats
// entry 3.
std::array<uint8_t, 3> SampleColour(int k) {
  // Palette components are 6-bit and widened by ×255/63. For example, 63 gives 255 and 32 gives
  // 8160/63, which truncates to 129.
  const Bytes col = testkit::SampleMmapCol(3, 200);
  return {static_cast<uint8_t>(col[3 * k] * 255 / 63), static_cast<uint8_t>(col[3 * k + 1] * 255 / 63),
          static_cast<uint8_t>(col[3 * k + 2] * 255 / 63)};
}

// Drops alpha so colours can be compared with SampleColour.
std::array<uint8_t, 3> Rgb(const std::array<uint8_t, 4>& c) { return {c[0], c[1], c[2]}; }

TEST(CliSoftWorldGame, AJyFolderScansAndExportsGrpFullScreenAndMapPictures) {
  ScratchFolder scratch;
  // fight001.grp: two sprites; the palette's entry 200 repeats entry 3.
  const std::vector<int> first = {-1, 10, 200, 12, -1,  //
                                  20, 21, -1,  -1, 24};
  const testkit::JyPair grp =
      testkit::WriteJyGrp({testkit::WriteJySprite(5, 2, first), testkit::WriteJySprite(3, 1, {30, 31, 32})});
  scratch.WriteFile("jy/FIGHT001.GRP", AsString(grp.pictures));
  scratch.WriteFile("jy/fight001.idx", AsString(grp.index));
  Bytes screen(64000);
  // Byte k is k % 320 + k / 320 truncated to 8 bits, so pixel (x, y) holds (x + y) % 256. For
  // example, (300, 150) gives 450 - 256 = 194. The 64000 bytes make 320 × 200.
  for (size_t k = 0; k < screen.size(); ++k) screen[k] = static_cast<uint8_t>(k % 320 + k / 320);
  scratch.WriteFile("jy/title.big", AsString(screen));
  // kend.grp pairs that screen with a second one filled with index 77.
  const testkit::JyPair kend = testkit::WriteJyGrp({screen, Bytes(64000, 77)});
  scratch.WriteFile("jy/kend.grp", AsString(kend.pictures));
  scratch.WriteFile("jy/kend.idx", AsString(kend.index));
  const testkit::JyPair map = testkit::WriteJyMap({testkit::WriteJySprite(2, 2, {1, -1, -1, 4})});
  scratch.WriteFile("jy/SMP001", AsString(map.pictures));
  scratch.WriteFile("jy/SDX001", AsString(map.index));
  // One palette file serves every picture in the folder.
  scratch.WriteFile("jy/MMAP.COL", AsString(testkit::SampleMmapCol(3, 200)));

  platform::ProcessResult scan = RunCli({"scan", "2900", scratch.Path("jy")});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_THAT(scan.out, HasSubstr("FIGHT001.GRP  [type 87]"));
  EXPECT_THAT(scan.out, HasSubstr("title.big  [type 87]"));
  EXPECT_THAT(scan.out, HasSubstr("kend.grp  [type 87]"));
  EXPECT_THAT(scan.out, HasSubstr("SMP001  [type 88]"));
  // SDX001 is the map's index, so it is not listed as a file of its own.
  EXPECT_THAT(scan.out, ::testing::Not(HasSubstr("SDX001")));

  const std::string out = scratch.Path("out");
  platform::ProcessResult exported = RunCli({"export-multi", "2900", scratch.Path("jy"), "--out", out});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Each name is the file's base name as spelled on disk, then picture-frame. kend.grp holds two
  // pictures and each other file one.
  EXPECT_THAT(SortedNames(out), ElementsAre("FIGHT001_1-1.png", "FIGHT001_2-1.png", "SMP001_1-1.png", "kend_1-1.png",
                                            "kend_2-1.png", "title_1-1.png"));

  // The sprite: undrawn pixels are the transparent entry, the drawn 200 is
  // shown as entry 3.
  const Decoded sprite = Exported(scratch, out, "FIGHT001_1-1.png");
  ASSERT_TRUE(sprite.ok);
  EXPECT_EQ(sprite.header.bmiHeader.biWidth, 5);
  EXPECT_EQ(AbsHeight(sprite.header.bmiHeader.biHeight), 2);
  // Undrawn pixels are fully transparent.
  EXPECT_EQ(ColourAt(sprite, 0, 0)[3], 0);
  EXPECT_EQ(ColourAt(sprite, 4, 0)[3], 0);
  EXPECT_EQ(Rgb(ColourAt(sprite, 1, 0)), SampleColour(10));
  EXPECT_EQ(Rgb(ColourAt(sprite, 2, 0)), SampleColour(3));
  // The drawn 200 stays opaque, although its colour is that of entry 3.
  EXPECT_EQ(ColourAt(sprite, 2, 0)[3], 255);
  EXPECT_EQ(Rgb(ColourAt(sprite, 4, 1)), SampleColour(24));

  // The full screens: no transparency, every pixel from the file.
  for (const char* name : {"title_1-1.png", "kend_1-1.png"}) {
    SCOPED_TRACE(name);
    const Decoded full = Exported(scratch, out, name);
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(full.header.bmiHeader.biWidth, 320);
    EXPECT_EQ(AbsHeight(full.header.bmiHeader.biHeight), 200);
    // Samples every 13th row and 17th column instead of all 64000 pixels.
    for (int y = 0; y < 200; y += 13) {
      for (int x = 0; x < 320; x += 17) {
        ASSERT_EQ(Rgb(ColourAt(full, x, y)), SampleColour((x + y) % 256)) << x << "," << y;
      }
    }
  }
  const Decoded second = Exported(scratch, out, "kend_2-1.png");
  ASSERT_TRUE(second.ok);
  // The last pixel of kend's second picture still holds its fill index, 77.
  EXPECT_EQ(Rgb(ColourAt(second, 319, 199)), SampleColour(77));

  const Decoded mapPicture = Exported(scratch, out, "SMP001_1-1.png");
  ASSERT_TRUE(mapPicture.ok);
  EXPECT_EQ(Rgb(ColourAt(mapPicture, 1, 1)), SampleColour(4));
  // Map pixel (1, 0) was -1 in the sprite, so it comes out transparent.
  EXPECT_EQ(ColourAt(mapPicture, 1, 0)[3], 0);
}

// Expand555 of the writer's colours, as 8-bit components.
std::array<uint8_t, 3> From555(uint16_t c) {
  // Red is taken from bits 10–14, green from 5–9 and blue from 0–4, each scaled by ×255/31. For
  // example, 16 gives 4080/31, which truncates to 131.
  return {static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31), static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31),
          static_cast<uint8_t>((c & 31) * 255 / 31)};
}

// A 16-bit frame as the PNG writer widens it: (c << 3) | (c >> 2).
std::array<uint8_t, 3> Widened555(uint16_t c) {
  // Repeats the top bits instead of scaling. For example, 16 gives 128 | 4 = 132, not the 131 that
  // From555 gives. Each check below therefore uses the expansion of the path it covers.
  auto widen = [](uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); };
  return {widen((c >> 10) & 31), widen((c >> 5) & 31), widen(c & 31)};
}

TEST(CliSoftWorldGame, ASparseHerodiskScansAndExportsItsPictures) {
  ScratchFolder scratch;
  testkit::HeroDiskWriter disk;
  std::vector<uint16_t> colours(256);
  // Green is k's low five bits, red is k >> 5 (at most 7), and blue is (255 - k) >> 3. For
  // example, k = 40 gives green 8, red 1 and blue 26.
  for (size_t k = 0; k < 256; ++k) colours[k] = static_cast<uint16_t>(k << 5 | (255 - k) >> 3);
  Bytes indices(10 * 6);
  // Every seventh index is 0; the others are k × 3 truncated to 8 bits.
  for (size_t k = 0; k < indices.size(); ++k) indices[k] = k % 7 == 0 ? 0 : static_cast<uint8_t>(k * 3);
  disk.AddEntry(testkit::HeroPaletteEntry(10, 6, colours, indices), true);
  std::vector<uint16_t> pixels(7 * 5);
  // 0x0421 adds one to each 5-bit field, and 0x0C00 starts red at 3. For example, k = 0 gives red
  // 3, green 0 and blue 0. Once blue passes 31 at k = 32, the carry spills into green.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint16_t>(k * 0x0421 + 0x0C00);
  disk.AddEntry(testkit::Hero555Entry(7, 5, pixels));
  // A buffer that starts with the bytes of an MPEG audio frame header, padded with 1s to 300
  // bytes.
  Bytes sound = {0xFF, 0xFB, 0x90, 0x00};
  sound.resize(300, 1);
  disk.AddEntry(sound);
  disk.SetRecord(300000, 0, 0);  // the directory reaches far: the file ends after this record
  scratch.MakeFolder("wulin");
  ASSERT_TRUE(disk.WriteTo(scratch.Path("wulin/HERODISK")));

  platform::ProcessResult scan = RunCli({"scan", "2901", scratch.Path("wulin")});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_THAT(scan.out, HasSubstr("HERODISK  [type 89]"));

  const std::string out = scratch.Path("out");
  platform::ProcessResult exported = RunCli({"export-multi", "2901", scratch.Path("wulin"), "--out", out});
  // The third entry is a sound: not exported, with its reason; the run ends
  // with 1.
  EXPECT_EQ(exported.exitCode, 1) << exported.err;
  // The reason printed for the skipped entry names MP3.
  EXPECT_THAT(exported.err, HasSubstr("MP3"));
  EXPECT_THAT(SortedNames(out), ElementsAre("HERODISK_1-1.png", "HERODISK_2-1.png"));

  const Decoded palette = Exported(scratch, out, "HERODISK_1-1.png");
  ASSERT_TRUE(palette.ok);
  EXPECT_EQ(palette.header.bmiHeader.biWidth, 10);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(Rgb(ColourAt(palette, x, y)), From555(colours[indices[y * 10 + x]])) << x << "," << y;
    }
  }
  const Decoded wide = Exported(scratch, out, "HERODISK_2-1.png");
  ASSERT_TRUE(wide.ok);
  EXPECT_EQ(wide.header.bmiHeader.biWidth, 7);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) ASSERT_EQ(Rgb(ColourAt(wide, x, y)), Widened555(pixels[y * 7 + x])) << x << "," << y;
  }
}

TEST(CliSoftWorldGame, EagleWpPicturesExportAndTheOtherFilesSayWhyTheyShowNone) {
  ScratchFolder scratch;
  Bytes indices(6 * 3);
  // 40 × k is truncated to 8 bits; for example, k = 7 gives 280 - 256 = 24. The check below
  // expects each index v to show as the grey (v, v, v).
  for (size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<uint8_t>(40 * k);
  const Bytes wp = testkit::WriteEaglePackage({testkit::EagleWpEntry(6, 3, indices)});
  scratch.WriteFile("eagle/Eagle.wp", AsString(wp));
  // Identical bytes under a second name. Both scan as type 86, but only Eagle.wp exports a
  // picture.
  scratch.WriteFile("eagle/EAGLE.FIG", AsString(wp));

  platform::ProcessResult scan = RunCli({"scan", "15341", scratch.Path("eagle")});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_THAT(scan.out, HasSubstr("Eagle.wp  [type 86]"));
  EXPECT_THAT(scan.out, HasSubstr("EAGLE.FIG  [type 86]"));

  // The other files open and list their entries, but give no picture: the
  // export says why and ends with 1.
  const std::string out = scratch.Path("out");
  platform::ProcessResult exported = RunCli({"export-multi", "15341", scratch.Path("eagle"), "--out", out});
  EXPECT_EQ(exported.exitCode, 1) << exported.err;
  EXPECT_THAT(SortedNames(out), ElementsAre("Eagle_1-1.png"));
  EXPECT_THAT(exported.err, HasSubstr("only the entries of EAGLE.WP are pictures"));
  const Decoded picture = Exported(scratch, out, "Eagle_1-1.png");
  ASSERT_TRUE(picture.ok);
  for (int k = 0; k < 18; ++k) {
    const uint8_t v = indices[k];
    ASSERT_EQ(Rgb(ColourAt(picture, k % 6, k / 6)), (std::array<uint8_t, 3>{v, v, v})) << k;
  }
}

}  // namespace
}  // namespace zentrova
