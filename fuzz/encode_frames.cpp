// Fuzz target for the image writers: a frame built from the input is
// handed to the BMP, PNG, JPG and SHP encoders, each writing into its own
// memory file. The writers must refuse what they cannot write and never
// read beyond the pixels the header describes. (The MNG writer stays out:
// libmng writes through a file on disk, and its frames are PNG encodings
// covered here.)
//
// Input layout (little-endian):
//   0   u8  biBitCount
//   1   u8  biCompression
//   2   u16 biWidth
//   4   i16 biHeight
//   6   u32 biSizeImage
//   10  u16 biClrUsed
//   12  u8  flags: bit 0 the frame carries an SHP header, bit 1 write at
//           an offset of 3 bytes
//   13  u8  count of palette entries that follow (x 4 bytes, up to 256
//           entries; 0 means 256)
//   then the palette entries, the 80-byte SHP header when flagged, and the
//   pixels (zero-filled when the input runs out).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "file/MemoryFile.h"
#include "output/BmpEncoder.h"
#include "output/JpegEncoder.h"
#include "output/PngEncoder.h"
#include "output/ShpEncoder.h"
#include "picture/CodecTable.h"
#include "picture/FrameHeader.h"
#include "picture/ShpInfo.h"

using namespace zentrova;

namespace {

// Pictures beyond this are skipped: they only slow the search down.
constexpr uint64_t kMaxPixelBytes = 256u << 10;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  size_t Take(void* out, size_t count) {
    const size_t n = std::min(count, size - at);
    if (n > 0) std::memcpy(out, data + at, n);
    at += n;
    return n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14) return 0;
  FrameHeader header;
  ResetHeader(header);
  BITMAPINFOHEADER& h = header.bmiHeader;
  h.biBitCount = data[0];
  h.biCompression = data[1];
  h.biWidth = data[2] | data[3] << 8;
  h.biHeight = static_cast<int16_t>(data[4] | data[5] << 8);
  h.biSizeImage = uint32_t(data[6]) | uint32_t(data[7]) << 8 | uint32_t(data[8]) << 16 | uint32_t(data[9]) << 24;
  h.biClrUsed = data[10] | data[11] << 8;
  const uint8_t flags = data[12];
  const size_t entries = data[13] == 0 ? 256 : data[13];

  Input in{data, size, 14};
  in.Take(header.bmiColors, entries * sizeof(RGBQUAD));
  CImage_Odin_SHP::SHPInfo shp;
  if ((flags & 1) != 0) in.Take(shp.header.data(), shp.header.size());

  const uint64_t imageSize = ImageSize(header);
  if (imageSize > kMaxPixelBytes) return 0;
  // Exactly as many bytes as the header describes, so that any read
  // beyond them is caught.
  std::vector<uint8_t> pixels(static_cast<size_t>(std::max<uint64_t>(imageSize, 1)));
  in.Take(pixels.data(), static_cast<size_t>(imageSize));

  const uint64_t start = (flags & 2) != 0 ? 3 : 0;
  const ImageInfoBase* extra = (flags & 1) != 0 ? &shp : nullptr;
  for (EncoderFn encoder : {EncodeBmp, EncodePng, EncodeJpeg, EncodeShp}) {
    // Encoders may change the header and the pixels' byte order: each gets
    // its own copy.
    FrameHeader copy = header;
    std::vector<uint8_t> rows = pixels;
    CMemoryFile output;
    if (start != 0) output.WriteExact("pad", 3);
    encoder(output, start, rows.data(), copy, extra);
  }
  return 0;
}
