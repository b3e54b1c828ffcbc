// A test-side writer of CPK packages (the layout the reader documents in
// formats/cpk/CpkDirectory.h), for tests, benchmarks, fuzz seeds and the
// demo folder.
//
// It writes the 128-byte header, the directory (version 1: n records of
// 28 bytes; version 2: capacity x 32 bytes with its two regions enciphered
// when it is larger than 8,192 bytes), then each entry's stored data
// followed by its name and 58 filler bytes (the extra length is the name's
// length plus 58). LZO1X data come from the LZO library's compressor, and
// XXTEA is written here, independently of the reader's code.
//
// Tests make hostile packages by writing a valid one and patching fields at
// the positions reported in CpkLayout (records of a version 2 directory
// larger than 8,192 bytes are enciphered there).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentrova::test {

using CpkKey = std::array<uint32_t, 4>;

// The made-up key of the tests (the real key is a setting, never in the
// program), and the same as the 16 bytes of the key setting.
inline constexpr CpkKey kTestCpkKey = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
std::vector<uint8_t> CpkKeyBytes(const CpkKey& key = kTestCpkKey);

// XXTEA encryption of floor(length / 4) little-endian words in place
// (trailing bytes unchanged; fewer than two words: nothing).
void XxteaEncipher(uint8_t* data, size_t length, const CpkKey& key);

struct CpkWriterEntry {
  std::string name;           // own name, bytes as stored (no folders)
  std::vector<uint8_t> data;  // the content a reader should deliver
  bool directory = false;     // attributes 3 (no data)
  bool compress = false;      // LZO1X, attributes 0x20001
  bool encipher = false;      // version 2: field 28 set, content XXTEA-enciphered
  // Index of the parent directory in the entry list; -1: top level.
  int parent = -1;
  // Overrides of the written fields.
  std::optional<uint32_t> hash;        // default 0x1000 + index
  std::optional<uint32_t> parentHash;  // default the parent's hash, or 0
  std::optional<uint32_t> attributes;  // default 3, 0x20001 or 1
  std::optional<uint32_t> extraLength;
  std::optional<uint32_t> unpackedSize;
  std::optional<std::vector<uint8_t>> stored;  // stored bytes as given (no compression or cipher)
};

struct CpkWriterOptions {
  uint32_t version = 1;
  // Records the directory has room for; 0: exactly the entries.
  uint32_t capacity = 0;
  CpkKey key = kTestCpkKey;
  // The order in which entries' data lie in the file (indices into the
  // entry list); empty: list order.
  std::vector<size_t> dataOrder;
};

// Where the writer put things (positions in the output).
struct CpkLayout {
  std::vector<size_t> records;      // record i of the directory
  std::vector<size_t> dataOffsets;  // entry i's stored data
  std::vector<size_t> storedSizes;
  std::vector<size_t> nameOffsets;
  size_t directoryBytes = 0;
};

std::vector<uint8_t> WriteCpk(const std::vector<CpkWriterEntry>& entries, const CpkWriterOptions& options = {},
                              CpkLayout* layout = nullptr);

}  // namespace zentrova::test
