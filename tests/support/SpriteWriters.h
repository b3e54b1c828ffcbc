// Test-side writers of the run-coded sprite formats: SGP (format 14), SAF
// (30), SF2 (31) and xbm with its groups (50). They write exactly what
// they are told (run codes, tile numbers, table offsets), so tests can
// build both well-formed and damaged files; the encoders on top turn
// pictures into well-formed run codes. Layouts: codecs/sprite/*.h.
#pragma once

#include <cstdint>
#include <vector>

#include "support/Drawing.h"

namespace zentrova::testkit {

using SpriteBytes = std::vector<uint8_t>;

// --- SGP ---------------------------------------------------------------

// The run codes of one SGP row, appended in order.
class SgpRow {
 public:
  // Operation 0 (or 3, 4): one pixel per colour.
  SgpRow& Colours(const std::vector<uint16_t>& colours, uint8_t op = 0);
  // Operation 1: n transparent pixels.
  SgpRow& Transparent(uint16_t n);
  // Operation 2: colours, each with its own transparency level.
  SgpRow& Translucent(const std::vector<uint16_t>& colours, const std::vector<uint8_t>& levels);
  // Operation 5: n pixels of one colour.
  SgpRow& Fill(uint16_t n, uint16_t colour);
  // Operation 6: colours sharing one transparency level.
  SgpRow& SameLevel(uint8_t level, const std::vector<uint16_t>& colours);
  // Operation 7: n pixels of one colour at one transparency level.
  SgpRow& FillTranslucent(uint16_t n, uint16_t colour, uint8_t level);
  // Any operation byte and count, then raw data.
  SgpRow& Raw(uint8_t op, uint16_t n, const std::vector<uint8_t>& data = {});

  const SpriteBytes& bytes() const { return bytes_; }

 private:
  SpriteBytes bytes_;
};

// The 13-byte header and the rows, each behind its byte count.
SpriteBytes WriteSgp(uint16_t width, uint16_t height, const std::vector<SgpRow>& rows);

// A picture as SGP rows: alpha 0 is transparent (op 1), alpha 255 opaque
// 5-6-5 (op 5 for runs of three or more equal colours, op 0 otherwise),
// anything else a 5-6-5 colour premultiplied by its opacity with the
// transparency level 31 - alpha x 31 / 255 (op 7 for equal neighbours, op
// 6 for runs of one level, op 2 otherwise).
SpriteBytes EncodeSgp(const RgbaCanvas& canvas);

// --- Tiles of SAF and SF2 ------------------------------------------------

// 16-bit tile codes for tile pixels given row by row: -1 transparent,
// otherwise a 5-5-5 colour. Transparent pixels at the end are left out;
// `endCode` appends the end code 0x00.
SpriteBytes EncodeTile16(const std::vector<int32_t>& pixels, bool endCode = true);
// 8-bit tile codes for palette indices given row by row, -1 transparent;
// pairs of (transparent, index) repeated use kind 1.
SpriteBytes EncodeTile8(const std::vector<int>& indices);

struct TiledSpriteFrame {
  uint16_t columns = 0;
  uint16_t rows = 0;
  uint32_t width = 0;  // SF2 only: the frame's size (0: the grid's)
  uint32_t height = 0;
  std::vector<uint16_t> tiles;  // columns x rows tile numbers
};

struct TiledSprite {
  uint8_t version = 5;  // SAF only: 5 or 6
  uint16_t tileWidth = 0;
  uint16_t tileHeight = 0;
  std::vector<SpriteBytes> tiles;  // each tile's codes
  std::vector<TiledSpriteFrame> frames;
  // SF2 only: pack the tables and tiles as a zlib stream, and the extra
  // bytes (zeros) after the last tile that the packed region holds.
  bool packed = false;
  uint32_t extra = 0;
};

// Header, frame table, frame records, tile table and tile data, in that
// order. The SAF header is 52 bytes, the SF2 header 60.
SpriteBytes WriteSaf(const TiledSprite& sprite);
SpriteBytes WriteSf2(const TiledSprite& sprite);

// Header offsets of the fields tests change.
inline constexpr uint32_t kSafFrameTableField = 24;
inline constexpr uint32_t kSafTileTableField = 34;
inline constexpr uint32_t kSf2ExtraField = 56;

// --- xbm ---------------------------------------------------------------

struct XbmSprite {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t form = 0x1010;  // low 16 bits of the flags
  uint32_t key = 0xF81F;
  bool runColours = false;
  std::vector<int32_t> colours;  // width x height, -1 transparent (run-coded only)
  enum class Alpha : uint8_t { kNone, kPlain, kRun } alpha = Alpha::kNone;
  std::vector<int> alphas;  // width x height; run-coded: -1 leaves the pixel's alpha alone
};

SpriteBytes WriteXbm(const XbmSprite& sprite);
// "xbmgroup", the member count, the member offsets, then the members.
SpriteBytes WriteXbmGroup(const std::vector<SpriteBytes>& members);

}  // namespace zentrova::testkit
