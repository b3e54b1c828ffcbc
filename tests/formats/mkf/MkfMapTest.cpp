// The maps: tile numbers of the cells and the picture drawn from them.
#include "formats/mkf/MkfMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "formats/mkf/MkfTestSupport.h"

namespace zentrova {
namespace {

using mkftest::Bytes;
using mkftest::IndexImage;

TEST(MkfMap, CellTileNumbers) {
  struct Case {
    uint16_t cell;
    uint32_t layer;
    int32_t tile;
  };
  const Case cases[] = {
      {0x1005, 0, 261}, {0x1005, 1, 260}, {0x0000, 1, -1},  {0x0000, 0, 0},  {0x0001, 1, 0},
      {0xEEFF, 0, 255}, {0xFFFF, 0, 511}, {0x1000, 1, 255}, {0x0F00, 1, -1}, {0x2A07, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MkfCellTile(c.cell, c.layer), c.tile) << std::hex << c.cell << " layer " << c.layer;
  }
}

TEST(MkfMap, DrawsTheTilesOfEveryCell) {
  std::vector<IndexImage> tiles;
  std::vector<Bytes> sprites;
  for (uint32_t t = 0; t < 5; ++t) {
    tiles.push_back(mkftest::DiamondTile(t));
    sprites.push_back(mkftest::EncodeRleSprite(tiles.back()));
  }
  const Bytes set = mkftest::BuildSpriteSet(sprites);
  const Bytes map = mkftest::RandomMap(5, 77);
  Bytes canvas(size_t{kMkfMapWidth} * kMkfMapHeight, 0);
  ASSERT_TRUE(RenderMkfMap(map, set, canvas));
  EXPECT_TRUE(canvas == mkftest::ExpectedMap(map, tiles));

  // Map data cut short: only whole cells are drawn; the missing ones are as
  // cells that name no tile.
  const uint32_t keep = 10001;  // ends in the middle of a cell
  Bytes cutMap(map.begin(), map.begin() + keep);
  Bytes padded = map;
  for (size_t at = keep - keep % 2; at < padded.size(); at += 2) {
    const bool layer1 = (at / 2) % 2 == 1;
    padded[at] = layer1 ? 0 : 0xFF;
    padded[at + 1] = 0;
  }
  std::fill(canvas.begin(), canvas.end(), 0);
  ASSERT_TRUE(RenderMkfMap(cutMap, set, canvas));
  EXPECT_TRUE(canvas == mkftest::ExpectedMap(padded, tiles));

  // A tile set whose table does not fit draws nothing.
  const Bytes broken = {0xFF, 0x7F, 0, 0};
  std::fill(canvas.begin(), canvas.end(), 0);
  EXPECT_FALSE(RenderMkfMap(map, broken, canvas));
  EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), static_cast<ptrdiff_t>(canvas.size()));
}

}  // namespace
}  // namespace zentrova
