/*
 * Builds KingSoft archive and picture files for tests. It covers PACK archives in two layouts, SPR
 * files and sprite entries with packed frames, frame lists, IMGV pictures, raw picture tables,
 * palettes and an NRV2B stream of literals only. Writers append to one growing byte vector and go
 * back to patch counts, table positions and record slots once the bytes those fields point at are
 * placed. Size32 checks every size stored in a 32-bit field. Archive blocks are LZO-packed with
 * test::LzoEncode when that saves space.
 */
#include "support/KingSoftWriters.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/ByteReader.h"
#include "support/LzoEncoder.h"

namespace zentrova::testkit {

namespace {

constexpr uint32_t kBlock = 65536;

void Put16(Bytes& out, uint32_t value) {
  const size_t at = out.size();
  out.resize(at + 2);
  StoreU16le(out.data() + at, static_cast<uint16_t>(value));
}

void Put32(Bytes& out, uint32_t value) {
  const size_t at = out.size();
  out.resize(at + 4);
  StoreU32le(out.data() + at, value);
}

void Append(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

uint32_t Size32(size_t size) {
  // Sizes from 4 GiB up do not fit the 32-bit fields, so they throw instead of wrapping.
  if (size > 0xFFFFFFFFu) throw std::length_error("more than 4 GiB");
  return static_cast<uint32_t>(size);
}

// Bits and bytes of an NRV2B stream: a bit byte is reserved at the end of
// the stream when the previous one is full, as the decoder fetches it.
class Nrv2bWriter {
 public:
  // used_ starts at 8, so the first bit reserves a bit byte, filled from the high bit down.
  // Example: Bit(1) then Byte(0x41) gives 0x80 0x41, and the ninth bit reserves a new byte after
  // 0x41.
  void Bit(uint32_t bit) {
    if (used_ == 8) {
      bitByte_ = out_.size();
      out_.push_back(0);
      used_ = 0;
    }
    if (bit != 0) out_[bitByte_] |= static_cast<uint8_t>(0x80 >> used_);
    ++used_;
  }
  void Byte(uint8_t value) { out_.push_back(value); }
  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
  size_t bitByte_ = 0;
  int used_ = 8;
};

}  // namespace

KingSoftPak WriteKingSoftPak(const std::vector<Bytes>& entries, const KingSoftPakOptions& options) {
  KingSoftPak pak;
  Bytes& out = pak.bytes;
  const auto count = Size32(entries.size());
  Append(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("PACK"), 4));
  // The AGE form adds 4 magic bytes and a method word, so records start at 16 rather than 8.
  if (options.ageForm) {
    Append(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("AGE"), 4));  // with its 0
    Put32(out, count);
    Put32(out, options.method);
  } else {
    Put32(out, count);
  }
  pak.recordsAt = Size32(out.size());
  // Records are 12 bytes (identifier, data offset, size), zero-filled here; an empty entry keeps
  // offset and size 0 and writes no data.
  out.resize(out.size() + size_t{12} * count);
  // Blocks are LZO-packed only with packBlocks and, in the AGE form, only with method 2.
  const bool packed = (!options.ageForm || options.method == 2) && options.packBlocks;

  for (uint32_t i = 0; i < count; ++i) {
    const Bytes& data = entries[i];
    // The record is addressed through out.data() on each pass because earlier entries' appends may
    // move the buffer.
    uint8_t* record = out.data() + pak.recordsAt + 12 * i;
    StoreU32le(record, options.identifier + i);
    if (data.empty()) {
      pak.dataAt.push_back(0);
      continue;
    }
    const auto at = Size32(out.size());
    pak.dataAt.push_back(at);
    record = out.data() + pak.recordsAt + 12 * i;
    StoreU32le(record + 4, at);
    StoreU32le(record + 8, Size32(data.size()));

    // The entry's offset points at a table of one 16-bit size per 64 KiB block, followed by the
    // blocks. Example: 70000 bytes make blocks of 65536 and 4464 and a 4-byte table.
    const size_t blocks = (data.size() + kBlock - 1) / kBlock;
    const size_t table = out.size();
    out.resize(table + 2 * blocks);
    for (size_t k = 0; k < blocks; ++k) {
      const std::span<const uint8_t> block(data.data() + k * kBlock,
                                           std::min<size_t>(kBlock, data.size() - k * kBlock));
      Bytes lzo;
      if (packed) lzo = test::LzoEncode(block);
      // A packed block is kept only when it is smaller than the raw one and its size fits 16 bits;
      // otherwise the raw block goes in and its slot stays 0 from the resize.
      if (packed && lzo.size() < block.size() && lzo.size() <= 0xFFFF) {
        StoreU16le(out.data() + table + 2 * k, static_cast<uint16_t>(lzo.size()));
        Append(out, lzo);
      } else {
        Append(out, block);  // size field 0: stored
      }
    }
  }
  return pak;
}

KingSoftOnlinePak WriteKingSoftOnlinePak(const std::vector<KingSoftOnlineEntry>& entries,
                                         const std::vector<size_t>& indexOrder) {
  KingSoftOnlinePak pak;
  Bytes& out = pak.bytes;
  Append(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("PACK"), 4));
  Put32(out, Size32(entries.size()));
  Put32(out, 0);  // index position, below
  for (const KingSoftOnlineEntry& entry : entries) {
    pak.dataAt.push_back(Size32(out.size()));
    Append(out, entry.stored);
  }
  pak.indexAt = Size32(out.size());
  // The data's end is patched into the placeholder at byte 8.
  StoreU32le(out.data() + 8, pak.indexAt);
  // indexOrder lists entry positions, so the index can be reordered; every value must be below
  // entries.size(). An empty order means 0, 1, 2 and so on.
  std::vector<size_t> order = indexOrder;
  if (order.empty()) {
    for (size_t i = 0; i < entries.size(); ++i) order.push_back(i);
  }
  for (const size_t i : order) {
    // Each index record is 16 bytes: 0x1000 plus the position, the data offset, then both size
    // fields as given.
    Put32(out, 0x1000 + Size32(i));  // identifier
    Put32(out, pak.dataAt[i]);
    Put32(out, entries[i].unpackedSize);
    Put32(out, entries[i].packedField);
  }
  return pak;
}

KingSoftOnlineEntry PlainOnlineEntry(const Bytes& data) {
  // Both the unpacked size and the packed field equal the data size.
  return KingSoftOnlineEntry{data, Size32(data.size()), Size32(data.size())};
}

Bytes Nrv2bLiteralStream(std::span<const uint8_t> data) {
  Nrv2bWriter writer;
  for (const uint8_t byte : data) {
    // Each literal is a 1 bit followed by the byte itself.
    writer.Bit(1);
    writer.Byte(byte);
  }
  // The end: a match whose offset code is 0x1000002 (1 and 24 more bits,
  // each followed by its stop bit), then the byte 0xFF.
  writer.Bit(0);
  constexpr uint32_t kEndCode = 0x1000002;
  // Only the low 24 bits of kEndCode are written, high to low; each is followed by 0 except the
  // last, which is followed by 1.
  for (int bit = 23; bit >= 0; --bit) {
    writer.Bit((kEndCode >> bit) & 1);
    writer.Bit(bit == 0 ? 1 : 0);
  }
  writer.Byte(0xFF);
  return writer.Take();
}

Bytes EncodeSprFrame(const IndexCanvas& image, int16_t x, int16_t y) {
  Bytes out;
  Put16(out, static_cast<uint32_t>(image.width));
  Put16(out, static_cast<uint32_t>(image.height));
  Put16(out, static_cast<uint16_t>(x));
  Put16(out, static_cast<uint16_t>(y));
  const size_t total = image.pixels.size();
  for (size_t i = 0; i < total;) {
    // A negative index is transparent (alpha 0, no index bytes); any other is opaque (alpha 255)
    // and stored as its low byte. Runs span the whole frame, up to 255 pixels, crossing row ends.
    const bool transparent = image.pixels[i] < 0;
    size_t n = 1;
    while (i + n < total && n < 255 && (image.pixels[i + n] < 0) == transparent) ++n;
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(transparent ? 0 : 255);
    if (!transparent) {
      for (size_t k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(image.pixels[i + k]));
    }
    i += n;
  }
  return out;
}

namespace {

// Header (32 bytes) and palette of a sprite.
Bytes SprHead(const SprSprite& sprite) {
  Bytes out(32, 0);
  std::memcpy(out.data(), "SPR", 4);
  StoreU16le(out.data() + 4, sprite.canvasWidth);
  StoreU16le(out.data() + 6, sprite.canvasHeight);
  StoreU16le(out.data() + 12, static_cast<uint16_t>(sprite.frames.size()));
  // A colourCount of 0xFFFF stores the palette's size; any other value is stored as given, even
  // when it disagrees with the palette.
  const uint16_t colours =
      sprite.colourCount != 0xFFFF ? sprite.colourCount : static_cast<uint16_t>(sprite.palette.size());
  StoreU16le(out.data() + 14, colours);
  StoreU16le(out.data() + 22, sprite.depth);
  // At depth 16 no palette bytes follow, though the count at 14 is still written.
  if (sprite.depth != 16) {
    for (const auto& colour : sprite.palette) Append(out, colour);
  }
  return out;
}

}  // namespace

Bytes WriteSprFile(const SprSprite& sprite) {
  Bytes out = SprHead(sprite);
  uint32_t offset = 0;
  // Each pair is (offset from the first frame, length); the offsets are running sums, so the
  // frames after the table lie back to back.
  for (const Bytes& frame : sprite.frames) {
    Put32(out, offset);
    Put32(out, Size32(frame.size()));
    offset += Size32(frame.size());
  }
  for (const Bytes& frame : sprite.frames) Append(out, frame);
  return out;
}

Bytes WritePackedSprEntry(const SprSprite& sprite, const std::vector<Bytes>& packedFrames) {
  Bytes out = SprHead(sprite);
  // packedFrames needs one entry per frame; an empty entry stores the frame raw, marked by a
  // negative length. Example: a raw 100-byte frame gives 100 and -100; one packed to 40 gives 40
  // and 100.
  for (size_t i = 0; i < sprite.frames.size(); ++i) {
    const bool stored = packedFrames[i].empty();
    const auto length = static_cast<int32_t>(sprite.frames[i].size());
    Put32(out, Size32(stored ? sprite.frames[i].size() : packedFrames[i].size()));
    Put32(out, static_cast<uint32_t>(stored ? -length : length));
  }
  for (size_t i = 0; i < sprite.frames.size(); ++i) {
    Append(out, packedFrames[i].empty() ? sprite.frames[i] : packedFrames[i]);
  }
  return out;
}

Bytes WriteFrameList(const std::vector<FrameListFrame>& frames, uint32_t gap) {
  Bytes out;
  Put32(out, Size32(frames.size()));
  Put32(out, 0);  // table position, below
  std::vector<uint32_t> positions;
  for (const FrameListFrame& frame : frames) {
    positions.push_back(Size32(out.size()));
    Append(out, frame.stored);
  }
  // `gap` zero bytes lie between the last frame and the table. The table position at byte 4 counts
  // from the end of the 8-byte head, while frame positions count from the buffer's start. Example:
  // one 10-byte frame with gap 0 gives position 8 and 10 at byte 4.
  out.resize(out.size() + gap);
  StoreU32le(out.data() + 4, Size32(out.size() - 8));
  for (size_t i = 0; i < frames.size(); ++i) {
    Put32(out, positions[i]);
    Put32(out, frames[i].length);
    // The method takes the top 4 bits and the stored size the low 28.
    Put32(out, frames[i].method << 28 | Size32(frames[i].stored.size()));
  }
  return out;
}

Bytes WriteKingSoftImg(const IndexCanvas& image, std::span<const uint8_t, 768> palette6) {
  // 16-byte head: magic at 0, width - 1 at 6, all else 0; then one byte per pixel index (low byte,
  // so -1 becomes 0xFF), then the 768 palette bytes.
  Bytes out(16, 0);
  std::memcpy(out.data(), "IMGV", 4);
  StoreU16le(out.data() + 6, static_cast<uint16_t>(image.width - 1));
  for (const int index : image.pixels) out.push_back(static_cast<uint8_t>(index));
  Append(out, palette6);
  return out;
}

Bytes WriteRawPicTable(const std::vector<RawPicRecordSpec>& records) {
  // Records are 12 bytes each (offset, width, height), with no count or header.
  Bytes out;
  for (const RawPicRecordSpec& record : records) {
    Put32(out, record.offset);
    Put32(out, record.width);
    Put32(out, record.height);
  }
  return out;
}

Bytes WriteKingSoftPalette(std::span<const std::array<uint8_t, 3>> colours) {
  // 256 slots of 4 bytes: the three colour bytes in the order given, then 0x5A; colours past 256
  // are dropped and unused slots stay 0.
  Bytes out(1024, 0);
  for (size_t i = 0; i < colours.size() && i < 256; ++i) {
    std::copy(colours[i].begin(), colours[i].end(), out.begin() + static_cast<ptrdiff_t>(4 * i));
    out[4 * i + 3] = 0x5A;  // a flag byte the viewer does not show
  }
  return out;
}

}  // namespace zentrova::testkit
