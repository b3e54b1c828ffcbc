// DDS layout (all little-endian):
//   0    "DDS "
//   4    u32 header size (124)
//   8    u32 flags: 0x1 caps, 0x2 height, 0x4 width, 0x8 pitch,
//        0x1000 pixel format, 0x20000 mipmap count, 0x80000 linear size
//   12   u32 height
//   16   u32 width
//   20   u32 pitch (with flag 0x8) or linear size (with flag 0x80000)
//   24   u32 depth, 28 u32 mipmap count, 32 11 x u32 reserved
//   76   pixel format: u32 size (32), u32 flags (0x4 four-character code,
//        0x40 RGB, 0x1 alpha present), 4-byte code, u32 bit count,
//        u32 red, green, blue, alpha masks
//   108  u32 caps x 4, u32 reserved
//   128  the top surface, then the mipmaps
#include "codecs/DdsDecoder.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/S3tc.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/AbstractFile.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "DDS";
constexpr uint32_t kFileHeaderBytes = 128;

constexpr uint32_t kRequiredFlags = 0x1007;  // caps, height, width, pixel format
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelRgb = 0x40;

struct DdsHeader {
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t pitchOrLinearSize = 0;
  uint32_t pixelFlags = 0;
  std::string_view fourCc;
  uint32_t bitCount = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

// The uncompressed layouts accepted, with what each becomes.
struct RgbLayout {
  uint32_t bitCount, red, green, blue, alpha;
  bool from565;
};
constexpr RgbLayout kRgbLayouts[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {16, 0xF800, 0x7E0, 0x1F, 0, true},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, false},
};

DdsHeader ReadHeader(ByteReader& r) {
  if (r.fixedString(4) != "DDS ") r.fail("not a DDS signature");
  const uint64_t base = r.fileOffset() - 4;
  const uint32_t headerSize = r.u32le();
  TraceField(kFormat, base + 4, "header size", headerSize);
  if (headerSize != 124) throw DataError(base + 4, "header size is not 124");
  DdsHeader h;
  h.flags = r.u32le();
  h.height = r.u32le();
  h.width = r.u32le();
  h.pitchOrLinearSize = r.u32le();
  TraceField(kFormat, base + 8, "flags", h.flags);
  TraceField(kFormat, base + 12, "height", h.height);
  TraceField(kFormat, base + 16, "width", h.width);
  TraceField(kFormat, base + 20, "pitch or linear size", h.pitchOrLinearSize);
  r.seek(76);
  const uint32_t formatSize = r.u32le();
  TraceField(kFormat, base + 76, "pixel format size", formatSize);
  if (formatSize != 32) throw DataError(base + 76, "pixel format size is not 32");
  h.pixelFlags = r.u32le();
  h.fourCc = std::string_view(reinterpret_cast<const char*>(r.bytes(4).data()), 4);
  h.bitCount = r.u32le();
  h.redMask = r.u32le();
  h.greenMask = r.u32le();
  h.blueMask = r.u32le();
  h.alphaMask = r.u32le();
  TraceField(kFormat, base + 80, "pixel flags", h.pixelFlags);
  TraceField(kFormat, base + 84, "four-character code", h.fourCc);
  TraceField(kFormat, base + 88, "bit count", h.bitCount);
  TraceField(kFormat, base + 92, "red mask", h.redMask);
  TraceField(kFormat, base + 96, "green mask", h.greenMask);
  TraceField(kFormat, base + 100, "blue mask", h.blueMask);
  TraceField(kFormat, base + 104, "alpha mask", h.alphaMask);
  if ((h.flags & kRequiredFlags) != kRequiredFlags) throw DataError(base + 8, "required header flags missing");
  return h;
}

const RgbLayout* FindRgbLayout(const DdsHeader& h) {
  for (const RgbLayout& layout : kRgbLayouts) {
    if (layout.bitCount == h.bitCount && layout.red == h.redMask && layout.green == h.greenMask &&
        layout.blue == h.blueMask && layout.alpha == h.alphaMask) {
      return &layout;
    }
  }
  return nullptr;
}

bool ReadAt(CAbstractFile& source, uint64_t position, uint8_t* out, uint64_t count) {
  if (!source.SeekBegin64(static_cast<int64_t>(position))) return false;
  while (count > 0) {
    const auto piece = static_cast<uint32_t>(count < limits::kDiskPiece ? count : limits::kDiskPiece);
    if (!source.ReadExact(out, piece)) return false;
    out += piece;
    count -= piece;
  }
  return true;
}

// 5-6-5 pixels become 5-5-5: red moves down one bit, green loses its
// lowest bit, blue stays.
void Convert565To555(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = pixels + size_t{y} * stride;
    for (uint32_t x = 0; x < width; ++x, p += 2) {
      const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      StoreU16le(p, static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F)));
    }
  }
}

int Decode(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
           int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kFormat, "a DDS file holds one frame only");
    return 0;
  }
  if (!limits::RangeFits(start, size, source.GetSize64())) {
    ReportFailureAt(kFormat, start, "data range beyond the end of the file");
    return 0;
  }
  if (size < kFileHeaderBytes) {
    ReportFailureAt(kFormat, start, "data shorter than the 128-byte header");
    return 0;
  }
  uint8_t headerBytes[kFileHeaderBytes];
  if (!ReadAt(source, start, headerBytes, sizeof headerBytes)) {
    ReportFailureAt(kFormat, start, "header unreadable");
    return 0;
  }
  ByteReader r(headerBytes, sizeof headerBytes, start);
  const DdsHeader h = ReadHeader(r);
  if (h.width == 0 || h.height == 0 || h.width > limits::kMaxDimension || h.height > limits::kMaxDimension) {
    ReportFailureAt(kFormat, start + 12, "width or height 0 or beyond the limits");
    return 0;
  }

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(h.width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(h.height);

  const RgbLayout* layout = nullptr;
  s3tc::BlockFormat blocks = s3tc::BlockFormat::Dxt1;
  uint64_t storedBytes = 0;  // bytes of the top surface in the file
  if (h.pixelFlags & kPixelRgb) {
    layout = FindRgbLayout(h);
    if (layout == nullptr) {
      ReportFailureAt(kFormat, start + 88, "unsupported RGB bit count or masks");
      return 0;
    }
    header.bmiHeader.biBitCount = static_cast<uint16_t>(layout->bitCount);
    const uint32_t stride = RowStride(h.width, layout->bitCount);
    storedBytes = uint64_t{stride} * h.height;
    if ((h.flags & kFlagPitch) && h.pitchOrLinearSize != stride) {
      ReportFailureAt(kFormat, start + 20, "pitch differs from the row stride");
      return 0;
    }
    if ((h.flags & kFlagLinearSize) && h.pitchOrLinearSize != storedBytes) {
      ReportFailureAt(kFormat, start + 20, "linear size differs from the image size");
      return 0;
    }
  } else if (h.pixelFlags & kPixelFourCc) {
    if (h.fourCc == "DXT1") {
      blocks = s3tc::BlockFormat::Dxt1;
    } else if (h.fourCc == "DXT3") {
      blocks = s3tc::BlockFormat::Dxt3;
    } else if (h.fourCc == "DXT5") {
      blocks = s3tc::BlockFormat::Dxt5;
    } else {
      ReportFailureAt(kFormat, start + 84, "unsupported four-character code");
      return 0;
    }
    if (h.width % 4 != 0 || h.height % 4 != 0) {
      ReportFailureAt(kFormat, start + 12, "compressed width or height not a multiple of 4");
      return 0;
    }
    header.bmiHeader.biBitCount = 32;
    storedBytes = uint64_t{h.width} * h.height;
    if (blocks == s3tc::BlockFormat::Dxt1) storedBytes /= 2;
    if ((h.flags & kFlagLinearSize) && h.pitchOrLinearSize != storedBytes) {
      ReportFailureAt(kFormat, start + 20, "linear size differs from the compressed size");
      return 0;
    }
  } else {
    ReportFailureAt(kFormat, start + 80, "neither an RGB nor a compressed surface");
    return 0;
  }

  const uint64_t imageBytes = ComputeImageSize(header);
  if (!IsValidHeader(header)) {
    ReportFailureAt(kFormat, start + 12, "image size beyond the limits");
    return 0;
  }
  if (storedBytes > size - kFileHeaderBytes) {
    ReportFailureAt(kFormat, start + kFileHeaderBytes, "pixel data shorter than the image");
    return 0;
  }
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer buffer = AllocatePixels(imageBytes);
  if (!buffer) {
    ReportFailure(kFormat, "out of memory for the frame");
    return 0;
  }
  const uint64_t dataAt = start + kFileHeaderBytes;
  if (layout != nullptr) {
    // Rows are stored with the frame's stride: read them straight in.
    if (!ReadAt(source, dataAt, buffer.get(), storedBytes)) {
      ReportFailureAt(kFormat, dataAt, "pixel data unreadable");
      return 0;
    }
    if (layout->from565) Convert565To555(buffer.get(), h.width, h.height, RowStride(h.width, 16));
  } else {
    std::vector<uint8_t> data(static_cast<size_t>(storedBytes));
    if (!ReadAt(source, dataAt, data.data(), storedBytes)) {
      ReportFailureAt(kFormat, dataAt, "pixel data unreadable");
      return 0;
    }
    s3tc::DecodeSurface(blocks, data.data(), h.width, h.height, buffer.get(), RowStride(h.width, 32));
  }
  pixels.buffer = std::move(buffer);
  return 1;
}

}  // namespace

int DecodeDds(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  pixels = DecodedPixels{};
  try {
    return Decode(source, start, size, pixels, header, frame, frameCount, record);
  } catch (const DataError& e) {
    ReportFailureAt(kFormat, e.offset(), e.what());
  } catch (const std::bad_alloc&) {
    ReportFailure(kFormat, "out of memory");
  }
  pixels = DecodedPixels{};
  return 0;
}

}  // namespace zentrova
