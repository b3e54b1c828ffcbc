// PCX decoder; the layout is in PcxDecoder.h.
#include "codecs/PcxDecoder.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

constexpr const char* kName = "PCX";
constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kPaletteSize = 768;
constexpr uint8_t kPaletteMarker = 0x0C;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// The run-length stream, decoded piece by piece; a run may continue from
// one line into the next.
class RunLengthStream {
 public:
  explicit RunLengthStream(std::span<const uint8_t> data) : data_(data) {}

  // Fills `out` with the next n decoded bytes; bytes past the end of the
  // stream are 0.
  void Fill(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (runLeft_ == 0) {
        if (pos_ >= data_.size()) break;
        const uint8_t c = data_[pos_++];
        if (c < 0xC0) {
          out[done++] = c;
          continue;
        }
        if (pos_ >= data_.size()) break;
        runLeft_ = c & 0x3F;
        runValue_ = data_[pos_++];
        continue;
      }
      const size_t take = std::min(runLeft_, n - done);
      std::memset(out + done, runValue_, take);
      done += take;
      runLeft_ -= take;
    }
    if (done < n) std::memset(out + done, 0, n - done);
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  size_t runLeft_ = 0;
  uint8_t runValue_ = 0;
};

}  // namespace

int DecodePcx(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kName, "a PCX picture has only frame 0");
    return 0;
  }
  CRangedFile data(&source, start, size);
  uint8_t raw[kHeaderSize];
  ReadExactAt(data, 0, raw, kHeaderSize);
  ByteReader r(raw, kHeaderSize);
  const uint8_t manufacturer = r.u8();
  const uint8_t version = r.u8();
  const uint8_t encoding = r.u8();
  const uint8_t bitsPerPlane = r.u8();
  const uint16_t xMin = r.u16le();
  const uint16_t yMin = r.u16le();
  const uint16_t xMax = r.u16le();
  const uint16_t yMax = r.u16le();
  r.seek(65);
  const uint8_t planes = r.u8();
  const uint16_t bytesPerLine = r.u16le();
  TraceField(kName, 0, "manufacturer", manufacturer);
  TraceField(kName, 1, "version", version);
  TraceField(kName, 2, "encoding", encoding);
  TraceField(kName, 3, "bits per pixel", bitsPerPlane);
  TraceField(kName, 4, "Xmin", xMin);
  TraceField(kName, 6, "Ymin", yMin);
  TraceField(kName, 8, "Xmax", xMax);
  TraceField(kName, 10, "Ymax", yMax);
  TraceField(kName, 65, "planes", planes);
  TraceField(kName, 66, "bytes per line", bytesPerLine);

  if (manufacturer != 10) return Fail(0, "not a PCX signature");
  if (encoding != 1) return Fail(2, "encoding must be 1 (run-length)");
  if (bitsPerPlane != 8) return Fail(3, "only 8 bits per pixel per plane are decoded");
  if (planes != 1 && planes != 3) return Fail(65, "only 1 or 3 planes are decoded");
  const int32_t width = int32_t{xMax} - int32_t{xMin} + 1;
  const int32_t height = int32_t{yMax} - int32_t{yMin} + 1;
  if (width <= 0) return Fail(4, "Xmax is below Xmin");
  if (height <= 0) return Fail(6, "Ymax is below Ymin");
  if (bytesPerLine < width) return Fail(66, "bytes per line shorter than the width");

  // The stream: everything after the header, less the palette block of a
  // 256-colour picture.
  uint64_t streamEnd = size;
  ResetHeader(header);
  BITMAPINFOHEADER& h = header.bmiHeader;
  h.biWidth = width;
  h.biHeight = -height;
  h.biBitCount = static_cast<uint16_t>(8 * planes);
  if (planes == 1) {
    if (size < kHeaderSize + kPaletteSize) return Fail(size, "palette missing");
    // The marker byte before the palette (when the stream leaves room for
    // one) and the 768 palette bytes, in one read.
    const uint64_t paletteStart = uint64_t{size} - kPaletteSize;
    const bool markerRoom = paletteStart > kHeaderSize;
    const uint64_t tailStart = markerRoom ? paletteStart - 1 : paletteStart;
    const std::vector<uint8_t> tail = ReadBytesAt(data, tailStart, size - tailStart);
    ByteReader palette(tail, tailStart);
    streamEnd = paletteStart;
    if (markerRoom && palette.u8() == kPaletteMarker) streamEnd = tailStart;
    for (uint32_t i = 0; i < 256; ++i) {
      header.bmiColors[i].rgbRed = palette.u8();
      header.bmiColors[i].rgbGreen = palette.u8();
      header.bmiColors[i].rgbBlue = palette.u8();
    }
  }
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(4, "invalid or oversized frame header");
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageSize);
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  const uint64_t lineBytes = uint64_t{bytesPerLine} * planes;
  // Each output byte costs at most two stream bytes; more is never read.
  const uint64_t useful = 2 * lineBytes * static_cast<uint64_t>(height) + 16;
  const std::vector<uint8_t> stream = ReadBytesAt(data, kHeaderSize, std::min(streamEnd - kHeaderSize, useful));
  RunLengthStream runs(stream);
  std::vector<uint8_t> line(lineBytes);
  const uint32_t stride = RowStride(width, h.biBitCount);
  for (int32_t y = 0; y < height; ++y) {
    runs.Fill(line.data(), line.size());
    uint8_t* row = out.get() + uint64_t(y) * stride;
    if (planes == 1) {
      std::memcpy(row, line.data(), static_cast<size_t>(width));
      continue;
    }
    const uint8_t* red = line.data();
    const uint8_t* green = red + bytesPerLine;
    const uint8_t* blue = green + bytesPerLine;
    for (int32_t x = 0; x < width; ++x) {
      row[3 * static_cast<size_t>(x)] = blue[x];
      row[3 * x + 1] = green[x];
      row[3 * x + 2] = red[x];
    }
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
