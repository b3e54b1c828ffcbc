// CLSPicRaw: the headerless raw pictures of the KOEI LS packages. Each
// entry of the package (one picture per entry) holds bare pixels:
//
//   entry:  rows of width x bits / 8 bytes, no header, no row padding;
//           height = unpacked size / row bytes (rounded down); bytes after
//           the last whole row are not shown (and are kept by an import)
//
// The width comes from a support file (the picture factory supplies it):
//
//   CLSPicRaw8 and its games, 8 bytes per picture i (little-endian):
//     0   u32 width
//     4   u32 palette number (the entry of the game's palette file)
//   CLSPicRaw16, 4 bytes per picture i:
//     0   u32 width
//
// Only whole records are read, at most one per picture; a picture without
// one (no support file, or a short one) has width 64 and palette number 0.
//
// Loading: the entry is read whole; a class may first turn its stored
// form into packed pixels (StoredToShown: the bit planes of the YinJie
// tiles) and then lay tiles out as an image (TileSize, RearrangeTiles.h);
// the rows are handed out padded to the frame stride, top-down unless the
// class stores them bottom-up (StoredTopDown). A width of 0, a width whose
// rows hold no whole number of bytes (4 bits per pixel, odd width), an
// entry shorter than one row and sizes beyond the frame limits give 17.
//
// Import: an image of the picture's size and depth whose rows are a
// multiple of 4 bytes (43 otherwise) replaces the picture's rows. The
// package is laid out anew with the entry plain at its unpacked size; the
// entry's old bytes are read before that, and the new entry is the old one
// with the picture's rows replaced (in the shown form, then turned back
// into the stored form), so bytes past the last row, and the parts of a
// tile block outside the picture, keep what the game stored there.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/koei/KoeiPalette.h"
#include "formats/koei/LsPicBase.h"

namespace zentrova {

// The width a picture has without a support record.
inline constexpr uint32_t kLsRawDefaultWidth = 64;
inline constexpr uint32_t kLsRaw8RecordBytes = 8;
inline constexpr uint32_t kLsRaw16RecordBytes = 4;

class CLSPicRaw : public CLSPicBase {
 public:
  bool SupportsImport() override { return true; }
  // widths[picture], for a picture below the count, frame 0, an open
  // package and a width record.
  int GetFrameWidth(uint32_t picture, int32_t frame, int32_t& width) override;
  // Unpacked size / row bytes under the same conditions; 0 (no height)
  // when a row holds no whole byte.
  int GetFrameHeight(uint32_t picture, int32_t frame, int32_t& height) override;
  // Flips the image to the stored row order and, for tiled pictures, lays
  // it out as tiles.
  bool PrepareImport(PixelBuffer& pixels, FrameHeader& header, const ImportEntry& entry) override;
  // Writes the whole entry: its old bytes with the picture's rows replaced.
  bool WriteImport(const uint8_t* pixels, const FrameHeader& header, const ImportEntry& entry) override;
  // Reads the old bytes of every entry to be replaced, then lays the
  // package out (CLSPicBase).
  bool CommitImports() override;

  // The load shared by the raw classes (see above).
  PixelBuffer LoadRawPicture(uint32_t picture, int32_t frame);

  std::vector<uint32_t> widths;
  std::vector<uint32_t> paletteNumbers;

 protected:
  // The stored form of a whole entry into the shown form, and back (both
  // in place). The base stores what it shows.
  virtual void StoredToShown(uint8_t* /*entry*/, uint64_t /*length*/) {}
  virtual void ShownToStored(uint8_t* /*entry*/, uint64_t /*length*/) {}
  // The tile size of a picture stored as tiles; false for image rows.
  virtual bool TileSize(uint32_t /*picture*/, uint32_t& /*tileWidth*/, uint32_t& /*tileHeight*/) { return false; }
  // False for a class whose rows are stored bottom-up.
  virtual bool StoredTopDown() { return true; }

  // pictureCount from the package, every width 64 and palette number 0,
  // then the records of the support file (`recordBytes` each: the width,
  // and with 8-byte records the palette number). False with 6 when the
  // support file cannot be read.
  bool ReadWidthRecords(CAbstractFile* supportFile, uint32_t recordBytes);

 private:
  // The picture's row bytes at the current bit count (0 when a row holds
  // no whole byte).
  uint64_t RowBytes(uint32_t picture) const;

  // Old entry bytes, per picture, read by CommitImports.
  std::map<uint32_t, std::vector<uint8_t>> keptEntries_;
};

// 8 bits per pixel, 8-byte support records.
class CLSPicRaw8 : public CLSPicRaw {
 public:
  int Init(CAbstractFile* supportFile) override;
};

// 16 bits per pixel (5-5-5), 4-byte support records.
class CLSPicRaw16 : public CLSPicRaw {
 public:
  int Init(CAbstractFile* supportFile) override;
};

}  // namespace zentrova
