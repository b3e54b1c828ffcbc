/*
 * Shared steps of the image writers: CheckEncoderInput vets a frame and yields how many pixel
 * bytes to write, PaletteHasAlpha scans palette fourth bytes, SeekStart32 guards the 32-bit seek,
 * and WriteAll splits a long write into bounded pieces. Each failed check records its reason with
 * ReportFailure under the caller's format name before returning.
 */
#include "output/EncoderSupport.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/AbstractFile.h"

namespace zentrova {

std::optional<uint64_t> CheckEncoderInput(const uint8_t* pixels, const FrameHeader& header, std::string_view format) {
  if (pixels == nullptr) {
    ReportFailure(format, "no pixels to write");
    return std::nullopt;
  }
  if (!IsValidHeader(header)) {
    ReportFailure(format, "the frame header is not valid");
    return std::nullopt;
  }
  const BITMAPINFOHEADER& h = header.bmiHeader;
  const uint64_t size = ImageSize(header);
  // Only plain and bit-field rows are compared; for other compressions biSizeImage is not compared
  // here, and a biSizeImage of 0 passes, leaving the rows' size as the count.
  if ((h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) && h.biSizeImage != 0 && h.biSizeImage != size) {
    ReportFailure(format, "biSizeImage " + std::to_string(h.biSizeImage) + " disagrees with the rows (" +
                              std::to_string(size) + " bytes)");
    return std::nullopt;
  }
  // Runs after the size comparison, so an empty image or one above kMaxFrameBytes is refused
  // whatever biSizeImage claims.
  if (size == 0 || size > limits::kMaxFrameBytes) {
    ReportFailure(format, "the frame's image size is out of range");
    return std::nullopt;
  }
  return size;
}

bool PaletteHasAlpha(const FrameHeader& header, uint32_t count) {
  // Counts above 256 are clamped, so a count of 300 scans entries 0 to 255 only.
  count = std::min<uint32_t>(count, 256);
  for (uint32_t i = 0; i < count; ++i) {
    if (header.bmiColors[i].rgbReserved != 0) return true;
  }
  return false;
}

bool SeekStart32(CAbstractFile& output, uint64_t start) {
  // Positions above the int32 maximum fail before any seek instead of turning negative in the
  // cast; a 3 GiB start returns false.
  if (start > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  return output.SeekBegin32(static_cast<int32_t>(start));
}

bool WriteAll(CAbstractFile& output, const void* data, uint64_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // A piece never exceeds kDiskPiece, so it fits the uint32 length; 10 MiB with 4 MiB pieces
    // goes out as 4, 4 and 2 MiB. A failed piece returns at once, leaving earlier pieces written.
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(size, limits::kDiskPiece));
    if (!output.WriteExact(bytes, piece)) return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}

}  // namespace zentrova
