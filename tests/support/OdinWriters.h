// Test-side writers of the Odin games' data: an LZW encoder that keeps the
// decoder's own dictionary (free list, counter, child counts) in step with
// it and uses both escapes, raw code packing for hand-made streams, SHP
// sprites of every body kind (plain or LZW-compressed) and EWSP containers.
// Layouts as formats/odin/OdinLzw.h and formats/odin/ShpDecoder.h read them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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

}  // namespace zentrova::testkit
