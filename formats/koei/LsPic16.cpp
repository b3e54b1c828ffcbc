// The 16-bit pictures of the LS packages (LsPic16.h).
#include "formats/koei/LsPic16.h"

#include <span>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "formats/koei/LsPicSupport.h"

namespace zentrova {

int CLSPic16::Init(CAbstractFile*) {
  // The bit count is set before the failure check, so the header shows 16 bits even when Init
  // returns 0.
  header->bmiHeader.biBitCount = 16;
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  return 1;
}

PixelBuffer CLSPic16::LoadPicture(uint32_t picture, int32_t frame) { return Load16BitEntry(picture, frame, false); }

PixelBuffer CLSPic16_CK4::LoadPicture(uint32_t picture, int32_t frame) { return Load16BitEntry(picture, frame, true); }

PixelBuffer CLSPic16::Load16BitEntry(uint32_t picture, int32_t frame, bool ck4) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  EntryData data = ReadLsPictureEntry(*this, picture);
  if (!data) return nullptr;
  const std::span<const uint8_t> entry(data.data.get(), data.length);
  if (entry.size() < kLs16HeaderBytes) {
    Fail(kPicReadFailed, "the entry holds " + std::to_string(entry.size()) + " bytes, fewer than a 6-byte header");
    return nullptr;
  }
  const uint32_t width = entry[0];
  const uint32_t height = entry[1];
  TraceField("16-bit entry", 0, "width", width);
  TraceField("16-bit entry", 1, "height", height);
  const uint64_t pixelCount = uint64_t{width} * height;
  if (pixelCount == 0) {
    Fail(kPicReadFailed, "the picture has no width or no height");
    return nullptr;
  }
  const uint64_t available = entry.size() - kLs16HeaderBytes;
  // Only CK4 can pick 8 bits, and only when the bytes after the header equal the pixel count
  // exactly. A 10 x 10 picture with 100 such bytes is 8-bit; with 200 it is 16-bit.
  const uint16_t bits = ck4 && available == pixelCount ? 8 : 16;
  // Extra bytes beyond this are allowed and ignored.
  const uint64_t needed = pixelCount * (bits / 8u);
  if (needed > available) {
    Fail(kPicReadFailed, "the " + std::to_string(width) + " x " + std::to_string(height) + " picture needs " +
                             std::to_string(needed) + " bytes after its header, the entry holds " +
                             std::to_string(available));
    return nullptr;
  }
  header->bmiHeader.biBitCount = bits;
  PixelBuffer pixels = SpreadRows(entry.data() + kLs16HeaderBytes, width, height, bits);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  // Conversion needs exactly 2 x width x height bytes; a longer 16-bit CK4 entry keeps its pixels
  // unconverted.
  if (ck4 && bits == 16 && available == needed) {
    // Converts in place in the spread buffer, stepping by its padded stride, not by the entry's
    // unpadded rows.
    const uint32_t stride = RowStride(width, 16);
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels.get() + uint64_t{y} * stride;
      for (uint32_t x = 0; x < width; ++x) {
        // The pixel is little-endian: low byte first.
        const auto value = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
        StoreU16le(row + 2 * x, Convert565To555(value));
      }
    }
  }
  // A positive height keeps the entry's bottom-to-top row order.
  SetFrameSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
  return pixels;
}

}  // namespace zentrova
