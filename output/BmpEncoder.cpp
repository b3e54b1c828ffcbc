#include "output/BmpEncoder.h"

#include <cstring>
#include <limits>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "output/EncoderSupport.h"

namespace zentrova {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
// File header plus the largest header the frame can hold: 40 bytes and
// 256 palette entries.
constexpr uint32_t kMaxHeadBytes = kFileHeaderSize + sizeof(FrameHeader);

}  // namespace

int EncodeBmp(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase*) {
  const std::optional<uint64_t> rowsSize = CheckEncoderInput(pixels, header, "BMP");
  if (!rowsSize) return 0;
  const BITMAPINFOHEADER& h = header.bmiHeader;
  // A bit-field header with a palette of its own would need 52 + 1,024
  // bytes, more than the frame header holds.
  const uint32_t headerSize = HeaderSize(header);
  if (headerSize > sizeof(FrameHeader)) {
    ReportFailure("BMP", "bit fields and a 256-entry palette do not fit in the frame header");
    return 0;
  }
  // For compressed frames the image is biSizeImage bytes; plain rows were
  // checked against it (or it is 0) by CheckEncoderInput.
  const uint64_t imageSize = *rowsSize;
  const uint64_t fileSize = uint64_t{kFileHeaderSize} + headerSize + imageSize;
  if (fileSize > std::numeric_limits<uint32_t>::max()) {
    ReportFailure("BMP", "the file would exceed 4 GiB");
    return 0;
  }

  uint8_t head[kMaxHeadBytes] = {};
  head[0] = 'B';
  head[1] = 'M';
  StoreU32le(head + 2, static_cast<uint32_t>(fileSize));
  StoreU32le(head + 10, kFileHeaderSize + headerSize);
  uint8_t* info = head + kFileHeaderSize;
  StoreU32le(info + 0, h.biSize);
  StoreU32le(info + 4, static_cast<uint32_t>(h.biWidth));
  StoreU32le(info + 8, static_cast<uint32_t>(h.biHeight));
  StoreU16le(info + 12, h.biPlanes);
  StoreU16le(info + 14, h.biBitCount);
  StoreU32le(info + 16, h.biCompression);
  StoreU32le(info + 20, h.biSizeImage);
  StoreU32le(info + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  StoreU32le(info + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  StoreU32le(info + 32, h.biClrUsed);
  StoreU32le(info + 36, h.biClrImportant);
  // Masks and palette entries follow the 40 bytes in memory just as in the
  // file (blue, green, red, fourth byte).
  std::memcpy(info + sizeof(BITMAPINFOHEADER), header.bmiColors, headerSize - sizeof(BITMAPINFOHEADER));

  if (start > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !output.SeekBegin64(static_cast<int64_t>(start))) {
    ReportFailure("BMP", "cannot seek to the start position");
    return 0;
  }
  if (!WriteAll(output, head, kFileHeaderSize + headerSize) || !WriteAll(output, pixels, imageSize)) {
    ReportFailure("BMP", "writing the file failed");
    return 0;
  }
  return 1;
}

}  // namespace zentrova
