// Shared parts of the KingSoft sprite decoders (KingSoftSpriteRuns.h).
#include "formats/kingsoft/KingSoftSpriteRuns.h"

#include <algorithm>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"

namespace zentrova::kingsoft {

namespace {

// Largest piece read from the file at one time, 64 KiB.
constexpr uint64_t kPieceBytes = 64 * 1024;

// min(declared, 256) entries of `entryBytes` bytes at `offset`.
std::vector<uint8_t> ReadPaletteBytes(CAbstractFile& file, uint64_t offset, uint64_t declared, uint32_t entryBytes,
                                      uint32_t& count) {
  // A declared count above 256 is cut to 256: 300 reads 256 entries, and 0 reads none.
  count = static_cast<uint32_t>(std::min<uint64_t>(declared, 256));
  return ReadBytesAt(file, offset, uint64_t{count} * entryBytes);
}

}  // namespace

// Entries are four bytes in blue, green, red order, and the fourth byte is skipped.
SpritePalette ReadBgrxPalette(CAbstractFile& file, uint64_t offset, uint64_t declared) {
  SpritePalette palette;
  const std::vector<uint8_t> bytes = ReadPaletteBytes(file, offset, declared, 4, palette.count);
  ByteReader r(bytes, offset);
  for (uint32_t i = 0; i < palette.count; ++i) {
    RGBQUAD& c = palette.colours[i];
    c.rgbBlue = r.u8();
    c.rgbGreen = r.u8();
    c.rgbRed = r.u8();
    r.skip(1);
  }
  return palette;
}

// Entries are three bytes in red, green, blue order.
SpritePalette ReadRgbPalette(CAbstractFile& file, uint64_t offset, uint64_t declared) {
  SpritePalette palette;
  const std::vector<uint8_t> bytes = ReadPaletteBytes(file, offset, declared, 3, palette.count);
  ByteReader r(bytes, offset);
  for (uint32_t i = 0; i < palette.count; ++i) {
    RGBQUAD& c = palette.colours[i];
    c.rgbRed = r.u8();
    c.rgbGreen = r.u8();
    c.rgbBlue = r.u8();
  }
  return palette;
}

// end_ is raised to at least begin, so a reversed range holds no bytes.
RunBytes::RunBytes(CAbstractFile& file, uint64_t begin, uint64_t end)
    : file_(file), next_(begin), end_(std::max(begin, end)) {}

// Reads the next piece of at most 64 KiB; a 100,000-byte range comes as 65,536 and then 34,464
// bytes. After a failed read the object stays failed, every later call returns false, and the
// piece is emptied with its cursor reset.
bool RunBytes::Fill() {
  if (failed_ || next_ >= end_) return false;
  const uint64_t length = std::min(kPieceBytes, end_ - next_);
  piece_.resize(static_cast<size_t>(length));
  if (!TryReadExactAt(file_, next_, piece_.data(), length)) {
    failed_ = true;
    piece_.clear();
    at_ = 0;
    return false;
  }
  next_ += length;
  at_ = 0;
  return true;
}

bool RunBytes::WordLe(uint16_t& out) {
  uint8_t low = 0;
  uint8_t high = 0;
  // Low byte first; false when either byte cannot be had, and out is then left unchanged.
  if (!Byte(low) || !Byte(high)) return false;
  out = static_cast<uint16_t>(low | high << 8);
  return true;
}

// frameCount is filled even on failure, clamped to UINT32_MAX; a negative frame, or one at or past
// the frame count, fails.
bool CheckFrameIndex(std::string_view format, int32_t frame, uint64_t frames, uint32_t* frameCount) {
  if (frameCount != nullptr) *frameCount = static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX));
  if (frame >= 0 && static_cast<uint64_t>(frame) < frames) return true;
  ReportFailure(format, "frame " + std::to_string(frame) + " requested of " + std::to_string(frames));
  return false;
}

bool SetSpriteHeader(std::string_view format, uint64_t at, FrameHeader& header, uint64_t width, uint64_t height,
                     uint16_t bitCount) {
  // The header is reset first, so on any failure below it is left in its reset state.
  ResetHeader(header);
  if (width == 0 || height == 0) {
    ReportFailureAt(format, at, "zero width or height");
    return false;
  }
  if (width > uint64_t{limits::kMaxDimension} || height > uint64_t{limits::kMaxDimension}) {
    ReportFailureAt(format, at,
                    "frame of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
    return false;
  }
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  // The negative height marks the frame's rows as top row first.
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = bitCount;
  ComputeImageSize(header);
  if (!IsValidHeader(header)) {
    ReportFailureAt(format, at, "invalid or oversized frame header");
    return false;
  }
  return true;
}

// Returns 0, so an int-returning decoder step can report and fail in one statement.
int FailAt(std::string_view format, uint64_t offset, std::string_view what) {
  ReportFailureAt(format, offset, what);
  return 0;
}

// Example: ("frame", 40, 10, 45) gives "frame at 40 with 10 bytes lies beyond the 45 bytes of the
// data".
std::string BeyondData(std::string_view what, uint64_t offset, uint64_t length, uint64_t size) {
  return std::string(what) + " at " + std::to_string(offset) + " with " + std::to_string(length) +
         " bytes lies beyond the " + std::to_string(size) + " bytes of the data";
}

}  // namespace zentrova::kingsoft
