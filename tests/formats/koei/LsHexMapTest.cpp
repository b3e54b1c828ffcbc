// The hex maps of the YinJie and KouMei games: the kinds, tile-file names
// and size rules, maps drawn from their tile files (the second tile set of
// "hexzmap.r3", the tile groups of "hexzmap.e2"), cells naming tiles that
// no tile picture filled, and the refusals.
#include "formats/koei/LsHexMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/koei/LsRawTestSupport.h"

namespace zentrova {
namespace {

using test::OpenRawSource;
using test::PixelAt;
using test::RawPackage;
using testkit::Bytes;
using testkit::RawRecord;

// Each case gives a name and the kind, .e2 flag and tile-file name the three functions must
// return. Matching ignores case ("HEXZMAP.R3", "PMAP.r3"). A pmap map takes the smap tile file,
// and an .e2 map takes the .e2 tile file. Names that match no kind ("" and "hex") fall back to
// HexZ, and their tile-file name comes back as the name unchanged.
TEST(LsHexMapNames, KindsAndTileFiles) {
  struct Case {
    const char* name;
    HexMapKind kind;
    bool e2;
    const char* tileFile;
  };
  const Case cases[] = {
      {"hexbmap.r3", HexMapKind::HexB, false, "hexbchp.r3"},
      {"hexzmap.r3", HexMapKind::HexZ, false, "hexzchp.r3"},
      {"HEXZMAP.R3", HexMapKind::HexZ, false, "hexzchp.r3"},
      {"mmap.r3", HexMapKind::MMap, false, "mmapBGPL.r3"},
      {"smap.r3", HexMapKind::SMap, false, "smapBGPL.r3"},
      {"pmap.r3", HexMapKind::PMap, false, "smapBGPL.r3"},
      {"PMAP.r3", HexMapKind::PMap, false, "smapBGPL.r3"},
      {"hexzmap.e2", HexMapKind::HexZ, true, "hexzchp.e2"},
      {"", HexMapKind::HexZ, false, ""},
      {"hex", HexMapKind::HexZ, false, "hex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HexMapKindOf(c.name), c.kind);
    EXPECT_EQ(IsHexMapE2(c.name), c.e2);
    EXPECT_EQ(HexMapTileFileName(c.name), c.tileFile);
  }
}

// In the table, hexbmap accepts 230 = 46 × 5 and 528 = 66 × 8 and refuses 231. Each accepted mmap
// size is columns × rows × 33 / 32 (96 × 96 = 9216 gives 9504), and 9000 matches none. smap is 32
// × 20 whatever its size. pmap needs at least its 640 = 32 × 20 cells. The hexzmap forms read
// their sizes from the head bytes and must match the size exactly.
TEST(LsHexMapGrid, SizeRulesOfEveryKind) {
  struct Case {
    const char* what;
    HexMapKind kind;
    bool e2;
    Bytes head;  // the first bytes
    uint64_t size;
    int32_t code;
    uint32_t columns, rows, cellsAt, group;
  };
  using K = HexMapKind;
  const Case cases[] = {
      {"hexbmap 230", K::HexB, false, {}, 230, kPicOk, 46, 5, 0, 0},
      {"hexbmap 528", K::HexB, false, {}, 528, kPicOk, 66, 8, 0, 0},
      {"hexbmap 231", K::HexB, false, {}, 231, kPicNotPicture, 0, 0, 0, 0},
      {"mmap 9,504", K::MMap, false, {}, 9504, kPicOk, 96, 96, 0, 0},
      {"mmap 8,316", K::MMap, false, {}, 8316, kPicOk, 72, 112, 0, 0},
      {"mmap 10,890", K::MMap, false, {}, 10890, kPicOk, 120, 88, 0, 0},
      {"mmap 14,784", K::MMap, false, {}, 14784, kPicOk, 112, 128, 0, 0},
      {"mmap 9,000", K::MMap, false, {}, 9000, kPicNotPicture, 0, 0, 0, 0},
      {"smap any size", K::SMap, false, {}, 5000, kPicOk, 32, 20, 0, 0},
      {"pmap 640", K::PMap, false, {}, 640, kPicOk, 32, 20, 0, 0},
      {"pmap shorter than its cells", K::PMap, false, {}, 639, kPicNotPicture, 0, 0, 0, 0},
      {"hexzmap.r3 10 x 9", K::HexZ, false, {10, 9}, 114, kPicOk, 10, 9, 2, 0},
      {"hexzmap.r3 one byte off", K::HexZ, false, {10, 9}, 115, kPicNotPicture, 0, 0, 0, 0},
      {"hexzmap.r3 without its two bytes", K::HexZ, false, {10}, 1, kPicNotPicture, 0, 0, 0, 0},
      {"hexzmap.r3 empty grid", K::HexZ, false, {0, 9}, 2, kPicNotPicture, 0, 0, 0, 0},
      {"hexzmap.e2 2, 10, 9 in 103 bytes", K::HexZ, true, {2, 10, 9}, 103, kPicOk, 10, 9, 3, 2},
      {"hexzmap.e2 group 5", K::HexZ, true, {5, 10, 9}, 103, kPicBadData, 0, 0, 0, 0},
      {"hexzmap.e2 wrong size", K::HexZ, true, {2, 10, 9}, 104, kPicNotPicture, 0, 0, 0, 0},
      {"hexzmap.e2 cut", K::HexZ, true, {2, 10}, 2, kPicNotPicture, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes entry = c.head;
    // Zero-pads the head to at least three bytes so the function can read its head bytes in every
    // case. Only `c.size` decides a refusal. For example, "without its two bytes" is padded to
    // {10, 0, 0} but is still refused, because its size is 1.
    entry.resize(std::max<size_t>(entry.size(), 3), 0);
    HexMapGrid grid;
    EXPECT_EQ(HexMapGridOf(c.kind, c.e2, entry.data(), c.size, grid), c.code);
    // A refused grid's fields are left unchecked; only the return code matters for those cases.
    if (c.code != kPicOk) continue;
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.cellsAt, c.cellsAt);
    EXPECT_EQ(grid.group, c.group);
  }
}

// `count` YinJie tiles of one colour each: colour(t).
Bytes PlanarTiles(uint32_t count, int (*colour)(uint32_t)) {
  Bytes out;
  for (uint32_t t = 0; t < count; ++t) {
    // Each tile is 256 indices of the one colour, encoded by YinJiePlanarTile. The tiles are
    // appended back to back, so tile t starts t tile-lengths into the picture.
    const Bytes tile = testkit::YinJiePlanarTile(std::vector<uint8_t>(256, static_cast<uint8_t>(colour(t))));
    out.insert(out.end(), tile.begin(), tile.end());
  }
  return out;
}

// Builds a tile file of three planar pictures and the support records giving the width of each,
// shared by the hexzmap.r3 tests below.
class LsHexMapR3 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tile pictures: 80 shared tiles of colour 5, 174 of colour 1 + t % 3
    // (the first set), 175 of colour 9 + t % 3 (the second set).
    files_.Add("/game/hexzchp.r3", RawPackage({PlanarTiles(80, [](uint32_t) { return 5; }),
                                               PlanarTiles(174, [](uint32_t t) { return int(1 + t % 3); }),
                                               PlanarTiles(175, [](uint32_t t) { return int(9 + t % 3); })},
                                              true));
    // There is one support record per tile picture, each 16 wide. A width of 32 makes the open
    // fail (see TileFileProblemsGiveTheirCodes).
    support_ = testkit::WriteRaw8Records({{16, 0}, {16, 0}, {16, 0}});
  }
  test::MemoryFileSystem files_;
  Bytes support_;
};

// Tiles below 80 come from the shared picture; tile 80 + i is tile i of a set. Tile 81 is
// therefore colour 9 + 1 = 10 in picture 2 and colour 1 + 1 = 2 in picture 1. Tile 255 is index
// 175, past both the 174-tile and the 175-tile set, so it stays 0.
TEST_F(LsHexMapR3, PicturesOfTheSecondSetDrawFromIt) {
  // Pictures 0 to 5, each a 3 x 1 grid naming tiles 10 (shared), 81 and
  // 255 (filled by no tile picture).
  const Bytes map = testkit::HexZMapR3(3, 1, {10, 81, 255});
  files_.Add("/game/hexzmap.r3", RawPackage({map, map, map, map, map, map}));
  auto pic = OpenRawSource<CLSPic_HexMap>(files_, "hexzmap.r3", &support_);
  ASSERT_EQ(pic->errorCode, kPicOk) << pic->errorDetail.ToString();
  ASSERT_EQ(pic->GetPictureCount(), 6u);
  for (const uint32_t picture : {4u, 5u}) {
    SCOPED_TRACE(picture);
    PixelBuffer pixels = pic->LoadPicture(picture, 0);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    // 48 = 3 cells × 16 pixels. The negative height marks one top-down row of tiles, 16 pixels
    // high.
    EXPECT_EQ(pic->header->bmiHeader.biWidth, 48);
    EXPECT_EQ(pic->header->bmiHeader.biHeight, -16);
    EXPECT_EQ(pic->header->bmiHeader.biBitCount, 4);
    EXPECT_EQ(pic->header->bmiColors[9].rgbRed, 168);  // the tile file's palette
    for (int y : {0, 15}) {
      // Columns 3, 20 and 40 fall inside cells 0, 1 and 2 (pixels 0–15, 16–31 and 32–47). Rows 0
      // and 15 are the first and last rows of the tile.
      EXPECT_EQ(PixelAt(*pic, pixels.get(), 3, y), 5);
      // Tile 81 is tile 1 of picture 1 or of picture 2.
      EXPECT_EQ(PixelAt(*pic, pixels.get(), 20, y), picture == 4 ? 10 : 2);
      EXPECT_EQ(PixelAt(*pic, pixels.get(), 40, y), 0);
    }
  }
}

// All these faults are found while the source opens: the code is checked right after
// OpenRawSource, a detail must be given, and picture 0 then refuses to load.
TEST_F(LsHexMapR3, TileFileProblemsGiveTheirCodes) {
  files_.Add("/game/hexzmap.r3", RawPackage({testkit::HexZMapR3(1, 1, {0})}));
  struct Case {
    const char* what;
    Bytes tileFile;  // empty: none
    Bytes support;
    int32_t code;
  };
  const Case cases[] = {
      {"no tile file", {}, support_, kPicNoSupportFile},
      {"two tile pictures",
       RawPackage({PlanarTiles(80, [](uint32_t) { return 1; }), PlanarTiles(174, [](uint32_t) { return 1; })}),
       support_, kPicNoSupportFile},
      {"tile pictures 32 wide", {}, testkit::WriteRaw8Records({{32, 0}, {16, 0}, {16, 0}}), kPicReadFailed},
      {"tile picture 1 short by a tile",
       RawPackage({PlanarTiles(80, [](uint32_t) { return 1; }), PlanarTiles(173, [](uint32_t) { return 1; }),
                   PlanarTiles(175, [](uint32_t) { return 1; })}),
       support_, kPicReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies the fixture's files so that a case's tile file does not carry into the next case.
    test::MemoryFileSystem files = files_;
    // An empty `tileFile` otherwise means "keep the fixture's tile file". The no-file case
    // therefore rebuilds the file system with the map alone.
    if (std::string(c.what) == "no tile file") {
      files = test::MemoryFileSystem();
      files.Add("/game/hexzmap.r3", RawPackage({testkit::HexZMapR3(1, 1, {0})}));
    } else if (!c.tileFile.empty()) {
      files.Add("/game/hexzchp.r3", c.tileFile);
    }
    // Each case passes its own support records, so the 32-wide case changes only the first tile
    // picture's width.
    auto pic = OpenRawSource<CLSPic_HexMap>(files, "hexzmap.r3", &c.support);
    EXPECT_EQ(pic->errorCode, c.code) << pic->errorDetail.ToString();
    EXPECT_FALSE(pic->errorDetail.what.empty());
    EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
  }
}

// Entry 0 claims a 3 × 1 grid in four bytes, which is the wrong size. The open still succeeds, and
// the refusal comes only when picture 0 loads. Picture 1 has just frame 0, and there is no picture
// 2.
TEST_F(LsHexMapR3, MapEntriesOfTheWrongSizeAreRefused) {
  files_.Add("/game/hexzmap.r3", RawPackage({Bytes{3, 1, 0, 0}, testkit::HexZMapR3(2, 2, {1, 2, 3, 4})}));
  auto pic = OpenRawSource<CLSPic_HexMap>(files_, "hexzmap.r3", &support_);
  ASSERT_EQ(pic->errorCode, kPicOk);
  EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicNotPicture);
  EXPECT_NE(pic->LoadPicture(1, 0), nullptr);
  EXPECT_EQ(pic->LoadPicture(1, 1), nullptr);
  EXPECT_EQ(pic->LoadPicture(2, 0), nullptr);
}

TEST(LsHexMapMMap, A9504ByteMapIs1536Square) {
  test::MemoryFileSystem files;
  // There are 255 tiles, numbered 0 to 254, of colour t mod 16, so tile 255 is filled by none. The
  // map's second entry (9000 bytes) is refused later.
  files.Add("/game/mmapBGPL.r3", RawPackage({PlanarTiles(255, [](uint32_t t) { return int(t % 16); })}, true));
  Bytes cells(9504);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>(i % 256);
  files.Add("/game/MMAP.r3", RawPackage({cells, Bytes(9000, 0)}, true));
  const Bytes support = testkit::WriteRaw8Records({{16, 0}});
  auto pic = OpenRawSource<CLSPic_HexMap>(files, "MMAP.r3", &support);
  ASSERT_EQ(pic->errorCode, kPicOk) << pic->errorDetail.ToString();
  PixelBuffer pixels = pic->LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
  EXPECT_EQ(pic->header->bmiHeader.biWidth, 1536);
  EXPECT_EQ(pic->header->bmiHeader.biHeight, -1536);
  // Cell (c, r) = (96 r + c) mod 256 names a tile of colour cell mod 16;
  // cell 255 names a tile no picture filled (black).
  for (int r : {0, 2, 50, 95}) {
    for (int c : {0, 63, 64, 95}) {
      // Worked examples: r = 2, c = 63 gives 255, which is black. r = 50, c = 64 gives 4864 mod
      // 256 = 0. r = 95, c = 95 gives 9215 mod 256 = 255. Sampling (7, 9) inside each 16 × 16 tile
      // avoids the tile's edges.
      const int cell = (96 * r + c) % 256;
      EXPECT_EQ(PixelAt(*pic, pixels.get(), 16 * c + 7, 16 * r + 9), cell == 255 ? 0 : cell % 16) << c << "," << r;
    }
  }
  EXPECT_EQ(pic->LoadPicture(1, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicNotPicture);
}

// 160 × 144 is the 10 × 9 grid from the head bytes {2, 10, 9}, times 16 pixels per tile.
TEST(LsHexMapE2, GroupTwoOfA103ByteMapDraws160By144) {
  test::MemoryFileSystem files;
  // Six 8-bit tile pictures 16 wide: 66 shared tiles of colour 1, then
  // five groups of 190 tiles of colour 11 + group.
  std::vector<Bytes> pictures = {Bytes(66 * 256, 1)};
  // Group picture k is filled with colour 10 + k, so the groups use colours 11 to 15.
  for (uint8_t k = 1; k <= 5; ++k) pictures.push_back(Bytes(190 * 256, static_cast<uint8_t>(10 + k)));
  files.Add("/game/hexzchp.e2", RawPackage(pictures, true));
  files.Add("/game/Palet.e2", Bytes(768, 0x3C));
  Bytes cells(90, 0);
  cells[1] = 100;  // group 2, tile 100: colour 13
  cells[89] = 65;  // shared
  files.Add("/game/hexzmap.e2", RawPackage({testkit::HexZMapE2(2, 10, 9, cells)}));
  ASSERT_EQ(testkit::HexZMapE2(2, 10, 9, cells).size(), 103u);
  // One support record per tile picture, all six 16 wide.
  const Bytes support = testkit::WriteRaw8Records(std::vector<RawRecord>(6, RawRecord{16, 0}));
  auto pic = OpenRawSource<CLSPic_HexMap>(files, "hexzmap.e2", &support);
  ASSERT_EQ(pic->errorCode, kPicOk) << pic->errorDetail.ToString();
  PixelBuffer pixels = pic->LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
  EXPECT_EQ(pic->header->bmiHeader.biWidth, 160);
  EXPECT_EQ(pic->header->bmiHeader.biHeight, -144);
  EXPECT_EQ(pic->header->bmiHeader.biBitCount, 8);
  EXPECT_EQ(pic->header->bmiColors[0].rgbRed, 0x30);  // the tile file's masked palette
  // Pixel (0, 0) is cell 0, tile 0, which is shared and colour 1. Pixel (16, 0) is cell 1. Pixel
  // (159, 143) is the last pixel of cell 89.
  EXPECT_EQ(PixelAt(*pic, pixels.get(), 0, 0), 1);
  EXPECT_EQ(PixelAt(*pic, pixels.get(), 16, 0), 13);
  EXPECT_EQ(PixelAt(*pic, pixels.get(), 159, 143), 1);
}

}  // namespace
}  // namespace zentrova
