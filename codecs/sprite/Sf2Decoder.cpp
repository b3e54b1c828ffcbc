// SF2 tiled sprite decoder; the layout is in Sf2Decoder.h.
#include "codecs/sprite/Sf2Decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/sprite/TileCodes.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"
#include "package/Inflate.h"

namespace zentrova {

namespace {

constexpr const char* kName = "SF2";
constexpr uint32_t kHeaderSize = 60;
// The tile numbers of a frame start right after this fixed record.
constexpr uint32_t kRecordSize = 24;
constexpr uint32_t kPackedSkip = 8;  // bytes at C before the zlib stream
// Deflate never gives more than 1,032 bytes for one byte of input; the
// stream's header and trailer make up the rest.
constexpr uint64_t kMaxInflateRatio = 1032;
// This slack is added both to the inflation bound and to the cap on bytes read.
constexpr uint64_t kStreamOverhead = 64;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

}  // namespace

int DecodeSf2(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (size < kHeaderSize) return Fail(0, "shorter than the 60-byte header");
  CRangedFile file(&source, start, size);
  uint8_t raw[kHeaderSize];
  ReadExactAt(file, 0, raw, kHeaderSize);
  // The signature includes the version byte, so only version 5 is accepted.
  if (std::memcmp(raw, "SF2\x05", 4) != 0) return Fail(0, "not an SF2 sprite (signature)");
  TiledFrame tiled;
  tiled.tileWidth = LoadU16le(raw, 7);
  tiled.tileHeight = LoadU16le(raw, 9);
  // Only the exact byte 'o' selects the packed layout; any other value reads the file as stored.
  const bool packed = raw[11] == 'o';
  const uint32_t packedStart = LoadU32le(raw, 22);
  const uint32_t frames = LoadU16le(raw, 30);
  const uint32_t frameTable = LoadU32le(raw, 32);
  tiled.tileCount = LoadU16le(raw, 40);
  tiled.tileTableOffset = LoadU32le(raw, 42);
  tiled.endOffset = LoadU32le(raw, 52);
  const uint32_t extra = LoadU32le(raw, 56);
  TraceField(kName, 7, "tile width", tiled.tileWidth);
  TraceField(kName, 9, "tile height", tiled.tileHeight);
  TraceField(kName, 11, "packed", packed ? 1 : 0);
  TraceField(kName, 22, "packed region start", packedStart);
  TraceField(kName, 30, "frame count", frames);
  TraceField(kName, 32, "frame table", frameTable);
  TraceField(kName, 40, "tile count", tiled.tileCount);
  TraceField(kName, 42, "tile table", tiled.tileTableOffset);
  TraceField(kName, 52, "end offset", tiled.endOffset);
  TraceField(kName, 56, "extra length", extra);

  // MemorySpriteData views region, and region is declared before data, so it is destroyed after
  // the view.
  std::vector<uint8_t> region;
  std::unique_ptr<TiledSpriteData> data;
  if (packed) {
    // end offset - C + E, checked before anything is allocated.
    const int64_t length = int64_t{tiled.endOffset} - packedStart + extra;
    // The zlib stream starts 8 bytes after C. The sum is 64-bit, so a C near 2^32 cannot wrap.
    const uint64_t streamAt = uint64_t{packedStart} + kPackedSkip;
    if (streamAt > size) return Fail(22, "packed region starts beyond the end of the data");
    // The stream runs from its start to the end of the data.
    const uint64_t stream = size - streamAt;
    // For example, end offset 1000, C 200 and E 24 give 824 inflated bytes. An end offset below C
    // with a small E gives 0 or less, which is refused.
    if (length <= 0) return Fail(52, "packed region of no bytes (end offset - start + extra length)");
    const auto inflated = static_cast<uint64_t>(length);
    if (inflated > limits::kMaxDecodedEntry) {
      return Fail(52, "packed region of " + std::to_string(inflated) + " bytes, more than 20 MiB");
    }
    // For example, a 10-byte stream allows at most 10 × 1032 + 64 = 10384 inflated bytes.
    if (inflated > stream * kMaxInflateRatio + kStreamOverhead) {
      return Fail(52, "packed region longer than its stream of " + std::to_string(stream) + " bytes can give");
    }
    // A stream holds no more bytes than it inflates to, bar block headers:
    // more of the file is never read.
    const uint64_t streamRead = std::min(stream, inflated + inflated / 16 + kStreamOverhead);
    // For example, 1600 inflated bytes cap the read at 1600 + 100 + 64 = 1764 bytes.
    const std::vector<uint8_t> compressed = ReadBytesAt(file, streamAt, streamRead);
    region.resize(static_cast<size_t>(inflated));
    // Both sizes fit in 32 bits because the inflated length is already held to the 20 MiB limit,
    // and the read is capped just above it.
    if (!InflateExact(compressed.data(), static_cast<uint32_t>(compressed.size()), region.data(),
                      static_cast<uint32_t>(region.size()), kZlibStream)) {
      // The inflater's reason is copied before ClearFailure, so the report below is the only
      // failure left and still carries that reason.
      const std::string why = LastFailure().what;
      ClearFailure();
      return Fail(streamAt, "packed region does not inflate to its " + std::to_string(inflated) + " bytes" +
                                (why.empty() ? std::string() : ": " + why));
    }
    // Offsets in the header are absolute. This view subtracts C, and it throws for offsets before
    // C or past the region's end.
    data = std::make_unique<MemorySpriteData>(packedStart, region);
  } else {
    data = std::make_unique<FileSpriteData>(file);
  }

  // The real count is published only after a packed region has inflated. Earlier failures leave it
  // at 1.
  if (frameCount != nullptr) *frameCount = frames;
  if (frame < 0 || static_cast<uint32_t>(frame) >= frames) {
    return Fail(30, "frame " + std::to_string(frame) + " of " + std::to_string(frames));
  }
  // In the packed case, the frame table and records are read from the inflated region, not from
  // the file.
  const uint64_t entryAt = frameTable + 4 * uint64_t(frame);
  const uint32_t recordAt = LoadU32le(data->Bytes(entryAt, 4, "frame table entry"), 0, entryAt);
  const std::span<const uint8_t> fields = data->Bytes(recordAt, kRecordSize, "frame record");
  tiled.columns = LoadU16le(fields, 0, recordAt);
  tiled.rows = LoadU16le(fields, 2, recordAt);
  // The frame size comes from the record, not from the grid. DrawTiledFrame cuts a larger grid to
  // it, and a smaller grid leaves the rest transparent.
  const uint32_t width = LoadU32le(fields, 4, recordAt);
  const uint32_t height = LoadU32le(fields, 8, recordAt);
  tiled.numbersOffset = uint64_t{recordAt} + kRecordSize;
  TraceField(kName, recordAt, "columns", tiled.columns);
  TraceField(kName, recordAt + 2ull, "rows", tiled.rows);
  TraceField(kName, recordAt + 4ull, "width", width);
  TraceField(kName, recordAt + 8ull, "height", height);

  if (width == 0 || height == 0) return Fail(recordAt + 4ull, "zero width or height");
  if (width > limits::kMaxDimension || height > limits::kMaxDimension) return Fail(recordAt + 4ull, "frame too large");
  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(recordAt + 4ull, "invalid or oversized frame header");
  // A header-only decode of a packed sprite still inflates the region, because the frame records
  // lie inside it.
  if (record != nullptr && record->headerOnly) return 1;

  // The buffer starts cleared, so pixels that no tile reaches stay transparent.
  PixelBuffer out = AllocatePixels(imageSize);  // cleared: transparent
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  DrawTiledFrame(*data, tiled, out.get(), width, height);
  // The buffer reaches pixels only after DrawTiledFrame returns, so a DataError thrown while
  // drawing leaves pixels untouched.
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
