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
constexpr uint32_t kHeaderPaletteAt = 16;
constexpr uint32_t kPaletteSize = 768;
constexpr uint8_t kPaletteMarker = 0x0C;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// How the pixels of a line are stored, and the frame depth they become.
enum class Layout {
  Mono,      // 1 bit x 1 plane: 1-bit frame, black and white
  Indexed,   // 1 bit x 2-4 planes, 2 or 4 bits x 1 plane: 4-bit frame
  Palette8,  // 8 bits x 1 plane: 8-bit frame, palette at the end
  Rgb,       // 8 bits x 3 planes: 24-bit frame
  Rgba,      // 8 bits x 4 planes: 32-bit frame
};

// The layout of a bits-per-plane and plane count, or false when the pair
// is not one PCX writers use.
bool FindLayout(uint8_t bits, uint8_t planes, Layout& layout, uint16_t& frameBits) {
  if (bits == 1 && planes == 1) {
    layout = Layout::Mono;
    frameBits = 1;
  } else if ((bits == 1 && planes >= 2 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1)) {
    layout = Layout::Indexed;
    frameBits = 4;
  } else if (bits == 8 && planes == 1) {
    layout = Layout::Palette8;
    frameBits = 8;
  } else if (bits == 8 && (planes == 3 || planes == 4)) {
    layout = planes == 3 ? Layout::Rgb : Layout::Rgba;
    frameBits = static_cast<uint16_t>(8 * planes);
  } else {
    return false;
  }
  return true;
}

// The value of pixel x of a line packed `bits` to a byte from the high bits
// down (bits is 1, 2 or 4; the caller keeps x inside the line).
uint32_t PackedValue(const uint8_t* line, uint32_t bits, uint32_t x) {
  const uint32_t bit = x * bits;
  return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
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

// One decoded line (all its planes) into one frame row.
void ConvertLine(Layout layout, const uint8_t* line, uint32_t bytesPerLine, uint32_t bits, uint32_t planes,
                 uint32_t width, uint8_t* row) {
  switch (layout) {
    case Layout::Mono: {
      // The frame's 1-bit rows are packed the same way; the bits past the
      // width in the last byte are cleared.
      const uint32_t bytes = (width + 7) / 8;
      std::memcpy(row, line, bytes);
      if (width % 8 != 0) row[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
      break;
    }
    case Layout::Indexed:
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t index = 0;
        for (uint32_t k = 0; k < planes; ++k)
          index |= PackedValue(line + size_t{k} * bytesPerLine, bits, x) << (k * bits);
        row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
      }
      break;
    case Layout::Palette8:
      std::memcpy(row, line, width);
      break;
    case Layout::Rgb:
    case Layout::Rgba: {
      const uint32_t channels = planes;
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* pixel = row + size_t{channels} * x;
        pixel[0] = line[2 * bytesPerLine + x];  // blue plane
        pixel[1] = line[bytesPerLine + x];      // green plane
        pixel[2] = line[x];                     // red plane
        if (channels == 4) pixel[3] = line[3 * bytesPerLine + x];
      }
      break;
    }
  }
}

// 32-bit pixels whose alpha bytes are all 0 carry no alpha: make them opaque.
void MakeOpaqueWhenAlphaUnused(uint8_t* pixels, uint64_t bytes) {
  for (uint64_t i = 3; i < bytes; i += 4) {
    if (pixels[i] != 0) return;
  }
  for (uint64_t i = 3; i < bytes; i += 4) pixels[i] = 0xFF;
}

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
  r.seek(kHeaderPaletteAt);
  const std::span<const uint8_t> headerPalette = r.bytes(48);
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
  Layout layout = Layout::Palette8;
  uint16_t frameBits = 8;
  if (!FindLayout(bitsPerPlane, planes, layout, frameBits)) {
    return Fail(3, std::to_string(bitsPerPlane) + " bits per pixel in " + std::to_string(planes) +
                       " planes is not a PCX layout (1 bit in 1 to 4 planes, 2 or 4 bits in 1 plane, 8 bits in 1, 3 "
                       "or 4 planes)");
  }
  const int32_t width = int32_t{xMax} - int32_t{xMin} + 1;
  const int32_t height = int32_t{yMax} - int32_t{yMin} + 1;
  if (width <= 0) return Fail(4, "Xmax is below Xmin");
  if (height <= 0) return Fail(6, "Ymax is below Ymin");
  if (uint64_t{bytesPerLine} * 8 < uint64_t(width) * bitsPerPlane) {
    return Fail(66, "bytes per line shorter than the pixels of a line");
  }

  // The stream: everything after the header, less the palette block of a
  // 256-colour picture.
  uint64_t streamEnd = size;
  ResetHeader(header);
  BITMAPINFOHEADER& h = header.bmiHeader;
  h.biWidth = width;
  h.biHeight = -height;
  h.biBitCount = frameBits;
  if (layout == Layout::Mono) {
    header.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  } else if (layout == Layout::Indexed) {
    ByteReader palette(headerPalette, kHeaderPaletteAt);
    for (uint32_t i = 0; i < 16; ++i) {
      header.bmiColors[i].rgbRed = palette.u8();
      header.bmiColors[i].rgbGreen = palette.u8();
      header.bmiColors[i].rgbBlue = palette.u8();
    }
  } else if (layout == Layout::Palette8) {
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
    ConvertLine(layout, line.data(), bytesPerLine, bitsPerPlane, planes, static_cast<uint32_t>(width),
                out.get() + uint64_t(y) * stride);
  }
  if (layout == Layout::Rgba) MakeOpaqueWhenAlphaUnused(out.get(), imageSize);
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
