// The run-length sprite of the DOS game (format id 11 of the codec table).
//
//   offset 0   u16 width in pixels
//          2   u16 height in rows
//          4   runs, row after row from the top
//
// A run starts with a control byte b:
//   b >= 0x80       b - 0x80 transparent pixels
//   1 <= b <= 0x7F  b palette indices follow, one byte each
//   b = 0           nothing (the byte is skipped)
// A row ends when exactly `width` pixels have been produced and the next
// run starts the next row; there is no row terminator, so the pixels are
// counted through the whole sprite (a run that passes the end of a row
// goes on in the next one).
//
// The decoder writes a 32-bit top-down frame: a transparent pixel is 0 in
// all four bytes, a palette index i becomes entry i of the palette with
// alpha 255. The palette is the frame record's external palette when the
// caller hands one over, else the 256 entries the frame header holds when
// the decoder is called (the picture source loads them there). Decoding
// stops at the last pixel or at the end of the data, whichever comes first;
// pixels the data do not reach stay transparent. A sprite whose 32-bit
// frame would exceed 20 MiB (limits::kMaxDecodedEntry) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/CodecTypes.h"

namespace zentrova {

inline constexpr uint32_t kMkfSpriteHeaderBytes = 4;

// Walks the runs (the sprite's data after its width and height) over
// `pixelCount` pixels, calling opaque(pixel index, palette index) for every
// opaque pixel in order. Stops at the last pixel or the end of the data.
// Returns the number of pixels the runs covered.
template <typename Opaque>
uint64_t WalkMkfRuns(std::span<const uint8_t> runs, uint64_t pixelCount, Opaque&& opaque) {
  uint64_t pixel = 0;
  size_t at = 0;
  while (pixel < pixelCount && at < runs.size()) {
    const uint8_t control = runs[at++];
    if (control >= 0x80) {
      pixel += control - 0x80u;
    } else {
      for (uint32_t k = 0; k < control && at < runs.size() && pixel < pixelCount; ++k) opaque(pixel++, runs[at++]);
    }
  }
  return pixel < pixelCount ? pixel : pixelCount;
}

int DecodeMkfRleSprite(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                       int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
