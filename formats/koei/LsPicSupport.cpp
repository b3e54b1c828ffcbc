// Shared pieces of the LS picture sources (LsPicSupport.h).
#include "formats/koei/LsPicSupport.h"

#include <cstring>

#include "core/Diagnostics.h"
#include "core/Limits.h"

namespace zentrova {

EntryData ReadLsPictureEntry(CGamePic& source, uint32_t entry) {
  if (!source.reader || !source.reader->IsOpen()) {
    source.Fail(kPicReadFailed, "no package is open");
    return {};
  }
  // Clearing first means LastFailure below holds only the reason left by this read, not one from
  // an earlier call.
  ClearFailure();
  EntryData data = ReadEntryToMemory(*source.reader, entry, limits::kMaxDecodedEntry);
  if (!data) {
    source.Fail(data.tooLarge ? kPicTooLarge : kPicReadFailed);
    source.errorDetail = LastFailure();
    // When the reader left no reason, the entry number is named, so a failed read always carries
    // some detail.
    if (source.errorDetail.empty()) source.errorDetail.what = "entry " + std::to_string(entry) + " could not be read";
  }
  return data;
}

PixelBuffer SpreadRows(const uint8_t* rows, uint32_t width, uint32_t height, uint16_t bitCount) {
  if (width > limits::kMaxDimension || height > limits::kMaxDimension) return nullptr;
  const uint64_t rowBytes = uint64_t{width} * (bitCount / 8u);
  const uint64_t stride = RowStride(width, bitCount);
  PixelBuffer pixels = AllocatePixels(stride * height);
  if (!pixels) return nullptr;
  // When the frame stride adds no padding, all rows go over in one copy; the product check skips
  // the copy for an empty frame.
  if (stride == rowBytes) {
    if (rowBytes * height != 0) std::memcpy(pixels.get(), rows, static_cast<size_t>(rowBytes * height));
    return pixels;
  }
  // Otherwise the rows are copied one at a time, each to the start of its stride. The padding
  // bytes keep what AllocatePixels put there.
  for (uint64_t y = 0; y < height; ++y) {
    std::memcpy(pixels.get() + y * stride, rows + y * rowBytes, static_cast<size_t>(rowBytes));
  }
  return pixels;
}

CFileSystem* LsSourceFiles(const CGamePic& source) { return source.reader ? source.reader->fileSystem : nullptr; }

std::string LsFileBesideOpened(const CGamePic& source, std::string_view name) {
  return source.folder + std::string(name);
}

}  // namespace zentrova
