// TGA decoder; the layout is in TgaDecoder.h.
#include "codecs/TgaDecoder.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

constexpr const char* kName = "TGA";
constexpr uint32_t kHeaderSize = 18;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopLeft = 0x20;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

bool IsColourMapped(uint8_t type) { return type == 1 || type == 9; }
bool IsGrey(uint8_t type) { return type == 3 || type == 11; }
bool IsRunLength(uint8_t type) { return type >= 9; }

// Colour map entries k become palette entries first + k (first + length
// is at most 256, checked by the caller).
void FillPalette(ByteReader map, uint32_t first, uint32_t length, uint32_t entrySize, FrameHeader& header) {
  for (uint32_t k = 0; k < length; ++k) {
    RGBQUAD& q = header.bmiColors[first + k];
    if (entrySize == 2) {
      const uint32_t c = Expand555(map.u16le());
      q.rgbBlue = static_cast<uint8_t>(c);
      q.rgbGreen = static_cast<uint8_t>(c >> 8);
      q.rgbRed = static_cast<uint8_t>(c >> 16);
      q.rgbReserved = 0xFF;
    } else {
      q.rgbBlue = map.u8();
      q.rgbGreen = map.u8();
      q.rgbRed = map.u8();
      q.rgbReserved = entrySize == 4 ? map.u8() : 0;
    }
  }
}

// Run-length packets into width x rows pixels of `bpp` bytes, each row
// starting at a multiple of `stride` (the buffer is zero-filled before).
// The hot loop of the decoder: pixels are copied straight from the stream,
// each copy behind a test that `bpp` bytes are left in it, and into the
// buffer only for the first width x rows pixels.
void DecodeRunLength(std::span<const uint8_t> in, uint32_t bpp, uint8_t* out, uint32_t stride, uint32_t width,
                     uint32_t rows) {
  const uint64_t total = uint64_t{width} * rows;
  uint64_t done = 0;
  size_t p = 0;
  auto at = [&](uint64_t i) { return out + (i / width) * stride + (i % width) * bpp; };
  while (done < total && p < in.size()) {
    const uint8_t packet = in[p++];
    const uint64_t count = std::min<uint64_t>((packet & 0x7F) + 1, total - done);
    if (packet & 0x80) {
      if (in.size() - p < bpp) return;
      const uint8_t* value = in.data() + p;
      p += bpp;
      for (uint64_t i = 0; i < count; ++i) std::memcpy(at(done++), value, bpp);
    } else {
      for (uint64_t i = 0; i < count; ++i) {
        if (in.size() - p < bpp) return;
        std::memcpy(at(done++), in.data() + p, bpp);
        p += bpp;
      }
    }
  }
}

// 32-bit pixels whose alpha bytes are all 0 carry no alpha: make them opaque.
void MakeOpaqueWhenAlphaUnused(uint8_t* pixels, uint64_t bytes) {
  for (uint64_t i = 3; i < bytes; i += 4) {
    if (pixels[i] != 0) return;
  }
  for (uint64_t i = 3; i < bytes; i += 4) pixels[i] = 0xFF;
}

// Grey-and-alpha pixel pairs (rows `fromStride` apart) become B,G,R,A
// pixels of a frame whose rows are width x 4 bytes.
void ExpandGreyAlpha(const uint8_t* from, uint32_t fromStride, uint8_t* to, uint32_t width, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* in = from + uint64_t{y} * fromStride;
    uint8_t* out = to + uint64_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, in += 2, out += 4) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = in[1];
    }
  }
}

// Reverses the pixel order of every row (`bpp` bytes a pixel).
void MirrorRows(uint8_t* pixels, uint32_t stride, uint32_t width, uint32_t rows, uint32_t bpp) {
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* row = pixels + uint64_t{y} * stride;
    for (uint32_t left = 0, right = width - 1; left < right; ++left, --right) {
      std::swap_ranges(row + uint64_t{left} * bpp, row + uint64_t{left + 1} * bpp, row + uint64_t{right} * bpp);
    }
  }
}

}  // namespace

int DecodeTga(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kName, "a TGA picture has only frame 0");
    return 0;
  }
  CRangedFile data(&source, start, size);
  uint8_t raw[kHeaderSize];
  ReadExactAt(data, 0, raw, kHeaderSize);
  ByteReader r(raw, kHeaderSize);
  const uint8_t idLength = r.u8();
  const uint8_t mapType = r.u8();
  const uint8_t imageType = r.u8();
  const uint16_t mapFirst = r.u16le();
  const uint16_t mapLength = r.u16le();
  const uint8_t mapBits = r.u8();
  r.skip(4);  // origin: the image is placed by the descriptor's bits
  const uint16_t width = r.u16le();
  const uint16_t height = r.u16le();
  uint8_t depth = r.u8();
  const uint8_t descriptor = r.u8();
  TraceField(kName, 0, "id length", idLength);
  TraceField(kName, 1, "colour map type", mapType);
  TraceField(kName, 2, "image type", imageType);
  TraceField(kName, 3, "map first", mapFirst);
  TraceField(kName, 5, "map length", mapLength);
  TraceField(kName, 7, "map entry bits", mapBits);
  TraceField(kName, 12, "width", width);
  TraceField(kName, 14, "height", height);
  TraceField(kName, 16, "pixel depth", depth);
  TraceField(kName, 17, "descriptor", descriptor);

  if (!IsColourMapped(imageType) && !IsGrey(imageType) && imageType != 2 && imageType != 10) {
    return Fail(2, "unsupported image type " + std::to_string(imageType));
  }
  if (IsColourMapped(imageType)) {
    if (depth != 8) return Fail(16, "colour-mapped pictures need 8 bits per pixel");
  } else if (IsGrey(imageType)) {
    if (depth != 8 && depth != 16) return Fail(16, "grey pictures need 8 bits per pixel, or 16 with alpha");
  } else if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
    return Fail(16, "true-colour pictures need 15, 16, 24 or 32 bits per pixel");
  } else if (depth == 15) {
    depth = 16;  // the same 5-5-5 pixels
  }
  if (width == 0 || height == 0) return Fail(12, "zero width or height");

  uint32_t mapEntrySize = 0;
  uint64_t mapBytes = 0;
  if (mapType != 0) {
    mapEntrySize = (uint32_t{mapBits} + 7) / 8;
    if (mapEntrySize < 2 || mapEntrySize > 4) return Fail(7, "unsupported colour map entry size");
    if (uint32_t{mapFirst} + mapLength > 256) return Fail(3, "colour map reaches past entry 255");
    mapBytes = uint64_t{mapLength} * mapEntrySize;
  }
  const uint64_t mapStart = kHeaderSize + uint64_t{idLength};
  const uint64_t pixelStart = mapStart + mapBytes;
  if (pixelStart > size) return Fail(mapStart, "colour map beyond the end of the data");

  // Grey and alpha (16 bits in the file) becomes a 32-bit frame; every
  // other depth is the frame's.
  const bool greyAlpha = IsGrey(imageType) && depth == 16;
  ResetHeader(header);
  BITMAPINFOHEADER& h = header.bmiHeader;
  h.biWidth = width;
  h.biHeight = (descriptor & kTopLeft) ? -int32_t{height} : int32_t{height};
  h.biBitCount = greyAlpha ? 32 : depth;
  if (IsGrey(imageType) && !greyAlpha) {
    for (uint32_t i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      header.bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
  } else if (IsColourMapped(imageType)) {
    if (mapType != 0) {
      const std::vector<uint8_t> map = ReadBytesAt(data, mapStart, mapBytes);
      FillPalette(ByteReader(map, mapStart), mapFirst, mapLength, mapEntrySize, header);
    } else if (record != nullptr && record->externalPalette != nullptr) {
      // A colour-mapped picture without a map of its own: the palette the
      // picture source supplies, when it has one.
      std::copy_n(record->externalPalette, 256, header.bmiColors);
    }
  }
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(12, "invalid or oversized frame header");
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageSize);
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  // The pixels as the file stores them go into the frame's buffer, or for
  // grey and alpha into a buffer of 16-bit rows, expanded afterwards.
  const uint32_t bpp = depth / 8u;
  const uint32_t stride = RowStride(width, depth);
  PixelBuffer stored;
  if (greyAlpha) {
    stored = AllocatePixels(uint64_t{stride} * height);
    if (!stored) return Fail(0, "cannot allocate the pixel buffer");
  }
  uint8_t* target = greyAlpha ? stored.get() : out.get();
  const uint64_t rowBytes = uint64_t{width} * bpp;
  const uint64_t available = size - pixelStart;
  if (IsRunLength(imageType)) {
    // The worst encoding spends a packet byte on every pixel; more is never read.
    const uint64_t useful = uint64_t{width} * height * (bpp + 1) + 16;
    const std::vector<uint8_t> stream = ReadBytesAt(data, pixelStart, std::min(available, useful));
    DecodeRunLength(stream, bpp, target, stride, width, height);
  } else {
    const uint64_t packed = rowBytes * height;
    if (packed > available) return Fail(pixelStart, "pixel data shorter than the image");
    // One read of the packed rows into the buffer; rows that need padding
    // are then spread out from the last one back, so no row is overwritten
    // before it has moved.
    ReadExactAt(data, pixelStart, target, packed);
    if (stride != rowBytes) {
      for (uint32_t y = height; y-- > 1;) std::memmove(target + uint64_t{y} * stride, target + y * rowBytes, rowBytes);
      for (uint32_t y = 0; y < height; ++y) std::memset(target + uint64_t{y} * stride + rowBytes, 0, stride - rowBytes);
    }
  }
  if (greyAlpha) ExpandGreyAlpha(stored.get(), stride, out.get(), width, height);
  if (descriptor & kRightToLeft) {
    MirrorRows(out.get(), RowStride(width, h.biBitCount), width, height, h.biBitCount / 8u);
  }
  if (h.biBitCount == 32) MakeOpaqueWhenAlphaUnused(out.get(), imageSize);
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
