// Decoder of binary PPM pictures.
#include "codecs/PpmDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/AbstractFile.h"

namespace zentrova {

namespace {

constexpr const char* kName = "PPM";
// The header is looked for in the first 4 KiB; comments beyond are refused.
constexpr uint32_t kMaxHeaderBytes = 4096;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// Reads `length` bytes at `offset` of the data [start, start + size).
bool ReadData(CAbstractFile& file, uint64_t start, uint32_t size, uint64_t offset, void* out, uint64_t length) {
  if (!limits::RangeFits(offset, length, size)) return false;
  const auto position = limits::CheckedAdd(start, offset);
  if (!position || *position > static_cast<uint64_t>(INT64_MAX)) return false;
  if (!file.SeekBegin64(static_cast<int64_t>(*position))) return false;
  return length == 0 || file.ReadExact(out, static_cast<uint32_t>(length));
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header's fields, read from the first bytes of the data.
class HeaderScanner {
 public:
  HeaderScanner(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t position() const { return pos_; }

  // Skips white space and comments before a field; false when the header
  // runs out.
  bool SkipSeparators() {
    while (pos_ < size_) {
      if (IsSpace(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '#') {
        while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

  // A decimal number of at most 9 digits, followed by white space or a
  // comment.
  std::optional<uint32_t> Number() {
    if (!SkipSeparators()) return std::nullopt;
    uint32_t value = 0;
    size_t digits = 0;
    while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
      if (++digits > 9) return std::nullopt;
      value = value * 10 + (data_[pos_++] - '0');
    }
    if (digits == 0 || pos_ >= size_ || !(IsSpace(data_[pos_]) || data_[pos_] == '#')) return std::nullopt;
    return value;
  }

  // The single white-space byte that ends the header.
  bool EndOfHeader() {
    if (pos_ >= size_ || !IsSpace(data_[pos_])) return false;
    ++pos_;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

int Decode(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
           FrameRecord* record) {
  std::vector<uint8_t> head(std::min(size, kMaxHeaderBytes));
  if (!ReadData(source, start, size, 0, head.data(), head.size())) return Fail(0, "cannot read the header");
  if (head.size() < 3 || head[0] != 'P' || head[1] != '6' || !IsSpace(head[2])) {
    return Fail(0, "not a binary PPM (P6) picture");
  }
  HeaderScanner scan(head.data() + 2, head.size() - 2);
  const uint64_t widthAt = 2 + scan.position();
  const auto width = scan.Number();
  const auto height = scan.Number();
  const auto maxValue = scan.Number();
  if (!width || !height || !maxValue || !scan.EndOfHeader()) return Fail(widthAt, "header incomplete or malformed");
  TraceField(kName, 0, "magic", "P6");
  TraceField(kName, widthAt, "width", *width);
  TraceField(kName, widthAt, "height", *height);
  TraceField(kName, widthAt, "maximum", *maxValue);
  if (*maxValue != 255) return Fail(widthAt, "only a maximum of 255 is decoded");
  if (*width == 0 || *height == 0) return Fail(widthAt, "zero width or height");
  if (*width > limits::kMaxDimension || *height > limits::kMaxDimension) return Fail(widthAt, "image dimensions too large");

  ResetHeader(header);
  BITMAPINFOHEADER& h = header.bmiHeader;
  h.biWidth = static_cast<int32_t>(*width);
  h.biHeight = static_cast<int32_t>(*height);
  h.biBitCount = 24;
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(widthAt, "invalid or oversized frame header");

  const uint64_t pixelStart = 2 + scan.position();
  const uint64_t rowBytes = uint64_t{*width} * 3;
  const uint64_t packed = rowBytes * *height;
  if (size - pixelStart != packed) {
    return Fail(pixelStart, size - pixelStart < packed ? "pixel data shorter than the image"
                                                       : "bytes after the end of the pixel data");
  }
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageSize);
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  std::vector<uint8_t> rgb(packed);
  if (!ReadData(source, start, size, pixelStart, rgb.data(), packed)) return Fail(pixelStart, "cannot read the pixel data");
  // File rows run top to bottom; the frame's first row is the bottom one.
  const uint32_t stride = RowStride(*width, 24);
  for (uint32_t y = 0; y < *height; ++y) {
    const uint8_t* src = rgb.data() + uint64_t{*height - 1 - y} * rowBytes;
    uint8_t* dst = out.get() + uint64_t{y} * stride;
    for (uint32_t x = 0; x < *width; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace

int DecodePpm(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  pixels = DecodedPixels{};
  if (frame != 0) {
    ReportFailure(kName, "a PPM picture has only frame 0");
    return 0;
  }
  try {
    const int result = Decode(source, start, size, pixels, header, record);
    if (result == 0) pixels = DecodedPixels{};
    return result;
  } catch (const std::bad_alloc&) {
    ReportFailure(kName, "out of memory");
  }
  pixels = DecodedPixels{};
  return 0;
}

}  // namespace zentrova
