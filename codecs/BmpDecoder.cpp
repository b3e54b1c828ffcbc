// Decoder of Windows bitmaps; the layouts are in BmpDecoder.h.
#include "codecs/BmpDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"
#include "picture/CodecTable.h"
#include "picture/DecoderCall.h"

namespace zentrova {

namespace {

constexpr const char* kBmpName = "BMP";
constexpr const char* kDibName = "DIB";

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOs2HeaderSize = 64;
constexpr uint32_t kLargestHeaderSize = 124;
constexpr uint32_t kBiAlphaBitFields = 6;  // bit fields with an alpha mask after a 40-byte header
constexpr uint32_t kMaxPaletteBytes = 256 * 4;

int Fail(const char* format, uint64_t offset, std::string_view what) {
  ReportFailureAt(format, offset, what);
  return 0;
}

bool Refuse(const char* format, uint64_t offset, std::string_view what) {
  ReportFailureAt(format, offset, what);
  return false;
}

constexpr const char* kMaskNames[4] = {"red mask", "green mask", "blue mask", "alpha mask"};

bool IsBitFields(uint32_t compression) { return compression == BI_BITFIELDS || compression == kBiAlphaBitFields; }

// The info header as read, in whichever of its forms.
struct InfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = BI_RGB;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
  uint32_t masks[4] = {};    // red, green, blue, alpha (bit fields only)
  uint32_t tableOffset = 0;  // palette (or colour table) from the header start
  uint32_t entrySize = 4;    // bytes of one palette entry
};

bool IsKnownHeaderSize(uint32_t size) {
  switch (size) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case 52:
    case 56:
    case kOs2HeaderSize:
    case 108:
    case kLargestHeaderSize:
      return true;
    default:
      return false;
  }
}

// Reads the info header (and the masks that follow a 40-byte one) from `r`,
// positioned at the header. Reports and returns false on a fault.
bool ReadInfoHeader(ByteReader& r, const char* format, InfoHeader& info) {
  const uint64_t base = r.fileOffset();
  info.size = r.u32le();
  TraceField(format, base, "biSize", info.size);
  if (!IsKnownHeaderSize(info.size)) {
    return Refuse(format, base, "unknown info header size " + std::to_string(info.size));
  }
  if (r.size() - r.position() + 4 < info.size) {
    return Refuse(format, base, "info header truncated");
  }
  if (info.size == kCoreHeaderSize) {
    info.width = r.u16le();
    info.height = r.u16le();
    info.planes = r.u16le();
    info.bitCount = r.u16le();
    info.entrySize = 3;
    info.tableOffset = kCoreHeaderSize;
    TraceField(format, base + 4, "bcWidth", info.width);
    TraceField(format, base + 6, "bcHeight", info.height);
    TraceField(format, base + 8, "bcPlanes", info.planes);
    TraceField(format, base + 10, "bcBitCount", info.bitCount);
    return true;
  }
  info.width = r.i32le();
  info.height = r.i32le();
  info.planes = r.u16le();
  info.bitCount = r.u16le();
  info.compression = r.u32le();
  r.u32le();  // biSizeImage: recomputed from the layout
  info.xPelsPerMeter = r.i32le();
  info.yPelsPerMeter = r.i32le();
  info.clrUsed = r.u32le();
  info.clrImportant = r.u32le();
  TraceField(format, base + 4, "biWidth", info.width);
  TraceField(format, base + 8, "biHeight", info.height);
  TraceField(format, base + 12, "biPlanes", info.planes);
  TraceField(format, base + 14, "biBitCount", info.bitCount);
  TraceField(format, base + 16, "biCompression", info.compression);
  TraceField(format, base + 32, "biClrUsed", info.clrUsed);
  TraceField(format, base + 36, "biClrImportant", info.clrImportant);
  info.tableOffset = info.size;

  if (info.size == kOs2HeaderSize) {
    // The OS/2 2.x header numbers its own compressions from 3 on (Huffman,
    // 24-bit run-length); only the shared ones are decoded.
    if (info.compression > BI_RLE4) {
      return Refuse(format, base + 16, "OS/2 compression " + std::to_string(info.compression) + " is not supported");
    }
    return true;
  }
  if (!IsBitFields(info.compression)) return true;
  if (info.size == kInfoHeaderSize) {
    // The masks follow the 40-byte header.
    const int count = info.compression == kBiAlphaBitFields ? 4 : 3;
    for (int i = 0; i < count; ++i) {
      info.masks[i] = r.u32le();
      TraceField(format, base + 40 + 4 * static_cast<uint64_t>(i), kMaskNames[i], info.masks[i]);
    }
    info.tableOffset = kInfoHeaderSize + 4 * count;
    return true;
  }
  // The longer headers carry the masks themselves (alpha from 56 bytes on).
  const int count = info.size >= 56 ? 4 : 3;
  for (int i = 0; i < count; ++i) {
    info.masks[i] = r.u32le();
    TraceField(format, base + 40 + 4 * static_cast<uint64_t>(i), kMaskNames[i], info.masks[i]);
  }
  return true;
}

// How the stored pixels become frame pixels.
enum class PixelForm {
  Plain,        // rows as stored
  Rle8,         // run-length 8-bit -> plain 8-bit
  Rle4,         // run-length 4-bit -> plain 4-bit
  Bits555,      // 16-bit bit fields that are 5-5-5 already
  Bits565,      // 16-bit 5-6-5 -> 5-5-5
  BitsGeneral,  // any other masks -> 32-bit B,G,R,A
  Embedded,     // a JPEG or PNG stream, decoded by its own codec
};

// Checks depth against compression and picks the pixel form.
bool ChoosePixelForm(const char* format, uint64_t at, const InfoHeader& info, PixelForm& form) {
  const uint16_t bits = info.bitCount;
  const bool core = info.size == kCoreHeaderSize;
  const bool depthKnown = bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32));
  switch (info.compression) {
    case BI_RGB:
      form = PixelForm::Plain;
      if (!depthKnown) return Refuse(format, at, "unsupported bit count " + std::to_string(bits));
      return true;
    case BI_RLE8:
      form = PixelForm::Rle8;
      if (bits != 8) return Refuse(format, at, "8-bit run-length data needs 8 bits per pixel");
      return true;
    case BI_RLE4:
      form = PixelForm::Rle4;
      if (bits != 4) return Refuse(format, at, "4-bit run-length data needs 4 bits per pixel");
      return true;
    case BI_BITFIELDS:
    case kBiAlphaBitFields: {
      if (bits != 16 && bits != 32) return Refuse(format, at, "bit fields need 16 or 32 bits per pixel");
      const uint32_t* m = info.masks;
      if (bits == 16 && m[3] == 0 && m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F) {
        form = PixelForm::Bits555;
      } else if (bits == 16 && m[3] == 0 && m[0] == 0xF800 && m[1] == 0x7E0 && m[2] == 0x1F) {
        form = PixelForm::Bits565;
      } else {
        form = PixelForm::BitsGeneral;
      }
      return true;
    }
    case BI_JPEG:
    case BI_PNG:
      form = PixelForm::Embedded;
      return true;
    default:
      return Refuse(format, at, "unknown compression " + std::to_string(info.compression));
  }
}

uint16_t OutputBitCount(PixelForm form, uint16_t storedBits) {
  switch (form) {
    case PixelForm::Bits555:
    case PixelForm::Bits565:
      return 16;
    case PixelForm::BitsGeneral:
      return 32;
    default:
      return storedBits;
  }
}

// 32-bit pixels whose alpha bytes are all 0 carry no alpha: make them opaque.
void MakeOpaqueWhenAlphaUnused(uint8_t* pixels, uint64_t bytes) {
  for (uint64_t i = 3; i < bytes; i += 4) {
    if (pixels[i] != 0) return;
  }
  for (uint64_t i = 3; i < bytes; i += 4) pixels[i] = 0xFF;
}

// One colour component of a bit-field pixel, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  explicit Channel(uint32_t m) : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), max(m == 0 ? 0 : m >> shift) {}
  uint8_t Get(uint32_t pixel) const {
    if (max == 0) return 0;
    return static_cast<uint8_t>(uint64_t{(pixel & mask) >> shift} * 255 / max);
  }
};

// Stored bit-field rows (16 or 32-bit) to 32-bit B,G,R,A rows. The hot
// loop of bit-field bitmaps walks the stored rows by pointer: `stored`
// holds `rows` rows of `storedStride` bytes (checked by the caller), each
// at least width x storedBits / 8 bytes.
void ConvertBitFields(std::span<const uint8_t> stored, uint32_t storedStride, uint16_t storedBits,
                      const uint32_t masks[4], uint8_t* out, uint32_t outStride, uint32_t width, uint32_t rows) {
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  const uint32_t bytesPerPixel = storedBits / 8;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* src = stored.data() + uint64_t{y} * storedStride;
    uint8_t* dst = out + uint64_t{y} * outStride;
    for (uint32_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 4) {
      const uint32_t p = bytesPerPixel == 2 ? uint32_t(src[0]) | uint32_t(src[1]) << 8
                                            : uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 |
                                                  uint32_t(src[3]) << 24;
      dst[0] = blue.Get(p);
      dst[1] = green.Get(p);
      dst[2] = red.Get(p);
      dst[3] = masks[3] == 0 ? 0xFF : alpha.Get(p);
    }
  }
}

// 5-6-5 pixels to 5-5-5 in place: the lowest green bit is dropped.
void Convert565To555(uint8_t* pixels, uint32_t stride, uint32_t width, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* p = pixels + uint64_t{y} * stride;
    for (uint32_t x = 0; x < width; ++x, p += 2) {
      const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
      StoreU16le(p, static_cast<uint16_t>((v & 0x1F) | ((v >> 1) & 0x7FE0)));
    }
  }
}

// Expands RLE8 or RLE4 data into plain bottom-up rows (zero-filled before).
// Two-byte codes: a count n > 0 and a value repeat the value (RLE4: its two
// nibbles in turn) n times; a zero count escapes: 0 end of line, 1 end of
// bitmap, 2 delta (two bytes: right, up), 3 to 255 that many literal pixels
// padded to a 16-bit boundary. Pixels outside the frame are dropped; a
// stream that ends early leaves the rest of the frame at index 0.
void DecodeRunLength(std::span<const uint8_t> in, bool rle4, uint8_t* out, uint32_t stride, uint32_t width,
                     uint32_t height) {
  uint64_t x = 0;
  uint64_t y = 0;
  auto put = [&](uint8_t value) {
    if (x < width && y < height) {
      uint8_t* row = out + y * stride;
      if (rle4) {
        uint8_t& b = row[x / 2];
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | value) : static_cast<uint8_t>((b & 0x0F) | value << 4);
      } else {
        row[x] = value;
      }
    }
    ++x;
  };
  size_t p = 0;
  while (y < height && in.size() - p >= 2) {
    const uint8_t count = in[p];
    const uint8_t value = in[p + 1];
    p += 2;
    if (count != 0) {
      if (x >= width) continue;  // the whole run falls outside the row
      for (uint32_t i = 0; i < count; ++i) {
        put(rle4 ? static_cast<uint8_t>((i & 1) ? value & 0x0F : value >> 4) : value);
      }
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta
        if (in.size() - p < 2) return;
        x += in[p];
        y += in[p + 1];
        p += 2;
        break;
      default: {  // literal pixels
        const size_t bytes = rle4 ? (size_t{value} + 1) / 2 : value;
        const size_t available = std::min(bytes, in.size() - p);
        for (uint32_t i = 0; i < value; ++i) {
          const size_t at = rle4 ? i / 2 : i;
          if (at >= available) return;
          const uint8_t b = in[p + at];
          put(rle4 ? static_cast<uint8_t>((i & 1) ? b & 0x0F : b >> 4) : b);
        }
        p += available;
        if ((bytes & 1) != 0 && p < in.size()) ++p;
        break;
      }
    }
  }
}

// Where the pixels of a bitmap begin: from the BMP file header, or right
// after header, masks and palette in a headerless bitmap.
struct PixelStart {
  bool fromFileHeader = false;
  uint64_t offset = 0;    // from the file header
  uint32_t fileSize = 0;  // the file header's size field (0: none)
};

// A JPEG or PNG stream inside a bitmap, decoded by the codec of its own
// format (through the codec table) into the frame: the bitmap then is a
// frame like any other, in a header-only decode as in a full one. The
// stream's size must be the bitmap header's; its failures are reported as
// the bitmap's, at their offset in the bitmap.
int DecodeEmbedded(const char* format, CAbstractFile& data, uint64_t streamStart, uint64_t streamLength,
                   const InfoHeader& info, DecodedPixels& pixels, FrameHeader& header, FrameRecord* record) {
  const int32_t streamFormat = info.compression == BI_PNG ? kFormatPng : kFormatJpeg;
  const DecoderFn decoder = FindDecoder(streamFormat);
  const std::string streamName = DecoderName(streamFormat);
  if (decoder == nullptr) return Fail(format, streamStart, "no decoder for the embedded " + streamName + " stream");
  FrameRecord streamRecord;
  streamRecord.headerOnly = record != nullptr && record->headerOnly;
  FailureDetail detail;
  const int result = CallDecoder(decoder, streamFormat, data, streamStart, static_cast<uint32_t>(streamLength), pixels,
                                 header, 0, nullptr, &streamRecord, detail);
  if (result != 1) {
    pixels = DecodedPixels{};
    ClearFailure();
    return Fail(format, streamStart + (detail.hasOffset ? detail.offset : 0),
                "embedded " + streamName + ": " + (result == 0 ? detail.what : "pixels left in place"));
  }
  const BITMAPINFOHEADER& h = header.bmiHeader;
  if (h.biWidth != info.width || AbsHeight(h.biHeight) != AbsHeight(info.height)) {
    pixels = DecodedPixels{};
    return Fail(format, streamStart,
                "embedded " + streamName + " is " + std::to_string(h.biWidth) + "x" +
                    std::to_string(AbsHeight(h.biHeight)) + ", the bitmap header says " + std::to_string(info.width) +
                    "x" + std::to_string(AbsHeight(info.height)));
  }
  return 1;
}

int DecodeBitmap(const char* format, CAbstractFile& data, uint64_t infoOffset, PixelStart start, DecodedPixels& pixels,
                 FrameHeader& header, FrameRecord* record) {
  const uint64_t size = data.GetSize64();
  if (infoOffset + 4 > size) return Fail(format, infoOffset, "info header truncated");
  // Header, masks and palette: never more than the largest header, four
  // masks and 256 entries.
  const std::vector<uint8_t> head =
      ReadBytesAt(data, infoOffset, std::min<uint64_t>(size - infoOffset, kLargestHeaderSize + 16 + kMaxPaletteBytes));
  ByteReader r(head, infoOffset);
  InfoHeader info;
  if (!ReadInfoHeader(r, format, info)) return 0;

  const uint64_t at = infoOffset;
  if (info.planes != 1) return Fail(format, at + 12, "planes must be 1");
  if (info.width <= 0) return Fail(format, at + 4, "width must be positive");
  if (info.height == 0) return Fail(format, at + 8, "height must not be 0");
  if (info.width > limits::kMaxDimension || AbsHeight(info.height) > limits::kMaxDimension) {
    return Fail(format, at + 4, "image dimensions too large");
  }
  PixelForm form = PixelForm::Plain;
  if (!ChoosePixelForm(format, at + 14, info, form)) return 0;
  const bool runLength = form == PixelForm::Rle8 || form == PixelForm::Rle4;
  if (info.height < 0 && (runLength || form == PixelForm::Embedded)) {
    return Fail(format, at + 8, "compressed bitmaps cannot be top-down");
  }

  // Palette entries (depths up to 8) or the optional colour table of deeper
  // bitmaps, which only shifts where a headerless bitmap's pixels begin.
  uint64_t paletteCount = 0;
  uint64_t tableBytes = 0;
  if (info.bitCount >= 1 && info.bitCount <= 8) {
    const uint32_t most = 1u << info.bitCount;
    if (info.clrUsed > most) return Fail(format, at + 32, "more palette entries than the bit count allows");
    paletteCount = info.clrUsed != 0 ? info.clrUsed : most;
    tableBytes = paletteCount * info.entrySize;
  } else {
    tableBytes = uint64_t{info.clrUsed} * 4;
  }
  const uint64_t tableStart = infoOffset + info.tableOffset;

  uint64_t pixelOffset = 0;
  uint64_t paletteAvailable = paletteCount;
  if (start.fromFileHeader) {
    pixelOffset = start.offset;
    const uint64_t headerRoom = std::max(info.size, kInfoHeaderSize) + (info.tableOffset - info.size);
    const uint64_t most = kFileHeaderSize + headerRoom + kMaxPaletteBytes;
    if (pixelOffset > most) {
      return Fail(format, 10, "pixel offset beyond header and palette (at most " + std::to_string(most) + ")");
    }
    if (pixelOffset < tableStart) return Fail(format, 10, "pixel offset inside the header");
    paletteAvailable = std::min<uint64_t>(paletteCount, (pixelOffset - tableStart) / info.entrySize);
  } else {
    pixelOffset = tableStart + tableBytes;
  }
  if (pixelOffset > size) return Fail(format, start.fromFileHeader ? 10 : at, "pixel data beyond the end of the data");
  if (tableStart - infoOffset + paletteAvailable * info.entrySize > head.size()) {
    return Fail(format, tableStart, "palette truncated");
  }

  const uint64_t pixelBytes = size - pixelOffset;
  if (form == PixelForm::Embedded) {
    // The stream runs to the end of the data, or to the end the file
    // header gives when that is shorter.
    uint64_t length = pixelBytes;
    if (start.fileSize > pixelOffset) length = std::min<uint64_t>(length, start.fileSize - pixelOffset);
    if (length == 0) return Fail(format, pixelOffset, "no compressed image data");
    return DecodeEmbedded(format, data, pixelOffset, length, info, pixels, header, record);
  }

  // The frame header.
  ResetHeader(header);
  BITMAPINFOHEADER& h = header.bmiHeader;
  h.biWidth = info.width;
  h.biHeight = info.height;
  h.biBitCount = OutputBitCount(form, info.bitCount);
  h.biCompression = BI_RGB;
  h.biXPelsPerMeter = info.xPelsPerMeter;
  h.biYPelsPerMeter = info.yPelsPerMeter;
  if (paletteCount != 0) {
    h.biClrUsed = info.clrUsed;
    h.biClrImportant = info.clrImportant <= paletteCount ? info.clrImportant : 0;
    ByteReader entries = ByteReader(head, infoOffset).sub(tableStart - infoOffset, paletteAvailable * info.entrySize);
    for (uint64_t i = 0; i < paletteAvailable; ++i) {
      RGBQUAD& q = header.bmiColors[i];
      q.rgbBlue = entries.u8();
      q.rgbGreen = entries.u8();
      q.rgbRed = entries.u8();
      q.rgbReserved = info.entrySize == 4 ? entries.u8() : 0;
    }
  }
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(format, at, "invalid or oversized frame header");
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageSize);
  if (!out) return Fail(format, at, "cannot allocate the pixel buffer");
  const uint32_t width = static_cast<uint32_t>(info.width);
  const uint32_t rows = static_cast<uint32_t>(AbsHeight(info.height));
  const uint32_t outStride = RowStride(width, h.biBitCount);

  if (runLength) {
    // A minimal stream spends at most two bytes per pixel plus an end of
    // line per row; twice that is read at most, however long the data.
    const uint64_t useful = 4 * (uint64_t{width} * rows + rows) + 64;
    const std::vector<uint8_t> stream = ReadBytesAt(data, pixelOffset, std::min(pixelBytes, useful));
    DecodeRunLength(stream, form == PixelForm::Rle4, out.get(), outStride, width, rows);
  } else {
    const uint32_t storedStride = RowStride(width, info.bitCount);
    const uint64_t storedSize = uint64_t{storedStride} * rows;
    if (storedSize > pixelBytes) return Fail(format, pixelOffset, "pixel data shorter than the image");
    if (form == PixelForm::BitsGeneral) {
      const std::vector<uint8_t> stored = ReadBytesAt(data, pixelOffset, storedSize);
      ConvertBitFields(stored, storedStride, info.bitCount, info.masks, out.get(), outStride, width, rows);
    } else {
      // Stored rows are the frame's rows: one read, no copy.
      ReadExactAt(data, pixelOffset, out.get(), storedSize);
      if (form == PixelForm::Bits565) Convert565To555(out.get(), outStride, width, rows);
    }
  }
  if (h.biBitCount == 32) MakeOpaqueWhenAlphaUnused(out.get(), imageSize);
  pixels.buffer = std::move(out);
  return 1;
}

// The one-frame rules shared by both entries; false when `frame` is not 0.
bool IsOnlyFrame(const char* format, int32_t frame, uint32_t* frameCount) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame == 0) return true;
  ReportFailure(format, "a bitmap has only frame 0");
  return false;
}

}  // namespace

int DecodeBmp(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (!IsOnlyFrame(kBmpName, frame, frameCount)) return 0;
  CRangedFile data(&source, start, size);
  uint8_t fileHeader[kFileHeaderSize];
  ReadExactAt(data, 0, fileHeader, sizeof fileHeader);
  ByteReader r(fileHeader, sizeof fileHeader);
  const uint16_t signature = r.u16le();
  const uint32_t fileSize = r.u32le();
  r.skip(4);
  const uint32_t pixelOffset = r.u32le();
  TraceField(kBmpName, 0, "bfType", signature);
  TraceField(kBmpName, 2, "bfSize", fileSize);
  TraceField(kBmpName, 10, "bfOffBits", pixelOffset);
  if (signature != 0 && signature != 0x4D42 && signature != 0xAE08) return Fail(kBmpName, 0, "not a bitmap signature");
  PixelStart pixelStart;
  pixelStart.fromFileHeader = true;
  pixelStart.offset = pixelOffset;
  pixelStart.fileSize = fileSize;
  return DecodeBitmap(kBmpName, data, kFileHeaderSize, pixelStart, pixels, header, record);
}

int DecodeDib(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (!IsOnlyFrame(kDibName, frame, frameCount)) return 0;
  CRangedFile data(&source, start, size);
  return DecodeBitmap(kDibName, data, 0, PixelStart{}, pixels, header, record);
}

}  // namespace zentrova
