/*
 * Builds byte images for tests of the sprite and package readers: an LZW encoder that keeps a copy
 * of the decoder's dictionary so its width and free escapes land where the decoder expects them,
 * SHP and EWSP sprite writers, PAKS and PCK package writers, and a converter from PCK to a
 * standard ZIP archive. WriteShp uses LzwEncode for compressed bodies and WritePaks for LZW
 * directories. The package writers share the Big5 name conversion and the zlib helpers, and
 * PckAsZip undoes WritePck's scrambling when given the same keys.
 */
#include "support/OdinWriters.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "core/ByteReader.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipCrypto.h"
#include "platform/CodePage.h"

namespace zentrova::testkit {

namespace {

using Bytes = std::vector<uint8_t>;

// Dictionary codes run from 257 to 8192; below them are the byte codes and 256, the escape whose
// next code selects a width step (1) or a free (2).
constexpr uint32_t kFirstCode = 257;
constexpr uint32_t kLastCode = 8192;
constexpr uint32_t kSlots = kLastCode - kFirstCode + 1;
constexpr uint32_t kNone = 0xFFFFFFFF;

class BitWriter {
 public:
  // Bits go out least significant first, and a zero byte is appended at each byte boundary; Put(5,
  // 3) then Put(1, 9) fill bits 0 to 11 over two bytes, the first 0x0D.
  void Put(uint32_t code, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((code >> i) & 1u) bytes_.back() = static_cast<uint8_t>(bytes_.back() | 1u << (bits_ % 8));
      ++bits_;
    }
  }
  Bytes Take(size_t minLength) {
    if (bytes_.size() < minLength) bytes_.resize(minLength, 0);
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  uint64_t bits_ = 0;
};

// The decoder's dictionary, kept by the encoder: the same free list,
// counter and child counts, plus a lookup from (parent, byte) to code.
class Model {
 public:
  // Every table is indexed by code up to 8192; free_ starts as 257 to 8192 in order, so before the
  // first free the next code equals the counter.
  Model() : parent_(kLastCode + 1, kNone), last_(kLastCode + 1, 0), children_(kLastCode + 1, 0), free_(kSlots) {
    for (uint32_t i = 0; i < kSlots; ++i) free_[i] = kFirstCode + i;
  }

  uint32_t counter() const { return counter_; }
  // at() throws std::out_of_range once the counter passes 8192, so input that fills the dictionary
  // before any free fails here.
  uint32_t Next() const { return free_.at(counter_ - kFirstCode); }
  uint32_t Find(uint32_t parent, uint8_t byte) const {
    const auto it = lookup_.find(Key(parent, byte));
    return it == lookup_.end() ? kNone : it->second;
  }
  void Assign(uint32_t parent, uint8_t byte) {
    const uint32_t code = Next();
    ++counter_;
    parent_[code] = parent;
    last_[code] = byte;
    ++children_[parent];
    lookup_.emplace(Key(parent, byte), code);
  }
  // Frees each code from 257 to 8192 with no children, unassigned ones included, and throws when
  // all 7936 are leafless. A parent losing its last child here waits for a later free. The freed
  // codes go into free_ in ascending order just below its last slot, and the counter is set so
  // Next() gives the lowest: freeing 300, 500 and 8000 fills free_[7932] to free_[7934] and sets
  // the counter to 8189.
  void Free() {
    std::vector<uint32_t> collected;
    for (uint32_t code = kFirstCode; code <= kLastCode; ++code) {
      if (children_[code] == 0) collected.push_back(code);
    }
    const auto k = static_cast<uint32_t>(collected.size());
    if (k > kSlots - 1) throw std::runtime_error("LZW test encoder: no code has a child, nothing can be freed");
    for (uint32_t i = k; i-- > 0;) {
      const uint32_t code = collected[i];
      if (parent_[code] != kNone) {
        --children_[parent_[code]];
        const auto it = lookup_.find(Key(parent_[code], last_[code]));
        if (it != lookup_.end() && it->second == code) lookup_.erase(it);
      }
      parent_[code] = kNone;
      last_[code] = 0;
      children_[code] = 0;
      free_[kSlots - 2 - (k - 1 - i)] = code;
    }
    counter_ = kLastCode - k;
  }

 private:
  static uint32_t Key(uint32_t parent, uint8_t byte) { return parent << 8 | byte; }

  std::vector<uint32_t> parent_;
  std::vector<uint8_t> last_;
  std::vector<uint32_t> children_;
  std::vector<uint32_t> free_;
  std::map<uint32_t, uint32_t> lookup_;
  uint32_t counter_ = kFirstCode;
};

class Encoder {
 public:
  // A code too wide for the current width is preceded by one escape pair (256, 1) per extra bit,
  // each in the old width; code 600 at width 9 writes 256 and 1 in nine bits, then 600 in ten. The
  // width never shrinks, not even after a free.
  void Code(uint32_t code) {
    while (code >= (1u << width_)) {
      out_.Put(256, width_);
      out_.Put(1, width_);
      ++width_;
    }
    out_.Put(code, width_);
  }
  void FreeEscape() {
    out_.Put(256, width_);
    out_.Put(2, width_);
  }
  Bytes Take() { return out_.Take(10); }

 private:
  BitWriter out_;
  uint32_t width_ = 9;
};

void PutU16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bytes of one pixel value of a run of body kind 0x200, 0x300 or 0x301.
void PutPixel(Bytes& out, uint32_t bodyKind, uint32_t pixelKind, uint32_t value) {
  // Body kind 0x200 takes four bytes for pixel kind 4 and two otherwise; the other kinds take one
  // byte, or two for pixel kind 4.
  if (bodyKind == 0x200) {
    if (pixelKind == 4) {
      PutU32(out, value);
    } else {
      PutU16(out, value);
    }
  } else {
    out.push_back(static_cast<uint8_t>(value));
    if (pixelKind == 4) out.push_back(static_cast<uint8_t>(value >> 8));
  }
}

Bytes Header(const ShpSprite& s) {
  // 36 bytes for body kind 0 and 80 for the others. A compressed sprite sets the top bit of the
  // word at 4 and zeroes the body kind word at 12, which WriteShp then fills with the unpacked
  // body size for body kind 0.
  Bytes head(s.bodyKind == 0 ? 36 : 80, 0);
  std::memcpy(head.data(), "TLHS", 4);
  StoreU32le(&head[4], s.compressed ? 0x80000000u : 0);
  StoreU32le(&head[8], s.pixelKind);
  StoreU32le(&head[12], s.compressed ? 0 : s.bodyKind);
  StoreU32le(&head[16], s.wordB);
  StoreU32le(&head[20], s.width);
  StoreU32le(&head[24], s.height);
  StoreU32le(&head[28], static_cast<uint32_t>(s.x));
  StoreU32le(&head[32], static_cast<uint32_t>(s.y));
  return head;
}

// Body kind 0: the row table (offsets from `base`) and the rows.
Bytes PlainBody(const ShpSprite& s, uint32_t base) {
  Bytes rows;
  Bytes table;
  for (uint32_t y = 0; y < s.height; ++y) {
    // Each offset is base plus the whole table (4 bytes per row) plus the row bytes before it, so
    // base 36 gives file positions and base 0 positions in the unpacked body. Rows missing from
    // s.rows get only the 0xFFFF terminator.
    PutU32(table, static_cast<uint32_t>(base + 4 * s.height + rows.size()));
    if (y < s.rows.size()) {
      for (const ShpRun& run : s.rows[y]) {
        PutU16(rows, run.start);
        PutU16(rows, static_cast<uint32_t>(run.values.size()));
        for (uint32_t v : run.values) PutU16(rows, v);
      }
    }
    PutU16(rows, 0xFFFF);
  }
  table.insert(table.end(), rows.begin(), rows.end());
  return table;
}

}  // namespace

Bytes LzwEncode(std::span<const uint8_t> data, const LzwOptions& options) {
  // Empty input throws, since the first byte is always written as a plain byte code.
  if (data.empty()) throw std::invalid_argument("LZW test encoder: nothing to encode");
  Model model;
  Encoder out;
  out.Code(data[0]);
  // previous is the last code written; the next Assign makes its child, so the dictionary trails
  // the output by one entry.
  uint32_t previous = data[0];
  Bytes previousString{data[0]};
  size_t p = 1;
  while (p < data.size()) {
    if (model.counter() >= options.freeAtCounter) {
      // A byte code, so that the previous code is no dictionary code the
      // free could take away, then the free.
      out.Code(data[p]);
      model.Assign(previous, data[p]);
      previous = data[p];
      previousString = {data[p]};
      ++p;
      out.FreeEscape();
      model.Free();
      continue;
    }
    // Follows children from the byte code while the next input byte has one, ending on the longest
    // known string.
    uint32_t code = data[p];
    size_t length = 1;
    while (p + length < data.size()) {
      const uint32_t child = model.Find(code, data[p + length]);
      if (child == kNone) break;
      code = child;
      ++length;
    }
    // The code about to be assigned may be sent before it exists when the input repeats the
    // previous string plus its first byte and that beats the greedy match. With previous string
    // "ab" and input "aba", Next() covers three bytes.
    if (options.useNextCode && previousString.size() + 1 > length && p + previousString.size() < data.size() &&
        std::memcmp(&data[p], previousString.data(), previousString.size()) == 0 &&
        data[p + previousString.size()] == previousString[0]) {
      code = model.Next();
      length = previousString.size() + 1;
    }
    out.Code(code);
    model.Assign(previous, data[p]);
    previous = code;
    previousString.assign(data.begin() + static_cast<ptrdiff_t>(p), data.begin() + static_cast<ptrdiff_t>(p + length));
    p += length;
  }
  return out.Take();
}

// Writes the given codes at the given widths with no escapes or dictionary, for hand-made streams.
Bytes PackLzwCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codesAndWidths, size_t minLength) {
  BitWriter out;
  for (const auto& [code, width] : codesAndWidths) out.Put(code, width);
  return out.Take(minLength);
}

Bytes WriteShp(const ShpSprite& s, ShpLayout* layout) {
  ShpLayout where;
  Bytes file;
  if (s.bodyKind == 0) {
    file = Header(s);
    Bytes body = PlainBody(s, s.compressed ? 0 : 36);
    where.rowsAt = 36 + 4 * s.height;
    // Compressed: the word at 12 takes the unpacked body size and the body becomes its LZW stream,
    // whose row offsets were built from base 0.
    if (s.compressed) {
      StoreU32le(&file[12], static_cast<uint32_t>(body.size()));
      body = LzwEncode(body, s.lzw);
    }
    file.insert(file.end(), body.begin(), body.end());
    if (layout != nullptr) *layout = where;
    return file;
  }

  file = Header(s);
  uint32_t records = 0;
  for (uint32_t y = 0; y < s.height; ++y)
    records += static_cast<uint32_t>((y < s.rows.size() ? s.rows[y].size() : 0) + 1);
  const uint32_t recordsAt = 80 + 4 * s.height;
  // The 256-color, 512-byte palette is written only for body kinds other than 0x200 with exactly
  // 256 entries; pixel data follow it, or the records when it is absent.
  const bool hasPalette = s.bodyKind != 0x200 && s.palette.size() == 256;
  const uint32_t paletteAt = recordsAt + 8 * records;
  const uint32_t dataAt = paletteAt + (hasPalette ? 512 : 0);
  where = {recordsAt, hasPalette ? paletteAt : 0, dataAt};

  Bytes table;
  Bytes runs;
  Bytes pixels;
  for (uint32_t y = 0; y < s.height; ++y) {
    // Row and pixel offsets are file positions, since every section's position is computed before
    // any byte is written.
    PutU32(table, recordsAt + static_cast<uint32_t>(runs.size()));
    if (y < s.rows.size()) {
      for (const ShpRun& run : s.rows[y]) {
        PutU16(runs, static_cast<uint32_t>(run.values.size()));
        PutU16(runs, run.start);
        PutU32(runs, dataAt + static_cast<uint32_t>(pixels.size()));
        for (uint32_t v : run.values) PutPixel(pixels, s.bodyKind, s.pixelKind, v);
      }
    }
    PutU16(runs, 0);
    PutU16(runs, 0xFFFF);
    PutU32(runs, 0);
  }
  StoreU32le(&file[36], records);
  StoreU32le(&file[44], dataAt);
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), runs.begin(), runs.end());
  if (hasPalette) {
    for (uint16_t c : s.palette) PutU16(file, c);
  }
  file.insert(file.end(), pixels.begin(), pixels.end());
  if (layout != nullptr) *layout = where;
  return file;
}

Bytes WriteEwsp(const std::vector<Bytes>& frames, const std::array<uint16_t, 256>& palette) {
  // An 80-byte header, then a 12-byte entry per frame (zero, offset, size), the palette, and the
  // frames back to back from paletteAt + 512.
  const auto count = static_cast<uint32_t>(frames.size());
  const uint32_t paletteAt = kEwspTableAt + 12 * count;
  Bytes file(80, 0);
  std::memcpy(file.data(), "EWSP", 4);
  StoreU32le(&file[4], 0x300);
  StoreU32le(&file[8], count);
  StoreU32le(&file[12], kEwspTableAt);
  StoreU32le(&file[16], paletteAt);
  uint32_t at = paletteAt + 512;
  for (const Bytes& frame : frames) {
    PutU32(file, 0);
    PutU32(file, at);
    PutU32(file, static_cast<uint32_t>(frame.size()));
    at += static_cast<uint32_t>(frame.size());
  }
  for (uint16_t c : palette) PutU16(file, c);
  for (const Bytes& frame : frames) file.insert(file.end(), frame.begin(), frame.end());
  return file;
}

std::array<uint16_t, 256> PatternShpPalette() {
  std::array<uint16_t, 256> palette{};
  for (uint32_t i = 0; i < 256; ++i) {
    // Fields of 5, 6 and 5 bits; index 1 gives 7, 13 and 30, which is 0x39BE.
    palette[i] = static_cast<uint16_t>(((i * 7) & 31) << 11 | ((i * 13) & 63) << 5 | ((255 - i) & 31));
  }
  return palette;
}

// ---- packages -------------------------------------------------------------

namespace {

Bytes Big5Name(const std::string& utf8) {
  std::optional<std::string> name = platform::FromUtf8(utf8, platform::CodePage::Big5);
  if (!name) throw std::invalid_argument("Odin test writer: a name code page 950 cannot hold");
  return Bytes(name->begin(), name->end());
}

Bytes ZlibStream(std::span<const uint8_t> data) {
  // compress2 writes a zlib-wrapped stream, so its first byte is the zlib header byte that the
  // package writers XOR with a key.
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  Bytes out(length);
  if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("Odin test writer: compress2 failed");
  }
  out.resize(length);
  return out;
}

Bytes RawDeflate(std::span<const uint8_t> data) {
  z_stream stream{};
  // Window bits -15 give raw deflate without zlib header or trailer, the form ZIP method 8 holds;
  // deflateBound lets one Z_FINISH call finish.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("Odin test writer: deflateInit2 failed");
  }
  Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("Odin test writer: deflate failed");
  return out;
}

void PutBytes(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

void SetOdinKeys(const OdinKeys& keys) {
  SetPackageKey(kKeyOdinEndRecord, {keys.endA, keys.endB});
  SetPackageKey(kKeyOdinDirectory, {keys.directory});
}

std::string OdinKeyFileText(const OdinKeys& keys) {
  char text[96];
  // Lines "name = XX XX" and "name = XX" in two-digit hex, under the key names SetOdinKeys uses.
  std::snprintf(text, sizeof text, "%s = %02X %02X\n%s = %02X\n", std::string(kKeyOdinEndRecord).c_str(), keys.endA,
                keys.endB, std::string(kKeyOdinDirectory).c_str(), keys.directory);
  return text;
}

PaksPackage WritePaks(const std::vector<OdinPackageEntry>& entries, const PaksOptions& options) {
  const auto count = static_cast<uint32_t>(entries.size());
  // 44-byte records hold size, offset and a third field before a 32-byte name at 12; other sizes
  // put a 40-byte name at 24. Full-length names keep no terminator.
  const uint32_t nameAt = options.recordSize == 44 ? 12 : 24;
  const uint32_t nameSize = options.recordSize == 44 ? 32 : 40;
  Bytes directory;
  PaksPackage package;
  // Only a plain directory can come first, because data offsets are computed as count times record
  // size, the uncompressed directory's size.
  const bool first = options.directoryFirst && options.directory == PaksDirectory::Plain;
  uint32_t at = 24 + (first ? count * options.recordSize : 0);
  for (const OdinPackageEntry& entry : entries) {
    Bytes record(options.recordSize, 0);
    StoreU32le(&record[0], static_cast<uint32_t>(entry.data.size()));
    StoreU32le(&record[4], at);
    if (options.recordSize == 44) StoreU32le(&record[8], options.thirdField);
    Bytes name = Big5Name(options.namePrefix + entry.name);
    if (!name.empty()) std::memcpy(&record[nameAt], name.data(), std::min<size_t>(name.size(), nameSize));
    PutBytes(directory, record);
    package.dataAt.push_back(at);
    at += static_cast<uint32_t>(entry.data.size());
  }
  Bytes stored = directory;
  // An empty directory stays empty under the LZW choice, since LzwEncode throws on empty input.
  if (options.directory == PaksDirectory::Lzw && !directory.empty()) {
    stored = LzwEncode(directory);
  } else if (options.directory == PaksDirectory::KeyedZlib) {
    stored = ZlibStream(directory);
    stored[0] ^= options.directoryKey;
  }

  Bytes& out = package.bytes;
  out.assign(24, 0);
  std::memcpy(out.data(), "PAKS", 4);
  StoreU32le(&out[4], count);
  // Magic, count at 4, directory offset at 8 (set last), flag at 20 defaulting to 0 for a plain
  // directory and 1 otherwise.
  StoreU32le(&out[20], options.flag.value_or(options.directory == PaksDirectory::Plain ? 0 : 1));
  if (first) {
    package.directoryAt = 24;
    PutBytes(out, stored);
  }
  for (const OdinPackageEntry& entry : entries) PutBytes(out, entry.data);
  if (!first) {
    package.directoryAt = static_cast<uint32_t>(out.size());
    PutBytes(out, stored);
  }
  StoreU32le(&out[8], package.directoryAt);
  return package;
}

// XORs bytes 4 to 21 with i * endA - endB cut to a byte, leaving the signature; applying it twice
// restores the record. With endA 3 and endB 5, byte 4 is XORed with 7.
void ScramblePckEndRecord(std::span<uint8_t> record, const OdinKeys& keys) {
  for (uint32_t i = 4; i < 22 && i < record.size(); ++i) {
    record[i] ^= static_cast<uint8_t>(i * keys.endA - keys.endB);
  }
}

// Entry data sit back to back from offset 0 without local headers; each central record's offset
// field at 42 points at the data, or is 0 for an empty entry. Then come the end signature, the
// zlib central directory with its first byte keyed (absent without entries), and a scrambled end
// record holding the compressed size at 4 and the signature offset at 16.
PckPackage WritePck(const std::vector<OdinPackageEntry>& entries, const PckOptions& options) {
  PckPackage package;
  Bytes& out = package.bytes;
  Bytes& central = package.centralDirectory;
  for (const OdinPackageEntry& entry : entries) {
    const Bytes stored = entry.deflate ? RawDeflate(entry.data) : entry.data;
    const auto at = static_cast<uint32_t>(out.size());
    package.dataAt.push_back(at);
    PutBytes(out, stored);
    const Bytes name = Big5Name(entry.name);
    Bytes record(46, 0);
    StoreU32le(&record[0], 0x02014B50);
    StoreU16le(&record[4], 20);
    StoreU16le(&record[6], 20);
    StoreU16le(&record[10], entry.deflate ? 8 : 0);
    StoreU32le(&record[16], Crc32(entry.data));
    StoreU32le(&record[20], static_cast<uint32_t>(stored.size()));
    StoreU32le(&record[24], static_cast<uint32_t>(entry.data.size()));
    StoreU16le(&record[28], static_cast<uint16_t>(name.size()));
    StoreU32le(&record[42], stored.empty() && entry.data.empty() ? 0 : at);
    PutBytes(central, record);
    PutBytes(central, name);
  }
  const uint32_t endSignature = options.odSignature ? 0x0605444F : 0x06054B50;
  package.signatureAt = static_cast<uint32_t>(out.size());
  PutU32(out, endSignature);
  package.directoryAt = static_cast<uint32_t>(out.size());
  Bytes compressed;
  if (!entries.empty()) {
    compressed = ZlibStream(central);
    compressed[0] ^= options.keys.directory;
  }
  PutBytes(out, compressed);
  package.endAt = static_cast<uint32_t>(out.size());
  Bytes record(22, 0);
  StoreU32le(&record[0], endSignature);
  StoreU32le(&record[4], static_cast<uint32_t>(compressed.size()));
  StoreU16le(&record[8], static_cast<uint16_t>(entries.size()));
  StoreU16le(&record[10], static_cast<uint16_t>(entries.size()));
  StoreU32le(&record[12], static_cast<uint32_t>(central.size()));
  StoreU32le(&record[16], package.signatureAt);
  ScramblePckEndRecord(record, options.keys);
  PutBytes(out, record);
  return package;
}

// Unscrambles the end record, inflates the central directory stored just before it, and writes per
// record a local header, name and stored data, then a central directory pointing at those headers.
// Any out-of-range size or offset, or failed or short inflation, gives nullopt.
std::optional<Bytes> PckAsZip(std::span<const uint8_t> pck, const OdinKeys& keys) {
  if (pck.size() < 26) return std::nullopt;
  Bytes end(pck.end() - 22, pck.end());
  ScramblePckEndRecord(end, keys);
  const uint32_t compressed = LoadU32le(end, 4);
  const uint16_t count = LoadU16le(end, 8);
  const uint32_t unpacked = LoadU32le(end, 12);
  // 26 bytes cover the end record and the 4-byte signature before the stream.
  if (uint64_t{compressed} + 26 > pck.size()) return std::nullopt;
  Bytes stream(pck.end() - 22 - compressed, pck.end() - 22);
  Bytes central(unpacked);
  if (!stream.empty()) stream[0] ^= keys.directory;
  uLongf length = unpacked;
  if (count != 0 && (uncompress(central.data(), &length, stream.data(), static_cast<uLong>(stream.size())) != Z_OK ||
                     length != unpacked)) {
    return std::nullopt;
  }

  Bytes zip;
  Bytes newCentral;
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 46 > central.size()) return std::nullopt;
    Bytes record(central.begin() + static_cast<ptrdiff_t>(at), central.begin() + static_cast<ptrdiff_t>(at + 46));
    const uint16_t nameLength = LoadU16le(record, 28);
    // A record spans 46 fixed bytes plus the name, extra and comment lengths, all carried into the
    // new directory.
    const size_t recordLength = 46 + size_t{nameLength} + LoadU16le(record, 30) + LoadU16le(record, 32);
    if (at + recordLength > central.size()) return std::nullopt;
    const uint32_t storedSize = LoadU32le(record, 20);
    const uint32_t dataAt = LoadU32le(record, 42);
    if (uint64_t{dataAt} + storedSize > pck.size()) return std::nullopt;
    Bytes local(30, 0);
    StoreU32le(&local[0], 0x04034B50);
    StoreU16le(&local[4], 20);
    // Bit 3 is cleared since no data descriptor follows the data.
    StoreU16le(&local[6], static_cast<uint16_t>(LoadU16le(record, 8) & ~0x0008u));
    StoreU16le(&local[8], LoadU16le(record, 10));
    StoreU32le(&local[14], LoadU32le(record, 16));
    StoreU32le(&local[18], storedSize);
    StoreU32le(&local[22], LoadU32le(record, 24));
    StoreU16le(&local[26], nameLength);
    const auto localAt = static_cast<uint32_t>(zip.size());
    PutBytes(zip, local);
    zip.insert(zip.end(), central.begin() + static_cast<ptrdiff_t>(at + 46),
               central.begin() + static_cast<ptrdiff_t>(at + 46 + nameLength));
    zip.insert(zip.end(), pck.begin() + dataAt, pck.begin() + dataAt + storedSize);
    StoreU32le(&record[0], 0x02014B50);
    StoreU32le(&record[42], localAt);
    PutBytes(newCentral, record);
    newCentral.insert(newCentral.end(), central.begin() + static_cast<ptrdiff_t>(at + 46),
                      central.begin() + static_cast<ptrdiff_t>(at + recordLength));
    at += recordLength;
  }
  const auto centralAt = static_cast<uint32_t>(zip.size());
  PutBytes(zip, newCentral);
  Bytes record(22, 0);
  StoreU32le(&record[0], 0x06054B50);
  StoreU16le(&record[8], count);
  StoreU16le(&record[10], count);
  StoreU32le(&record[12], static_cast<uint32_t>(newCentral.size()));
  StoreU32le(&record[16], centralAt);
  PutBytes(zip, record);
  return zip;
}

}  // namespace zentrova::testkit
