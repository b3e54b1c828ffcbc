// Test-side writers of the KingSoft files: the single-player PAK packages
// (LZO1X blocks), the online PAK packages with their packed fields, packed
// "SPR" entries and the sprite files they rebuild to, frame lists, IMG
// pictures, raw-picture tables, and NRV2B streams made of literals only.
// Written from the format descriptions, not from the product's code; the
// tests, the table samples and the demo-folder tool share them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/Drawing.h"

namespace zentrova::testkit {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Single-player PAK ("PACK", 12-byte records, 64 KiB blocks).

struct KingSoftPakOptions {
  bool ageForm = false;     // "AGE" 0, count and method at 8 and 12
  uint32_t method = 2;      // written after "AGE" (without it, 2)
  bool packBlocks = true;   // method 2: LZO1X blocks where they shrink
  uint32_t identifier = 0;  // first record's identifier (then + 1 each)
};

struct KingSoftPak {
  Bytes bytes;
  uint32_t recordsAt = 0;        // position of the first record
  std::vector<uint32_t> dataAt;  // per entry: position of its block table
};

// Entries are written in order after the records; an empty entry gets a
// record with offset 0 and size 0.
KingSoftPak WriteKingSoftPak(const std::vector<Bytes>& entries, const KingSoftPakOptions& options = {});

// ---------------------------------------------------------------------------
// Online PAK ("PACK", count, index position; 16-byte index records).

struct KingSoftOnlineEntry {
  Bytes stored;               // the bytes as the package holds them
  uint32_t unpackedSize = 0;  // the index's unpacked size
  uint32_t packedField = 0;   // the index's packed field, written as it is
};

struct KingSoftOnlinePak {
  Bytes bytes;
  uint32_t indexAt = 0;
  std::vector<uint32_t> dataAt;  // per entry (in the given order)
};

// Writes the entries' data in order after the 12-byte header, then the
// index with its records in `indexOrder` (entry numbers; empty: in order).
KingSoftOnlinePak WriteKingSoftOnlinePak(const std::vector<KingSoftOnlineEntry>& entries,
                                         const std::vector<size_t>& indexOrder = {});

// Packed fields: the first online games (flags in bits 24-31, stored size
// in 0-23) and the second (method in bits 28-31, stored size in 0-26).
constexpr uint32_t OnlineField(uint32_t flags, uint32_t storedSize) { return flags << 24 | storedSize; }
constexpr uint32_t Online2Field(uint32_t method, uint32_t storedSize) { return method << 28 | storedSize; }

// An entry of plain bytes (packed field = size, nothing packed).
KingSoftOnlineEntry PlainOnlineEntry(const Bytes& data);

// ---------------------------------------------------------------------------
// NRV2B

// A valid NRV2B stream of the data made of literals only, then the end code.
Bytes Nrv2bLiteralStream(std::span<const uint8_t> data);

// ---------------------------------------------------------------------------
// SPR sprites (format id 54) and their packed form in the online packages.

struct SprSprite {
  uint16_t canvasWidth = 0;
  uint16_t canvasHeight = 0;
  uint16_t depth = 8;                           // 0, 8 or 16
  std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue; written unless depth is 16
  uint16_t colourCount = 0xFFFF;                // the header's k; 0xFFFF: the palette's size
  std::vector<Bytes> frames;                    // each frame's bytes: 8-byte header and runs
};

// A frame of an 8-bit sprite: width, height, x, y, then runs of (count,
// alpha) pairs: alpha 0 for the transparent pixels (-1), else 255 followed
// by the indices.
Bytes EncodeSprFrame(const IndexCanvas& image, int16_t x, int16_t y);

// The sprite file: header, palette, frame table (offset from the frame
// area, frame size), frames.
Bytes WriteSprFile(const SprSprite& sprite);

// The packed entry of a sprite: header, palette, per frame (packed size,
// unpacked size), then the frames' stored bytes. packedFrames[i] empty:
// frame i is stored (a negative unpacked size, its bytes as they are);
// otherwise its packed bytes.
Bytes WritePackedSprEntry(const SprSprite& sprite, const std::vector<Bytes>& packedFrames);

// ---------------------------------------------------------------------------
// Frame lists of the second online game.

struct FrameListFrame {
  Bytes stored;         // the frame's bytes as stored
  uint32_t length = 0;  // unpacked length
  uint32_t method = 0;  // 0 stored, 2 NRV2B, other values as they are
};

// u32 count, u32 table position t (table at 8 + t), the frames' data right
// after the head, the table after the data and `gap` more bytes.
Bytes WriteFrameList(const std::vector<FrameListFrame>& frames, uint32_t gap = 0);

// ---------------------------------------------------------------------------
// IMG pictures and raw-picture tables of the war games.

// "IMGV", width - 1 at 6, the rows (indices 0 to 255), then the 6-bit
// palette (768 bytes, red, green, blue).
Bytes WriteKingSoftImg(const IndexCanvas& image, std::span<const uint8_t, 768> palette6);

struct RawPicRecordSpec {
  uint32_t offset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};
Bytes WriteRawPicTable(const std::vector<RawPicRecordSpec>& records);

// A palette file of 256 four-byte entries (red, green, blue, flag).
Bytes WriteKingSoftPalette(std::span<const std::array<uint8_t, 3>> colours);

}  // namespace zentrova::testkit
