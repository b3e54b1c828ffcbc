// What an MKF archive of the DOS game holds, told by its file name alone
// (without folder, compared without regard to letter case):
//
//   name                                  kind             entries packed
//   MAP.MKF                               map              yes
//   RNG.MKF                               animation        no (its chunks are)
//   GOP.MKF                               tiles            no
//   F.MKF, FIRE.MKF, ABC.MKF, MGO.MKF     sprite sets      yes
//   BALL.MKF, RGM.MKF                     single sprites   no
//   FBP.MKF                               full screens     yes
//   any other                             nothing shown    no
#pragma once

#include <cstdint>
#include <string_view>

namespace zentrova {

enum MkfFileKind : int32_t {
  kMkfMap = 0,            // 128 x 128 x 2 cells drawn from GOP.MKF tiles
  kMkfAnimation = 1,      // chunks of delta programs over a 320 x 200 canvas
  kMkfTiles = 2,          // sprite sets of 32 x 15 map tiles
  kMkfSpriteSets = 3,     // sprite sets, one RLE sprite per frame
  kMkfSingleSprites = 4,  // four skipped bytes, then one RLE sprite
  kMkfFullScreens = 5,    // 320 x 200 palette indices
  kMkfNothing = 6,        // no pictures (PAT.MKF, sounds, scripts, ...)
};

struct MkfFileClass {
  MkfFileKind kind = kMkfNothing;
  bool packedEntries = false;  // every entry is compressed as a whole
};

MkfFileClass ClassifyMkfFile(std::string_view fileName);

}  // namespace zentrova
