// Block kinds: how a reader records one entry of its directory.
//
// All sizes are unsigned 32-bit, offsets 64-bit in the accessors. Names are
// UTF-8, converted from the package's code page when the directory is read.
// Every block kind answers the same accessors, which the reader templates
// use: Offset(), StoredSize(), UnpackedSize(), Name() (null when nameless).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentrova {

// Keeps at most N characters (UTF-8 code points) of a name: the on-disk
// field of the formats that use the Ex blocks holds N characters.
std::string TruncateToCharacters(std::string_view utf8, size_t n);

struct CFileBaseBlock_Plain {
  uint32_t size = 0;
  uint32_t offset = 0;

  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return size; }
  uint32_t UnpackedSize() const { return size; }
  const char* Name() const { return nullptr; }
};

struct CFileBaseBlock_PlainS {
  uint32_t size = 0;
  uint32_t offset = 0;
  std::string name;

  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return size; }
  uint32_t UnpackedSize() const { return size; }
  const char* Name() const { return name.c_str(); }
};

// Name of at most N characters.
template <size_t N>
struct CFileBaseBlock_PlainEx {
  static constexpr size_t kNameCharacters = N;
  uint32_t size = 0;
  uint32_t offset = 0;
  std::string name;

  void SetName(std::string_view utf8) { name = TruncateToCharacters(utf8, N); }
  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return size; }
  uint32_t UnpackedSize() const { return size; }
  const char* Name() const { return name.c_str(); }
};

struct CFileBaseBlock_Compressed {
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t offset = 0;

  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return storedSize; }
  uint32_t UnpackedSize() const { return unpackedSize; }
  const char* Name() const { return nullptr; }
};

struct CFileBaseBlock_CompressedS {
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t offset = 0;
  std::string name;

  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return storedSize; }
  uint32_t UnpackedSize() const { return unpackedSize; }
  const char* Name() const { return name.c_str(); }
};

template <size_t N>
struct CFileBaseBlock_CompressedEx {
  static constexpr size_t kNameCharacters = N;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t offset = 0;
  std::string name;

  void SetName(std::string_view utf8) { name = TruncateToCharacters(utf8, N); }
  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return storedSize; }
  uint32_t UnpackedSize() const { return unpackedSize; }
  const char* Name() const { return name.c_str(); }
};

// Compressed when bit 7 of the flags' low byte is set.
struct CFileBaseBlock_YJL {
  uint32_t offset = 0;
  uint32_t unpackedSize = 0;
  uint32_t storedSize = 0;
  uint32_t flags = 0;

  bool Compressed() const { return (flags & 0x80) != 0; }
  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return storedSize; }
  uint32_t UnpackedSize() const { return unpackedSize; }
  const char* Name() const { return nullptr; }
};

// Compressed when the flag is not 0; A and B are read only by its reader.
struct CFileBaseBlock_HAC {
  uint32_t storedSize = 0;
  uint32_t formatA = 0;
  uint32_t compressed = 0;
  uint32_t unpackedSize = 0;
  uint32_t formatB = 0;
  uint32_t offset = 0;
  std::string name;

  bool Compressed() const { return compressed != 0; }
  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return storedSize; }
  uint32_t UnpackedSize() const { return unpackedSize; }
  const char* Name() const { return name.c_str(); }
};

// A record of an image table: the data follows the 4-byte count and the
// 16-byte records, so offset = relative offset + 4 + 16 x count. The reader
// stores the absolute offset in `offset` when it parses the table.
struct CFileBaseBlock_Image {
  uint32_t relativeOffset = 0;
  uint32_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t offset = 0;

  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return size; }
  uint32_t UnpackedSize() const { return size; }
  const char* Name() const { return nullptr; }
};

struct CFileBaseBlock_JBF {
  uint32_t formatValue = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t offset = 0;
  uint8_t directory = 0;
  std::string name;

  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return storedSize; }
  uint32_t UnpackedSize() const { return unpackedSize; }
  const char* Name() const { return name.c_str(); }
};

}  // namespace zentrova
