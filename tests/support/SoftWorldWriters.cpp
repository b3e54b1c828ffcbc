/*
 * Builds Soft-World test files as little-endian bytes. Eagle packages and JY pairs both use
 * Concatenated and Ends: the pictures go back to back, and each one's end is counted from the
 * first picture's first byte. HeroDiskWriter grows a sector area of 256-byte sectors (252 data
 * bytes, then a u32 next-sector offset) and a table of 8-byte records. Image or WriteTo then
 * places that table at kHeroDiskDirectoryAt. The JY sprite and HERODISK row writers split each row
 * into skip/draw pairs of at most 255.
 */
#include "support/SoftWorldWriters.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace zentrova::testkit {

namespace {

constexpr uint32_t kSector = 256;
constexpr uint32_t kSectorData = 252;

void PutU16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void StoreU32(Bytes& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Running totals of the sizes: pictures of 10 and 5 bytes give 10 and 15, and no pictures give an
// empty list.
std::vector<uint32_t> Ends(const std::vector<Bytes>& pictures) {
  std::vector<uint32_t> ends;
  uint32_t end = 0;
  for (const Bytes& picture : pictures) {
    end += static_cast<uint32_t>(picture.size());
    ends.push_back(end);
  }
  return ends;
}

Bytes Concatenated(const std::vector<Bytes>& pictures) {
  Bytes out;
  for (const Bytes& picture : pictures) out.insert(out.end(), picture.begin(), picture.end());
  return out;
}

}  // namespace

// The head is the bytes 0xE0 to 0xEF. The count is written as a u16, so only its low 16 bits
// survive.
Bytes WriteEaglePackage(const std::vector<Bytes>& entries) {
  Bytes out(16, 0);
  for (size_t k = 0; k < out.size(); ++k) out[k] = static_cast<uint8_t>(0xE0 + k);
  const Bytes data = Concatenated(entries);
  out.insert(out.end(), data.begin(), data.end());
  for (uint32_t end : Ends(entries)) PutU32(out, end);
  PutU16(out, static_cast<uint32_t>(entries.size()));
  return out;
}

Bytes EagleWpEntry(uint16_t width, uint16_t height, const Bytes& indices) {
  Bytes out;
  PutU16(out, width);
  PutU16(out, height);
  out.insert(out.end(), indices.begin(), indices.end());
  return out;
}

// Header: width, height and a fixed u32. Each row follows as a length byte and then its items.
Bytes WriteJySprite(uint16_t width, uint16_t height, const std::vector<int>& pixels) {
  Bytes out;
  PutU16(out, width);
  PutU16(out, height);
  PutU32(out, 0x5A5A5A5A);
  for (uint32_t y = 0; y < height; ++y) {
    Bytes items;
    uint32_t x = 0;
    while (x < width) {
      uint32_t skip = 0;
      while (x + skip < width && pixels[y * width + x + skip] < 0 && skip < 255) ++skip;
      uint32_t draw = 0;
      while (x + skip + draw < width && pixels[y * width + x + skip + draw] >= 0 && draw < 255) ++draw;
      // A row that ends in undrawn pixels leaves them out.
      if (draw == 0 && x + skip == width) break;
      // For example, the row {-1, -1, 5, 6} gives items 2, 2, 5, 6 and length byte 4. A skip that
      // is cut at 255 with nothing drawn still writes a pair with draw 0.
      items.push_back(static_cast<uint8_t>(skip));
      items.push_back(static_cast<uint8_t>(draw));
      for (uint32_t k = 0; k < draw; ++k) items.push_back(static_cast<uint8_t>(pixels[y * width + x + skip + k]));
      x += skip + draw;
    }
    if (items.size() > 255) throw std::length_error("a sprite row needs more than 255 bytes of items");
    out.push_back(static_cast<uint8_t>(items.size()));
    out.insert(out.end(), items.begin(), items.end());
  }
  return out;
}

Bytes U32List(const std::vector<uint32_t>& values) {
  Bytes out;
  for (uint32_t v : values) PutU32(out, v);
  return out;
}

JyPair WriteJyGrp(const std::vector<Bytes>& pictures) { return {Concatenated(pictures), U32List(Ends(pictures))}; }

JyPair WriteJyMap(const std::vector<Bytes>& pictures) {
  std::vector<uint32_t> ends = Ends(pictures);
  // Appended after the ends, so the index holds one more u32 than there are pictures.
  ends.push_back(0xDEADBEEF);
  return {Concatenated(pictures), U32List(ends)};
}

Bytes WriteMmapCol(const std::vector<uint8_t>& sixBitRgb) {
  // Shorter input is padded with zeros to 768 bytes (256 colours), and longer input is cut.
  Bytes out = sixBitRgb;
  out.resize(768, 0);
  return out;
}

Bytes SampleMmapCol(int twinOf, int twin) {
  Bytes rgb(768);
  for (int k = 0; k < 256; ++k) {
    rgb[3 * k] = static_cast<uint8_t>(k % 64);
    rgb[3 * k + 1] = static_cast<uint8_t>((k / 4) % 64);
    rgb[3 * k + 2] = static_cast<uint8_t>(63 - k % 64);
  }
  // Copies only when both indices are in 0..255, so the defaults of -1 leave the table unchanged.
  if (twin >= 0 && twin < 256 && twinOf >= 0 && twinOf < 256) {
    std::copy_n(rgb.begin() + 3 * twinOf, 3, rgb.begin() + 3 * twin);
  }
  return WriteMmapCol(rgb);
}

// Reserving the first sector makes the first NewSector call return 256.
HeroDiskWriter::HeroDiskWriter() : sectors_(kSector, 0) {}  // offset 0 is never an entry

uint32_t HeroDiskWriter::NewSector() {
  const auto at = static_cast<uint32_t>(sectors_.size());
  sectors_.resize(sectors_.size() + kSector, 0);
  return at;
}

uint32_t HeroDiskWriter::AddChain(const Bytes& data, bool reversed) {
  // At least one sector even for empty data. 600 bytes need 3 sectors, filled with 252, 252 and 96
  // bytes.
  const size_t count = std::max<size_t>(1, (data.size() + kSectorData - 1) / kSectorData);
  std::vector<uint32_t> chain(count);
  for (size_t k = 0; k < count; ++k) chain[k] = NewSector();
  // Sectors are taken at ascending offsets. Reversing makes the chain run from the highest offset
  // down, and chain[0], the value returned, is then the last sector taken.
  if (reversed) std::reverse(chain.begin(), chain.end());
  for (size_t k = 0; k < count; ++k) {
    const size_t from = k * kSectorData;
    // The inner min keeps the subtraction from wrapping when from lies past the end of the data.
    const size_t take = std::min<size_t>(kSectorData, data.size() - std::min(data.size(), from));
    std::copy_n(data.begin() + static_cast<ptrdiff_t>(from), take, sectors_.begin() + chain[k]);
    // The last sector points at a sector of its own chain's start: never
    // followed when the size is right.
    StoreU32(sectors_, chain[k] + kSectorData, k + 1 < count ? chain[k + 1] : 0xFFFFFF00u);
  }
  return chain[0];
}

void HeroDiskWriter::SetRecord(uint32_t index, uint32_t offset, uint32_t size) {
  // Compared in 64 bits so that 8 * (index + 1) cannot wrap. Skipped records stay zero, and
  // nextRecord_ moves past the highest index set, so AddEntry after SetRecord(5, ...) uses record
  // 6.
  if (records_.size() < 8 * (uint64_t{index} + 1)) records_.resize(8 * (size_t{index} + 1), 0);
  StoreU32(records_, 8 * size_t{index}, offset);
  StoreU32(records_, 8 * size_t{index} + 4, size);
  nextRecord_ = std::max(nextRecord_, index + 1);
}

uint32_t HeroDiskWriter::AddEntry(const Bytes& data, bool reversed) {
  const uint32_t record = nextRecord_;
  SetRecord(record, AddChain(data, reversed), static_cast<uint32_t>(data.size()));
  return record;
}

void HeroDiskWriter::SetNext(uint32_t sector, uint32_t next) { StoreU32(sectors_, sector + kSectorData, next); }

Bytes HeroDiskWriter::Image() const {
  // The sector area must end at or before the directory. The bytes in between stay zero, and the
  // image ends with the last record.
  if (sectors_.size() > kHeroDiskDirectoryAt) throw std::length_error("sectors reach the directory");
  Bytes out(kHeroDiskDirectoryAt + records_.size(), 0);
  std::copy(sectors_.begin(), sectors_.end(), out.begin());
  std::copy(records_.begin(), records_.end(), out.begin() + static_cast<ptrdiff_t>(kHeroDiskDirectoryAt));
  return out;
}

bool HeroDiskWriter::WriteTo(const std::string& path) const {
  // Reports the same overflow as false instead of throwing. The result reflects the stream state
  // after both writes.
  if (sectors_.size() > kHeroDiskDirectoryAt) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(sectors_.data()), static_cast<std::streamsize>(sectors_.size()));
  file.seekp(static_cast<std::streamoff>(kHeroDiskDirectoryAt));
  file.write(reinterpret_cast<const char*>(records_.data()), static_cast<std::streamsize>(records_.size()));
  return static_cast<bool>(file);
}

// 16 bytes: width, height, a fixed u32, the kind (1 for palette entries, 0x19700328 for 555
// entries here), then another fixed u32.
Bytes HeroHead(uint16_t width, uint16_t height, uint32_t kind) {
  Bytes out;
  PutU16(out, width);
  PutU16(out, height);
  PutU32(out, 0x11223344);
  PutU32(out, kind);
  PutU32(out, 0x55667788);
  return out;
}

Bytes EncodeHeroRuns(uint16_t width, uint16_t height, const Bytes& indices, bool literal) {
  Bytes out;
  for (uint32_t y = 0; y < height; ++y) {
    Bytes pairs;
    uint32_t x = 0;
    while (x < width) {
      uint32_t skip = 0;
      while (x + skip < width && indices[y * width + x + skip] == 0 && skip < 255) ++skip;
      uint32_t count = 0;
      while (x + skip + count < width && indices[y * width + x + skip + count] != 0 && count < 255) ++count;
      if (count == 0 && x + skip == width) break;
      // For example, the literal row {0, 0, 7, 9, 0} gives skip 2, count 2, indices 7 and 9. The
      // trailing 0 then ends the row, so the row is u16 4 followed by 2, 2, 7, 9; in mask mode it
      // is only 2, 2.
      pairs.push_back(static_cast<uint8_t>(skip));
      pairs.push_back(static_cast<uint8_t>(count));
      if (literal) {
        for (uint32_t k = 0; k < count; ++k) pairs.push_back(indices[y * width + x + skip + k]);
      }
      x += skip + count;
    }
    PutU16(out, static_cast<uint32_t>(pairs.size()));
    out.insert(out.end(), pairs.begin(), pairs.end());
  }
  return out;
}

Bytes HeroPaletteEntry(uint16_t width, uint16_t height, const std::vector<uint16_t>& colours, const Bytes& indices) {
  Bytes out = HeroHead(width, height, 1);
  // Always 256 colours: missing ones are written as 0 and extras are ignored.
  for (size_t k = 0; k < 256; ++k) PutU16(out, k < colours.size() ? colours[k] : 0);
  const Bytes runs = EncodeHeroRuns(width, height, indices, true);
  out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

Bytes Hero555Entry(uint16_t width, uint16_t height, const std::vector<uint16_t>& pixels) {
  Bytes out = HeroHead(width, height, 0x19700328);
  for (uint16_t p : pixels) PutU16(out, p);
  return out;
}

}  // namespace zentrova::testkit
