/*
 * Builds the demo's Soft-World files in memory. Three palette-index sprites are drawn on canvases
 * whose untouched pixels stay -1, and each is packed by WriteJySprite. WriteJyGrp then joins them,
 * in the order medallion, star, letters, into a picture file and its index. The demo palette is
 * written beside them at six bits per channel.
 */
#include "app/demo/SoftWorldGameFiles.h"

#include "support/Drawing.h"
#include "support/Palette8.h"
#include "support/SoftWorldWriters.h"

namespace zentrova::demo {

using namespace testkit;  // canvases, palettes and writers of the test kit

namespace {

// Index pictures cannot blend, so a pixel takes the index only when the shape covers at least half
// of it.
Plot Paint(IndexCanvas& c, int index) {
  return [&c, index](int x, int y, double cover) {
    if (cover >= 0.5) c.Set(x, y, index);
  };
}

Bytes Sprite(const IndexCanvas& c) {
  return WriteJySprite(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height), c.pixels);
}

IndexCanvas Medallion() {
  IndexCanvas c(64, 64, -1);
  FillCircle(32, 32, 30, Paint(c, Shade(kGold, 0.55)));
  FillCircle(32, 32, 25, Paint(c, Shade(kFire, 0.4)));
  FillRing(32, 32, 12, 17, Paint(c, Shade(kGold, 0.9)));
  FillCircle(32, 32, 6, Paint(c, kWhite));
  return c;
}

IndexCanvas Star() {
  IndexCanvas c(56, 56, -1);
  FillPolygon({{28, 2}, {35, 20}, {54, 21}, {39, 33}, {44, 52}, {28, 41}, {12, 52}, {17, 33}, {2, 21}, {21, 20}},
              Paint(c, Shade(kViolet, 0.6)));
  FillCircle(28, 29, 7, Paint(c, Shade(kViolet, 0.95)));
  return c;
}

IndexCanvas Letters() {
  IndexCanvas c(TextWidth("JY", 4) + 8, 40, -1);
  FillRect(0, 0, c.width, 4, Paint(c, Shade(kWater, 0.3)));
  FillRect(0, c.height - 4, c.width, 4, Paint(c, Shade(kWater, 0.3)));
  DrawText("JY", 4, 8, 4, Paint(c, Shade(kWater, 0.8)));
  return c;
}

// Each 8-bit channel is divided by 4 to fit the 0-63 range, so 255 becomes 63 and 130 becomes 32.
Bytes SixBitPalette() {
  std::vector<uint8_t> rgb;
  for (const Rgba& colour : DemoPalette()) {
    rgb.push_back(static_cast<uint8_t>(colour.r / 4));
    rgb.push_back(static_cast<uint8_t>(colour.g / 4));
    rgb.push_back(static_cast<uint8_t>(colour.b / 4));
  }
  return WriteMmapCol(rgb);
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> BuildSoftWorldGameFiles() {
  const JyPair grp = WriteJyGrp({Sprite(Medallion()), Sprite(Star()), Sprite(Letters())});
  return {{"hdgrp.grp", grp.pictures}, {"hdgrp.idx", grp.index}, {"mmap.col", SixBitPalette()}};
}

}  // namespace zentrova::demo
