// What every image writer does before and while it writes a frame: check
// the frame it was handed, find rows top row first, and write bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "picture/FrameHeader.h"

namespace zentrova {

class CAbstractFile;

// Checks a frame handed to an encoder: pixels and header present, the
// header valid (IsValidHeader), and for plain and bit-field rows a
// biSizeImage that is either 0 or the size the rows take (a header that
// claims more bytes than its rows describes a buffer nobody can trust).
// Returns the number of pixel bytes the buffer holds, or nothing with the
// reason recorded (ReportFailure under `format`).
std::optional<uint64_t> CheckEncoderInput(const uint8_t* pixels, const FrameHeader& header, std::string_view format);

// The row `top` rows below the top of the picture: the first row in memory
// of a top-down frame is its top row, the last one of a bottom-up frame.
inline const uint8_t* RowFromTop(const uint8_t* pixels, const FrameHeader& header, uint32_t stride, uint32_t top) {
  const uint32_t rows = static_cast<uint32_t>(AbsHeight(header.bmiHeader.biHeight));
  const uint32_t index = header.bmiHeader.biHeight > 0 ? rows - 1 - top : top;
  return pixels + uint64_t{index} * stride;
}

// Does any of the first `count` palette entries carry a non-zero fourth byte?
bool PaletteHasAlpha(const FrameHeader& header, uint32_t count);

// Seeks to a start position with the 32-bit seek (the PNG, JPG and SHP
// writers); false when the position does not fit or the seek fails.
bool SeekStart32(CAbstractFile& output, uint64_t start);

// Writes `size` bytes in pieces of at most 4 MiB; false on a short write.
bool WriteAll(CAbstractFile& output, const void* data, uint64_t size);

}  // namespace zentrova
