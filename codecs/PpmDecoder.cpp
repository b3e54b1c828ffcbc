// Decoder of binary PPM pictures.
#include "codecs/PpmDecoder.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

constexpr const char* kName = "PPM";
// The header is looked for in the first 4 KiB; comments beyond are refused.
constexpr uint32_t kMaxHeaderBytes = 4096;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header's fields, read from the first bytes of the data.
class HeaderScanner {
 public:
  explicit HeaderScanner(std::span<const uint8_t> data) : data_(data) {}

  size_t position() const { return pos_; }
  // Where the last field looked for begins (the end, when it is missing).
  size_t fieldStart() const { return fieldStart_; }

  // Skips white space and comments before a field; false when the header
  // runs out.
  bool SkipSeparators() {
    while (pos_ < data_.size()) {
      if (IsSpace(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

  // A decimal number of at most 9 digits, followed by white space or a
  // comment.
  std::optional<uint32_t> Number() {
    const bool found = SkipSeparators();
    fieldStart_ = pos_;
    if (!found) return std::nullopt;
    uint32_t value = 0;
    size_t digits = 0;
    while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
      if (++digits > 9) return std::nullopt;
      value = value * 10 + (data_[pos_++] - '0');
    }
    if (digits == 0 || pos_ >= data_.size() || !(IsSpace(data_[pos_]) || data_[pos_] == '#')) return std::nullopt;
    return value;
  }

  // The single white-space byte that ends the header.
  bool EndOfHeader() {
    if (pos_ >= data_.size() || !IsSpace(data_[pos_])) return false;
    ++pos_;
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  size_t fieldStart_ = 0;
};

}  // namespace

int DecodePpm(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kName, "a PPM picture has only frame 0");
    return 0;
  }
  CRangedFile data(&source, start, size);
  const std::vector<uint8_t> head = ReadBytesAt(data, 0, std::min(size, kMaxHeaderBytes));
  if (head.size() < 3 || head[0] != 'P' || head[1] != '6' || !IsSpace(head[2])) {
    return Fail(0, "not a binary PPM (P6) picture");
  }
  // Offsets below count from the start of the data (the scanner starts
  // after the magic).
  HeaderScanner scan(std::span<const uint8_t>(head).subspan(2));
  TraceField(kName, 0, "magic", "P6");
  const auto width = scan.Number();
  const uint64_t widthAt = 2 + scan.fieldStart();
  if (!width) return Fail(widthAt, "width missing or malformed");
  TraceField(kName, widthAt, "width", *width);
  const auto height = scan.Number();
  const uint64_t heightAt = 2 + scan.fieldStart();
  if (!height) return Fail(heightAt, "height missing or malformed");
  TraceField(kName, heightAt, "height", *height);
  const auto maxValue = scan.Number();
  const uint64_t maxValueAt = 2 + scan.fieldStart();
  if (!maxValue) return Fail(maxValueAt, "maximum missing or malformed");
  TraceField(kName, maxValueAt, "maximum", *maxValue);
  if (!scan.EndOfHeader()) return Fail(2 + scan.position(), "no white space after the maximum");
  if (*maxValue != 255) return Fail(maxValueAt, "only a maximum of 255 is decoded");
  if (*width == 0 || *height == 0) return Fail(widthAt, "zero width or height");
  if (*width > limits::kMaxDimension || *height > limits::kMaxDimension)
    return Fail(widthAt, "image dimensions too large");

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
  const std::vector<uint8_t> rgb = ReadBytesAt(data, pixelStart, packed);
  // File rows run top to bottom; the frame's first row is the bottom one.
  // The hot loop of the decoder walks both buffers by pointer: the source
  // holds exactly width x height triples (read above), the frame's rows
  // are at least width x 3 bytes.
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

}  // namespace zentrova
