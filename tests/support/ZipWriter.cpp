/*
 * Builds ZIP archives in memory for tests. Each entry is first prepared: the CRC of its data, raw
 * deflate through zlib for method 8, optional traditional PKWARE encipherment, then an optional
 * caller transform. WriteZip then lays down each local header with its data and optional
 * descriptor, then the central directory, then an optional ZIP64 end record and locator, then the
 * end record. Options add a prefix, extra bytes after the directory and inverted signatures, and
 * decide whether offsets count the prefix. ZipLayout records where each structure landed, so tests
 * can patch bytes with Put16, Put32 and Put64.
 */
#include "tests/support/ZipWriter.h"

#include <zlib.h>

#include <array>

namespace zentrova::test {

namespace {

// Each value is "PK" followed by a record-type pair, as written little-endian by U32.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;

// Appends little-endian integers to bytes. With invertSignatures set, every record signature is
// written complemented, so a reader scanning for signatures finds none.
class Output {
 public:
  explicit Output(bool invertSignatures) : invert_(invertSignatures) {}
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Signature(uint32_t v) { U32(invert_ ? ~v : v); }
  void Append(std::span<const uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  void Append(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
  size_t size() const { return bytes.size(); }

  std::vector<uint8_t> bytes;

 private:
  bool invert_;
};

// The cipher, written out from the published description independently of
// the reader's implementation.
class Encipherer {
 public:
  // The three keys start from fixed values, and each password byte is run through Update to seed
  // them.
  explicit Encipherer(std::string_view password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  uint8_t Encipher(uint8_t plain) {
    // The keystream byte is taken from key 2 before the keys advance. temp is the low 16 bits of
    // key 2 with bit 1 set, and the byte is bits 8 to 15 of temp times (temp xor 1).
    uint16_t temp = static_cast<uint16_t>(keys_[2] | 2);
    auto stream = static_cast<uint8_t>((static_cast<uint32_t>(temp) * (temp ^ 1u)) >> 8);
    // The keys advance on the plaintext byte, not the ciphertext, so a decipherer must update
    // after recovering each byte.
    Update(plain);
    return static_cast<uint8_t>(plain ^ stream);
  }

 private:
  static uint32_t CrcByte(uint32_t crc, uint8_t byte) {
    crc ^= byte;
    // Bitwise reflected CRC-32 step. 0u - (crc & 1) is all ones when the low bit is set, which
    // selects the polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    return crc;
  }
  void Update(uint8_t plain) {
    keys_[0] = CrcByte(keys_[0], plain);
    // Key 1 adds the low byte of key 0, then takes a linear congruential step modulo 2^32.
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = CrcByte(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }
  std::array<uint32_t, 3> keys_ = {0x12345678u, 0x23456789u, 0x34567890u};
};

// stored holds the bytes exactly as they go into the archive. crc always covers the original,
// unprocessed data.
struct Prepared {
  std::vector<uint8_t> stored;
  uint32_t crc = 0;
  uint16_t flags = 0;
};

Prepared Prepare(const ZipWriterEntry& entry, size_t index) {
  Prepared out;
  out.crc = ZipCrc(entry.data);
  // Only method 8 is compressed. Any other method value keeps the data as given.
  out.stored = entry.method == 8 ? DeflateRaw(entry.data) : entry.data;
  out.flags = entry.extraFlags;
  // Bit 3 moves the CRC and sizes into a descriptor after the data. 0x0800 marks UTF-8 names, and
  // bit 0 below marks encryption.
  if (entry.dataDescriptor) out.flags |= 0x0008;
  if (entry.utf8Name) out.flags |= 0x0800;
  if (!entry.password.empty()) {
    out.flags |= 0x0001;
    Encipherer cipher(entry.password);
    std::vector<uint8_t> enciphered;
    enciphered.reserve(out.stored.size() + 12);
    // Eleven made-up bytes, then the check byte.
    for (uint32_t i = 0; i < 11; ++i) {
      enciphered.push_back(cipher.Encipher(static_cast<uint8_t>(0x31 * i + 7 * index + 3)));
    }
    // With a descriptor, the check byte is the high byte of the DOS time. Otherwise it is the top
    // byte of the CRC.
    uint8_t check =
        entry.dataDescriptor ? static_cast<uint8_t>(entry.dosTime >> 8) : static_cast<uint8_t>(out.crc >> 24);
    enciphered.push_back(cipher.Encipher(check));
    for (uint8_t b : out.stored) enciphered.push_back(cipher.Encipher(b));
    out.stored = std::move(enciphered);
  }
  // Runs after encipherment, so a test can damage the bytes as they are stored. The CRC and flags
  // are unchanged.
  if (entry.transformStored) entry.transformStored(out.stored);
  return out;
}

// ZIP64 extended-information extra field: tag 1, a data size of 8 per value, then the values in
// the order the caller gives.
std::vector<uint8_t> Zip64Extra(std::initializer_list<uint64_t> values) {
  Output extra(false);
  extra.U16(0x0001);
  extra.U16(static_cast<uint16_t>(8 * values.size()));
  for (uint64_t v : values) extra.U64(v);
  return extra.bytes;
}

}  // namespace

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// at() throws std::out_of_range if a patch would reach past the end.
void Put16(std::vector<uint8_t>& bytes, size_t position, uint16_t value) {
  bytes.at(position) = static_cast<uint8_t>(value);
  bytes.at(position + 1) = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t position, uint32_t value) {
  Put16(bytes, position, static_cast<uint16_t>(value));
  Put16(bytes, position + 2, static_cast<uint16_t>(value >> 16));
}

void Put64(std::vector<uint8_t>& bytes, size_t position, uint64_t value) {
  Put32(bytes, position, static_cast<uint32_t>(value));
  Put32(bytes, position + 4, static_cast<uint32_t>(value >> 32));
}

// crc32 starts from its own initial value. Pieces of at most 2^30 bytes keep each length within
// uInt.
uint32_t ZipCrc(std::span<const uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed large inputs in pieces.
  size_t done = 0;
  while (done < data.size()) {
    auto piece = static_cast<uInt>(std::min<size_t>(data.size() - done, 1u << 30));
    crc = crc32(crc, data.data() + done, piece);
    done += piece;
  }
  return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> DeflateRaw(std::span<const uint8_t> data) {
  z_stream stream{};
  // A window of -15 makes raw deflate with no zlib header or trailer, which is what ZIP stores. If
  // initialization fails, the result is empty.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The buffer is sized by deflateBound so one Z_FINISH call can finish. Anything short of
  // Z_STREAM_END gives an empty result.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&stream, Z_FINISH);
  out.resize(status == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

// Keystream only: no 12-byte header and no flag change, for tests that build encrypted data by
// hand.
std::vector<uint8_t> PkwareEncipher(std::span<const uint8_t> data, std::string_view password) {
  Encipherer cipher(password);
  std::vector<uint8_t> out;
  out.reserve(data.size());
  for (uint8_t b : data) out.push_back(cipher.Encipher(b));
  return out;
}

std::vector<uint8_t> WriteZip(const std::vector<ZipWriterEntry>& entries, const ZipWriterOptions& options,
                              ZipLayout* layout) {
  ZipLayout local;
  // Without a caller's layout, the positions go into a local that is discarded. Either way it is
  // reset first.
  ZipLayout& where = layout != nullptr ? *layout : local;
  where = ZipLayout{};
  Output out(options.invertSignatures);
  out.Append(options.prefix);
  // Offsets written into the archive subtract base. With a 100-byte prefix and
  // offsetsIncludePrefix false, the first local header at byte 100 is recorded as offset 0.
  const size_t base = options.offsetsIncludePrefix ? 0 : options.prefix.size();

  std::vector<Prepared> prepared;
  prepared.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipWriterEntry& entry = entries[i];
    prepared.push_back(Prepare(entry, i));
    const Prepared& p = prepared.back();
    where.localHeaders.push_back(out.size());

    const bool sizesLater = entry.dataDescriptor;
    std::vector<uint8_t> extra = entry.localExtra;
    // The ZIP64 field goes ahead of the caller's extra: uncompressed size, then compressed size.
    if (entry.zip64) {
      std::vector<uint8_t> z = Zip64Extra({entry.data.size(), p.stored.size()});
      extra.insert(extra.begin(), z.begin(), z.end());
    }
    out.Signature(kLocalSignature);
    // Version needed: 45 for ZIP64 entries, 20 otherwise.
    out.U16(entry.zip64 ? 45 : 20);
    out.U16(p.flags);
    out.U16(entry.method);
    out.U16(entry.dosTime);
    out.U16(entry.dosDate);
    // With a descriptor, the local CRC and sizes are zero. With ZIP64, the sizes are 0xFFFFFFFF
    // regardless, pointing to the extra field.
    out.U32(sizesLater ? 0 : p.crc);
    out.U32(entry.zip64 ? 0xFFFFFFFFu : sizesLater ? 0 : static_cast<uint32_t>(p.stored.size()));
    out.U32(entry.zip64 ? 0xFFFFFFFFu : sizesLater ? 0 : static_cast<uint32_t>(entry.data.size()));
    out.U16(static_cast<uint16_t>(entry.name.size()));
    out.U16(static_cast<uint16_t>(extra.size()));
    out.Append(entry.name);
    out.Append(extra);
    where.dataOffsets.push_back(out.size());
    where.storedSizes.push_back(p.stored.size());
    out.Append(p.stored);
    if (entry.dataDescriptor) {
      // The descriptor repeats the CRC and the 32-bit sizes after the data.
      out.Signature(kDescriptorSignature);
      out.U32(p.crc);
      out.U32(static_cast<uint32_t>(p.stored.size()));
      out.U32(static_cast<uint32_t>(entry.data.size()));
    }
  }

  where.directoryStart = out.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipWriterEntry& entry = entries[i];
    const Prepared& p = prepared[i];
    const uint64_t offset = where.localHeaders[i] - base;
    std::vector<uint8_t> extra = entry.centralExtra;
    if (entry.zip64) {
      // The central ZIP64 field adds the local header offset after the two sizes.
      std::vector<uint8_t> z = Zip64Extra({entry.data.size(), p.stored.size(), offset});
      extra.insert(extra.begin(), z.begin(), z.end());
    }
    where.centralRecords.push_back(out.size());
    out.Signature(kCentralSignature);
    out.U16(entry.zip64 ? 45 : 20);  // made by MS-DOS
    out.U16(entry.zip64 ? 45 : 20);
    out.U16(p.flags);
    out.U16(entry.method);
    out.U16(entry.dosTime);
    out.U16(entry.dosDate);
    out.U32(p.crc);
    out.U32(entry.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(p.stored.size()));
    out.U32(entry.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(entry.data.size()));
    out.U16(static_cast<uint16_t>(entry.name.size()));
    out.U16(static_cast<uint16_t>(extra.size()));
    out.U16(static_cast<uint16_t>(entry.comment.size()));
    out.U16(0);  // disk number start
    out.U16(0);  // internal attributes
    out.U32(entry.externalAttributes);
    // The same offset as in the ZIP64 field, relative to base.
    out.U32(entry.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
    out.Append(entry.name);
    out.Append(extra);
    out.Append(entry.comment);
  }
  where.directorySize = out.size() - where.directoryStart;
  // These bytes sit between the directory and the end records and are not counted in
  // directorySize.
  out.Append(options.afterDirectory);

  const uint64_t count = entries.size();
  const uint64_t directoryOffset = where.directoryStart - base;
  // 44 is the length of the ZIP64 end record after its size field: two versions, two disk numbers,
  // two counts, the directory size and the offset.
  if (options.zip64End) {
    where.zip64EndRecord = out.size();
    out.Signature(kZip64EndSignature);
    out.U64(44);
    out.U16(45);
    out.U16(45);
    out.U32(0);
    out.U32(0);
    out.U64(count);
    out.U64(count);
    out.U64(where.directorySize);
    out.U64(directoryOffset);
    where.zip64Locator = out.size();
    out.Signature(kZip64LocatorSignature);
    out.U32(0);
    // The locator gives the ZIP64 end record's offset relative to base, with a total disk count of
    // 1.
    out.U64(where.zip64EndRecord - base);
    out.U32(1);
  }
  where.endRecord = out.size();
  out.Signature(kEndSignature);
  out.U16(0);
  out.U16(0);
  // Without ZIP64 the 16-bit count keeps only the low bits (wraps).
  const auto count16 = static_cast<uint16_t>(options.zip64End ? 0xFFFF : count & 0xFFFF);
  out.U16(count16);
  out.U16(count16);
  // 0xFFFFFFFF in both fields sends readers to the ZIP64 record for the directory size and offset.
  out.U32(options.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(where.directorySize));
  out.U32(options.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(directoryOffset));
  // The archive comment closes the file, with its length stored just before it.
  out.U16(static_cast<uint16_t>(options.comment.size()));
  out.Append(options.comment);
  return std::move(out.bytes);
}

}  // namespace zentrova::test
