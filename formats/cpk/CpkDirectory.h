// CPK packages: the header and the directory.
//
// The package format of the later 3D role-playing games of one publisher:
// "*.cpk" under basedata\ (version 1, type 14), "*.cpk" under gamedata\ and
// the "*.smp" music packages under gamedata\Music\ (version 2, types 15 and
// 16). Which version a file is comes from the type it is opened as; the
// header does not say.
//
// All integers are little-endian u32.
//
// File header (128 bytes at offset 0):
//   offset  size  field
//        0     4  signature 52 53 54 1A ("RST", 0x1A)
//        4    12  not used
//       16     4  capacity: records the directory has room for
//       20     4  a second record count, never above the one at 32
//       24     8  not used
//       32     4  record count n: the records in use (at most the capacity)
//       36    92  not used
//
// Directory, at offset 128:
//   version 1: n records of 28 bytes.
//   version 2: capacity x 32 bytes, whose first n 32-byte records are used.
//     A directory larger than 8,192 bytes has two XXTEA-enciphered regions
//     (Xxtea.h): its first 4,096 bytes, and the 4,096 bytes that start
//     4,097 bytes before its end (its last byte lies outside). They are
//     deciphered in that order. A directory of at most 8,192 bytes (256
//     records) is stored plainly. The key is the key setting "CpkXxteaKey"
//     (package/zip/PackageKeys.h).
//
// Record:
//   offset  size  field
//        0     4  hash: the record's children name it as their parent
//        4     4  attributes: exactly 3 marks a directory, exactly 0x20001
//                 an LZO1X-compressed entry; bit 4 (0x10) set drops the
//                 record (it is not listed, and no record can be its child)
//        8     4  hash of the parent directory; 0 at the top level
//       12     4  offset of the entry's data
//       16     4  stored size
//       20     4  unpacked size (a compressed entry unpacks to exactly this)
//       24     4  extra length: the name is the first (extra length - 58)
//                 bytes after the stored data; below 58 there is no name
//       28     4  version 2 only: non-zero means the entry is enciphered
//                 (XXTEA over the whole entry after unpacking)
//
// Names are bytes in the package's code page (GBK unless set otherwise),
// without terminator; they end at a NUL byte when one comes first. Each
// is converted to UTF-8 on its own, and only then joined: the full name of
// an entry is its parent's full name, its own name, and "\" for a
// directory ("pic\" and "pic\a.bmp"). A double-byte character whose
// second byte is 0x5C is never taken for a separator.
//
// Entries are the kept records in ascending order of data offset (records
// with equal offsets keep their directory order). Full names are built in
// that order: a parent that comes later, or that is unknown, contributes
// nothing.
//
// Limits (all checked before anything is read or allocated): the record
// count within the capacity, the capacity within the entry limit, and the
// directory within the file (a package that breaks one does not open);
// every entry's data and name within the file, and its name (own or full)
// of at most 4,096 bytes (an entry that breaks one is listed but excluded,
// and says why); at most 64 MiB of names in all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentrova {

inline constexpr uint32_t kCpkHeaderBytes = 128;
inline constexpr uint8_t kCpkSignature[4] = {0x52, 0x53, 0x54, 0x1A};
inline constexpr uint32_t kCpkRecordBytesV1 = 28;
inline constexpr uint32_t kCpkRecordBytesV2 = 32;

inline constexpr uint32_t kCpkDirectory = 3;
inline constexpr uint32_t kCpkCompressed = 0x20001;
inline constexpr uint32_t kCpkDropped = 0x10;

// The extra length is the name plus this many bytes.
inline constexpr uint32_t kCpkNameOverhead = 58;
// A version 2 directory above this size has enciphered regions.
inline constexpr uint32_t kCpkPlainDirectoryMax = 8192;
inline constexpr uint32_t kCpkCipherRegionBytes = 4096;
// All full names of one package together.
inline constexpr uint64_t kCpkMaxNameTotal = 64u << 20;

inline constexpr uint32_t kCpkNoParent = 0xFFFFFFFF;

struct CpkHeader {
  uint32_t capacity = 0;
  uint32_t secondCount = 0;
  uint32_t recordCount = 0;
};

// The header's fields; nothing (with a failure detail) when the bytes are
// not a CPK header: fewer than 128, another signature, a second count above
// the record count, a record count above the capacity or a capacity above
// the entry limit.
std::optional<CpkHeader> ParseCpkHeader(std::span<const uint8_t> bytes);

// Bytes of the directory: n x 28 (version 1) or capacity x 32 (version 2).
uint64_t CpkDirectoryBytes(uint32_t version, const CpkHeader& header);

// A run of enciphered directory bytes.
struct CpkRegion {
  uint64_t start = 0;
  uint64_t length = 0;
  bool operator==(const CpkRegion&) const = default;
};

// The enciphered regions of a version 2 directory of that many bytes, in
// the order they are deciphered: none up to 8,192 bytes, else two.
std::vector<CpkRegion> CpkCipherRegions(uint64_t directoryBytes);

// Why an entry cannot be used.
enum class CpkFault : uint8_t {
  None,
  BeyondFile,   // its data or its name run past the end of the file
  NameTooLong,  // its own name is longer than the name limit
  FullTooLong,  // its full name is longer than the name limit
};

struct CpkRecord {
  uint32_t hash = 0;
  uint32_t attributes = 0;
  // The parent's hash as read; after LinkCpkParents, the parent's record
  // number or kCpkNoParent.
  uint32_t parent = 0;
  uint32_t offset = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t extraLength = 0;
  uint32_t enciphered = 0;  // the field at 28 (0 in version 1)
  uint32_t slot = 0;        // position in the directory (for details)
  CpkFault fault = CpkFault::None;

  bool IsDirectory() const { return attributes == kCpkDirectory; }
  bool IsCompressed() const { return attributes == kCpkCompressed; }
  uint32_t NameLength() const { return extraLength >= kCpkNameOverhead ? extraLength - kCpkNameOverhead : 0; }
  uint64_t NameOffset() const { return uint64_t{offset} + storedSize; }
};

// The first `count` records of the directory bytes (version 1: 28 bytes
// each, the field at 28 read as 0), without the dropped ones, in directory
// order. The bytes must hold them (checked by the caller; a short buffer
// throws DataError).
std::vector<CpkRecord> ParseCpkRecords(std::span<const uint8_t> directory, uint32_t version, uint32_t count);

// Record numbers in ascending order of data offset (stable).
std::vector<uint32_t> CpkOffsetOrder(std::span<const CpkRecord> records);

// Replaces each parent hash by the record number of the directory record
// with that hash (the last in offset order when several have it), or by
// kCpkNoParent: for hash 0 (the top level), for a hash no directory has.
void LinkCpkParents(std::vector<CpkRecord>& records, std::span<const uint32_t> order);

// Full names from the records' own names (UTF-8), in offset order as the
// header comment describes. A record with a fault gets an empty name, and
// contributes nothing to its children; a full name longer than the name
// limit sets the record's fault to FullTooLong. Nothing (with a failure
// detail) when all names together would exceed kCpkMaxNameTotal.
std::optional<std::vector<std::string>> BuildCpkFullNames(std::vector<CpkRecord>& records,
                                                          std::span<const uint32_t> order,
                                                          std::span<const std::string> ownNames);

}  // namespace zentrova
