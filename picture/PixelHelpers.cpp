// Pixel helpers of the frame image: row strides, palette sizes, header
// validation, row flipping, compositing and the 16-bit colour expansions.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "core/Limits.h"
#include "picture/FrameHeader.h"

namespace zentrova {

namespace {

// |v| without overflow for the most negative value.
uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

bool IsPlainOrBitFields(uint32_t compression) { return compression == BI_RGB || compression == BI_BITFIELDS; }

// 64-bit row stride; the public RowStride narrows it.
uint64_t RowStride64(int64_t width, uint32_t bitCount) {
  // |width| <= 2^63 and bitCount < 2^32 would overflow; bit counts beyond 32
  // are never valid, so the product is capped before it is formed.
  const uint64_t w = Magnitude(width);
  const uint64_t bits = bitCount;
  if (bits != 0 && w > (std::numeric_limits<uint64_t>::max() - 31) / bits) return std::numeric_limits<uint64_t>::max();
  return ((w * bits + 31) / 8) & ~uint64_t{3};
}

// One colour channel blended over the background: exact division by 255,
// rounded to nearest. Alpha 255 keeps the channel, alpha 0 gives the
// background.
uint8_t Blend(uint32_t c, uint32_t b, uint32_t a) { return static_cast<uint8_t>((c * a + b * (255 - a) + 127) / 255); }

uint32_t ExpandComponent(uint32_t value, uint32_t max) { return value * 255 / max; }

}  // namespace

uint32_t FrameHeader::Mask(int i) const {
  if (i < 0 || i > 2) return 0;
  const RGBQUAD& q = bmiColors[i];
  return uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbReserved) << 24;
}

void FrameHeader::SetMasks(uint32_t red, uint32_t green, uint32_t blue) {
  const uint32_t masks[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    RGBQUAD& q = bmiColors[i];
    q.rgbBlue = static_cast<uint8_t>(masks[i]);
    q.rgbGreen = static_cast<uint8_t>(masks[i] >> 8);
    q.rgbRed = static_cast<uint8_t>(masks[i] >> 16);
    q.rgbReserved = static_cast<uint8_t>(masks[i] >> 24);
  }
}

uint32_t RowStride(int64_t width, uint32_t bitCount) {
  // A stride beyond 32 bits only comes from a header that is never valid;
  // it saturates so that any size built from it is rejected as too large.
  return static_cast<uint32_t>(std::min<uint64_t>(RowStride64(width, bitCount), std::numeric_limits<uint32_t>::max()));
}

uint32_t PaletteCount(const FrameHeader& header) {
  const BITMAPINFOHEADER& h = header.bmiHeader;
  uint64_t count = h.biClrUsed;
  if (h.biBitCount >= 1 && h.biBitCount <= 8 && count == 0) count = uint64_t{1} << h.biBitCount;
  // The frame header has room for 256 entries; nobody may index beyond.
  return static_cast<uint32_t>(std::min<uint64_t>(count, 256));
}

uint32_t HeaderSize(const FrameHeader& header) {
  const uint32_t base = header.bmiHeader.biCompression == BI_BITFIELDS ? 52 : 40;
  return base + 4 * PaletteCount(header);
}

uint64_t ImageSize(const FrameHeader& header) {
  const BITMAPINFOHEADER& h = header.bmiHeader;
  if (!IsPlainOrBitFields(h.biCompression)) return h.biSizeImage;
  const uint64_t stride = RowStride64(h.biWidth, h.biBitCount);
  return limits::CheckedMul(Magnitude(h.biHeight), stride).value_or(std::numeric_limits<uint64_t>::max());
}

uint64_t ComputeImageSize(FrameHeader& header) {
  const uint64_t size = ImageSize(header);
  if (IsPlainOrBitFields(header.bmiHeader.biCompression)) {
    header.bmiHeader.biSizeImage =
        static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
  }
  return size;
}

bool IsValidHeader(const FrameHeader& header) {
  const BITMAPINFOHEADER& h = header.bmiHeader;
  if (h.biSize != 40 || h.biPlanes != 1) return false;
  const uint32_t c = h.biCompression;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    case 0:
      if (c != BI_JPEG && c != BI_PNG) return false;
      break;
    default:
      return false;
  }
  if (c != BI_RGB && h.biSizeImage == 0) return false;
  if (c == BI_BITFIELDS && h.biBitCount != 16 && h.biBitCount != 32) return false;
  if (h.biWidth <= 0 || h.biHeight == 0) return false;
  if (h.biHeight < 0 && !IsPlainOrBitFields(c)) return false;
  if (h.biBitCount <= 8 && h.biClrUsed > (uint32_t{1} << h.biBitCount)) return false;
  // Limits beyond the layout rules: decoders rely on this check before they
  // allocate, so absurd dimensions and sizes stop here.
  if (h.biWidth > limits::kMaxDimension || static_cast<int64_t>(Magnitude(h.biHeight)) > limits::kMaxDimension) {
    return false;
  }
  return ImageSize(header) <= limits::kMaxFrameBytes;
}

bool HasAlpha(const FrameHeader& header) {
  const BITMAPINFOHEADER& h = header.bmiHeader;
  if (h.biCompression != BI_RGB) return false;
  if (h.biBitCount == 32) return true;
  if (h.biBitCount > 8) return false;
  const uint32_t count = PaletteCount(header);
  for (uint32_t i = 0; i < count; ++i) {
    if (header.bmiColors[i].rgbReserved != 0) return true;
  }
  return false;
}

void ResetHeader(FrameHeader& header) { header = FrameHeader{}; }

void FlipRows(const FrameHeader& header, uint8_t* pixels) {
  if (pixels == nullptr) return;
  const uint64_t stride = RowStride64(header.bmiHeader.biWidth, header.bmiHeader.biBitCount);
  const uint64_t rows = Magnitude(header.bmiHeader.biHeight);
  if (stride == 0 || rows < 2) return;
  for (uint64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels + top * stride;
    std::swap_ranges(a, a + stride, pixels + bottom * stride);
  }
}

int CompositeOnBackground(FrameHeader& header, uint8_t* pixels, uint32_t colour) {
  if (pixels == nullptr || !IsValidHeader(header) || !HasAlpha(header)) return 0;
  const uint32_t red = colour & 0xFF;
  const uint32_t green = (colour >> 8) & 0xFF;
  const uint32_t blue = (colour >> 16) & 0xFF;
  // One form for palettes and pixels alike: exact division by 255, rounded,
  // the alpha byte kept. (A shift by 8 would darken opaque pixels and leave
  // fully transparent ones short of the background.)
  if (header.bmiHeader.biBitCount <= 8) {
    const uint32_t count = PaletteCount(header);
    for (uint32_t i = 0; i < count; ++i) {
      RGBQUAD& q = header.bmiColors[i];
      q.rgbRed = Blend(q.rgbRed, red, q.rgbReserved);
      q.rgbGreen = Blend(q.rgbGreen, green, q.rgbReserved);
      q.rgbBlue = Blend(q.rgbBlue, blue, q.rgbReserved);
    }
    return 1;
  }
  // 32-bit rows have no padding: the image is |width x height| pixels.
  const uint64_t count = uint64_t(header.bmiHeader.biWidth) * Magnitude(header.bmiHeader.biHeight);
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * 4;
    const uint32_t a = p[3];
    p[0] = Blend(p[0], blue, a);
    p[1] = Blend(p[1], green, a);
    p[2] = Blend(p[2], red, a);
  }
  return 1;
}

PixelBuffer AllocatePixels(uint64_t size) {
  if (size > limits::kMaxFrameBytes) return nullptr;
  return PixelBuffer(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
}

uint32_t Expand555(uint16_t pixel) {
  const uint32_t b = ExpandComponent(pixel & 0x1F, 31);
  const uint32_t g = ExpandComponent((pixel >> 5) & 0x1F, 31);
  const uint32_t r = ExpandComponent((pixel >> 10) & 0x1F, 31);
  return b | g << 8 | r << 16 | 0xFF000000u;
}

uint32_t Expand565(uint16_t pixel) {
  const uint32_t b = ExpandComponent(pixel & 0x1F, 31);
  const uint32_t g = ((pixel >> 5) & 0x3Fu) * 4;
  const uint32_t r = ExpandComponent((pixel >> 11) & 0x1F, 31);
  return b | g << 8 | r << 16 | 0xFF000000u;
}

uint32_t Unpremultiply565(uint16_t pixel, uint32_t transparency) {
  // A level above 31 would make the divisor negative: it counts as 31.
  const uint32_t d = 31 - std::min<uint32_t>(transparency, 31);
  if (d == 0) return 0;
  const uint32_t alpha = d * 255 / 31;
  const uint32_t r = std::min<uint32_t>(((pixel >> 11) & 0x1Fu) * 31 / d, 255);
  const uint32_t g = std::min<uint32_t>(((pixel >> 5) & 0x3Fu) * 31 / d, 255);
  const uint32_t b = std::min<uint32_t>((pixel & 0x1Fu) * 31 / d, 255);
  return alpha << 24 | r << 19 | g << 10 | b << 3;
}

}  // namespace zentrova
