// The BMP entries of an LS package (LsPicBMP.h).
#include "formats/koei/LsPicBMP.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "picture/FormatId.h"

namespace zentrova {

// Uses the absolute height, so a top-down image gives the same file size as the upright one.
uint64_t LsBmpFileSize(const FrameHeader& image) {
  FrameHeader upright = image;
  upright.bmiHeader.biHeight = AbsHeight(upright.bmiHeader.biHeight);
  return kBmpFileHeaderBytes + uint64_t{HeaderSize(upright)} + ImageSize(upright);
}

PixelBuffer CLSPicBMP::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  return DecodeEntryData(picture, kFormatBmp, 0, nullptr, nullptr);
}

bool CLSPicBMP::AcceptsAnyRowWidth(uint32_t, int32_t) { return true; }

// Stored size is set equal to size, which marks the entry as plain; LsDecode copies such an entry
// unchanged.
bool CLSPicBMP::CompleteImportEntry(ImportEntry& entry, const FrameHeader& image) {
  const uint64_t size = LsBmpFileSize(image);
  // Entry sizes are int32_t, so a larger file cannot be recorded.
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    Fail(kPicTooLarge, "the BMP file of the image would be larger than an entry can be");
    return false;
  }
  entry.storedSize = entry.size = static_cast<int32_t>(size);
  return true;
}

bool CLSPicBMP::PrepareImport(PixelBuffer& pixels, FrameHeader& image, const ImportEntry&) {
  // Imported images arrive bottom-up; a top-down one is turned over.
  if (image.bmiHeader.biHeight < 0 && pixels) {
    FlipRows(image, pixels.get());
    // The height is made positive to match the rows just reversed.
    image.bmiHeader.biHeight = AbsHeight(image.bmiHeader.biHeight);
  }
  return true;
}

// Builds the whole BMP file in memory, then overwrites the entry where it lies in the package.
// Because the size must match the entry exactly, neighbouring entries are untouched.
bool CLSPicBMP::WriteImport(const uint8_t* pixels, const FrameHeader& image, const ImportEntry& entry) {
  if (!reader || !reader->file || pixels == nullptr) {
    Fail(kPicUnknownError, "no file is open for writing");
    return false;
  }
  const auto picture = static_cast<uint32_t>(entry.picture);
  const uint64_t offset = GetFrameDataOffset(picture, entry.frame);
  const uint32_t total = GetFrameDataSize(picture, entry.frame);

  if (image.bmiHeader.biCompression != BI_RGB) {
    Fail(kPicImportCompressed, "only uncompressed rows are written into a BMP entry");
    return false;
  }
  FrameHeader info = image;
  info.bmiHeader.biHeight = AbsHeight(info.bmiHeader.biHeight);
  const uint64_t pixelBytes = ComputeImageSize(info);
  const uint32_t headerBytes = HeaderSize(info);
  const uint64_t fileSize = kBmpFileHeaderBytes + uint64_t{headerBytes} + pixelBytes;
  // An entry cannot grow or shrink here; for example, another width or bit count that changes the
  // row bytes is refused.
  if (fileSize != total) {
    Fail(kPicImportWidth, "the BMP file of the image is " + std::to_string(fileSize) + " bytes, the entry holds " +
                              std::to_string(total));
    return false;
  }

  std::vector<uint8_t> file(static_cast<size_t>(fileSize));
  uint8_t* p = file.data();
  // The vector starts zeroed, so bytes 6 to 9 of the file header stay 0. Byte 2 takes the file
  // size and byte 10 the offset of the pixel rows, which sits just past the info header and
  // palette.
  p[0] = 'B';
  p[1] = 'M';
  StoreU32le(p + 2, total);
  StoreU32le(p + 10, static_cast<uint32_t>(total - pixelBytes));
  const BITMAPINFOHEADER& h = info.bmiHeader;
  uint8_t* q = p + kBmpFileHeaderBytes;
  // A 40-byte info header is written field by field, little-endian, with the height already made
  // positive.
  StoreU32le(q, 40);
  StoreU32le(q + 4, static_cast<uint32_t>(h.biWidth));
  StoreU32le(q + 8, static_cast<uint32_t>(h.biHeight));
  StoreU16le(q + 12, 1);
  StoreU16le(q + 14, h.biBitCount);
  StoreU32le(q + 16, h.biCompression);
  StoreU32le(q + 20, h.biSizeImage);
  StoreU32le(q + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  StoreU32le(q + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  StoreU32le(q + 32, h.biClrUsed);
  StoreU32le(q + 36, h.biClrImportant);
  uint8_t* colors = q + 40;
  // Palette entries are written as blue, green, red, reserved; at most 256 are written.
  for (uint32_t i = 0; i < PaletteCount(info) && i < 256; ++i) {
    colors[4 * i] = info.bmiColors[i].rgbBlue;
    colors[4 * i + 1] = info.bmiColors[i].rgbGreen;
    colors[4 * i + 2] = info.bmiColors[i].rgbRed;
    colors[4 * i + 3] = info.bmiColors[i].rgbReserved;
  }
  // The rows go to the same offset that was written at byte 10.
  std::memcpy(p + (total - pixelBytes), pixels, static_cast<size_t>(pixelBytes));

  // An offset too large for a signed seek is refused before any byte is written.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !reader->file->SeekBegin64(static_cast<int64_t>(offset)) ||
      !reader->file->WriteExact(file.data(), static_cast<uint32_t>(file.size()))) {
    Fail(kPicUnknownError, "writing the BMP entry into the package failed");
    return false;
  }
  return true;
}

}  // namespace zentrova
