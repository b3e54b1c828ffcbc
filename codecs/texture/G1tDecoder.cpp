// G1T decoder; the layout is in G1tDecoder.h.
#include "codecs/texture/G1tDecoder.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/S3tc.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

// Decodes one texture of a G1T set into a top-down 32-bit frame. DecodeG1t reads the 20-byte file
// header, checks that the texture table lies inside the data, then follows the requested frame's
// table entry to an 8-byte texture header whose size byte gives a power-of-two width and height.
// PixelDataBytes decides both which formats are accepted and how many bytes their pixels take, and
// BlockFormatOf maps the compressed ones onto S3TC block formats. The pixel-data range is checked
// before a header-only return, so a header-only call and a full decode fail on the same inputs.
constexpr const char* kName = "G1T";
constexpr uint32_t kFileHeaderBytes = 20;
constexpr uint32_t kTextureHeaderBytes = 8;

// Reports the failure with the format name and offset, and returns 0, the decoder's failure
// result, so a caller can write return Fail(...).
int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// Bytes of a texture's pixel data in `format` (width and height are powers
// of two up to 2^15, so the product fits 64 bits easily); 0 for an
// unknown format.
uint64_t PixelDataBytes(uint8_t format, uint64_t width, uint64_t height) {
  // Format 6 packs each 4x4 block in 8 bytes, half a byte per pixel, so 64 x 64 gives 2,048 bytes.
  // Formats 7 and 8 take one byte per pixel, and formats 0 and 1 take four.
  switch (format) {
    case 0:
    case 1:
      return width * height * 4;
    case 6:
      return width * height / 2;
    case 7:
    case 8:
      return width * height;
    default:
      return 0;
  }
}

s3tc::BlockFormat BlockFormatOf(uint8_t format) {
  // Reached only for formats 6 to 8, which PixelDataBytes has already accepted, so any value other
  // than 6 or 7 here is 8.
  return format == 6 ? s3tc::BlockFormat::Dxt1 : format == 7 ? s3tc::BlockFormat::Dxt3 : s3tc::BlockFormat::Dxt5;
}

}  // namespace

int DecodeG1t(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // Set first, so that a failure before the table is read still leaves a defined count of 1.
  if (frameCount != nullptr) *frameCount = 1;
  CRangedFile data(&source, start, size);
  uint8_t raw[kFileHeaderBytes];
  ReadExactAt(data, 0, raw, kFileHeaderBytes);
  ByteReader r(raw, kFileHeaderBytes);
  if (r.fixedString(4) != "GT1G") return Fail(0, "not a GT1G signature");
  const std::span<const uint8_t> version = r.bytes(4);
  // All four bytes are compared because fixedString would stop at a NUL. "TNOF" moves every
  // texture 4 bytes past its table entry.
  const bool shifted = std::string_view(reinterpret_cast<const char*>(version.data()), 4) == "TNOF";
  r.skip(4);
  const uint32_t table = r.u32le();
  const uint32_t count = r.u32le();
  TraceField(kName, 4, "version", LoadU32le(version, 0));
  TraceField(kName, 12, "texture table", table);
  TraceField(kName, 16, "texture count", count);
  // The count is widened before it is multiplied by 4, so a count near 2^32 cannot wrap. A count
  // of 0 is refused because it would leave no frame 0.
  if (count == 0 || !limits::RangeFits(table, uint64_t{count} * 4, size)) {
    return Fail(16, "texture count 0, or a texture table the data do not hold");
  }
  // The real count is reported only once the table is known to fit.
  if (frameCount != nullptr) *frameCount = count;
  if (frame < 0 || static_cast<uint32_t>(frame) >= count) return Fail(16, "frame index beyond the texture count");

  uint8_t entry[4];
  // The cast is safe here because the check above has already refused negative frames.
  const uint64_t entryOffset = table + uint64_t{4} * static_cast<uint32_t>(frame);
  ReadExactAt(data, entryOffset, entry, 4);
  // For example, table 0x20, entry 0x40 and "TNOF" put the texture header at 0x20 + 0x40 + 4 =
  // 0x64.
  const uint64_t texture = table + uint64_t{LoadU32le(entry, 0)} + (shifted ? 4 : 0);
  TraceField(kName, entryOffset, "texture offset", static_cast<int64_t>(texture));
  uint8_t textureHeader[kTextureHeaderBytes];
  if (!limits::RangeFits(texture, kTextureHeaderBytes, size)) return Fail(entryOffset, "texture beyond the data");
  ReadExactAt(data, texture, textureHeader, kTextureHeaderBytes);
  const uint8_t flags = textureHeader[0];
  const uint8_t format = textureHeader[1];
  const uint8_t sizeByte = textureHeader[2];
  TraceField(kName, texture, "texture flags", flags);
  TraceField(kName, texture + 1, "pixel format", format);
  TraceField(kName, texture + 2, "size", sizeByte);
  if ((flags & 0xF) != 0) return Fail(texture, "texture flags with low bits set");
  // Each nibble is an exponent: size byte 0x67 gives width 2^7 = 128 and height 2^6 = 64.
  const uint64_t width = uint64_t{1} << (sizeByte & 0xF);
  const uint64_t height = uint64_t{1} << (sizeByte >> 4);
  const uint64_t dataBytes = PixelDataBytes(format, width, height);
  if (dataBytes == 0) return Fail(texture + 1, "unknown pixel format " + std::to_string(format));

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  // The negative height marks the rows as top-down.
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageBytes = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(texture + 2, "texture larger than a frame may be");
  const bool compressed = format >= 6;
  // Widths and heights are powers of two, so only sides of 1 or 2 fail this check.
  if (compressed && (width % 4 != 0 || height % 4 != 0)) {
    return Fail(texture + 2, "compressed width or height not a multiple of 4");
  }
  // Checked before a header-only return, so that both decodes agree.
  const uint64_t pixelStart = texture + kTextureHeaderBytes;
  if (!limits::RangeFits(pixelStart, dataBytes, size)) return Fail(pixelStart, "pixel data shorter than the texture");
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageBytes);
  if (!out) return Fail(pixelStart, "cannot allocate the pixel buffer");
  if (compressed) {
    const std::vector<uint8_t> blocks = ReadBytesAt(data, pixelStart, dataBytes);
    // The blocks decode straight into the frame, using the row stride of a 32-bit row of width
    // pixels.
    s3tc::DecodeSurface(BlockFormatOf(format), blocks, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                        out.get(), RowStride(static_cast<int64_t>(width), 32));
  } else {
    // For formats 0 and 1, dataBytes is width x height x 4, which is the whole 32-bit frame, with
    // rows read as stored.
    ReadExactAt(data, pixelStart, out.get(), dataBytes);
    if (format == 0) {
      uint8_t* p = out.get();
      // Format 0 is stored R,G,B,A. Swapping bytes 0 and 2 gives the frame's B,G,R,A, and format 1
      // is already in that order.
      for (uint64_t i = 0; i < width * height; ++i, p += 4) std::swap(p[0], p[2]);
    }
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
