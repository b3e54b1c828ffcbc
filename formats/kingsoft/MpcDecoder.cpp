// MPC sprite decoder; the layout is in MpcDecoder.h.
#include "formats/kingsoft/MpcDecoder.h"

#include <algorithm>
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
using kingsoft::PixelCursor;
using kingsoft::RunBytes;
using kingsoft::SpritePalette;

constexpr const char* kName = "MPC";
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kFrameHeaderBytes = 20;
// Bit 1 of the header flags word at offset 96. When it is set, every row of the frame uses the
// 16-bit runs of WordRow instead of the byte runs of ByteRow.
constexpr uint32_t kAlphaRuns = 0x2;

// Colour numbers of an opaque run, one byte each. False when the data end.
bool OpaqueRun(RunBytes& bytes, const SpritePalette& palette, PixelCursor& cursor, uint32_t count) {
  // Each colour number uses one byte even after the cursor reaches the row's limit. A run longer
  // than the rest of the row therefore still leaves the reader at the next run, and Put drops the
  // extra pixels.
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t number = 0;
    if (!bytes.Byte(number)) return false;
    cursor.Put(palette.Colour(number), 255);
  }
  return true;
}

// One row of byte runs. False when the data end.
bool ByteRow(RunBytes& bytes, const SpritePalette& palette, PixelCursor& cursor) {
  // The row ends once the position reaches or passes the width. A skip that overshoots ends the
  // row without consuming anything more.
  while (!cursor.Full()) {
    uint8_t run = 0;
    if (!bytes.Byte(run)) return false;
    if (run >= 0x80) {
      // For example, 0x85 skips 5 pixels, which keep the buffer's zeros.
      cursor.Skip(run - 0x80u);
    } else if (!OpaqueRun(bytes, palette, cursor, run)) {
      return false;
    }
  }
  return true;
}

// One row of word runs. False when the data end.
bool WordRow(RunBytes& bytes, const SpritePalette& palette, PixelCursor& cursor) {
  while (!cursor.Full()) {
    uint16_t run = 0;
    if (!bytes.WordLe(run)) return false;
    // Skip and alpha runs take their count from the low 14 bits. An opaque run has bits 14 and 15
    // clear, so the whole word equals this count there too.
    const uint32_t count = run & 0x3FFFu;
    if (run & 0x8000) {
      cursor.Skip(count);
    } else if (run & 0x4000) {
      for (uint32_t k = 0; k < count; ++k) {
        uint8_t level = 0;
        uint8_t number = 0;
        if (!bytes.Byte(level) || !bytes.Byte(number)) return false;
        // Levels above 31 clamp to 31. Level 16 gives 16 x 255 / 31 = 4080 / 31 = 131 (rounded
        // down), and level 31 gives 255.
        const uint32_t alpha = std::min<uint32_t>(level, 31) * 255 / 31;
        cursor.Put(palette.Colour(number), static_cast<uint8_t>(alpha));
      }
    } else if (!OpaqueRun(bytes, palette, cursor, run)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int DecodeMPC(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // The count is set before the first failure path, so the caller sees 1 until CheckFrameIndex
  // reports the declared count.
  if (frameCount != nullptr) *frameCount = 1;
  if (size < kHeaderBytes) return FailAt(kName, 0, "shorter than the 128-byte header");
  CRangedFile file(&source, start, size);
  std::array<uint8_t, kHeaderBytes> raw{};
  ReadExactAt(file, 0, raw.data(), raw.size());
  const std::span<const uint8_t> head(raw);
  if (std::memcmp(raw.data(), "MPC", 3) != 0) return FailAt(kName, 0, "signature is not \"MPC\"");
  if (raw[12] != '2' || (raw[14] != '0' && raw[14] != '1')) {
    return FailAt(kName, 12, "version is not 2.0 or 2.1");
  }

  const uint32_t frames = LoadU32le(head, 76);
  const uint32_t colours = LoadU32le(head, 84);
  const uint32_t flags = LoadU32le(head, 96);
  TraceField(kName, 76, "frame count", frames);
  TraceField(kName, 84, "colour count", colours);
  TraceField(kName, 96, "flags", flags);
  // When `frame` is not below the declared count, CheckFrameIndex has already reported the failure
  // and only 0 is returned.
  if (!kingsoft::CheckFrameIndex(kName, frame, frames, frameCount)) return 0;

  // The table follows 4 bytes per declared colour, even past 256. For example, k = 300 puts it at
  // 128 + 1200 = 1328. The sum is formed in 64 bits, so it cannot wrap.
  const uint64_t tableAt = kHeaderBytes + 4 * uint64_t{colours};
  const uint64_t tableBytes = 4 * uint64_t{frames};
  // The whole table must fit. Since `frame` is below `frames`, this also proves that the 4-byte
  // entry read next lies inside the data.
  if (!limits::RangeFits(tableAt, tableBytes, size)) {
    return FailAt(kName, 76, BeyondData("frame offset table", tableAt, tableBytes, size));
  }
  const uint64_t areaAt = tableAt + tableBytes;
  const uint64_t entryAt = tableAt + 4 * uint64_t(static_cast<uint32_t>(frame));
  std::array<uint8_t, kFrameHeaderBytes> frameHead{};
  ReadExactAt(file, entryAt, frameHead.data(), 4);
  const uint32_t offset = LoadU32le(frameHead, 0);
  TraceField(kName, entryAt, "frame offset", offset);
  const uint64_t frameAt = areaAt + offset;
  if (!limits::RangeFits(frameAt, kFrameHeaderBytes, size)) {
    return FailAt(kName, entryAt, BeyondData("frame header", frameAt, kFrameHeaderBytes, size));
  }
  ReadExactAt(file, frameAt, frameHead.data(), frameHead.size());
  // The data size is only traced. The runs are bounded by the end of the data, not by this field.
  const uint32_t dataSize = LoadU32le(frameHead, 0);
  const uint32_t width = LoadU32le(frameHead, 4);
  const uint32_t height = LoadU32le(frameHead, 8);
  TraceField(kName, frameAt, "frame data size", dataSize);
  TraceField(kName, frameAt + 4, "frame width", width);
  TraceField(kName, frameAt + 8, "frame height", height);

  if (!kingsoft::SetSpriteHeader(kName, frameAt + 4, header, width, height, 32)) return 0;
  // A header-only request stops before the palette is read and before any pixel buffer is
  // allocated.
  if (record != nullptr && record->headerOnly) return 1;

  // The palette lies below the table that already passed the range check, so its bytes are inside
  // the data.
  const SpritePalette palette = kingsoft::ReadBgrxPalette(file, kHeaderBytes, colours);
  PixelBuffer out = AllocatePixels(ImageSize(header));
  if (!out) return FailAt(kName, 0, "cannot allocate the pixel buffer");
  // The runs may read up to the end of the data. When the bytes end inside a row, decoding stops
  // and the remaining pixels stay transparent.
  RunBytes bytes(file, frameAt + kFrameHeaderBytes, size);
  PixelCursor cursor(out.get());
  const bool alphaRuns = (flags & kAlphaRuns) != 0;
  for (uint64_t row = 0; row < height; ++row) {
    // Each row gets its own span, so a run never spills into the next row. The product row * width
    // is formed in 64 bits.
    cursor.Span(row * width, row * width + width);
    // Cut-off data only end the loop. The partly filled frame is still returned with 1.
    if (!(alphaRuns ? WordRow(bytes, palette, cursor) : ByteRow(bytes, palette, cursor))) break;
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
