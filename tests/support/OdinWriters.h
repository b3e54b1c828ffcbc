// Test-side writers of the Odin games' data: an LZW encoder that keeps the
// decoder's own dictionary (free list, counter, child counts) in step with
// it and uses both escapes, raw code packing for hand-made streams, SHP
// sprites of every body kind (plain or LZW-compressed), EWSP containers,
// PAKS packages (plain, LZW and keyed-zlib directories) and PCK packages
// (scrambled end record, keyed zlib central directory), with made-up keys.
// Layouts as formats/odin/ read them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zentrova::testkit {

struct LzwOptions {
  // Before a code that would assign at or past this counter value, a byte
  // code is written and then the escape that frees the childless codes.
  // The default keeps the last free-list position (never refilled by a
  // free) unused.
  uint32_t freeAtCounter = 8191;
  // Use the code being assigned when the input repeats the previous string
  // and its first byte.
  bool useNextCode = true;
};

// The LZW stream of `data` (at least 1 byte). The width grows by escape
// just before a code that needs more bits. Inputs whose stream would be 9
// bytes or less come out padded with zero bytes to 10, so that they are
// still decoded as LZW.
std::vector<uint8_t> LzwEncode(std::span<const uint8_t> data, const LzwOptions& options = {});

// Codes of the given widths, least significant bit first, padded with zero
// bytes to at least `minLength` bytes.
std::vector<uint8_t> PackLzwCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codesAndWidths,
                                  size_t minLength = 10);

// An SHP run: start column and the pixel values, by body kind and pixel
// kind: RGB565 (body kind 0; 0x200 with pixel kind 2), B,G,R,A as
// b | g << 8 | r << 16 | a << 24 (0x200, pixel kind 4), a palette index
// (0x300 and 0x301, pixel kind 2) or index | alpha << 8 (pixel kind 4).
struct ShpRun {
  uint16_t start = 0;
  std::vector<uint32_t> values;
};

struct ShpSprite {
  uint32_t bodyKind = 0;  // 0, 0x200, 0x300 or 0x301
  uint32_t pixelKind = 2;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t wordB = 0xFFFF;
  std::vector<std::vector<ShpRun>> rows;  // top row first; may be shorter than height
  std::vector<uint16_t> palette;          // 0x300, 0x301: 256 RGB565 values, or none
  bool compressed = false;                // body kind 0 only: an LZW body
  LzwOptions lzw;
};

// Offsets inside a written SHP (for tests that damage one field).
struct ShpLayout {
  uint32_t rowsAt = 0;     // body kind 0: first row; others: first run record
  uint32_t paletteAt = 0;  // 0 when there is none
  uint32_t dataAt = 0;     // 0x200, 0x300, 0x301: first pixel data byte
};

std::vector<uint8_t> WriteShp(const ShpSprite& sprite, ShpLayout* layout = nullptr);

// An EWSP container of the given SHP files with one palette of 256 RGB565
// values. Layout: the 80-byte header, the frame table, the palette, then
// the frames.
std::vector<uint8_t> WriteEwsp(const std::vector<std::vector<uint8_t>>& frames,
                               const std::array<uint16_t, 256>& palette);
inline constexpr uint32_t kEwspTableAt = 80;

// A 256-entry RGB565 palette with distinct colours.
std::array<uint16_t, 256> PatternShpPalette();

// ---- packages -------------------------------------------------------------

// Made-up keys for the tests (the real ones are the games' own): the two
// end-record scramble bytes and the directory key.
inline constexpr uint8_t kTestOdinEndKeyA = 0x3B;
inline constexpr uint8_t kTestOdinEndKeyB = 0x5D;
inline constexpr uint8_t kTestOdinDirectoryKey = 0xA7;

struct OdinKeys {
  uint8_t endA = kTestOdinEndKeyA;
  uint8_t endB = kTestOdinEndKeyB;
  uint8_t directory = kTestOdinDirectoryKey;
};
// Keys that scramble nothing (every XOR byte 0): a package written with them
// is a plain zlib directory and an end record with plain fields.
inline constexpr OdinKeys kPlainOdinKeys{0, 0, 0};

// Sets the key settings "OdinEndRecordKey" and "OdinDirectoryKey".
void SetOdinKeys(const OdinKeys& keys = {});
// The same as lines of a key file.
std::string OdinKeyFileText(const OdinKeys& keys = {});

struct OdinPackageEntry {
  std::string name;  // UTF-8; stored in code page 950 (characters it lacks fail the writer)
  std::vector<uint8_t> data;
  bool deflate = false;  // PCK: stored as raw deflate (method 8)
};

enum class PaksDirectory : uint8_t { Plain, Lzw, KeyedZlib };

struct PaksOptions {
  uint32_t recordSize = 64;  // 64, or 44 (the first fantasy game's reader)
  PaksDirectory directory = PaksDirectory::Plain;
  // The u32 at 20; by default 0 for a plain directory, 1 otherwise.
  std::optional<uint32_t> flag;
  // A plain directory right after the header, in front of the data
  // (otherwise it follows the data).
  bool directoryFirst = false;
  std::string namePrefix;  // put in front of every name
  uint8_t directoryKey = kTestOdinDirectoryKey;
  uint32_t thirdField = 0;  // 44-byte records: the u32 at 8
};

struct PaksPackage {
  std::vector<uint8_t> bytes;
  uint32_t directoryAt = 0;
  std::vector<uint32_t> dataAt;
};

PaksPackage WritePaks(const std::vector<OdinPackageEntry>& entries, const PaksOptions& options = {});

struct PckOptions {
  OdinKeys keys;
  bool odSignature = true;  // "OD" low half (else "PK", scrambled by the fields)
};

struct PckPackage {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> dataAt;
  uint32_t signatureAt = 0;               // the end-record signature in front of the directory
  uint32_t directoryAt = 0;               // the compressed directory
  uint32_t endAt = 0;                     // the end record
  std::vector<uint8_t> centralDirectory;  // unpacked
};

PckPackage WritePck(const std::vector<OdinPackageEntry>& entries, const PckOptions& options = {});

// The scramble of a PCK end record (bytes 4 to 21; its own inverse).
void ScramblePckEndRecord(std::span<uint8_t> record, const OdinKeys& keys);

// Rebuilds a PCK package as an ordinary ZIP archive (a local header in
// front of every entry's data, the central directory plain, a plain end
// record), with the sizes, methods and CRC-32 values of its directory, so
// that ZIP tools can check them. Nothing when the package cannot be read
// with these keys.
std::optional<std::vector<uint8_t>> PckAsZip(std::span<const uint8_t> pck, const OdinKeys& keys = {});

}  // namespace zentrova::testkit
