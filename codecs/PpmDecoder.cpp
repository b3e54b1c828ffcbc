// Decoder of netpbm grey maps and pixel maps; the layout is in PpmDecoder.h.
#include "codecs/PpmDecoder.h"

#include <algorithm>
#include <cstring>
#include <optional>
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

constexpr const char* kName = "PPM";
// The header is looked for in the first 4 KiB; comments beyond are refused.
constexpr uint32_t kMaxHeaderBytes = 4096;
// Plain pixel data is read in pieces of this size.
constexpr uint32_t kPlainPiece = 64 * 1024;
constexpr uint32_t kMaxSampleValue = 65535;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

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
    while (pos_ < data_.size() && IsDigit(data_[pos_])) {
      if (++digits > 9) return std::nullopt;
      value = value * 10 + (data_[pos_++] - '0');
    }
    if (digits == 0 || pos_ >= data_.size() || !(IsSpace(data_[pos_]) || data_[pos_] == '#')) return std::nullopt;
    return value;
  }

  // The single white-space byte that ends a binary picture's header.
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

// The samples of a plain picture: decimal numbers between white space and
// comments, read from the file in pieces.
class PlainSamples {
 public:
  enum class Token { Sample, End, Malformed };

  PlainSamples(CAbstractFile& file, uint64_t start, uint64_t end) : file_(file), pos_(start), end_(end) {}

  // Where the last token (or the end) was found.
  uint64_t tokenOffset() const { return tokenAt_; }

  // The next sample, saturated at 1,000,000 (any value above the maximum
  // counts as the maximum); End when only separators are left; Malformed
  // at anything that is neither a digit nor a separator.
  Token Next(uint32_t& value) {
    uint8_t c = 0;
    for (;;) {
      if (!Peek(c)) {
        tokenAt_ = pos_;
        return Token::End;
      }
      if (IsSpace(c)) {
        ++pos_;
      } else if (c == '#') {
        while (Peek(c) && c != '\n' && c != '\r') ++pos_;
      } else {
        break;
      }
    }
    tokenAt_ = pos_;
    if (!IsDigit(c)) return Token::Malformed;
    value = 0;
    while (Peek(c) && IsDigit(c)) {
      value = std::min<uint32_t>(value * 10 + (c - '0'), 1000000);
      ++pos_;
    }
    if (Peek(c) && !IsSpace(c) && c != '#') return Token::Malformed;
    return Token::Sample;
  }

 private:
  // The byte at the position, reading the next piece when needed; false
  // at the end of the data.
  bool Peek(uint8_t& c) {
    if (pos_ >= end_) return false;
    if (pos_ < pieceStart_ || pos_ >= pieceStart_ + piece_.size()) {
      pieceStart_ = pos_;
      piece_.resize(static_cast<size_t>(std::min<uint64_t>(kPlainPiece, end_ - pos_)));
      ReadExactAt(file_, pos_, piece_.data(), piece_.size());
    }
    c = piece_[static_cast<size_t>(pos_ - pieceStart_)];
    return true;
  }

  CAbstractFile& file_;
  uint64_t pos_;
  uint64_t end_;
  uint64_t tokenAt_ = 0;
  std::vector<uint8_t> piece_;
  uint64_t pieceStart_ = 0;
};

struct Kind {
  bool plain;
  uint32_t channels;  // 1 grey, 3 red, green, blue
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
  if (head.size() < 3 || head[0] != 'P' || !(IsSpace(head[2]) || head[2] == '#')) {
    return Fail(0, "not a netpbm picture");
  }
  Kind kind{};
  switch (head[1]) {
    case '2':
      kind = {true, 1};
      break;
    case '3':
      kind = {true, 3};
      break;
    case '5':
      kind = {false, 1};
      break;
    case '6':
      kind = {false, 3};
      break;
    case '1':
    case '4':
      return Fail(1, "bitmaps (P1, P4) are not decoded");
    default:
      return Fail(1, "not a grey map or pixel map (P2, P3, P5 or P6)");
  }
  // Offsets below count from the start of the data (the scanner starts
  // after the magic).
  HeaderScanner scan(std::span<const uint8_t>(head).subspan(2));
  TraceField(kName, 0, "magic", std::string_view(reinterpret_cast<const char*>(head.data()), 2));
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
  if (!kind.plain && !scan.EndOfHeader()) return Fail(2 + scan.position(), "no white space after the maximum");
  if (*maxValue == 0 || *maxValue > kMaxSampleValue) return Fail(maxValueAt, "maximum outside 1 to 65535");
  if (*width == 0 || *height == 0) return Fail(widthAt, "zero width or height");
  if (*width > limits::kMaxDimension || *height > limits::kMaxDimension)
    return Fail(widthAt, "image dimensions too large");

  ResetHeader(header);
  BITMAPINFOHEADER& h = header.bmiHeader;
  h.biWidth = static_cast<int32_t>(*width);
  h.biHeight = static_cast<int32_t>(*height);
  h.biBitCount = static_cast<uint16_t>(8 * kind.channels);
  if (kind.channels == 1) {
    for (uint32_t i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      header.bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
  }
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(widthAt, "invalid or oversized frame header");

  const uint64_t pixelStart = 2 + scan.position();
  const uint64_t rowSamples = uint64_t{*width} * kind.channels;
  const uint64_t samples = rowSamples * *height;
  const uint64_t available = size - pixelStart;
  const uint32_t sampleBytes = *maxValue < 256 ? 1 : 2;
  if (kind.plain) {
    // Every sample but the last needs a digit and a separator.
    if (available < 2 * samples - 1) return Fail(pixelStart, "pixel data shorter than the image");
  } else if (available != samples * sampleBytes) {
    return Fail(pixelStart, available < samples * sampleBytes ? "pixel data shorter than the image"
                                                              : "bytes after the end of the pixel data");
  }
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageSize);
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  // v x 255 / maximum, rounded to nearest, for every value up to the
  // maximum; larger values are clamped to it first.
  std::vector<uint8_t> scale(*maxValue + 1);
  for (uint32_t v = 0; v <= *maxValue; ++v) scale[v] = static_cast<uint8_t>((v * 255 + *maxValue / 2) / *maxValue);
  auto toByte = [&](uint32_t v) { return scale[std::min(v, *maxValue)]; };

  // File rows run top to bottom; the frame's first row is the bottom one.
  // Colour samples are stored red, green, blue; the frame wants B,G,R, so
  // each sample lands mirrored within its pixel.
  const uint32_t stride = RowStride(*width, h.biBitCount);
  if (kind.plain) {
    PlainSamples plain(data, pixelStart, size);
    uint32_t value = 0;
    for (uint64_t i = 0; i < samples; ++i) {
      const auto token = plain.Next(value);
      if (token == PlainSamples::Token::End) return Fail(plain.tokenOffset(), "pixel data shorter than the image");
      if (token == PlainSamples::Token::Malformed) return Fail(plain.tokenOffset(), "malformed sample");
      const uint64_t x = i % rowSamples;
      uint8_t* row = out.get() + (*height - 1 - i / rowSamples) * stride;
      row[x - x % kind.channels + (kind.channels - 1 - x % kind.channels)] = toByte(value);
    }
    if (plain.Next(value) != PlainSamples::Token::End) {
      return Fail(plain.tokenOffset(), "bytes after the end of the pixel data");
    }
  } else {
    // The hot loop of the decoder walks both buffers by pointer: the source
    // holds exactly width x height samples per channel (checked above), the
    // frame's rows are at least width x channels bytes.
    const std::vector<uint8_t> raw = ReadBytesAt(data, pixelStart, samples * sampleBytes);
    const uint8_t* src = raw.data();
    for (uint32_t y = 0; y < *height; ++y) {
      uint8_t* pixel = out.get() + uint64_t{*height - 1 - y} * stride;
      for (uint32_t x = 0; x < *width; ++x, pixel += kind.channels) {
        for (uint32_t c = 0; c < kind.channels; ++c, src += sampleBytes) {
          const uint32_t v = sampleBytes == 1 ? src[0] : uint32_t{src[0]} << 8 | src[1];
          pixel[kind.channels - 1 - c] = toByte(v);
        }
      }
    }
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
