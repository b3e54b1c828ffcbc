/*
 * Maps an MKF archive's file name to the kind of pictures it holds and whether its entries are
 * packed, by a case-insensitive lookup in a fixed table of ten names, with a default class for
 * every other name.
 */
#include "formats/mkf/MkfFileKind.h"

#include "platform/PathResolver.h"

namespace zentrova {

namespace {

// One table row: the archive's upper-case file name and the class returned for it.
struct NamedKind {
  const char* name = nullptr;
  MkfFileClass fileClass;
};

constexpr NamedKind kKinds[] = {
    {"MAP.MKF", {kMkfMap, true}},
    {"RNG.MKF", {kMkfAnimation, false}},
    {"GOP.MKF", {kMkfTiles, false}},
    {"F.MKF", {kMkfSpriteSets, true}},
    {"FIRE.MKF", {kMkfSpriteSets, true}},
    {"ABC.MKF", {kMkfSpriteSets, true}},
    {"MGO.MKF", {kMkfSpriteSets, true}},
    {"BALL.MKF", {kMkfSingleSprites, false}},
    {"RGM.MKF", {kMkfSingleSprites, false}},
    {"FBP.MKF", {kMkfFullScreens, true}},
};

}  // namespace

MkfFileClass ClassifyMkfFile(std::string_view fileName) {
  for (const NamedKind& entry : kKinds) {
    // Each name appears once, so the order of the rows does not change the result.
    if (platform::EqualsNoCase(fileName, entry.name)) return entry.fileClass;
  }
  // An unknown name yields the defaults, kMkfNothing and not packed.
  return MkfFileClass{};
}

}  // namespace zentrova
