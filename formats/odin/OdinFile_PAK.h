// The "PAKS" packages of the Odin games (type ids 33, 36, 37 and 38).
// All integers little-endian.
//
// Header, 24 bytes at offset 0:
//    0  4  signature "PAKS"
//    4  4  entry count n
//    8  4  directory position
//   12  8  not used
//   20  4  directory compression flag
//
// The four readers differ in their directory:
//
//   reader                 record  directory
//   COdinFile_PAK          64      plain at the directory position; the flag must be 0
//   COdinFile_PAK_HSL1     44      flag 0: plain; else the bytes from the directory
//                                  position to the end of the file are an LZW stream
//                                  (formats/odin/OdinLzw.h) of exactly 44n bytes
//   COdinFile_PAK_HSL2     64      always compressed: the bytes from the directory
//                                  position to the end of the file are a zlib stream
//                                  (with header) whose first byte is XORed with the
//                                  key setting "OdinDirectoryKey"; exactly 64n bytes
//   COdinFile_PAK_FALLANG  64      flag 0: plain; else an LZW stream of exactly 64n bytes
//
// 64-byte record:                       44-byte record:
//    0  u32  stored size                   0  u32  stored size
//    4  u32  data offset                   4  u32  data offset
//    8  16   not used                      8  u32  not used; 0 when the directory
//   24  40   name                                  is compressed
//                                          12  32  name
//
// Names are code page 950 (Big5), converted to UTF-8 when the directory is
// read. The name field is cut at its first NUL and never reaches its last
// byte (a name that fills the field loses that byte). All readers but
// COdinFile_PAK drop the first three characters of every name (a prefix
// the games put in front of the file name); a name of three characters or
// fewer becomes empty.
//
// Open refuses a wrong signature, a short header, a count of records that
// cannot fit in the file (plain) or come out of the stream (compressed:
// the count is bounded by what the stream's length can unpack to), a
// directory that does not unpack to exactly its size, a non-zero third
// field of an HSL1 record in a compressed directory, and entry data that
// lie beyond the end of the file. Products such as 64n are taken in 64
// bits.
//
// COdinFile_PAK rewrites its directory after a relayout (CommitLayout):
// the directory's new position follows from the entries changed before it
// (a directory in front of the data stays where it is), and each record
// gets its entry's new stored size and offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/FileTemplates.h"

namespace zentrova {

inline constexpr uint32_t kOdinPaksHeaderSize = 24;
inline constexpr uint32_t kOdinPaksRecordSize = 64;
inline constexpr uint32_t kOdinPaksShortRecordSize = 44;

// The name rule of the readers that drop a prefix: the UTF-8 name without
// its first three characters (code points); empty when it has three or
// fewer.
std::string DropOdinNamePrefix(std::string_view utf8);

// A name field as stored: cut at its first NUL, never taking its last
// byte, and converted from code page 950 to UTF-8.
std::string OdinFieldName(std::span<const uint8_t> field);

class COdinFile_PAK : public CFilePlainEx<40> {
 public:
  bool Open(const char* path, uint32_t flags) override;
  void Close() override;
  // Writes the new directory position at offset 8 and, in the directory
  // there, each entry's new stored size and offset (one write of the
  // whole directory); the entry list follows. Fails, leaving the entry list
  // as it was, when the directory overlaps a changed entry or would leave
  // the file or 32 bits.
  bool CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                    const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>& newUnpackedSizes,
                    uint32_t count, int64_t sizeChange) override;

  uint32_t DirectoryPosition() const { return directoryPosition_; }

 private:
  uint32_t directoryPosition_ = 0;
};

class COdinFile_PAK_HSL1 : public CFilePlainEx<32> {
 public:
  bool Open(const char* path, uint32_t flags) override;
};

class COdinFile_PAK_HSL2 : public CFilePlainEx<40> {
 public:
  bool Open(const char* path, uint32_t flags) override;
};

class COdinFile_PAK_FALLANG : public CFilePlainEx<40> {
 public:
  bool Open(const char* path, uint32_t flags) override;
};

}  // namespace zentrova
