/*
 * Builds byte images of run-coded sprite files for tests, all multi-byte values little-endian.
 * SgpRow collects one row's operation bytes, WriteSgp puts the rows behind a header, and EncodeSgp
 * turns a canvas into rows through ToSgpPixel and EncodeSgpRow. The tile encoders make code
 * streams that tests place in a TiledSprite, which WriteSaf and WriteSf2 lay out through the
 * shared WriteTiledBody; WriteSf2 can also zlib-pack that body. WriteXbm builds an alpha and a
 * colour section, plain or row-run-coded behind per-row offset tables, and WriteXbmGroup puts
 * members behind an offset table.
 */
#include "support/SpriteWriters.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/ByteReader.h"

namespace zentrova::testkit {

namespace {

// Appends the low 16 bits of v, low byte first; higher bits are dropped.
void PutU16(SpriteBytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Appends all four bytes of v, least significant first.
void PutU32(SpriteBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// These overwrite bytes already present at `at`, unlike PutU16/PutU32, which append, so `out` must
// already reach at + 2 or at + 4.
void SetU16(SpriteBytes& out, size_t at, uint32_t v) { StoreU16le(&out[at], static_cast<uint16_t>(v)); }
void SetU32(SpriteBytes& out, size_t at, uint32_t v) { StoreU32le(&out[at], v); }

// Throws std::length_error above 0xFFFFFFFF, so a length never wraps silently when it is narrowed
// to 32 bits.
uint32_t Size32(size_t n) {
  if (n > 0xFFFFFFFFu) throw std::length_error("sprite larger than 4 GiB");
  return static_cast<uint32_t>(n);
}

// --- SGP pixels ---

enum class SgpKind : uint8_t { kTransparent, kOpaque, kTranslucent };

// operator== compares kind, colour and level together, so SameRun groups only pixels that would
// produce identical codes.
struct SgpPixel {
  SgpKind kind = SgpKind::kTransparent;
  uint16_t colour = 0;
  uint8_t level = 0;
  bool operator==(const SgpPixel&) const = default;
};

SgpPixel ToSgpPixel(const Rgba& p) {
  // Opacity d in 0..31, rounded; the colour is premultiplied by d / 31 and
  // rounded down, so that the decoder's division never passes a
  // component's range.
  const uint32_t d = (uint32_t{p.a} * 31 + 127) / 255;
  // Alpha 0 to 4 rounds to d 0; for example a = 4 gives (124 + 127) / 255 = 0, which is a
  // transparent pixel with colour and level 0.
  if (d == 0) return {};
  const uint32_t r = p.r >> 3;
  const uint32_t g = p.g >> 2;
  const uint32_t b = p.b >> 3;
  // Alpha 251 to 255 gives d 31, since 251 * 31 + 127 = 7908 and 7908 / 255 = 31; the pixel is
  // plain 5-6-5 with level 0.
  if (d == 31) return {SgpKind::kOpaque, static_cast<uint16_t>(r << 11 | g << 5 | b), 0};
  const uint32_t pr = r * d / 31;
  const uint32_t pg = g * d / 31;
  const uint32_t pb = b * d / 31;
  // For example, a = 128 gives d = 4095 / 255 = 16 and level 15; red 255 becomes 31, then 31 * 16
  // / 31 = 16.
  return {SgpKind::kTranslucent, static_cast<uint16_t>(pr << 11 | pg << 5 | pb), static_cast<uint8_t>(31 - d)};
}

// Length of the run of pixels equal to row[i] (at most `limit`).
size_t SameRun(const std::vector<SgpPixel>& row, size_t i, size_t limit) {
  // When i is inside the row and limit > 0, the result is at least 1, because row[i] always equals
  // itself.
  size_t j = i;
  while (j < row.size() && j - i < limit && row[j] == row[i]) ++j;
  return j - i;
}

// Length of the run of translucent pixels at row[i]'s level (at most 2).
size_t LevelRun(const std::vector<SgpPixel>& row, size_t i) {
  // Returns 0 if row[i] itself is not translucent; callers only need to know whether the count
  // reaches 2.
  size_t j = i;
  while (j < row.size() && j - i < 2 && row[j].kind == SgpKind::kTranslucent && row[j].level == row[i].level) ++j;
  return j - i;
}

// Chooses greedily at each position: a transparent run gives op 1, three or more equal opaque
// pixels give op 5, and other opaque pixels give op 0. For translucent pixels, an equal pair gives
// op 7, a same-level pair gives op 6, and anything else gives op 2.
void EncodeSgpRow(const std::vector<SgpPixel>& row, SgpRow& out) {
  size_t i = 0;
  while (i < row.size()) {
    const SgpPixel& p = row[i];
    // The cap keeps counts within the 16-bit field; a longer run is split over successive
    // operations.
    const size_t same = SameRun(row, i, 0xFFFF);
    if (p.kind == SgpKind::kTransparent) {
      out.Transparent(static_cast<uint16_t>(same));
      i += same;
    } else if (p.kind == SgpKind::kOpaque) {
      if (same >= 3) {
        out.Fill(static_cast<uint16_t>(same), p.colour);
        i += same;
        continue;
      }
      std::vector<uint16_t> colours;
      // Stops before a run of three equal opaque pixels so that the next pass codes it as op 5.
      // For example, A B C C C gives op 0 [A, B], then op 5 with 3 × C.
      while (i < row.size() && row[i].kind == SgpKind::kOpaque && (colours.empty() || SameRun(row, i, 3) < 3)) {
        colours.push_back(row[i++].colour);
      }
      out.Colours(colours);
    } else if (same >= 2) {
      out.FillTranslucent(static_cast<uint16_t>(same), p.colour, p.level);
      i += same;
    } else if (LevelRun(row, i) >= 2) {
      // One level for several different colours: op 6.
      std::vector<uint16_t> colours;
      // Stops at a pair of equal pixels, leaving them to op 7. For example, X Y Y at one level
      // gives op 6 [X], then op 7 with 2 × Y.
      while (i < row.size() && row[i].kind == SgpKind::kTranslucent && row[i].level == p.level &&
             (colours.empty() || SameRun(row, i, 2) < 2)) {
        colours.push_back(row[i++].colour);
      }
      out.SameLevel(p.level, colours);
    } else {
      // Mixed levels: op 2, until a run that another operation codes better.
      std::vector<uint16_t> colours;
      std::vector<uint8_t> levels;
      // Also stops where two neighbours share a level, leaving them to op 6.
      while (i < row.size() && row[i].kind == SgpKind::kTranslucent &&
             (colours.empty() || (SameRun(row, i, 2) < 2 && LevelRun(row, i) < 2))) {
        colours.push_back(row[i].colour);
        levels.push_back(row[i].level);
        ++i;
      }
      out.Translucent(colours, levels);
    }
  }
}

}  // namespace

// --- SGP ---

SgpRow& SgpRow::Colours(const std::vector<uint16_t>& colours, uint8_t op) {
  // Layout: op byte, 16-bit count, then count 16-bit colours.
  bytes_.push_back(op);
  PutU16(bytes_, Size32(colours.size()));
  for (uint16_t c : colours) PutU16(bytes_, c);
  return *this;
}

SgpRow& SgpRow::Transparent(uint16_t n) { return Raw(1, n); }

// The levels follow all the colours as one block, one byte each; their number is not checked
// against the colours.
SgpRow& SgpRow::Translucent(const std::vector<uint16_t>& colours, const std::vector<uint8_t>& levels) {
  bytes_.push_back(2);
  PutU16(bytes_, Size32(colours.size()));
  for (uint16_t c : colours) PutU16(bytes_, c);
  bytes_.insert(bytes_.end(), levels.begin(), levels.end());
  return *this;
}

SgpRow& SgpRow::Fill(uint16_t n, uint16_t colour) {
  bytes_.push_back(5);
  PutU16(bytes_, n);
  PutU16(bytes_, colour);
  return *this;
}

// The count comes before the level byte.
SgpRow& SgpRow::SameLevel(uint8_t level, const std::vector<uint16_t>& colours) {
  bytes_.push_back(6);
  PutU16(bytes_, Size32(colours.size()));
  bytes_.push_back(level);
  for (uint16_t c : colours) PutU16(bytes_, c);
  return *this;
}

SgpRow& SgpRow::FillTranslucent(uint16_t n, uint16_t colour, uint8_t level) {
  bytes_.push_back(7);
  PutU16(bytes_, n);
  PutU16(bytes_, colour);
  bytes_.push_back(level);
  return *this;
}

// n is written as given, independent of data's length, so tests can build inconsistent rows.
SgpRow& SgpRow::Raw(uint8_t op, uint16_t n, const std::vector<uint8_t>& data) {
  bytes_.push_back(op);
  PutU16(bytes_, n);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

SpriteBytes WriteSgp(uint16_t width, uint16_t height, const std::vector<SgpRow>& rows) {
  // The header is these six bytes, height before width, then three zero bytes: 13 bytes in all.
  SpriteBytes out = {'S', 'G', 'P', 0x1A, 0x02, 0x09};
  PutU16(out, height);
  PutU16(out, width);
  out.insert(out.end(), 3, 0);
  for (const SgpRow& row : rows) {
    // Each row is preceded by its byte length in 16 bits.
    PutU16(out, Size32(row.bytes().size()));
    out.insert(out.end(), row.bytes().begin(), row.bytes().end());
  }
  return out;
}

SpriteBytes EncodeSgp(const RgbaCanvas& canvas) {
  std::vector<SgpRow> rows(static_cast<size_t>(canvas.height));
  // A single row buffer is reused; every element is overwritten for each y before the row is
  // encoded.
  std::vector<SgpPixel> row(static_cast<size_t>(canvas.width));
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) row[static_cast<size_t>(x)] = ToSgpPixel(canvas.At(x, y));
    EncodeSgpRow(row, rows[static_cast<size_t>(y)]);
  }
  return WriteSgp(static_cast<uint16_t>(canvas.width), static_cast<uint16_t>(canvas.height), rows);
}

// --- Tiles ---

SpriteBytes EncodeTile16(const std::vector<int32_t>& pixels, bool endCode) {
  SpriteBytes out;
  // Trailing transparent pixels are trimmed, so an all-transparent tile yields only the optional
  // end code.
  size_t end = pixels.size();
  while (end > 0 && pixels[end - 1] < 0) --end;
  size_t i = 0;
  const auto same = [&](size_t at) {
    size_t j = at;
    while (j < end && j - at < 64 && pixels[j] == pixels[at]) ++j;
    return j - at;
  };
  while (i < end) {
    const size_t n = same(i);
    if (pixels[i] < 0) {
      // A transparent run of n from 1 to 64 gives a single byte from 0x40 to 0x7F.
      out.push_back(static_cast<uint8_t>(0x40 + n - 1));
      i += n;
    } else if (n >= 2) {
      // A run of equal colours is coded as 0xC0 + n - 1, followed by the colour.
      out.push_back(static_cast<uint8_t>(0xC0 + n - 1));
      PutU16(out, static_cast<uint32_t>(pixels[i]));
      i += n;
    } else {
      size_t j = i;
      while (j < end && j - i < 64 && pixels[j] >= 0 && (j == i || same(j) < 2)) ++j;
      out.push_back(static_cast<uint8_t>(0x80 + (j - i) - 1));
      for (size_t k = i; k < j; ++k) PutU16(out, static_cast<uint32_t>(pixels[k]));
      i = j;
    }
  }
  // The end code is written after the trimming, so it follows the last non-transparent pixel.
  if (endCode) out.push_back(0x00);
  return out;
}

SpriteBytes EncodeTile8(const std::vector<int>& indices) {
  SpriteBytes out;
  const size_t end = indices.size();
  const auto same = [&](size_t at) {
    size_t j = at;
    while (j < end && j - at < 64 && indices[j] == indices[at]) ++j;
    return j - at;
  };
  size_t i = 0;
  while (i < end) {
    if (indices[i] < 0) {
      // Pairs of a transparent pixel and one index: kind 1.
      size_t pairs = 0;
      // Counts pairs of a transparent pixel followed by the same index as the first pair. For
      // example, -1 5 -1 5 -1 7 gives 0x41 5 for the two pairs, then the lone pair gives 0xC0,
      // then 0x80 7.
      while (pairs < 64 && i + 2 * pairs + 1 < end && indices[i + 2 * pairs] < 0 && indices[i + 2 * pairs + 1] >= 0 &&
             indices[i + 2 * pairs + 1] == indices[i + 1]) {
        ++pairs;
      }
      if (pairs >= 2) {
        out.push_back(static_cast<uint8_t>(0x40 | (pairs - 1)));
        out.push_back(static_cast<uint8_t>(indices[i + 1]));
        i += 2 * pairs;
        continue;
      }
      const size_t n = same(i);
      // A single transparent pixel, or an all-transparent run, gives kind 3, 0xC0 | (n - 1).
      out.push_back(static_cast<uint8_t>(0xC0 | (n - 1)));
      i += n;
      continue;
    }
    const size_t n = same(i);
    if (n >= 2) {
      // A run of equal indices gives kind 0: byte n - 1 and then the index, truncated to 8 bits.
      out.push_back(static_cast<uint8_t>(n - 1));
      out.push_back(static_cast<uint8_t>(indices[i]));
      i += n;
      continue;
    }
    size_t j = i;
    while (j < end && j - i < 64 && indices[j] >= 0 && (j == i || same(j) < 2)) ++j;
    out.push_back(static_cast<uint8_t>(0x80 | (j - i - 1)));
    for (size_t k = i; k < j; ++k) out.push_back(static_cast<uint8_t>(indices[k]));
    i = j;
  }
  return out;
}

namespace {

// Frame table, frame records, tile table and tile data, laid out from
// `base` on; returns the end offset of the tile data.
uint32_t WriteTiledBody(const TiledSprite& sprite, uint32_t base, bool sf2Records, SpriteBytes& body,
                        uint32_t& frameTable, uint32_t& tileTable) {
  // An SF2 record is columns and rows (4 bytes), width and height (8 bytes) and 12 zero bytes, 24
  // in all; SAF keeps only the first 4.
  const uint32_t recordHead = sf2Records ? 24 : 4;
  frameTable = base;
  // The first pass only computes offsets and the second writes bytes; both must follow the same
  // layout, or the tables point into the wrong places. Offsets start at `base`, so they count from
  // the file's start.
  uint32_t at = base + 4 * Size32(sprite.frames.size());
  std::vector<uint32_t> recordAt;
  for (const TiledSpriteFrame& f : sprite.frames) {
    recordAt.push_back(at);
    at += recordHead + 2 * Size32(f.tiles.size());
  }
  tileTable = at;
  at += 4 * Size32(sprite.tiles.size());
  std::vector<uint32_t> tileAt;
  for (const SpriteBytes& tile : sprite.tiles) {
    tileAt.push_back(at);
    at += Size32(tile.size());
  }
  for (uint32_t offset : recordAt) PutU32(body, offset);
  for (const TiledSpriteFrame& f : sprite.frames) {
    PutU16(body, f.columns);
    PutU16(body, f.rows);
    if (sf2Records) {
      // 0 takes the grid size; for example, 3 columns of 32-pixel tiles give 96.
      PutU32(body, f.width != 0 ? f.width : uint32_t{f.columns} * sprite.tileWidth);
      PutU32(body, f.height != 0 ? f.height : uint32_t{f.rows} * sprite.tileHeight);
      body.insert(body.end(), 12, 0);
    }
    for (uint16_t t : f.tiles) PutU16(body, t);
  }
  for (uint32_t offset : tileAt) PutU32(body, offset);
  for (const SpriteBytes& tile : sprite.tiles) body.insert(body.end(), tile.begin(), tile.end());
  return at;
}

}  // namespace

SpriteBytes WriteSaf(const TiledSprite& sprite) {
  // The 52-byte header starts as zeros; the counts are written as 16-bit values at 22 and 32.
  SpriteBytes out(52, 0);
  std::memcpy(out.data(), "SAF", 3);
  out[3] = sprite.version;
  SetU16(out, 7, sprite.tileWidth);
  SetU16(out, 9, sprite.tileHeight);
  SetU16(out, 22, Size32(sprite.frames.size()));
  SetU16(out, 32, Size32(sprite.tiles.size()));
  uint32_t frameTable = 0;
  uint32_t tileTable = 0;
  SpriteBytes body;
  const uint32_t end = WriteTiledBody(sprite, 52, false, body, frameTable, tileTable);
  SetU32(out, kSafFrameTableField, frameTable);
  SetU32(out, kSafTileTableField, tileTable);
  // The end offset of the tile data goes at 44.
  SetU32(out, 44, end);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

SpriteBytes WriteSf2(const TiledSprite& sprite) {
  constexpr uint32_t kStart = 60;  // the packed region starts after the header
  SpriteBytes out(kStart, 0);
  std::memcpy(out.data(), "SF2\x05", 4);
  SetU16(out, 7, sprite.tileWidth);
  SetU16(out, 9, sprite.tileHeight);
  // 'o' at 11 marks the region as packed.
  out[11] = sprite.packed ? 'o' : 0;
  SetU32(out, 22, kStart);
  SetU16(out, 30, Size32(sprite.frames.size()));
  SetU16(out, 40, Size32(sprite.tiles.size()));
  uint32_t frameTable = 0;
  uint32_t tileTable = 0;
  SpriteBytes region;
  const uint32_t end = WriteTiledBody(sprite, kStart, true, region, frameTable, tileTable);
  // The extra zeros are appended after `end` is computed, so `end` excludes them; their count is
  // stored separately at kSf2ExtraField.
  region.insert(region.end(), sprite.extra, 0);
  SetU32(out, 32, frameTable);
  SetU32(out, 42, tileTable);
  SetU32(out, 52, end);
  SetU32(out, kSf2ExtraField, sprite.extra);
  if (!sprite.packed) {
    out.insert(out.end(), region.begin(), region.end());
    return out;
  }
  // When packed, eight fixed bytes follow the header, then the zlib stream.
  out.insert(out.end(), {'u', 'n', 'u', 's', 'e', 'd', 0, 0});
  // compressBound gives the worst-case size; compress replaces packedLength with the actual size,
  // and only that many bytes are copied.
  uLongf packedLength = compressBound(static_cast<uLong>(region.size()));
  SpriteBytes packed(packedLength);
  if (compress(packed.data(), &packedLength, region.data(), static_cast<uLong>(region.size())) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packedLength));
  return out;
}

// --- xbm ---

SpriteBytes WriteXbm(const XbmSprite& sprite) {
  const uint32_t w = sprite.width;
  const uint32_t h = sprite.height;
  // Indexes row by row as y * w + x, so the value vector must hold w × h entries.
  const auto pixel = [&](const auto& values, uint32_t x, uint32_t y) { return values[size_t{y} * w + x]; };

  SpriteBytes alpha;
  if (sprite.alpha == XbmSprite::Alpha::kPlain) {
    // Plain alpha is one byte per entry, with -1 stored as 0.
    for (int a : sprite.alphas) alpha.push_back(static_cast<uint8_t>(a < 0 ? 0 : a));
  } else if (sprite.alpha == XbmSprite::Alpha::kRun) {
    // Run form: a table of h 32-bit offsets comes first, each set to where that row's runs start
    // within the alpha section.
    alpha.assign(size_t{4} * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
      SetU32(alpha, size_t{4} * y, Size32(alpha.size()));
      uint32_t x = 0;
      bool literal = false;
      // Runs alternate, skipped pixels first, so a row beginning with a set alpha starts with a
      // zero count. For example, [-1, 7, 9] gives 01 00, then 02 00 07 09.
      while (x < w) {
        uint32_t n = 0;
        while (x + n < w && (pixel(sprite.alphas, x + n, y) >= 0) == literal) ++n;
        PutU16(alpha, n);
        if (literal) {
          for (uint32_t i = 0; i < n; ++i) alpha.push_back(static_cast<uint8_t>(pixel(sprite.alphas, x + i, y)));
        }
        x += n;
        literal = !literal;
      }
    }
  }

  SpriteBytes colours;
  if (!sprite.runColours) {
    for (int32_t c : sprite.colours) PutU16(colours, static_cast<uint32_t>(c < 0 ? 0 : c));
  } else {
    colours.assign(size_t{4} * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
      SetU32(colours, size_t{4} * y, Size32(colours.size()));
      uint32_t x = 0;
      bool coloured = false;
      while (x < w) {
        uint32_t n = 0;
        while (x + n < w && (pixel(sprite.colours, x + n, y) >= 0) == coloured) ++n;
        // Colour run counts are in bytes (2 per colour), while alpha run counts are in pixels.
        PutU16(colours, 2 * n);
        if (coloured) {
          for (uint32_t i = 0; i < n; ++i) PutU16(colours, static_cast<uint32_t>(pixel(sprite.colours, x + i, y)));
        }
        x += n;
        coloured = !coloured;
      }
    }
  }

  SpriteBytes out(64, 0);
  std::memcpy(out.data(), "xbm", 3);
  SetU32(out, 20, w);
  SetU32(out, 24, h);
  // The low 16 bits hold `form`; bit 16 marks run-coded colours.
  SetU32(out, 28, uint32_t{sprite.form} | (sprite.runColours ? 0x10000u : 0u));
  SetU32(out, 32, sprite.key);
  // The run form adds bit 24 to the plain form's bit 0.
  const uint32_t alphaFlags = sprite.alpha == XbmSprite::Alpha::kNone    ? 0
                              : sprite.alpha == XbmSprite::Alpha::kPlain ? 0x00000001u
                                                                         : 0x01000001u;
  SetU32(out, 36, alphaFlags);
  // The alpha section size is stored only for the run form; it is 0 otherwise.
  SetU32(out, 40, sprite.alpha == XbmSprite::Alpha::kRun ? Size32(alpha.size()) : 0);
  // The layout is the 64-byte header, then the alpha section, then the colour section.
  out.insert(out.end(), alpha.begin(), alpha.end());
  out.insert(out.end(), colours.begin(), colours.end());
  return out;
}

SpriteBytes WriteXbmGroup(const std::vector<SpriteBytes>& members) {
  SpriteBytes out(24, 0);
  std::memcpy(out.data(), "xbmgroup", 8);
  SetU32(out, 16, Size32(members.size()));
  // Offsets count from the group's start; for example, two members of 100 and 50 bytes give 32 and
  // 132.
  uint32_t at = 24 + 4 * Size32(members.size());
  for (const SpriteBytes& m : members) {
    PutU32(out, at);
    at += Size32(m.size());
  }
  for (const SpriteBytes& m : members) out.insert(out.end(), m.begin(), m.end());
  return out;
}

}  // namespace zentrova::testkit
