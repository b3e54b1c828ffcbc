// Tile codes, tile table and tile grid of the tiled sprites (layout in
// TileCodes.h).
#include "codecs/sprite/TileCodes.h"

#include <algorithm>
#include <string>

#include "core/ByteReader.h"
#include "core/Limits.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

// Fewest control bytes any frame may use, and how many more each of its
// pixels allows: well-formed tiles use at most one per pixel.
constexpr uint64_t kBaseBudget = uint64_t{4} << 20;
constexpr uint64_t kBudgetPerPixel = 4;

// Longest tile data read, unless the frame is larger still: a literal
// pixel costs at most 3 bytes.
constexpr uint64_t kBytesPerPixel = 3;

uint32_t PaletteValue(const RGBQUAD& q) {
  return uint32_t{q.rgbBlue} | uint32_t{q.rgbGreen} << 8 | uint32_t{q.rgbRed} << 16 | uint32_t{q.rgbReserved} << 24;
}

// The write position inside a tile's block: pixels go left to right, top
// to bottom over the whole tile, and only those inside the visible part
// reach the frame. Done once the position has passed the last visible
// pixel; nothing is written after that.
class TileCursor {
 public:
  explicit TileCursor(const TileBlock& block) : b_(block) {}

  bool Done() const { return y_ >= b_.visibleHeight || (y_ + 1 == b_.visibleHeight && x_ >= b_.visibleWidth); }

  void Skip(uint32_t n) {
    x_ += n;
    if (x_ >= b_.tileWidth) {
      y_ += x_ / b_.tileWidth;
      x_ %= b_.tileWidth;
    }
  }

  // Callers test Done() first: y_ is inside the visible rows.
  void Put(uint32_t value) {
    if (x_ < b_.visibleWidth) {
      const uint64_t at = (uint64_t{b_.top} + y_) * b_.frameWidth + b_.left + x_;
      StorePixel32(b_.frame + at * 4, value);
    }
    if (++x_ == b_.tileWidth) {
      x_ = 0;
      ++y_;
    }
  }

  void Fill(uint32_t n, uint32_t value) {
    for (uint32_t i = 0; i < n && !Done(); ++i) Put(value);
  }

 private:
  const TileBlock& b_;
  uint64_t x_ = 0;
  uint64_t y_ = 0;
};

// Offsets of the tile table and the end offset: where each tile's data
// lies.
class TileTable {
 public:
  TileTable(TiledSpriteData& data, uint64_t offset, uint32_t count, uint32_t end) : offset_(offset), end_(end) {
    const std::span<const uint8_t> table = data.Bytes(offset, uint64_t{count} * 4, "tile table");
    starts_.resize(count);
    for (uint32_t k = 0; k < count; ++k) starts_[k] = LoadU32le(table, size_t{k} * 4, offset);
  }

  uint32_t count() const { return static_cast<uint32_t>(starts_.size()); }

  // [begin, begin + length) of tile k (below the count).
  void Range(uint32_t k, uint64_t& begin, uint64_t& length) const {
    begin = starts_[k];
    const uint64_t end = k + 1 < starts_.size() ? starts_[k + 1] : end_;
    if (end < begin) {
      throw DataError(offset_ + uint64_t{k} * 4, "the data of tile " + std::to_string(k) + " ends before it begins");
    }
    length = end - begin;
  }

 private:
  uint64_t offset_;
  uint32_t end_;
  std::vector<uint32_t> starts_;
};

bool TakeBudget(uint64_t& budget) {
  if (budget == 0) return false;
  --budget;
  return true;
}

}  // namespace

bool FileSpriteData::Contains(uint64_t offset, uint64_t length) {
  return limits::RangeFits(offset, length, file_.GetSize64());
}

std::span<const uint8_t> FileSpriteData::Bytes(uint64_t offset, uint64_t length, const char* what) {
  if (!Contains(offset, length)) {
    throw DataError(offset, std::string(what) + " lies beyond the end of the data");
  }
  scratch_.resize(static_cast<size_t>(length));
  ReadExactAt(file_, offset, scratch_.data(), length);
  return scratch_;
}

bool MemorySpriteData::Contains(uint64_t offset, uint64_t length) {
  return offset >= base_ && limits::RangeFits(offset - base_, length, region_.size());
}

std::span<const uint8_t> MemorySpriteData::Bytes(uint64_t offset, uint64_t length, const char* what) {
  if (offset < base_) throw DataError(offset, std::string(what) + " lies before the packed region");
  if (!limits::RangeFits(offset - base_, length, region_.size())) {
    throw DataError(offset, std::string(what) + " lies beyond the end of the packed region");
  }
  return region_.subspan(static_cast<size_t>(offset - base_), static_cast<size_t>(length));
}

bool DecodeTile16(std::span<const uint8_t> codes, const TileBlock& block, uint64_t& budget) {
  TileCursor cursor(block);
  size_t p = 0;
  while (p < codes.size() && !cursor.Done()) {
    if (!TakeBudget(budget)) return false;
    const uint8_t c = codes[p++];
    if (c >= 0xC0) {
      if (codes.size() - p < 2) break;  // the colour is cut off by the tile's end
      cursor.Fill(c - 0xBFu, Expand555(LoadU16le(codes, p)));
      p += 2;
    } else if (c >= 0x80) {
      const uint32_t n = c - 0x7Fu;
      for (uint32_t i = 0; i < n && codes.size() - p >= 2 && !cursor.Done(); ++i, p += 2) {
        cursor.Put(Expand555(LoadU16le(codes, p)));
      }
    } else if (c >= 0x40) {
      cursor.Skip(c - 0x3Fu);
    } else {
      break;  // end of the tile
    }
  }
  return true;
}

bool DecodeTile8(std::span<const uint8_t> codes, const RGBQUAD* palette, const TileBlock& block, uint64_t& budget) {
  TileCursor cursor(block);
  size_t p = 0;
  while (p < codes.size() && !cursor.Done()) {
    if (!TakeBudget(budget)) return false;
    const uint8_t b = codes[p++];
    const uint32_t n = (b & 0x3Fu) + 1;
    switch (b >> 6) {
      case 0:
        if (p == codes.size()) return true;
        cursor.Fill(n, PaletteValue(palette[codes[p++]]));
        break;
      case 1: {
        if (p == codes.size()) return true;
        const uint32_t value = PaletteValue(palette[codes[p++]]);
        for (uint32_t i = 0; i < n && !cursor.Done(); ++i) {
          cursor.Skip(1);
          if (!cursor.Done()) cursor.Put(value);
        }
        break;
      }
      case 2:
        for (uint32_t i = 0; i < n && p < codes.size() && !cursor.Done(); ++i) {
          cursor.Put(PaletteValue(palette[codes[p++]]));
        }
        break;
      default:
        cursor.Skip(n);
        break;
    }
  }
  return true;
}

void DrawTiledFrame(TiledSpriteData& data, const TiledFrame& tiled, uint8_t* frame, uint32_t width, uint32_t height) {
  const uint64_t tw = tiled.tileWidth;
  const uint64_t th = tiled.tileHeight;
  if (tw == 0 || th == 0) return;  // tiles without pixels draw nothing
  // Only the cells whose blocks reach into the frame are read.
  const uint32_t columns = static_cast<uint32_t>(std::min<uint64_t>(tiled.columns, (uint64_t{width} + tw - 1) / tw));
  const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(tiled.rows, (uint64_t{height} + th - 1) / th));
  if (columns == 0 || rows == 0) return;
  const TileTable table(data, tiled.tileTableOffset, tiled.tileCount, tiled.endOffset);

  const uint64_t framePixels = uint64_t{width} * height;
  uint64_t budget = kBaseBudget + kBudgetPerPixel * framePixels;
  const uint64_t longestTile = std::max(limits::kMaxDecodedEntry, kBytesPerPixel * framePixels);
  std::vector<uint16_t> numbers(columns);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint64_t rowOffset = tiled.numbersOffset + 2 * uint64_t{r} * tiled.columns;
    const std::span<const uint8_t> row = data.Bytes(rowOffset, 2 * uint64_t{columns}, "tile numbers");
    for (uint32_t c = 0; c < columns; ++c) numbers[c] = LoadU16le(row, size_t{c} * 2, rowOffset);
    for (uint32_t c = 0; c < columns; ++c) {
      if (numbers[c] >= table.count()) continue;  // no such tile: the block stays transparent
      TileBlock block;
      block.frame = frame;
      block.frameWidth = width;
      block.left = static_cast<uint32_t>(c * tw);
      block.top = static_cast<uint32_t>(r * th);
      block.tileWidth = tiled.tileWidth;
      block.tileHeight = tiled.tileHeight;
      block.visibleWidth = static_cast<uint32_t>(std::min<uint64_t>(tw, width - block.left));
      block.visibleHeight = static_cast<uint32_t>(std::min<uint64_t>(th, height - block.top));
      uint64_t begin = 0;
      uint64_t length = 0;
      table.Range(numbers[c], begin, length);
      if (!data.Contains(begin, length)) {
        throw DataError(begin, "the data of tile " + std::to_string(numbers[c]) + " lies outside the data");
      }
      // More bytes than the visible rows could use are never read.
      const uint64_t useful = std::min(kBytesPerPixel * block.visibleHeight * tw + 16, longestTile);
      const std::span<const uint8_t> codes = data.Bytes(begin, std::min(length, useful), "tile data");
      const bool within = tiled.palette != nullptr ? DecodeTile8(codes, tiled.palette, block, budget)
                                                   : DecodeTile16(codes, block, budget);
      if (!within) throw DataError(begin, "the tiles hold far more codes than the frame can use");
    }
  }
}

}  // namespace zentrova
