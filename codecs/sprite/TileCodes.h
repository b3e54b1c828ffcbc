// The tiles of the tiled sprites (SAF, format 30; SF2, format 31): their
// run codes, the tile table and the grid of tiles that makes a frame.
//
// 16-bit tile codes (SAF version 5, SF2), one control byte c:
//   0xC0-0xFF  a u16 colour follows: c - 0xBF pixels (1 to 64) of it
//   0x80-0xBF  c - 0x7F pixels (1 to 64), each a following u16 colour
//   0x40-0x7F  c - 0x3F transparent pixels (1 to 64)
//   0x00-0x3F  end of the tile
// Colours are 5-5-5 (Expand555, alpha 255).
//
// 8-bit tile codes (SAF version 6), one control byte b, n = (b & 0x3F) + 1,
// kind b >> 6; indices name entries of a 256-entry palette, each taken as
// a whole B,G,R,A pixel (its fourth byte is the alpha):
//   kind 0  one index        n pixels of that entry
//   kind 1  one index        n pairs: a transparent pixel, then the entry
//   kind 2  n indices        n pixels
//   kind 3  none             n transparent pixels
// There is no end code: a tile ends with its bytes.
//
// Tiles fill a tile-sized block left to right, top to bottom. Decoding a
// tile stops at its end code, when its bytes are used up, or when it has
// passed the last pixel of the block that lies inside the frame: runs are
// cut there, never written beyond the block or the frame, and a run whose
// colours are cut off by the end of the tile's bytes gives the pixels whose
// colours are there. Pixels no run reaches stay transparent (0).
//
// Tile table: tile count u32 offsets, tile k's data running from its
// offset to the offset of tile k + 1, the last tile's to the end offset of
// the sprite's header. A frame is a grid of columns x rows tiles, its list
// of u16 tile numbers row by row: entry r x columns + c fills the block
// whose top-left corner is (c x tile width, r x tile height). A tile number
// at or beyond the tile count leaves its block transparent; a tile whose
// data ends before it begins, or lies outside the data, fails the decode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "picture/FrameHeader.h"

namespace zentrova {

class CAbstractFile;

// Where a tiled sprite's tables and tiles are read from: the file itself or
// a region inflated into memory. Offsets are those of the sprite's header.
class TiledSpriteData {
 public:
  TiledSpriteData() = default;
  TiledSpriteData(const TiledSpriteData&) = delete;
  TiledSpriteData& operator=(const TiledSpriteData&) = delete;
  virtual ~TiledSpriteData() = default;
  // `length` bytes at `offset`; throws DataError (with the offset and
  // `what`) when they do not lie inside the data. The span stays valid
  // until the next call.
  virtual std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length, const char* what) = 0;
  // Whether [offset, offset + length) lies inside the data.
  virtual bool Contains(uint64_t offset, uint64_t length) = 0;
};

// The bytes of a file (a window on the sprite), read on demand.
class FileSpriteData final : public TiledSpriteData {
 public:
  explicit FileSpriteData(CAbstractFile& file) : file_(file) {}
  std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length, const char* what) override;
  bool Contains(uint64_t offset, uint64_t length) override;

 private:
  CAbstractFile& file_;
  std::vector<uint8_t> scratch_;
};

// A region of the sprite held in memory, starting at offset `base`; every
// offset outside it fails.
class MemorySpriteData final : public TiledSpriteData {
 public:
  MemorySpriteData(uint64_t base, std::span<const uint8_t> region) : base_(base), region_(region) {}
  std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length, const char* what) override;
  bool Contains(uint64_t offset, uint64_t length) override;

 private:
  uint64_t base_;
  std::span<const uint8_t> region_;
};

// The part of one tile's block that lies inside the frame.
struct TileBlock {
  uint8_t* frame = nullptr;  // 32-bit top-down pixels, rows without padding
  uint64_t frameWidth = 0;   // pixels per frame row
  uint32_t left = 0;         // the block's top-left corner in the frame
  uint32_t top = 0;
  uint32_t tileWidth = 0;
  uint32_t tileHeight = 0;
  uint32_t visibleWidth = 0;   // at least 1, at most tileWidth
  uint32_t visibleHeight = 0;  // at least 1, at most tileHeight
};

// Decodes one tile's codes into its block. `budget` counts control bytes
// for the whole frame; false (nothing more decoded) when it runs out.
bool DecodeTile16(std::span<const uint8_t> codes, const TileBlock& block, uint64_t& budget);
bool DecodeTile8(std::span<const uint8_t> codes, const RGBQUAD* palette, const TileBlock& block, uint64_t& budget);

// One frame of a tiled sprite.
struct TiledFrame {
  uint32_t columns = 0;
  uint32_t rows = 0;
  uint32_t tileWidth = 0;
  uint32_t tileHeight = 0;
  uint64_t numbersOffset = 0;  // the columns x rows u16 tile numbers
  uint32_t tileCount = 0;
  uint32_t tileTableOffset = 0;
  uint32_t endOffset = 0;            // end of the last tile's data
  const RGBQUAD* palette = nullptr;  // 8-bit codes with this palette; none: 16-bit codes
};

// Draws the frame's tiles into `frame` (width x height 32-bit pixels,
// zero-filled). Only the tiles whose blocks reach into the frame are read.
// Throws DataError when a table or a tile's data is not inside the data,
// or when the tiles hold far more codes than the frame can use (more than
// 4 per pixel plus 4 Mi: only tiles much larger than their frame do).
void DrawTiledFrame(TiledSpriteData& data, const TiledFrame& tiled, uint8_t* frame, uint32_t width, uint32_t height);

}  // namespace zentrova
