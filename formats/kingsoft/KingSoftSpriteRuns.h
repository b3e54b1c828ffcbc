// What the four KingSoft sprite decoders (MPC, ASF, SHD, SPR) share: the
// palette with its colour-count rule, a reader of run bytes that takes the
// frame's bytes from the file in pieces and stops at the end of the data,
// a clipped pixel cursor, and the frame header and frame checks.
//
// Colour numbers. A file declares its colour count k; the palette keeps at
// most 256 colours (a number is one byte), and every number at or beyond
// min(k, 256) reads as black. The declared k still places the tables that
// follow the palette in the file.
//
// Runs. Every run is clipped to the space it may fill: the rest of the
// current row for the row-based formats (MPC, ASF, SHD), the rest of the
// frame for SPR. The bytes a clipped run carries are still consumed, so the
// next run starts where the file puts it; pixels beyond the space are
// dropped and never reach the next row or the end of the buffer. When the
// data end inside a run, the run is cut there and decoding ends; pixels not
// reached keep the buffer's fill (transparent).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/CodecTypes.h"

namespace zentrova::kingsoft {

// At most 256 colours; numbers at or beyond the count read as black.
struct SpritePalette {
  std::array<RGBQUAD, 256> colours{};
  uint32_t count = 0;

  RGBQUAD Colour(uint32_t number) const { return number < count ? colours[number] : RGBQUAD{}; }
};

// min(declared, 256) colours at `offset` of `file`, 4 bytes each: blue,
// green, red and a fourth byte that is ignored. Throws DataError when they
// do not lie inside the file.
SpritePalette ReadBgrxPalette(CAbstractFile& file, uint64_t offset, uint64_t declared);
// The same with 3 bytes per colour: red, green, blue.
SpritePalette ReadRgbPalette(CAbstractFile& file, uint64_t offset, uint64_t declared);

// The bytes [begin, end) of a file, read in pieces of at most 64 KiB as the
// runs ask for them. A read that would pass `end` (or that the file cannot
// serve) answers false and leaves the reader at its end for good.
class RunBytes {
 public:
  RunBytes(CAbstractFile& file, uint64_t begin, uint64_t end);

  bool Byte(uint8_t& out) {
    if (at_ >= piece_.size() && !Fill()) return false;
    out = piece_[at_++];
    return true;
  }
  bool WordLe(uint16_t& out);

 private:
  bool Fill();

  CAbstractFile& file_;
  uint64_t next_;  // file position of the next piece
  uint64_t end_;
  std::vector<uint8_t> piece_;
  size_t at_ = 0;
  bool failed_ = false;
};

// Writes 32-bit B, G, R, A pixels between a position and a limit of a
// zero-filled buffer: the row-based decoders set both for each row, SPR
// once for the whole frame. Pixels at or beyond the limit are dropped.
class PixelCursor {
 public:
  explicit PixelCursor(uint8_t* pixels) : pixels_(pixels) {}

  void Span(uint64_t first, uint64_t limit) {
    pos_ = first;
    limit_ = limit;
  }
  bool Full() const { return pos_ >= limit_; }
  // n transparent pixels (the buffer's zeros stay).
  void Skip(uint64_t n) { pos_ += n; }
  void Put(RGBQUAD colour, uint8_t alpha) {
    if (pos_ < limit_) {
      uint8_t* p = pixels_ + 4 * pos_;
      p[0] = colour.rgbBlue;
      p[1] = colour.rgbGreen;
      p[2] = colour.rgbRed;
      p[3] = alpha;
    }
    ++pos_;
  }

 private:
  uint8_t* pixels_;
  uint64_t pos_ = 0;
  uint64_t limit_ = 0;
};

// Reports the frame count, then whether `frame` lies below it (a failure
// naming both when not).
bool CheckFrameIndex(std::string_view format, int32_t frame, uint64_t frames, uint32_t* frameCount);

// Resets the header for a top-down frame of width x height at `bitCount`
// bits and stores its image size. False, with a failure at `at`, when
// either side is 0 or the frame passes the picture model's limits (the
// size is formed in 64 bits before anything is narrowed).
bool SetSpriteHeader(std::string_view format, uint64_t at, FrameHeader& header, uint64_t width, uint64_t height,
                     uint16_t bitCount);

// Failure at an offset, for `return Fail(...)`.
int FailAt(std::string_view format, uint64_t offset, std::string_view what);

// "<what> at <offset> with <length> bytes lies beyond the <size> bytes of the data"
std::string BeyondData(std::string_view what, uint64_t offset, uint64_t length, uint64_t size);

}  // namespace zentrova::kingsoft
