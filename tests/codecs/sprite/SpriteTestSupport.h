// Shared by the sprite codec tests: decoding with a frame record that
// carries a palette, and reading the 32-bit pixels of a decoded frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "picture/DecoderCall.h"
#include "support/ImageFixtures.h"

namespace zentrova::test {

// A decode through CallDecoder whose frame record hands over `palette`
// (256 entries, or none), as a picture source's decode helpers do.
inline DecodeResult DecodeWithPalette(DecoderFn decoder, std::span<const uint8_t> bytes, const RGBQUAD* palette,
                                      int32_t frame = 0, bool headerOnly = false) {
  DecodeResult decoded;
  CReadOnlyMemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
  FrameRecord record;
  record.externalPalette = palette;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  decoded.result = CallDecoder(decoder, FormatIdOf(decoder), file, 0, static_cast<uint32_t>(bytes.size()), pixels,
                               decoded.header, frame, &decoded.frameCount, &record, decoded.failure);
  decoded.pixels = std::move(pixels.buffer);
  return decoded;
}

// The 32-bit value (blue in bits 0-7 ... alpha 24-31) of pixel (x, y) of a
// top-down 32-bit frame.
inline uint32_t PixelAt(const DecodeResult& d, int64_t x, int64_t y) {
  const int64_t width = d.header.bmiHeader.biWidth;
  const int64_t height = -int64_t{d.header.bmiHeader.biHeight};
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << x << "," << y;
  const std::span<const uint8_t> bytes(d.pixels.get(), static_cast<size_t>(width * height * 4));
  return LoadU32le(bytes, static_cast<size_t>((y * width + x) * 4));
}

// All pixels of a decoded frame, row by row.
inline std::vector<uint32_t> AllPixels(const DecodeResult& d) {
  std::vector<uint32_t> out;
  const int64_t width = d.header.bmiHeader.biWidth;
  const int64_t height = -int64_t{d.header.bmiHeader.biHeight};
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) out.push_back(PixelAt(d, x, y));
  }
  return out;
}

}  // namespace zentrova::test
