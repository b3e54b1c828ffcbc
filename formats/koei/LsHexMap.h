// CLSPic_HexMap: the map files of the YinJie ("hexbmap.r3", "hexzmap.r3",
// "mmap.r3", "smap.r3", "pmap.r3") and KouMei ("hexzmap.e2") games. Each
// entry of the LS package (one picture per entry) is a grid of cells, one
// byte per cell naming a 16 x 16 tile of a separate tile file in the same
// folder:
//
//   kind      entry size s          columns C, rows R    cells from
//   hexbmap   230 | 528             46 x 5 | 66 x 8      byte 0
//   mmap      9,504 | 8,316 |       96 x 96 | 72 x 112 | byte 0
//             10,890 | 14,784       120 x 88 | 112 x 128
//   smap      at least 640          32 x 20              byte 0
//   pmap      at least 640          32 x 20              byte 0
//   hexzmap   (5 C R) / 4 + 2       C = byte 0,          byte 2
//   (.r3)                           R = byte 1
//   hexzmap   (10 C R) / 9 + 3      g = byte 0 (< 5),    byte 3
//   (.e2)                           C = byte 1, R = byte 2
//
// Only the first C x R cell bytes are read. The picture is C x 16 by R x 16
// pixels, top-down, at 4 bits per pixel (".r3") or 8 (".e2"), with the
// tile file's palette. Another size gives 32; a group byte of 5 or more 17;
// an empty grid 32.
//
// The kind comes from the lower-case file name: "pmap", "smap", "mmap" by
// its first letter, else "hexbmap" when its fourth letter is "b", else
// "hexzmap"; an ".e2" name ends in "2". The tile file: for pmap, smap and
// mmap every ".r3" becomes "BGPL.r3" and a first "p" becomes "s"
// (mmapBGPL.r3, smapBGPL.r3 for both smap and pmap); for hexbmap and
// hexzmap every "map" becomes "chp" (hexbchp.r3, hexzchp.r3, hexzchp.e2).
//
// Init opens the tile file with a CLSPicRaw8_YinJie (".r3") or a
// CLSPicRaw8_KouMei (".e2"), hands it the support file (its width records),
// and copies the 16-row bands of its pictures, top first, into the tile
// stores:
//
//   kind           tile pictures  picture: bits, rows (tiles) -> destination
//   hexbmap        1              0: 4, 3,584 (224) -> tiles from 0
//   mmap           1              0: 4, 4,080 (255) -> tiles from 0
//   smap           2              0: 4, 3,392 (212) -> tiles from 0
//   pmap           2              1: 4, 3,872 (242) -> tiles from 0
//   hexzmap .r3    3              0: 4, 1,280 (80)  -> tiles 0-79 and tilesB 0-79
//                                 1: 4, 2,784 (174) -> tiles from 80
//                                 2: 4, 2,800 (175) -> tilesB from 80
//   hexzmap .e2    6              0: 8, 1,056 (66)  -> tiles 0-65 of each group
//                                 k = 1..5: 8, 3,040 (190) -> tiles 66-255 of group k-1
//
// Every tile picture must be 16 pixels wide with the bit count and height
// of the table (6 otherwise); a tile file that cannot be opened or
// initialised, or has another picture count, gives 4. A tile is 128 bytes
// (".r3") or 256 (".e2"); a group is 256 tiles. The "hexzmap.r3" pictures
// listed in kHexMapSecondSet draw from tilesB. The stores are zeroed
// first, so a cell naming a tile that no tile picture filled draws black
// (palette entry 0).
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/koei/LsPicBase.h"

namespace zentrova {

enum class HexMapKind : uint8_t {
  HexB,
  HexZ,
  MMap,
  SMap,
  PMap,
};

inline constexpr uint32_t kHexMapTile = 16;
inline constexpr uint32_t kHexMapStoreR3 = 65536;
inline constexpr uint32_t kHexMapStoreE2 = 327680;
inline constexpr uint32_t kHexMapGroups = 5;
inline constexpr uint32_t kHexMapGroupBytes = 65536;
inline constexpr std::array<uint32_t, 19> kHexMapSecondSet = {0,  1,  4,  8,  10, 16, 20, 28, 29, 30,
                                                              35, 36, 39, 40, 42, 43, 44, 50, 52};

// The kind of a map file's name, whether it is an ".e2" name, and the name
// of its tile file (see above).
HexMapKind HexMapKindOf(std::string_view fileName);
bool IsHexMapE2(std::string_view fileName);
std::string HexMapTileFileName(std::string_view fileName);

// The grid of an entry of `size` bytes whose first bytes are `head` (up to
// 3 of them): columns, rows, where the cells begin and the tile group.
// Returns 0 when the size fits, else the error code (32, or 17 for a group
// of 5 or more).
struct HexMapGrid {
  uint32_t columns = 0;
  uint32_t rows = 0;
  uint32_t cellsAt = 0;
  uint32_t group = 0;
};
int32_t HexMapGridOf(HexMapKind kind, bool e2, const uint8_t* entry, uint64_t size, HexMapGrid& grid);

class CLSPic_HexMap : public CLSPicBase {
 public:
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  std::vector<uint8_t> tiles;
  std::vector<uint8_t> tilesB;
  std::set<uint32_t> tilesBPictures;

 private:
  bool LoadTiles(CAbstractFile* supportFile);
};

}  // namespace zentrova
