// The picture source of the Eagle packages (ZGPic_EagleDos.h).
#include "formats/softworld/ZGPic_EagleDos.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/FileRead.h"
#include "formats/softworld/SoftWorldPalette.h"
#include "formats/softworld/ZGFile_Eagle.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

constexpr const char* kName = "Eagle picture";

}  // namespace

// Creates the Eagle package reader only when none exists; an existing reader is kept.
void CZGPic_EagleDos::CreateReader() {
  if (!reader) reader = std::make_unique<CZGFile_Eagle>();
}

// Succeeds only when no earlier error is set. The picture count is the reader's entry count, or 0
// without a reader; the support file is not used.
int CZGPic_EagleDos::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  return 1;
}

PixelBuffer CZGPic_EagleDos::LoadPicture(uint32_t picture, int32_t frame) {
  // An index out of range or no open file gives null without touching the error state.
  if (picture >= pictureCount || !reader || !reader->file) return nullptr;
  // The header is set to an 8-bit grey-ramp picture before the frame and name checks, so those
  // early returns leave it set too.
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  header->bmiHeader.biBitCount = 8;
  SetGreyRamp(header->bmiColors);
  if (frame != 0) return nullptr;
  // Sets only errorDetail, not the error code, so a non-picture file is not a failure.
  if (!platform::EqualsNoCase(fileName, kEaglePictureFileName)) {
    errorDetail = FailureDetail{kName, "only the entries of EAGLE.WP are pictures", 0, false};
    return nullptr;
  }

  const uint64_t offset = reader->GetEntryOffset(picture);
  const uint32_t size = reader->GetEntrySize(picture);
  uint8_t head[kEagleWpHeadBytes];
  // The size is checked first, so a short entry is never read past its end; a failed read gets the
  // same message.
  if (size < kEagleWpHeadBytes || !TryReadExactAt(*reader->file, offset, head, sizeof head)) {
    Fail(kPicBadData, "entry of " + std::to_string(size) + " bytes is shorter than its 4-byte head");
    return nullptr;
  }
  const uint32_t width = LoadU16le(head, 0);
  const uint32_t height = LoadU16le(head, 2);
  TraceField(kName, offset, "width", width);
  TraceField(kName, offset + 2, "height", height);
  // The product is taken in 64 bits; 65,535 x 65,535 still fits.
  const uint64_t bytes = uint64_t{width} * height;
  if (width == 0 || height == 0) {
    Fail(kPicBadData, "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    return nullptr;
  }
  if (bytes > size - kEagleWpHeadBytes) {
    Fail(kPicBadData, "a " + std::to_string(width) + " x " + std::to_string(height) + " picture does not fit in its " +
                          std::to_string(size) + "-byte entry");
    return nullptr;
  }

  const uint32_t stride = RowStride(width, 8);
  PixelBuffer pixels = AllocatePixels(uint64_t{stride} * height);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  // The rows are read packed, width bytes each, into the front of the buffer.
  if (!TryReadExactAt(*reader->file, offset + kEagleWpHeadBytes, pixels.get(), bytes)) {
    Fail(kPicReadFailed, "the picture's rows could not be read");
    return nullptr;
  }
  // Spread the rows to the stride, last row first; the padding is cleared.
  if (stride != width) {
    // Working from the last row up moves each row to an equal or higher address before any earlier
    // row is overwritten. Example: with width 3 and stride 4, row 2 moves from 6..8 to 8..10 and
    // byte 11 is cleared; then row 1 moves from 3..5 to 4..6 and byte 7 is cleared.
    for (uint32_t y = height; y-- > 0;) {
      uint8_t* const row = pixels.get() + uint64_t{y} * stride;
      std::memmove(row, pixels.get() + uint64_t{y} * width, width);
      std::memset(row + width, 0, stride - width);
    }
  }
  // The negative height marks the rows as top-down, in the DIB convention.
  SetFrameSize(static_cast<int32_t>(width), -static_cast<int32_t>(height));
  return pixels;
}

}  // namespace zentrova
