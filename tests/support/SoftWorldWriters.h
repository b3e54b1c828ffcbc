// Test-side writers of the Soft-World classic files: the Eagle package and
// its "EAGLE.WP" pictures, the JY ".grp"/".idx" pairs, map files with their
// "DX" indexes, run-length sprites and "mmap.col", and HERODISK images
// (sector chains, directory records, 555 pictures, run images). Written
// from the format descriptions, not from the product's code; the tests,
// the table samples and the demo-folder tool share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentrova::testkit {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Eagle package: a 16-byte head, the entries, their end table and count.

Bytes WriteEaglePackage(const std::vector<Bytes>& entries);
// An "EAGLE.WP" entry: width, height, then the indices (top row first).
Bytes EagleWpEntry(uint16_t width, uint16_t height, const Bytes& indices);

// ---------------------------------------------------------------------------
// JY files.

// A sprite from its pixels (width x height, top row first): -1 is not
// drawn, 0 to 255 a palette index. Runs longer than 255 are split; a row
// whose items exceed 255 bytes throws std::length_error.
Bytes WriteJySprite(uint16_t width, uint16_t height, const std::vector<int>& pixels);

// u32 values, little-endian, one after the other.
Bytes U32List(const std::vector<uint32_t>& values);

struct JyPair {
  Bytes pictures;  // the ".grp" or map file
  Bytes index;     // its ".idx" or "DX" index
};
// The pictures one after the other; the index holds each one's end.
JyPair WriteJyGrp(const std::vector<Bytes>& pictures);
// The same for a map file: the ends, then one value that is not read.
JyPair WriteJyMap(const std::vector<Bytes>& pictures);

// "mmap.col" from 256 colours of 6-bit components (red, green, blue).
Bytes WriteMmapCol(const std::vector<uint8_t>& sixBitRgb);
// A sample "mmap.col": entry k = (k % 64, (k / 4) % 64, 63 - k % 64), all
// distinct, except that entry `twin` (when below 256) repeats entry
// `twinOf`.
Bytes SampleMmapCol(int twinOf = -1, int twin = -1);

// ---------------------------------------------------------------------------
// HERODISK.

inline constexpr uint64_t kHeroDiskDirectoryAt = 8388608;

// A disk image: the sector area from offset 0, and directory records that
// begin at 8,388,608 (the file ends after the last record written).
class HeroDiskWriter {
 public:
  HeroDiskWriter();
  // Puts the data in a chain of new sectors (in reverse file order when
  // `reversed`); returns the first sector's offset.
  uint32_t AddChain(const Bytes& data, bool reversed = false);
  // Sets directory record `index` (the directory grows to hold it).
  void SetRecord(uint32_t index, uint32_t offset, uint32_t size);
  // A chain entry in the next free record; returns the record number.
  uint32_t AddEntry(const Bytes& data, bool reversed = false);
  // The next-sector field of the sector at `sector`.
  void SetNext(uint32_t sector, uint32_t next);
  const Bytes& Sectors() const { return sectors_; }
  const Bytes& Records() const { return records_; }
  // The whole image in memory (about 8 MiB).
  Bytes Image() const;
  // Writes the image to a file, leaving the gap before the directory as a
  // hole where the file system allows.
  bool WriteTo(const std::string& path) const;

 private:
  uint32_t NewSector();
  Bytes sectors_;
  Bytes records_;
  uint32_t nextRecord_ = 0;
};

// The 16-byte head of an entry.
Bytes HeroHead(uint16_t width, uint16_t height, uint32_t kind);
// Rows in run form: each row's u16 count, then pairs (skip of index 0,
// count, and in literal mode the indices). In mask mode a pixel is drawn
// when not 0 (it shows as 255).
Bytes EncodeHeroRuns(uint16_t width, uint16_t height, const Bytes& indices, bool literal);
// A kind-1 entry: head, 256 u16 5-5-5 colours, then the run image.
Bytes HeroPaletteEntry(uint16_t width, uint16_t height, const std::vector<uint16_t>& colours, const Bytes& indices);
// A 16-bit 5-5-5 entry: head, then the pixels (rows top to bottom).
Bytes Hero555Entry(uint16_t width, uint16_t height, const std::vector<uint16_t>& pixels);

}  // namespace zentrova::testkit
