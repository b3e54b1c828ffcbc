// The raw pictures of the LS packages (LsPicRaw.h).
#include "formats/koei/LsPicRaw.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "formats/koei/RearrangeTiles.h"

namespace zentrova {

namespace {

constexpr const char* kName = "KOEI raw picture";

}  // namespace

// Both tables are sized to the entry count before reading. Every picture therefore has the default
// width and palette number 0 when there is no support file or it is short.
bool CLSPicRaw::ReadWidthRecords(CAbstractFile* supportFile, uint32_t recordBytes) {
  pictureCount = reader ? reader->GetEntryCount() : 0;
  widths.assign(pictureCount, kLsRawDefaultWidth);
  paletteNumbers.assign(pictureCount, 0);
  if (supportFile == nullptr) return true;
  // Only whole records count, capped at one per picture. Example: 8-byte records in a 20-byte file
  // give 2 records, and the last 4 bytes are ignored.
  const uint64_t records = std::min<uint64_t>(pictureCount, supportFile->GetSize64() / recordBytes);
  TraceField(kName, 0, "width records", static_cast<int64_t>(records));
  std::vector<uint8_t> table(static_cast<size_t>(records * recordBytes));
  if (!table.empty() && !TryReadExactAt(*supportFile, 0, table.data(), table.size())) {
    Fail(kPicReadFailed, "the support file with the picture widths could not be read");
    return false;
  }
  ByteReader in(table);
  for (uint64_t i = 0; i < records; ++i) {
    widths[i] = in.u32le();
    // Records shorter than kLsRaw8RecordBytes hold only a width, so the palette number stays 0.
    if (recordBytes >= kLsRaw8RecordBytes) paletteNumbers[i] = in.u32le();
  }
  return true;
}

int CLSPicRaw8::Init(CAbstractFile* supportFile) {
  if (errorCode != kPicOk) return 0;
  if (!ReadWidthRecords(supportFile, kLsRaw8RecordBytes)) return 0;
  header->bmiHeader.biBitCount = 8;
  return 1;
}

int CLSPicRaw16::Init(CAbstractFile* supportFile) {
  if (errorCode != kPicOk) return 0;
  if (!ReadWidthRecords(supportFile, kLsRaw16RecordBytes)) return 0;
  header->bmiHeader.biBitCount = 16;
  return 1;
}

// Returns 0 when a row is not a whole number of bytes, and callers reject that picture. Example:
// width 5 at 16 bits is 80 bits, or 10 bytes.
uint64_t CLSPicRaw::RowBytes(uint32_t picture) const {
  const uint64_t bits = uint64_t{widths[picture]} * header->bmiHeader.biBitCount;
  return bits % 8 == 0 ? bits / 8 : 0;
}

int CLSPicRaw::GetFrameWidth(uint32_t picture, int32_t frame, int32_t& width) {
  if (picture >= pictureCount || picture >= widths.size() || frame != 0 || !reader || !reader->IsOpen()) return 0;
  // Clamped to the int32 range, since the support file may give any u32 width.
  width = static_cast<int32_t>(std::min<uint32_t>(widths[picture], std::numeric_limits<int32_t>::max()));
  return 1;
}

int CLSPicRaw::GetFrameHeight(uint32_t picture, int32_t frame, int32_t& height) {
  if (picture >= pictureCount || picture >= widths.size() || frame != 0 || !reader || !reader->IsOpen()) return 0;
  const uint64_t rowBytes = RowBytes(picture);
  if (rowBytes == 0) return 0;
  // The height is the count of whole rows in the entry. A 1,000-byte entry with 64-byte rows gives
  // 15 rows, and the last 40 bytes are unused.
  const uint64_t rows = GetFrameDataSize(picture, frame) / rowBytes;
  height = static_cast<int32_t>(std::min<uint64_t>(rows, std::numeric_limits<int32_t>::max()));
  return 1;
}

PixelBuffer CLSPicRaw::LoadRawPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount || picture >= widths.size() || !reader || !reader->IsOpen()) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  if (frame != 0) {
    Fail(kPicBadData, "a raw picture has one frame");
    return nullptr;
  }
  const uint32_t width = widths[picture];
  const uint16_t bits = header->bmiHeader.biBitCount;
  if (width == 0) {
    Fail(kPicBadData, "the support file gives picture " + std::to_string(picture) + " the width 0");
    return nullptr;
  }
  if (width > limits::kMaxDimension) {
    Fail(kPicBadData, "the width " + std::to_string(width) + " is beyond the frame limits");
    return nullptr;
  }
  const uint64_t rowBytes = RowBytes(picture);
  if (rowBytes == 0) {
    Fail(kPicBadData, "rows of " + std::to_string(width) + " pixels at " + std::to_string(bits) +
                          " bits hold no whole number of bytes");
    return nullptr;
  }
  // The palette is loaded only after the width checks, so a bad width fails before any palette is
  // read.
  if (LoadPalette(picture) == 0) return nullptr;
  const uint32_t size = GetFrameDataSize(picture, frame);
  const uint64_t height = size / rowBytes;
  if (height == 0) {
    Fail(kPicBadData, "the entry of " + std::to_string(size) + " bytes holds no whole row of " +
                          std::to_string(rowBytes) + " bytes");
    return nullptr;
  }
  if (height > static_cast<uint64_t>(limits::kMaxDimension)) {
    Fail(kPicBadData, "the picture's " + std::to_string(height) + " rows are beyond the frame limits");
    return nullptr;
  }
  // The stride is the padded frame row, while rowBytes is the row as stored; the copy below widens
  // each stored row to the stride.
  const uint64_t stride = RowStride(width, bits);
  if (stride * height > limits::kMaxFrameBytes) {
    Fail(kPicTooLarge, "the picture is beyond the frame limits");
    return nullptr;
  }
  EntryData entry = ReadEntryToMemory(*reader, picture, limits::kMaxDecodedEntry);
  // Checked against the bytes actually read, because the height came from the directory's unpacked
  // size.
  if (!entry || entry.length < rowBytes * height) {
    Fail(entry.tooLarge ? kPicTooLarge : kPicReadFailed, "entry " + std::to_string(picture) + " could not be read");
    return nullptr;
  }

  // Converted in place before the tile step and the row copy.
  StoredToShown(entry.data.get(), entry.length);
  const uint8_t* shown = entry.data.get();
  PixelBuffer tiled;
  uint32_t tileWidth = 0;
  uint32_t tileHeight = 0;
  if (TileSize(picture, tileWidth, tileHeight)) {
    // A size that is no whole number of tiles shows the pixels as stored.
    tiled = RearrangeTiles(shown, static_cast<int32_t>(width), static_cast<int32_t>(height), bits, tileWidth,
                           tileHeight, TileDirection::TilesToImage);
    // tiled must stay alive until the row copy ends, because shown may then point into it.
    if (tiled) shown = tiled.get();
  }
  PixelBuffer pixels = AllocatePixels(stride * height);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  for (uint64_t y = 0; y < height; ++y) std::memcpy(pixels.get() + y * stride, shown + y * rowBytes, rowBytes);
  const auto rows = static_cast<int32_t>(height);
  // StoredTopDown picks the sign; a negative height marks the rows top-down.
  SetFrameSize(static_cast<int32_t>(width), StoredTopDown() ? -rows : rows);
  return pixels;
}

bool CLSPicRaw::PrepareImport(PixelBuffer& pixels, FrameHeader& image, const ImportEntry& entry) {
  // The image arrives bottom-up.
  if (StoredTopDown()) FlipRows(image, pixels.get());
  uint32_t tileWidth = 0;
  uint32_t tileHeight = 0;
  // This reverses loading: rows go back to stored order first and are then cut into tiles. A
  // negative picture is never tiled.
  if (entry.picture >= 0 && TileSize(static_cast<uint32_t>(entry.picture), tileWidth, tileHeight)) {
    PixelBuffer tiles = RearrangeTiles(pixels.get(), image.bmiHeader.biWidth, image.bmiHeader.biHeight,
                                       image.bmiHeader.biBitCount, tileWidth, tileHeight, TileDirection::ImageToTiles);
    // If rearranging fails, the image stays as rows and the import still succeeds.
    if (tiles) pixels = std::move(tiles);
  }
  return true;
}

bool CLSPicRaw::CommitImports() {
  // WriteImport keeps the entry's bytes beyond the image, so the old entries are read here, before
  // the relayout changes the package.
  keptEntries_.clear();
  if (!reader || !reader->IsOpen()) {
    Fail(kPicUnknownError, "no package is open");
    return false;
  }
  for (const ImportEntry& import : pendingImports) {
    const auto picture = static_cast<uint32_t>(std::max(import.picture, 0));
    EntryData old = ReadEntryToMemory(*reader, picture, limits::kMaxDecodedEntry);
    if (!old) {
      Fail(kPicReadFailed,
           "entry " + std::to_string(picture) + " could not be read to keep what lies outside the picture");
      return false;
    }
    // Keyed by entry, so two imports of one picture store one copy of the same bytes.
    keptEntries_[picture].assign(old.data.get(), old.data.get() + old.length);
  }
  return CLSPicBase::CommitImports();
}

bool CLSPicRaw::WriteImport(const uint8_t* pixels, const FrameHeader& image, const ImportEntry& entry) {
  const auto picture = static_cast<uint32_t>(std::max(entry.picture, 0));
  const auto kept = keptEntries_.find(picture);
  const uint32_t size = GetFrameDataSize(picture, entry.frame);
  // The kept bytes must match the entry's room exactly; otherwise the write is refused.
  if (!reader || !reader->file || pixels == nullptr || kept == keptEntries_.end() || kept->second.size() != size) {
    Fail(kPicUnknownError, "the entry's old bytes were not kept for the import");
    return false;
  }
  std::vector<uint8_t> bytes = kept->second;
  StoredToShown(bytes.data(), bytes.size());
  // Only min(image, entry) bytes are replaced. Example: a 3,000-byte image in a 3,200-byte entry
  // keeps its last 200 old bytes.
  const uint64_t imageBytes = std::min<uint64_t>(ImageSize(image), bytes.size());
  std::memcpy(bytes.data(), pixels, imageBytes);
  // Converted to shown form before the copy and back after it, so the kept tail and the new pixels
  // are stored alike.
  ShownToStored(bytes.data(), bytes.size());
  const uint64_t offset = GetFrameDataOffset(picture, entry.frame);
  // The offset must fit a signed 64-bit seek.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !reader->file->SeekBegin64(static_cast<int64_t>(offset)) ||
      !reader->file->WriteExact(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    Fail(kPicUnknownError, "writing the entry into the package failed");
    return false;
  }
  return true;
}

}  // namespace zentrova
