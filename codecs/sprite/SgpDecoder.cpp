// SGP sprite decoder; the layout is in SgpDecoder.h.
#include "codecs/sprite/SgpDecoder.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

constexpr const char* kName = "SGP";
constexpr uint32_t kHeaderRead = 10;
constexpr uint32_t kRowsStart = 13;
constexpr uint8_t kSignature[6] = {'S', 'G', 'P', 0x1A, 0x02, 0x09};

// Most bytes of run codes a frame can use: an op-2 run of one pixel costs
// 6 bytes, and each row has a 2-byte count. Files of up to 20 MiB are read
// whole in any case.
constexpr uint64_t kBytesPerPixel = 6;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// One row's pixels, `width` of them; run pixels beyond it are dropped.
class RowWriter {
 public:
  RowWriter(uint8_t* line, uint32_t width) : line_(line), width_(width) {}

  // How many of the next n pixels lie inside the row.
  uint32_t Visible(uint32_t n) const {
    return x_ < width_ ? static_cast<uint32_t>(std::min<uint64_t>(n, width_ - x_)) : 0;
  }
  void Put(uint32_t i, uint32_t value) { StorePixel32(line_ + (x_ + i) * 4, value); }
  void Fill(uint32_t n, uint32_t value) {
    const uint32_t visible = Visible(n);
    for (uint32_t i = 0; i < visible; ++i) Put(i, value);
  }
  void Advance(uint32_t n) { x_ += n; }

 private:
  uint8_t* line_;
  uint64_t width_;
  uint64_t x_ = 0;
};

// Decodes the run codes of every row. False (with the reason recorded) on
// an unknown operation; DataError when a row passes the end of the data.
bool DecodeRows(ByteReader& r, uint8_t* out, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t length = r.u16le();
    const uint64_t rowEnd = uint64_t{r.position()} + length;
    RowWriter row(out + uint64_t{y} * width * 4, width);
    while (r.position() < rowEnd) {
      const uint64_t codeAt = r.fileOffset();
      const uint8_t op = r.u8();
      const uint32_t n = r.u16le();
      const uint32_t visible = row.Visible(n);
      switch (op) {
        case 0:
        case 3:
        case 4: {
          const std::span<const uint8_t> colours = r.bytes(2 * size_t{n});
          for (uint32_t i = 0; i < visible; ++i) row.Put(i, Expand565(LoadU16le(colours, 2 * size_t{i})));
          break;
        }
        case 1:
          break;
        case 2: {
          const std::span<const uint8_t> colours = r.bytes(2 * size_t{n});
          const std::span<const uint8_t> levels = r.bytes(n);
          for (uint32_t i = 0; i < visible; ++i) {
            row.Put(i, Unpremultiply565(LoadU16le(colours, 2 * size_t{i}), levels[i]));
          }
          break;
        }
        case 5:
          row.Fill(n, Expand565(r.u16le()));
          break;
        case 6: {
          const uint8_t level = r.u8();
          const std::span<const uint8_t> colours = r.bytes(2 * size_t{n});
          for (uint32_t i = 0; i < visible; ++i) row.Put(i, Unpremultiply565(LoadU16le(colours, 2 * size_t{i}), level));
          break;
        }
        case 7: {
          const uint16_t colour = r.u16le();
          row.Fill(n, Unpremultiply565(colour, r.u8()));
          break;
        }
        default:
          Fail(codeAt, "row " + std::to_string(y) + ": unknown operation " + std::to_string(op));
          return false;
      }
      row.Advance(n);
    }
  }
  return true;
}

}  // namespace

int DecodeSgp(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) return Fail(0, "an SGP sprite has only frame 0");
  if (size < kHeaderRead) return Fail(0, "shorter than the 10-byte header");
  CRangedFile data(&source, start, size);
  uint8_t raw[kHeaderRead];
  ReadExactAt(data, 0, raw, kHeaderRead);
  if (std::memcmp(raw, kSignature, sizeof kSignature) != 0) return Fail(0, "not an SGP sprite (signature)");
  const uint32_t height = LoadU16le(raw, 6);
  const uint32_t width = LoadU16le(raw, 8);
  TraceField(kName, 6, "height", height);
  TraceField(kName, 8, "width", width);
  if (width == 0 || height == 0) return Fail(6, "zero width or height");

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(6, "invalid or oversized frame header");
  if (record != nullptr && record->headerOnly) return 1;

  // Every row starts with its 2-byte count: a file too short for them is
  // refused before the frame is allocated.
  const uint64_t rowBytes = size >= kRowsStart ? size - kRowsStart : 0;
  if (rowBytes < 2 * uint64_t{height}) {
    return Fail(kRowsStart, "too short for the counts of " + std::to_string(height) + " rows");
  }
  const uint64_t useful = std::max(limits::kMaxDecodedEntry, kBytesPerPixel * (imageSize / 4) + 2 * uint64_t{height});
  const std::vector<uint8_t> rows = ReadBytesAt(data, kRowsStart, std::min(rowBytes, useful));

  PixelBuffer out = AllocatePixels(imageSize);  // cleared: transparent
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  ByteReader r(rows, kRowsStart);
  try {
    if (!DecodeRows(r, out.get(), width, height)) return 0;
  } catch (const DataError& error) {
    return Fail(error.offset(), std::string("rows pass the end of the data: ") + error.what());
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
