// DDS decoder; the layout is in DdsDecoder.h.
#include "codecs/DdsDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/Bptc.h"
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
constexpr uint32_t kExtendedHeaderBytes = 20;

constexpr uint32_t kRequiredFlags = 0x1007;  // caps, height, width, pixel format
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kPixelAlphaOnly = 0x2;
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;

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

// What an uncompressed surface's pixels go through on the way in.
enum class Convert {
  None,            // kept as stored
  From565,         // 5-6-5 to 5-5-5
  Luminance,       // L8: the bytes are grey-ramp indices
  LuminanceAlpha,  // A8L8 to B,G,R,A
  AlphaOnly,       // A8 to black B,G,R,A
};

// The uncompressed layouts accepted, with what each becomes.
struct PlainLayout {
  uint32_t kind;  // kPixelRgb, kPixelLuminance or kPixelAlphaOnly
  uint32_t bitCount, red, green, blue, alpha;
  Convert convert;
  uint16_t frameBits;
};
constexpr PlainLayout kArgb32 = {kPixelRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, Convert::None, 32};
constexpr PlainLayout kRgb565 = {kPixelRgb, 16, 0xF800, 0x7E0, 0x1F, 0, Convert::From565, 16};
constexpr PlainLayout kArgb1555 = {kPixelRgb, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, Convert::None, 16};
constexpr PlainLayout kAlpha8 = {kPixelAlphaOnly, 8, 0, 0, 0, 0xFF, Convert::AlphaOnly, 32};
constexpr PlainLayout kPlainLayouts[] = {
    kArgb32,
    {kPixelRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0, Convert::None, 24},
    kRgb565,
    kArgb1555,
    {kPixelLuminance, 8, 0xFF, 0, 0, 0, Convert::Luminance, 8},
    {kPixelLuminance, 16, 0xFF, 0, 0, 0xFF00, Convert::LuminanceAlpha, 32},
    kAlpha8,
};

// The block-compressed formats: block size, the bytes a decoded pixel
// takes, the frame's depth and the block decoder.
struct BlockLayout {
  std::string_view name;
  uint32_t blockBytes;
  uint32_t pixelBytes;
  uint16_t frameBits;
  s3tc::BlockDecoder decode;
};
using Block = std::span<const uint8_t>;
constexpr BlockLayout kDxt1 = {"DXT1", 8, 4, 32,
                               [](Block b, uint8_t* out) { s3tc::DecodeBlock(s3tc::BlockFormat::Dxt1, b, out); }};
constexpr BlockLayout kDxt3 = {"DXT3", 16, 4, 32,
                               [](Block b, uint8_t* out) { s3tc::DecodeBlock(s3tc::BlockFormat::Dxt3, b, out); }};
constexpr BlockLayout kDxt5 = {"DXT5", 16, 4, 32,
                               [](Block b, uint8_t* out) { s3tc::DecodeBlock(s3tc::BlockFormat::Dxt5, b, out); }};
constexpr BlockLayout kBc4 = {"BC4", 8, 1, 8,
                              [](Block b, uint8_t* out) { s3tc::DecodeBlock(s3tc::ChannelFormat::Bc4, b, out); }};
constexpr BlockLayout kBc4Signed = {
    "BC4 signed", 8, 1, 8, [](Block b, uint8_t* out) { s3tc::DecodeBlock(s3tc::ChannelFormat::Bc4Signed, b, out); }};
constexpr BlockLayout kBc5 = {"BC5", 16, 3, 24,
                              [](Block b, uint8_t* out) { s3tc::DecodeBlock(s3tc::ChannelFormat::Bc5, b, out); }};
constexpr BlockLayout kBc5Signed = {
    "BC5 signed", 16, 3, 24, [](Block b, uint8_t* out) { s3tc::DecodeBlock(s3tc::ChannelFormat::Bc5Signed, b, out); }};
constexpr BlockLayout kBc6h = {"BC6H", 16, 3, 24, [](Block b, uint8_t* out) { bptc::DecodeBc6hBlock(b, false, out); }};
constexpr BlockLayout kBc6hSigned = {"BC6H signed", 16, 3, 24,
                                     [](Block b, uint8_t* out) { bptc::DecodeBc6hBlock(b, true, out); }};
constexpr BlockLayout kBc7 = {"BC7", 16, 4, 32, [](Block b, uint8_t* out) { bptc::DecodeBc7Block(b, out); }};

struct FourCcName {
  std::string_view code;
  const BlockLayout* layout;
};
constexpr FourCcName kFourCcs[] = {
    {"DXT1", &kDxt1},      {"DXT3", &kDxt3}, {"DXT5", &kDxt5}, {"ATI1", &kBc4},       {"BC4U", &kBc4},
    {"BC4S", &kBc4Signed}, {"ATI2", &kBc5},  {"BC5U", &kBc5},  {"BC5S", &kBc5Signed},
};

// DXGI format numbers of the extended header, as ranges.
struct DxgiRange {
  uint32_t first, last;
  const BlockLayout* blocks;
  const PlainLayout* plain;
};
constexpr DxgiRange kDxgiFormats[] = {
    {65, 65, nullptr, &kAlpha8},   {70, 72, &kDxt1, nullptr},       {73, 75, &kDxt3, nullptr},
    {76, 78, &kDxt5, nullptr},     {79, 80, &kBc4, nullptr},        {81, 81, &kBc4Signed, nullptr},
    {82, 83, &kBc5, nullptr},      {84, 84, &kBc5Signed, nullptr},  {85, 85, nullptr, &kRgb565},
    {86, 86, nullptr, &kArgb1555}, {87, 87, nullptr, &kArgb32},     {90, 91, nullptr, &kArgb32},
    {94, 95, &kBc6h, nullptr},     {96, 96, &kBc6hSigned, nullptr}, {97, 99, &kBc7, nullptr},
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
  // After the signature, header size, flags, height, width and pitch the reader stands at 24, so
  // this skips 52 bytes: depth (4), mipmap count (4) and the 11 reserved words (44).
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
  // The pixel format ends at 76 + 32 = 108; the remaining 20 bytes (four caps words and a reserved
  // one) are skipped to reach 128.
  r.skip(kFileHeaderBytes - r.position());  // capabilities
  // The flags are checked only after every field is read and traced, so a failing file still shows
  // its whole header in the trace.
  if ((h.flags & kRequiredFlags) != kRequiredFlags) throw DataError(8, "required header flags missing");
  return h;
}

// The layout must match the kind and all four masks exactly; the kind keeps, for example, an RGB
// header with a 0xFF red mask and 8 bits from matching the L8 entry.
const PlainLayout* FindPlainLayout(const DdsHeader& h, uint32_t kind) {
  for (const PlainLayout& layout : kPlainLayouts) {
    if (layout.kind == kind && layout.bitCount == h.bitCount && layout.red == h.redMask &&
        layout.green == h.greenMask && layout.blue == h.blueMask && layout.alpha == h.alphaMask) {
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

// Luminance and alpha surfaces (rows `pitch` bytes apart in `stored`) into
// the frame.
void ConvertRows(Convert convert, const std::vector<uint8_t>& stored, uint64_t pitch, uint32_t width, uint32_t height,
                 uint8_t* out, uint32_t stride) {
  for (uint32_t y = 0; y < height; ++y) {
    // Each row gets its own reader starting pitch * y bytes in, so row padding in the file is
    // never read as pixels; stored holds pitch * height bytes, so the start is in range for every
    // row.
    ByteReader in(std::span<const uint8_t>(stored).subspan(static_cast<size_t>(pitch * y)));
    uint8_t* row = out + uint64_t{y} * stride;
    for (size_t x = 0; x < width; ++x) {
      switch (convert) {
        case Convert::Luminance:
          row[x] = in.u8();
          break;
        case Convert::LuminanceAlpha: {
          const uint8_t grey = in.u8();
          row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = grey;
          row[4 * x + 3] = in.u8();
          break;
        }
        case Convert::AlphaOnly:
          row[4 * x + 3] = in.u8();  // B, G, R stay 0
          break;
        case Convert::None:
        case Convert::From565:
          break;
      }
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

// Returns the decoder's failure result, so a check can report and return in one statement.
int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kFormat, offset, what);
  return 0;
}

}  // namespace

int DecodeDds(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // Set before any check, so a caller asking for the count gets 1 even when the decode fails.
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kFormat, "a DDS file holds one frame only");
    return 0;
  }
  CRangedFile data(&source, start, size);
  // A file shorter than 128 bytes yields a shorter buffer, and ReadHeader then throws at the first
  // field it lacks.
  const std::vector<uint8_t> headerBytes = ReadBytesAt(data, 0, std::min<uint32_t>(size, kFileHeaderBytes));
  ByteReader r(headerBytes);
  const DdsHeader h = ReadHeader(r);
  // Checked before any row or surface size is computed from these values.
  if (h.width == 0 || h.height == 0 || h.width > limits::kMaxDimension || h.height > limits::kMaxDimension) {
    return Fail(12, "width or height 0 or beyond the limits");
  }

  // What the surface holds: an uncompressed layout or a block format, from
  // the pixel format or from the extended header.
  const PlainLayout* plain = nullptr;
  const BlockLayout* blocks = nullptr;
  uint64_t dataStart = kFileHeaderBytes;
  // The RGB flag is tested before the four-character code, and the DX10 code before the other
  // codes, so a header carrying several flags is read by the first test that applies.
  if (h.pixelFlags & kPixelRgb) {
    plain = FindPlainLayout(h, kPixelRgb);
    if (plain == nullptr) return Fail(88, "unsupported RGB bit count or masks");
  } else if ((h.pixelFlags & kPixelFourCc) && h.fourCc == "DX10") {
    const std::vector<uint8_t> extended = ReadBytesAt(data, kFileHeaderBytes, kExtendedHeaderBytes);
    ByteReader x(extended, kFileHeaderBytes);
    const uint32_t dxgiFormat = x.u32le();
    const uint32_t dimension = x.u32le();
    const uint32_t miscFlags = x.u32le();
    // Dimension, misc flags and array size are only traced; the first surface after the extended
    // header is read whatever they say.
    const uint32_t arraySize = x.u32le();
    TraceField(kFormat, 128, "DXGI format", dxgiFormat);
    TraceField(kFormat, 132, "resource dimension", dimension);
    TraceField(kFormat, 136, "misc flags", miscFlags);
    TraceField(kFormat, 140, "array size", arraySize);
    // The ranges do not overlap and each entry sets exactly one of the two pointers, so at most
    // one range matches despite the loop not stopping early.
    for (const DxgiRange& range : kDxgiFormats) {
      if (dxgiFormat >= range.first && dxgiFormat <= range.last) {
        blocks = range.blocks;
        plain = range.plain;
      }
    }
    if (blocks == nullptr && plain == nullptr) {
      return Fail(128, "unsupported DXGI format " + std::to_string(dxgiFormat));
    }
    // The surface now starts at 148.
    dataStart += kExtendedHeaderBytes;
  } else if (h.pixelFlags & kPixelFourCc) {
    for (const FourCcName& name : kFourCcs) {
      // The codes are distinct, so at most one entry matches; ATI1 and BC4U share a layout, as do
      // ATI2 and BC5U.
      if (h.fourCc == name.code) blocks = name.layout;
    }
    if (blocks == nullptr) return Fail(84, "unsupported four-character code");
  } else if (h.pixelFlags & kPixelLuminance) {
    plain = FindPlainLayout(h, kPixelLuminance);
    if (plain == nullptr) return Fail(88, "unsupported luminance bit count or masks (L8 and A8L8 are read)");
  } else if (h.pixelFlags & kPixelAlphaOnly) {
    plain = FindPlainLayout(h, kPixelAlphaOnly);
    if (plain == nullptr) return Fail(88, "unsupported alpha bit count or mask (A8 is read)");
  } else {
    return Fail(80, "neither an RGB, luminance, alpha nor a compressed surface");
  }

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(h.width);
  // A negative height marks the frame as top-down, matching the stored row order.
  header.bmiHeader.biHeight = -static_cast<int32_t>(h.height);
  uint64_t pitch = 0;        // stored row distance (uncompressed)
  uint64_t storedBytes = 0;  // bytes of the top surface in the file
  if (plain != nullptr) {
    header.bmiHeader.biBitCount = plain->frameBits;
    // Uses the stored bit count: for A8L8 a 5-pixel row is 10 bytes in the file although the frame
    // uses 32 bits per pixel.
    const uint64_t rowBytes = uint64_t{h.width} * (plain->bitCount / 8);
    pitch = StoredPitch(h, rowBytes, RowStride(h.width, plain->bitCount));
    if (pitch == 0) {
      return Fail(20, (h.flags & kFlagPitch) ? "pitch is neither the row size nor the padded row size"
                                             : "linear size fits neither unpadded nor padded rows");
    }
    // Every row, the last one included, is counted at the full pitch.
    storedBytes = pitch * h.height;
  } else {
    TraceField(kFormat, 84, "block format", blocks->name);
    // A 6 x 4 surface, for example, is refused, since blocks cover 4 x 4 pixels.
    if (h.width % 4 != 0 || h.height % 4 != 0) return Fail(12, "compressed width or height not a multiple of 4");
    header.bmiHeader.biBitCount = blocks->frameBits;
    // An 8 x 8 DXT1 surface is 2 x 2 blocks of 8 bytes, 32 bytes; the same size in BC7 takes 64.
    storedBytes = uint64_t{h.width / 4} * (h.height / 4) * blocks->blockBytes;
    if ((h.flags & kFlagLinearSize) && h.pitchOrLinearSize != storedBytes) {
      return Fail(20, "linear size differs from the compressed size");
    }
  }
  // Only L8 and BC4 produce 8-bit frames; index i shows as grey i.
  if (header.bmiHeader.biBitCount == 8) {
    for (uint32_t i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      header.bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
  }

  const uint64_t imageBytes = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(12, "image size beyond the limits");
  // Checked before a header-only return, so that both decodes agree.
  if (dataStart > size || storedBytes > size - dataStart) return Fail(dataStart, "pixel data shorter than the image");
  // The data size is already confirmed, so a header-only request succeeds only when a full decode
  // could also find its data.
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer buffer = AllocatePixels(imageBytes);
  if (!buffer) {
    ReportFailure(kFormat, "out of memory for the frame");
    return 0;
  }
  const uint32_t stride = RowStride(h.width, header.bmiHeader.biBitCount);
  // For these layouts the stored and frame bit counts are equal (32, 24 or 16), so stored rows are
  // already frame rows and only their spacing may differ.
  if (plain != nullptr && (plain->convert == Convert::None || plain->convert == Convert::From565)) {
    // One read of the stored rows into the buffer; unpadded rows are then
    // spread out to the stride from the last one back, so no row is
    // overwritten before it has moved.
    ReadExactAt(data, dataStart, buffer.get(), storedBytes);
    if (pitch != stride) {
      // Here pitch is the unpadded row size, since the only other value StoredPitch allows is the
      // stride itself.
      const uint64_t rowBytes = pitch;
      // Row 0 is already in place. Each row moves to a later or equal offset, and its target can
      // cover stored rows after it, so those must be moved first; memmove also covers the overlap
      // of a row with its own target.
      for (uint32_t y = h.height; y-- > 1;) {
        std::memmove(buffer.get() + uint64_t{y} * stride, buffer.get() + y * rowBytes, rowBytes);
      }
      // The gap after each moved row still holds bytes of the stored rows; with 9-byte rows and a
      // 12-byte stride, bytes 9 to 11 of row 0 held the start of row 1.
      for (uint32_t y = 0; y < h.height; ++y) {
        std::memset(buffer.get() + uint64_t{y} * stride + rowBytes, 0, stride - rowBytes);
      }
    }
    // Done in place after the rows are spread, so it sees each row at its frame offset.
    if (plain->convert == Convert::From565) Convert565To555(buffer.get(), h.width, h.height, stride);
  } else if (plain != nullptr) {
    // These conversions widen or reshape pixels, so the stored rows go to a separate buffer and
    // are expanded into the frame.
    const std::vector<uint8_t> stored = ReadBytesAt(data, dataStart, storedBytes);
    ConvertRows(plain->convert, stored, pitch, h.width, h.height, buffer.get(), stride);
  } else {
    const std::vector<uint8_t> surface = ReadBytesAt(data, dataStart, storedBytes);
    // Each block is decoded by the layout's function, with the block and pixel sizes that go with
    // it, into the frame at its stride.
    s3tc::DecodeBlockSurface(blocks->decode, blocks->blockBytes, blocks->pixelBytes, surface, h.width, h.height,
                             buffer.get(), stride);
  }
  // The frame buffer passes to the caller only on success; every earlier return leaves pixels
  // untouched.
  pixels.buffer = std::move(buffer);
  return 1;
}

}  // namespace zentrova
