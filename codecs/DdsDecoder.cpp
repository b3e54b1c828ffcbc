// DDS decoder; the layout is in DdsDecoder.h.
#include "codecs/DdsDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/S3tc.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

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
  std::string fourCc;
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

// Reads the 128-byte header; a field the data does not hold throws
// DataError with its offset.
DdsHeader ReadHeader(ByteReader& r) {
  if (r.fixedString(4) != "DDS ") throw DataError(0, "not a DDS signature");
  const uint32_t headerSize = r.u32le();
  TraceField(kFormat, 4, "header size", headerSize);
  if (headerSize != 124) throw DataError(4, "header size is not 124");
  DdsHeader h;
  h.flags = r.u32le();
  h.height = r.u32le();
  h.width = r.u32le();
  h.pitchOrLinearSize = r.u32le();
  TraceField(kFormat, 8, "flags", h.flags);
  TraceField(kFormat, 12, "height", h.height);
  TraceField(kFormat, 16, "width", h.width);
  TraceField(kFormat, 20, "pitch or linear size", h.pitchOrLinearSize);
  r.skip(76 - r.position());  // depth, mipmap count, reserved
  const uint32_t formatSize = r.u32le();
  TraceField(kFormat, 76, "pixel format size", formatSize);
  if (formatSize != 32) throw DataError(76, "pixel format size is not 32");
  h.pixelFlags = r.u32le();
  h.fourCc = std::string(r.fixedString(4));
  h.bitCount = r.u32le();
  h.redMask = r.u32le();
  h.greenMask = r.u32le();
  h.blueMask = r.u32le();
  h.alphaMask = r.u32le();
  TraceField(kFormat, 80, "pixel flags", h.pixelFlags);
  TraceField(kFormat, 84, "four-character code", h.fourCc);
  TraceField(kFormat, 88, "bit count", h.bitCount);
  TraceField(kFormat, 92, "red mask", h.redMask);
  TraceField(kFormat, 96, "green mask", h.greenMask);
  TraceField(kFormat, 100, "blue mask", h.blueMask);
  TraceField(kFormat, 104, "alpha mask", h.alphaMask);
  r.skip(kFileHeaderBytes - r.position());  // capabilities
  if ((h.flags & kRequiredFlags) != kRequiredFlags) throw DataError(8, "required header flags missing");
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

// 5-6-5 pixels become 5-5-5: red moves down one bit, green loses its
// lowest bit, blue stays. Works on the frame's own buffer.
void Convert565To555(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = pixels + size_t{y} * stride;
    for (uint32_t x = 0; x < width; ++x, p += 2) {
      const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
      StoreU16le(p, static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F)));
    }
  }
}

// How far apart the stored rows of an uncompressed surface are: the
// header's pitch, else the row size the linear size implies, else unpadded
// rows. 0 when the header names a size that fits neither row form.
uint64_t StoredPitch(const DdsHeader& h, uint64_t rowBytes, uint64_t stride) {
  if (h.flags & kFlagPitch) {
    return h.pitchOrLinearSize == rowBytes || h.pitchOrLinearSize == stride ? h.pitchOrLinearSize : 0;
  }
  if (h.flags & kFlagLinearSize) {
    if (h.pitchOrLinearSize == rowBytes * h.height) return rowBytes;
    if (h.pitchOrLinearSize == stride * h.height) return stride;
    return 0;
  }
  return rowBytes;
}

}  // namespace

int DecodeDds(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kFormat, "a DDS file holds one frame only");
    return 0;
  }
  CRangedFile data(&source, start, size);
  const std::vector<uint8_t> headerBytes = ReadBytesAt(data, 0, std::min<uint32_t>(size, kFileHeaderBytes));
  ByteReader r(headerBytes);
  const DdsHeader h = ReadHeader(r);
  if (h.width == 0 || h.height == 0 || h.width > limits::kMaxDimension || h.height > limits::kMaxDimension) {
    ReportFailureAt(kFormat, 12, "width or height 0 or beyond the limits");
    return 0;
  }

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(h.width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(h.height);

  const RgbLayout* layout = nullptr;
  s3tc::BlockFormat blocks = s3tc::BlockFormat::Dxt1;
  uint64_t pitch = 0;        // stored row distance (uncompressed)
  uint64_t storedBytes = 0;  // bytes of the top surface in the file
  if (h.pixelFlags & kPixelRgb) {
    layout = FindRgbLayout(h);
    if (layout == nullptr) {
      ReportFailureAt(kFormat, 88, "unsupported RGB bit count or masks");
      return 0;
    }
    header.bmiHeader.biBitCount = static_cast<uint16_t>(layout->bitCount);
    const uint64_t rowBytes = uint64_t{h.width} * (layout->bitCount / 8);
    pitch = StoredPitch(h, rowBytes, RowStride(h.width, layout->bitCount));
    if (pitch == 0) {
      ReportFailureAt(kFormat, 20,
                      (h.flags & kFlagPitch) ? "pitch is neither the row size nor the padded row size"
                                             : "linear size fits neither unpadded nor padded rows");
      return 0;
    }
    storedBytes = pitch * h.height;
  } else if (h.pixelFlags & kPixelFourCc) {
    if (h.fourCc == "DXT1") {
      blocks = s3tc::BlockFormat::Dxt1;
    } else if (h.fourCc == "DXT3") {
      blocks = s3tc::BlockFormat::Dxt3;
    } else if (h.fourCc == "DXT5") {
      blocks = s3tc::BlockFormat::Dxt5;
    } else {
      ReportFailureAt(kFormat, 84, "unsupported four-character code");
      return 0;
    }
    if (h.width % 4 != 0 || h.height % 4 != 0) {
      ReportFailureAt(kFormat, 12, "compressed width or height not a multiple of 4");
      return 0;
    }
    header.bmiHeader.biBitCount = 32;
    storedBytes = uint64_t{h.width} * h.height;
    if (blocks == s3tc::BlockFormat::Dxt1) storedBytes /= 2;
    if ((h.flags & kFlagLinearSize) && h.pitchOrLinearSize != storedBytes) {
      ReportFailureAt(kFormat, 20, "linear size differs from the compressed size");
      return 0;
    }
  } else {
    ReportFailureAt(kFormat, 80, "neither an RGB nor a compressed surface");
    return 0;
  }

  const uint64_t imageBytes = ComputeImageSize(header);
  if (!IsValidHeader(header)) {
    ReportFailureAt(kFormat, 12, "image size beyond the limits");
    return 0;
  }
  // Checked before a header-only return, so that both decodes agree.
  if (storedBytes > size - kFileHeaderBytes) {
    ReportFailureAt(kFormat, kFileHeaderBytes, "pixel data shorter than the image");
    return 0;
  }
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer buffer = AllocatePixels(imageBytes);
  if (!buffer) {
    ReportFailure(kFormat, "out of memory for the frame");
    return 0;
  }
  if (layout != nullptr) {
    // One read of the stored rows into the buffer; unpadded rows are then
    // spread out to the stride from the last one back, so no row is
    // overwritten before it has moved.
    ReadExactAt(data, kFileHeaderBytes, buffer.get(), storedBytes);
    const uint32_t stride = RowStride(h.width, layout->bitCount);
    if (pitch != stride) {
      const uint64_t rowBytes = pitch;
      for (uint32_t y = h.height; y-- > 1;) {
        std::memmove(buffer.get() + uint64_t{y} * stride, buffer.get() + y * rowBytes, rowBytes);
      }
      for (uint32_t y = 0; y < h.height; ++y) {
        std::memset(buffer.get() + uint64_t{y} * stride + rowBytes, 0, stride - rowBytes);
      }
    }
    if (layout->from565) Convert565To555(buffer.get(), h.width, h.height, stride);
  } else {
    const std::vector<uint8_t> surface = ReadBytesAt(data, kFileHeaderBytes, storedBytes);
    s3tc::DecodeSurface(blocks, surface, h.width, h.height, buffer.get(), RowStride(h.width, 32));
  }
  pixels.buffer = std::move(buffer);
  return 1;
}

}  // namespace zentrova
