// Fuzz target for the pixel helpers: a frame header taken from the first
// 1,064 bytes of the input (our own in-memory type, so a copy is fine),
// then, for a valid plain or bit-field header, the row flip and the
// compositing over exactly as many pixel bytes as the header promises.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/FrameHeader.h"

using namespace zentrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(FrameHeader)) return 0;
  FrameHeader header;
  std::memcpy(static_cast<void*>(&header), data, sizeof header);

  const bool valid = IsValidHeader(header);
  volatile uint32_t sink = PaletteCount(header) + HeaderSize(header) + (HasAlpha(header) ? 1 : 0);
  sink = sink + RowStride(header.bmiHeader.biWidth, header.bmiHeader.biBitCount);
  FrameHeader computed = header;
  const uint64_t imageSize = ComputeImageSize(computed);
  if (!valid) return 0;

  const uint32_t compression = header.bmiHeader.biCompression;
  if (compression != BI_RGB && compression != BI_BITFIELDS) return 0;
  const size_t rest = size - sizeof header;
  if (rest < imageSize) return 0;

  // An exact-size copy, so that any read or write past the image is caught.
  const uint8_t* rows = data + sizeof header;
  std::vector<uint8_t> pixels(rows, rows + imageSize);
  FlipRows(header, pixels.data());
  uint32_t colour = 0;
  if (rest >= imageSize + 3)
    colour = uint32_t(rows[imageSize]) | uint32_t(rows[imageSize + 1]) << 8 | uint32_t(rows[imageSize + 2]) << 16;
  CompositeOnBackground(header, pixels.data(), colour);
  if (pixels.size() >= 2) {
    const auto pixel = static_cast<uint16_t>(pixels[0] | pixels[1] << 8);
    sink = sink + Expand555(pixel) + Expand565(pixel);
  }
  (void)sink;
  return 0;
}
