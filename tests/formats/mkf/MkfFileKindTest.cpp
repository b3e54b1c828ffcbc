// What an archive holds, told by its file name.
#include "formats/mkf/MkfFileKind.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

TEST(MkfFileKind, DecidedByNameAlone) {
  struct Case {
    const char* name;
    MkfFileKind kind;
    bool packed;
  };
  // The whole name decides, without regard to case ("Gop.Mkf", "RGM.mkf"). A longer name such as
  // "MAP.MKF.BAK" or "XMAP.MKF", the palette file and the empty name all fall to kMkfNothing. Only
  // maps, sprite sets and full screens have packed entries.
  const Case cases[] = {
      {"MAP.MKF", kMkfMap, true},
      {"rng.mkf", kMkfAnimation, false},
      {"Gop.Mkf", kMkfTiles, false},
      {"F.MKF", kMkfSpriteSets, true},
      {"fire.mkf", kMkfSpriteSets, true},
      {"ABC.MKF", kMkfSpriteSets, true},
      {"MGO.MKF", kMkfSpriteSets, true},
      {"BALL.MKF", kMkfSingleSprites, false},
      {"RGM.mkf", kMkfSingleSprites, false},
      {"FBP.MKF", kMkfFullScreens, true},
      {"PAT.MKF", kMkfNothing, false},
      {"SSS.MKF", kMkfNothing, false},
      {"MAP.MKF.BAK", kMkfNothing, false},
      {"XMAP.MKF", kMkfNothing, false},
      {"", kMkfNothing, false},
  };
  for (const Case& c : cases) {
    const MkfFileClass fileClass = ClassifyMkfFile(c.name);
    EXPECT_EQ(fileClass.kind, c.kind) << c.name;
    EXPECT_EQ(fileClass.packedEntries, c.packed) << c.name;
  }
}

}  // namespace
}  // namespace zentrova
