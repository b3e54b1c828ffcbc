// The IMG picture files of the KingSoft war games (layout in
// KingSoftPic_IMG.h).
#include "formats/kingsoft/KingSoftPic_IMG.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

constexpr const char* kName = "KingSoft IMG";
// The u16 at this offset is the width minus one.
constexpr uint32_t kWidthAt = 6;

}  // namespace

// Nothing is done when an earlier step has already set an error.
int CKingSoftPic_IMG::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  if (!reader || !reader->file) {
    Fail(kPicCannotOpen, "no file is open");
    return 0;
  }
  CAbstractFile& file = *reader->file;
  const uint64_t fileSize = file.GetSize64();
  uint8_t head[kKingSoftImgHeadBytes];
  // A file too short for the head and a file with the wrong signature fail in the same way.
  if (!TryReadExactAt(file, 0, head, sizeof head) || std::memcmp(head, "IMGV", 4) != 0) {
    Fail(kPicBadSignature, "no \"IMGV\" signature");
    return 0;
  }
  // Adding one makes the width 1 to 65,536 and never zero, so the division that gives the height
  // is always defined.
  const uint32_t columns = uint32_t{LoadU16le(head, kWidthAt)} + 1;
  TraceField(kName, kWidthAt, "width", columns);
  const uint64_t fixedBytes = kKingSoftImgHeadBytes + kKingSoftImgPaletteBytes;
  // Checked before the subtraction below, which would otherwise wrap.
  if (fileSize < fixedBytes) {
    Fail(kPicBadData, "file of " + std::to_string(fileSize) + " bytes is shorter than its head and palette (" +
                          std::to_string(fixedBytes) + " bytes)");
    return 0;
  }
  // Example: a file of 784 + 640 x 480 bytes with a width field of 639 gives 640 columns and 480
  // rows; leftover bytes short of a full row are dropped.
  const uint64_t rows = (fileSize - fixedBytes) / columns;
  TraceField(kName, 0, "height", static_cast<int64_t>(rows));
  // Zero rows means the file cannot hold one full row.
  if (rows == 0 || rows > limits::kMaxDimension) {
    Fail(kPicBadData, "file holds " + std::to_string(rows) + " rows of " + std::to_string(columns) + " pixels");
    return 0;
  }

  uint8_t colours[kKingSoftImgPaletteBytes];
  // The palette is the file's last 768 bytes, whatever the rows leave between.
  if (!TryReadExactAt(file, fileSize - kKingSoftImgPaletteBytes, colours, sizeof colours)) {
    Fail(kPicReadFailed, "the palette could not be read");
    return 0;
  }
  for (int i = 0; i < 256; ++i) {
    // Each 6-bit component is scaled by four, so 63 becomes 252.
    palette_[i].rgbRed = static_cast<uint8_t>(colours[3 * i] * 4);
    palette_[i].rgbGreen = static_cast<uint8_t>(colours[3 * i + 1] * 4);
    palette_[i].rgbBlue = static_cast<uint8_t>(colours[3 * i + 2] * 4);
    palette_[i].rgbReserved = 0;
  }
  width = columns;
  height = static_cast<uint32_t>(rows);
  std::copy(std::begin(palette_), std::end(palette_), header->bmiColors);
  header->bmiHeader.biBitCount = 8;
  pictureCount = 1;
  return 1;
}

PixelBuffer CKingSoftPic_IMG::LoadPicture(uint32_t picture, int32_t frame) {
  // Returns null without an error for a picture past the count or when no file is open.
  if (picture >= pictureCount || !reader || !reader->file) return nullptr;
  BeginPicture(picture, frame, 0);
  if (frame != 0) return nullptr;
  const uint64_t stride = RowStride(width, 8);
  PixelBuffer pixels = AllocatePixels(stride * height);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  const uint64_t bytes = uint64_t{width} * height;
  // The rows are read packed at the start of the buffer and spread to the stride afterwards.
  if (!TryReadExactAt(*reader->file, kKingSoftImgHeadBytes, pixels.get(), bytes)) {
    Fail(kPicReadFailed, "the picture's rows could not be read");
    return nullptr;
  }
  // Spread the rows to the stride, last row first; the padding is cleared.
  if (stride != width) {
    // Rows are moved from last to first because each row's target lies at or after its source.
    // With width 3 and stride 4, clearing row 0's padding byte first would overwrite row 1's first
    // byte before row 1 moved. memmove handles a row that overlaps its own target.
    for (uint32_t y = height; y-- > 0;) {
      uint8_t* const row = pixels.get() + y * stride;
      std::memmove(row, pixels.get() + uint64_t{y} * width, width);
      std::memset(row + width, 0, stride - width);
    }
  }
  std::copy(std::begin(palette_), std::end(palette_), header->bmiColors);
  header->bmiHeader.biBitCount = 8;
  // The negative height marks the rows as top row first.
  SetFrameSize(static_cast<int32_t>(width), -static_cast<int32_t>(height));
  return pixels;
}

}  // namespace zentrova
