/*
 * Converts a bitmap-style frame header and its raw pixel rows into a QImage, one pixel at a time.
 * The header, compression and size checks reject unsupported frames before any pixel is read.
 * Channel objects turn colour masks into shifts and 8-bit scales, and Palette looks up indexed
 * colours. The main loop walks the rows in display order and decodes each pixel by its bit count.
 */
#include "app/FrameImage.h"

#include <bit>

namespace zentrova::app {

namespace {

// One channel of a bit-field pixel scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t maximum = 0;

  // The shift is the number of trailing zero bits, and maximum is the field's largest value. Green
  // 0x03E0 gives shift 5 and maximum 31, so a field value of 16 maps to 16*255/31 = 131.
  explicit Channel(uint32_t m) : mask(m) {
    if (mask != 0) {
      shift = std::countr_zero(mask);
      maximum = mask >> shift;
    }
  }
  uint32_t Take(uint32_t pixel) const {
    // A zero mask means the channel is absent: it contributes 0 and avoids dividing by zero.
    if (maximum == 0) return 0;
    return ((pixel & mask) >> shift) * 255u / maximum;
  }
};

uint32_t Palette(const FrameHeader& header, uint32_t index, bool alpha) {
  // Masking the index with 0xFF keeps the lookup within 256 entries.
  const RGBQUAD& c = header.bmiColors[index & 0xFF];
  const uint32_t a = alpha ? c.rgbReserved : 255u;
  return (a << 24) | (uint32_t{c.rgbRed} << 16) | (uint32_t{c.rgbGreen} << 8) | c.rgbBlue;
}

}  // namespace

QImage FrameToImage(const FrameHeader& header, const uint8_t* pixels, bool keepAlpha) {
  const BITMAPINFOHEADER& h = header.bmiHeader;
  if (pixels == nullptr || !IsValidHeader(header)) return {};
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return {};
  const int32_t width = h.biWidth;
  const int32_t height = AbsHeight(h.biHeight);
  if (width <= 0 || height <= 0) return {};
  const bool alpha = keepAlpha && HasAlpha(header);
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return {};
  const uint32_t stride = RowStride(width, h.biBitCount);
  const bool bitFields = h.biCompression == BI_BITFIELDS;
  // Compression 0 uses fixed masks, 5-5-5 at 16 bits and 8-8-8 at 32 bits. 24-bit pixels read
  // their bytes directly and do not use these channels.
  const Channel red(bitFields ? header.Mask(0) : (h.biBitCount == 16 ? 0x7C00u : 0x00FF0000u));
  const Channel green(bitFields ? header.Mask(1) : (h.biBitCount == 16 ? 0x03E0u : 0x0000FF00u));
  const Channel blue(bitFields ? header.Mask(2) : (h.biBitCount == 16 ? 0x001Fu : 0x000000FFu));

  for (int32_t y = 0; y < height; ++y) {
    // Bottom-up frames keep their top row last in memory.
    const int32_t sourceRow = h.biHeight > 0 ? height - 1 - y : y;
    const uint8_t* row = pixels + static_cast<size_t>(sourceRow) * stride;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < width; ++x) {
      uint32_t argb = 0xFF000000u;
      switch (h.biBitCount) {
        case 1:
          // In a 1-bit row the most significant bit is the leftmost pixel. For x = 10 the code
          // reads byte 1, bit 5.
          argb = Palette(header, (row[x >> 3] >> (7 - (x & 7))) & 1u, alpha);
          break;
        case 4:
          // Even x takes the high nibble of the byte and odd x the low one.
          argb = Palette(header, (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4), alpha);
          break;
        case 8:
          argb = Palette(header, row[x], alpha);
          break;
        case 16: {
          const uint32_t p = uint32_t{row[x * 2]} | (uint32_t{row[x * 2 + 1]} << 8);
          argb = 0xFF000000u | (red.Take(p) << 16) | (green.Take(p) << 8) | blue.Take(p);
          break;
        }
        case 24: {
          const uint8_t* p = row + static_cast<size_t>(x) * 3;
          argb = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
          break;
        }
        case 32: {
          const uint8_t* p = row + static_cast<size_t>(x) * 4;
          const uint32_t value =
              uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
          // The fourth byte is used only when alpha is kept. Colour still goes through the masks.
          const uint32_t a = alpha ? p[3] : 255u;
          argb = (a << 24) | (red.Take(value) << 16) | (green.Take(value) << 8) | blue.Take(value);
          break;
        }
        default:
          // Any other bit count drops the whole image and returns a null one.
          return {};
      }
      out[x] = argb;
    }
  }
  return image;
}

}  // namespace zentrova::app
