// A hand-written ZIP writer for tests and benchmarks.
//
// It writes what the archive tools write (local headers, data, optional
// data descriptors, the central directory, the end record, optionally the
// ZIP64 records) and, unlike them, lets a test choose every field: names in
// any code page, local extra fields that differ from the central ones,
// traditional PKWARE encryption under any password, any method number,
// counts that wrap at 65,536, and data in front of the archive. Hostile
// directories are made by writing a valid archive and patching fields at
// the positions reported in ZipLayout.
//
// Deflate data come from zlib's deflater; the cipher and the CRC are
// written here independently of the reader's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova::test {

struct ZipWriterEntry {
  std::string name;           // name bytes exactly as stored
  std::vector<uint8_t> data;  // the entry's content
  // 0 stored, 8 deflate (compressed here). Any other number: `data` is
  // written unchanged as the stored bytes under that method.
  uint16_t method = 0;
  std::string password;         // not empty: traditional PKWARE encryption
  bool dataDescriptor = false;  // flag bit 3, a descriptor after the data
  bool utf8Name = false;        // flag bit 11
  uint16_t extraFlags = 0;      // ORed into the flags
  uint32_t externalAttributes = 0;
  uint16_t dosTime = 0x7D1C;
  uint16_t dosDate = 0x5A8E;
  std::vector<uint8_t> localExtra;    // extra field of the local header
  std::vector<uint8_t> centralExtra;  // extra field of the central record
  std::string comment;
  // Central record and local header give sizes and offset as 0xFFFFFFFF,
  // with the real values in a ZIP64 extra field.
  bool zip64 = false;
  // Applied to the stored bytes (after compression and encryption), which
  // it must not lengthen or shorten.
  std::function<void(std::vector<uint8_t>&)> transformStored;
};

struct ZipWriterOptions {
  std::vector<uint8_t> prefix;  // bytes before the archive (a stub)
  bool offsetsIncludePrefix = false;
  std::string comment;
  // ZIP64 end record and locator, with the end record's fields saturated.
  bool zip64End = false;
  // Junk between the central directory and the end record.
  std::vector<uint8_t> afterDirectory;
  // Every signature stored bit-inverted (the disguised PAK archives).
  bool invertSignatures = false;
};

// Where the writer put things (positions in the output).
struct ZipLayout {
  std::vector<size_t> localHeaders;
  std::vector<size_t> dataOffsets;
  std::vector<size_t> storedSizes;
  std::vector<size_t> centralRecords;
  size_t directoryStart = 0;
  size_t directorySize = 0;
  size_t zip64EndRecord = 0;  // 0 when not written
  size_t zip64Locator = 0;
  size_t endRecord = 0;
};

std::vector<uint8_t> WriteZip(const std::vector<ZipWriterEntry>& entries, const ZipWriterOptions& options = {},
                              ZipLayout* layout = nullptr);

// Raw deflate (no zlib header) at the default level.
std::vector<uint8_t> DeflateRaw(std::span<const uint8_t> data);
uint32_t ZipCrc(std::span<const uint8_t> data);
// Traditional PKWARE encryption of `data` with fresh keys from `password`
// (no header): how the disguised IPF archives store their names.
std::vector<uint8_t> PkwareEncipher(std::span<const uint8_t> data, std::string_view password);

std::vector<uint8_t> Bytes(std::string_view text);
void Put16(std::vector<uint8_t>& bytes, size_t position, uint16_t value);
void Put32(std::vector<uint8_t>& bytes, size_t position, uint32_t value);
void Put64(std::vector<uint8_t>& bytes, size_t position, uint64_t value);

}  // namespace zentrova::test
