// SAF tiled sprite decoder; the layout is in SafDecoder.h.
#include "codecs/sprite/SafDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codecs/sprite/TileCodes.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

constexpr const char* kName = "SAF";
constexpr uint32_t kHeaderSize = 52;

// Callers return this result directly, so every failure reports its offset once and the decoder
// returns 0.
int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

}  // namespace

int DecodeSaf(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // The count is published as 1 before any check, so a caller sees a defined value even when the
  // header is rejected. It is replaced by the header's count once the signature passes.
  if (frameCount != nullptr) *frameCount = 1;
  if (size < kHeaderSize) return Fail(0, "shorter than the 52-byte header");
  CRangedFile file(&source, start, size);
  uint8_t raw[kHeaderSize];
  ReadExactAt(file, 0, raw, kHeaderSize);
  const uint8_t version = raw[3];
  // Bytes 0 to 2 must spell SAF, and byte 3 is the version. Only 5 and 6 are accepted.
  if (std::memcmp(raw, "SAF", 3) != 0 || (version != 5 && version != 6)) {
    return Fail(0, "not an SAF sprite of version 5 or 6 (signature)");
  }
  TiledFrame tiled;
  tiled.tileWidth = LoadU16le(raw, 7);
  tiled.tileHeight = LoadU16le(raw, 9);
  const uint32_t frames = LoadU16le(raw, 22);
  const uint32_t frameTable = LoadU32le(raw, 24);
  tiled.tileCount = LoadU16le(raw, 32);
  tiled.tileTableOffset = LoadU32le(raw, 34);
  tiled.endOffset = LoadU32le(raw, 44);
  TraceField(kName, 3, "version", version);
  TraceField(kName, 7, "tile width", tiled.tileWidth);
  TraceField(kName, 9, "tile height", tiled.tileHeight);
  TraceField(kName, 22, "frame count", frames);
  TraceField(kName, 24, "frame table", frameTable);
  TraceField(kName, 32, "tile count", tiled.tileCount);
  TraceField(kName, 34, "tile table", tiled.tileTableOffset);
  TraceField(kName, 44, "end offset", tiled.endOffset);

  if (frameCount != nullptr) *frameCount = frames;
  // The range check comes after the count is published, so a caller asking for a missing frame
  // still learns how many there are. A count of 0 refuses every frame.
  if (frame < 0 || static_cast<uint32_t>(frame) >= frames) {
    return Fail(22, "frame " + std::to_string(frame) + " of " + std::to_string(frames));
  }
  FileSpriteData data(file);
  // This is computed in 64 bits, so a table offset near 2^32 cannot wrap. For example, table 100
  // and frame 2 give the entry at 108.
  const uint64_t entryAt = frameTable + 4 * uint64_t(frame);
  // Bytes throws DataError when the entry or record lies outside the data, and DecodeSaf does not
  // catch it.
  const uint32_t recordAt = LoadU32le(data.Bytes(entryAt, 4, "frame table entry"), 0, entryAt);
  const std::span<const uint8_t> counts = data.Bytes(recordAt, 4, "frame record");
  tiled.columns = LoadU16le(counts, 0, recordAt);
  tiled.rows = LoadU16le(counts, 2, recordAt);
  tiled.numbersOffset = uint64_t{recordAt} + 4;
  TraceField(kName, recordAt, "columns", tiled.columns);
  TraceField(kName, recordAt + 2ull, "rows", tiled.rows);

  // Each factor is below 2^16: the products fit easily, and the frame
  // header's check holds them to the picture model's limits.
  const uint64_t width = uint64_t{tiled.columns} * tiled.tileWidth;
  // For example, 3 columns of 32-pixel tiles give a width of 96. A zero column, row or tile size
  // gives 0 and is refused below.
  const uint64_t height = uint64_t{tiled.rows} * tiled.tileHeight;
  if (width == 0 || height == 0) return Fail(recordAt, "frame without pixels (no tiles or empty tiles)");
  if (width > limits::kMaxDimension || height > limits::kMaxDimension) return Fail(recordAt, "frame too large");
  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  // The negative height marks the rows as top-down.
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(recordAt, "invalid or oversized frame header");
  // A header-only decode stops before the palette check, so a version-6 sprite without a palette
  // still reports its size.
  if (record != nullptr && record->headerOnly) return 1;

  RGBQUAD palette[256];
  // The palette is copied into a local array that stays alive through DrawTiledFrame.
  // DrawTiledFrame reads 8-bit codes only when tiled.palette is not null.
  if (version == 6) {
    if (record == nullptr || record->externalPalette == nullptr) {
      return Fail(3, "a version-6 SAF sprite needs a palette from its picture source");
    }
    std::copy_n(record->externalPalette, 256, palette);
    tiled.palette = palette;
  }
  // The tile numbers must be there before anything is allocated.
  if (!data.Contains(tiled.numbersOffset, 2 * uint64_t{tiled.columns} * tiled.rows)) {
    return Fail(tiled.numbersOffset, "tile numbers beyond the end of the data");
  }
  // The buffer starts cleared, so cells with unknown tile numbers stay transparent.
  PixelBuffer out = AllocatePixels(imageSize);  // cleared: transparent
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  DrawTiledFrame(data, tiled, out.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  // The buffer reaches pixels only after drawing, so a DataError thrown while drawing leaves
  // pixels untouched.
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
