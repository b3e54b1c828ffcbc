// Decoder of the DOS game's run-length sprites (layout in MkfRleSprite.h).
#include "formats/mkf/MkfRleSprite.h"

#include <cstring>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/AbstractFile.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

constexpr const char* kName = "MKF sprite";

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

}  // namespace

int DecodeMkfRleSprite(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                       int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) return Fail(0, "a sprite has one frame");
  if (size < kMkfSpriteHeaderBytes) return Fail(0, "shorter than the sprite header");
  if (size > limits::kMaxDecodedEntry) return Fail(0, "sprite data larger than 20 MiB");
  std::vector<uint8_t> data;
  try {
    data = ReadBytesAt(source, start, size);
  } catch (const DataError& error) {
    return Fail(error.offset(), std::string("cannot read the sprite: ") + error.what());
  }
  const std::span<const uint8_t> bytes(data);

  // The palette comes in through the header (or the record); keep it before
  // the header is reset for the 32-bit frame.
  RGBQUAD palette[256];
  const RGBQUAD* from =
      record != nullptr && record->externalPalette != nullptr ? record->externalPalette : header.bmiColors;
  std::memcpy(palette, from, sizeof palette);

  const uint32_t width = LoadU16le(bytes, 0);
  const uint32_t height = LoadU16le(bytes, 2);
  TraceField(kName, 0, "width", width);
  TraceField(kName, 2, "height", height);
  if (width == 0 || height == 0) return Fail(0, "zero width or height");

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(0, "invalid or oversized frame header");
  // The game's sprites are screen-sized at most; the header's two words are
  // the only thing behind this allocation, so it is held to the 20 MiB rule.
  if (imageSize > limits::kMaxDecodedEntry) return Fail(0, "sprite larger than 20 MiB");
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageSize);  // cleared: transparent
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  const std::span<uint8_t> rgba(out.get(), static_cast<size_t>(imageSize));
  WalkMkfRuns(bytes.subspan(kMkfSpriteHeaderBytes), uint64_t{width} * height, [&](uint64_t pixel, uint8_t index) {
    const std::span<uint8_t> p = rgba.subspan(static_cast<size_t>(4 * pixel), 4);
    p[0] = palette[index].rgbBlue;
    p[1] = palette[index].rgbGreen;
    p[2] = palette[index].rgbRed;
    p[3] = 255;
  });
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
