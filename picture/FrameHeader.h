// The frame image: a device-independent bitmap header with room for 256
// palette entries (1,064 bytes), and the pixel helpers every decoder and
// writer follows.
//
// Layout rules:
//   biSize 40, biPlanes 1; biBitCount 1, 4, 8, 16, 24 or 32, or 0 with
//   compression 4 (JPEG) or 5 (PNG) where the pixel buffer holds the stream.
//   Compression 3 (bit fields) only with 16 or 32 bits; the three masks then
//   take the first 12 bytes after the header (52-byte header).
//   biHeight > 0: first row in memory is the bottom row; < 0: top row first
//   (only with compression 0 or 3). Rows are padded to 4 bytes.
//   16-bit pixels without bit fields are 5-5-5 (blue in bits 0-4); 24-bit
//   B,G,R; 32-bit B,G,R,A (255 opaque). A palette entry's fourth byte is its
//   alpha; a palette whose fourth bytes are all 0 is drawn opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zentrova {

struct RGBQUAD {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;  // alpha of a palette entry
};

struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t BI_JPEG = 4;
inline constexpr uint32_t BI_PNG = 5;

// The header plus 256 palette entries: what a source holds for its current
// frame and what every decoder fills.
struct FrameHeader {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];

  // The three colour masks of a bit-field frame (red, green, blue).
  uint32_t Mask(int i) const;
  void SetMasks(uint32_t red, uint32_t green, uint32_t blue);
};

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(FrameHeader) == 1064);

// Pixels of a frame, owned by whoever holds the pointer.
using PixelBuffer = std::unique_ptr<uint8_t[]>;

// |height| of a frame, saturating (the most negative value gives the most
// positive), for canvas sizes and row counts.
inline int32_t AbsHeight(int32_t height) { return height >= 0 ? height : (height == INT32_MIN ? INT32_MAX : -height); }

// Bytes of one row: ((width x bits + 31) / 8) rounded down to a multiple of 4.
uint32_t RowStride(int64_t width, uint32_t bitCount);
// Number of palette entries counted by the rules above (0 above 8 bits
// unless biClrUsed says otherwise).
uint32_t PaletteCount(const FrameHeader& header);
// Header plus palette bytes: 40 (52 with bit fields) + 4 x entries.
uint32_t HeaderSize(const FrameHeader& header);
// The layout rules above, plus the limits of core/Limits.h: width and
// |height| at most limits::kMaxDimension and the image size at most
// limits::kMaxFrameBytes. Decoders call it before they allocate, so a
// header that passes can be allocated and walked without overflow.
bool IsValidHeader(const FrameHeader& header);
bool HasAlpha(const FrameHeader& header);
// |height| x stride for compression 0 and 3, stored in biSizeImage; other
// compressions return biSizeImage unchanged. 64-bit, so a lying header
// cannot overflow it; callers compare with limits::kMaxFrameBytes. A size
// beyond 32 bits is stored as 0xFFFFFFFF (such a header is never valid).
uint64_t ComputeImageSize(FrameHeader& header);
// The same size without storing it: the bytes a pixel buffer of this
// header holds.
uint64_t ImageSize(const FrameHeader& header);
// biSize 40, biPlanes 1, everything else (palette included) 0.
void ResetHeader(FrameHeader& header);
// Reverses the row order in place (|height| / 2 row swaps).
void FlipRows(const FrameHeader& header, uint8_t* pixels);
// Blends a frame with alpha over a background colour (red in bits 0-7,
// green 8-15, blue 16-23): c' = (c x a + b x (255 - a)) / 255, rounded to
// nearest (the same form for palettes and pixels; the alpha byte is kept).
// Paletted frames blend their palette; 32-bit frames their pixels.
// Returns 0 (nothing done) when there is nothing to blend, else 1.
int CompositeOnBackground(FrameHeader& header, uint8_t* pixels, uint32_t colour);

// A zero-filled pixel buffer of `size` bytes, or null when the size is
// beyond limits::kMaxFrameBytes or memory runs out. Zero-filled so that row
// padding and pixels a decoder leaves untouched never carry stale memory
// into an exported file.
PixelBuffer AllocatePixels(uint64_t size);

// 16-bit colours to 32-bit B,G,R,A pixels (used by many decoders and
// sprite codecs). Each 5-bit component c becomes c x 255 / 31 (rounded
// down: 0, 8, 16, ... 246, 255).
// Expand555: red in bits 10-14, green 5-9, blue 0-4 (bit 15 ignored);
// alpha 255.
uint32_t Expand555(uint16_t pixel);
// Expand565: red in bits 11-15 and blue in bits 0-4 as above; the 6-bit
// green (bits 5-10) becomes green x 4 (0 to 252), the games' own rule;
// alpha 255.
uint32_t Expand565(uint16_t pixel);
// A 5-6-5 colour premultiplied by its opacity, with a transparency level t
// from 0 (opaque) to 31 (invisible); levels above 31 count as 31. With
// d = 31 - t: alpha = d x 255 / 31 (rounded down); d = 0 gives the pixel 0;
// otherwise each component c becomes c x 31 / d (limited to 255) and the
// pixel is alpha << 24 | red' << 19 | green' << 10 | blue' << 3, the
// components combined by bitwise or (well-formed data keep red' and blue'
// below 32 and green' below 64, so they do not overlap).
uint32_t Unpremultiply565(uint16_t pixel, uint32_t transparency);

// Stores a 32-bit pixel value (blue in bits 0-7 ... alpha in 24-31) as the
// four bytes B,G,R,A of a frame.
inline void StorePixel32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace zentrova
