// ASF sprite decoder; the layout is in AsfDecoder.h.
#include "formats/kingsoft/AsfDecoder.h"

#include <array>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"
#include "formats/kingsoft/KingSoftSpriteRuns.h"

namespace zentrova {

namespace {

using kingsoft::BeyondData;
using kingsoft::FailAt;

constexpr const char* kName = "ASF";
// The size check below rejects data shorter than these 48 bytes before the header is read, and
// every header field read here lies within them.
constexpr uint32_t kHeaderBytes = 48;
// The colour table starts here, so the frame table always starts at 64 + 4k; for example, 16
// colours put it at 128.
constexpr uint64_t kColoursAt = 64;
constexpr uint64_t kTableEntryBytes = 8;

// Rows of runs into the zero-filled frame. Returns when the rows are done
// or the data end.
void DecodeRows(kingsoft::RunBytes& bytes, const kingsoft::SpritePalette& palette, uint8_t* pixels, uint64_t width,
                uint64_t height) {
  // The frame buffer is zero-filled, so transparent pixels and any rows left unreached by short
  // data need no writes.
  kingsoft::PixelCursor cursor(pixels);
  for (uint64_t row = 0; row < height; ++row) {
    // The cursor is held to this row's pixels, from row * width to one width further, so a run
    // that passes the width cannot spill into the next row.
    cursor.Span(row * width, row * width + width);
    while (!cursor.Full()) {
      uint8_t count = 0;
      uint8_t alpha = 0;
      // Each run needs both header bytes; data ending between them stops the whole decode, and the
      // pixels not yet reached stay transparent.
      if (!bytes.Byte(count) || !bytes.Byte(alpha)) return;
      // An alpha of 0 carries no colour bytes: the cursor just advances count pixels, which keep
      // their zero value.
      if (alpha == 0) {
        cursor.Skip(count);
        continue;
      }
      // Every colour number of the run is consumed even after the row fills, so the byte stream
      // stays aligned; a run of 3 with alpha 200 takes 5 bytes in all.
      for (uint32_t k = 0; k < count; ++k) {
        uint8_t number = 0;
        if (!bytes.Byte(number)) return;
        cursor.Put(palette.Colour(number), alpha);
      }
    }
  }
}

}  // namespace

int DecodeASF(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // Set before any check, so the caller has a count even when the size or signature check fails.
  if (frameCount != nullptr) *frameCount = 1;
  if (size < kHeaderBytes) return FailAt(kName, 0, "shorter than the 48-byte header");
  CRangedFile file(&source, start, size);
  std::array<uint8_t, kHeaderBytes> raw{};
  ReadExactAt(file, 0, raw.data(), raw.size());
  const std::span<const uint8_t> head(raw);
  if (std::memcmp(raw.data(), "ASF ", 4) != 0) return FailAt(kName, 0, "signature is not \"ASF \"");

  const uint32_t width = LoadU32le(head, 16);
  const uint32_t height = LoadU32le(head, 20);
  const uint32_t frames = LoadU32le(head, 24);
  const uint32_t colours = LoadU32le(head, 32);
  TraceField(kName, 16, "width", width);
  TraceField(kName, 20, "height", height);
  TraceField(kName, 24, "frame count", frames);
  TraceField(kName, 32, "colour count", colours);
  // The frame index is checked against the header's count before the table is located, and the
  // entry read below is indexed by it.
  if (!kingsoft::CheckFrameIndex(kName, frame, frames, frameCount)) return 0;

  // 64-bit sums: a colour count of 2^32 - 1 places the table far beyond
  // any data, it does not wrap.
  const uint64_t tableAt = kColoursAt + 4 * uint64_t{colours};
  // Eight bytes per frame in 64 bits, so even 2^32 - 1 frames cannot wrap.
  const uint64_t tableBytes = kTableEntryBytes * frames;
  // One range check covers both reads below, the first entry and the chosen frame's entry, since
  // both lie inside the table.
  if (!limits::RangeFits(tableAt, tableBytes, size)) {
    return FailAt(kName, 32, BeyondData("frame table", tableAt, tableBytes, size));
  }
  const uint64_t tableEnd = tableAt + tableBytes;
  std::array<uint8_t, 4> word{};
  ReadExactAt(file, tableAt, word.data(), word.size());
  const uint32_t firstOffset = LoadU32le(word, 0);
  // With 16 colours, frame 2's entry sits at 64 + 64 + 16 = 144.
  const uint64_t entryAt = tableAt + kTableEntryBytes * static_cast<uint32_t>(frame);
  ReadExactAt(file, entryAt, word.data(), word.size());
  const uint32_t entryOffset = LoadU32le(word, 0);
  TraceField(kName, entryAt, "frame data offset", entryOffset);
  // A table whose first entry is 0 counts from its own end.
  const uint64_t dataAt = firstOffset == 0 ? tableEnd + entryOffset : entryOffset;
  // Only the start is checked here; the run reader is bounded by size, so data ending early just
  // stop the decode.
  if (dataAt >= size) {
    return FailAt(
        kName, entryAt,
        "frame data at " + std::to_string(dataAt) + " lies beyond the " + std::to_string(size) + " bytes of the data");
  }

  if (!kingsoft::SetSpriteHeader(kName, 16, header, width, height, 32)) return 0;
  // Header-only callers get the size without reading the palette or allocating pixels.
  if (record != nullptr && record->headerOnly) return 1;

  const kingsoft::SpritePalette palette = kingsoft::ReadBgrxPalette(file, kColoursAt, colours);
  PixelBuffer out = AllocatePixels(ImageSize(header));
  if (!out) return FailAt(kName, 0, "cannot allocate the pixel buffer");
  kingsoft::RunBytes bytes(file, dataAt, size);
  // A truncated frame still counts as decoded, with its unread part left transparent.
  DecodeRows(bytes, palette, out.get(), width, height);
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
