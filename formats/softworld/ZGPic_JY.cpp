// The picture sources of the JY files (ZGPic_JY.h).
#include "formats/softworld/ZGPic_JY.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/FileSystem.h"
#include "formats/softworld/JySprite.h"
#include "formats/softworld/SoftWorldPalette.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

constexpr const char* kName = "JY picture";
constexpr const char* kMmapName = "mmap.grp";
constexpr const char* kKendName = "kend.grp";

// Matches any name ending in "big" in any letter case, such as "title.BIG".
bool EndsInBig(std::string_view name) { return platform::EndsWithNoCase(name, "big"); }

}  // namespace

// Uses the reader's file system when it has one, otherwise the default one, so the index and
// palette come from the same place as the data file.
CFileSystem& CZGPic_JY_Base::Files() {
  return reader && reader->fileSystem != nullptr ? *reader->fileSystem : DefaultFileSystem();
}

// Fail sets the code and reason; the detail is then pinned to this format and a file offset.
void CZGPic_JY_Base::FailAt(int32_t code, uint64_t offset, const std::string& what) {
  Fail(code, what);
  errorDetail.format = kName;
  errorDetail.offset = offset;
  errorDetail.hasOffset = true;
}

// Reads the 768 six-bit palette bytes from the folder's palette file into the header. Except for
// full screens, it also finds a transparent colour and its opaque twin. The result is saved in
// palette_ because LoadPicture copies it back for every picture.
bool CZGPic_JY_Base::LoadJyPalette() {
  uint8_t colours[kMmapColBytes];
  const std::string path = folder + kMmapColName;
  std::unique_ptr<CAbstractFile> file = Files().OpenFile(path.c_str(), FSO_READ);
  if (!file || !TryReadExactAt(*file, 0, colours, sizeof colours)) {
    Fail(kPicPaletteFailed, std::string("the palette file ") + kMmapColName + " could not be read (768 bytes)");
    return false;
  }
  SetSixBitPalette(std::span<const uint8_t, kMmapColBytes>(colours), header->bmiColors);
  header->bmiHeader.biBitCount = 8;
  hasTransparent = false;
  // Depends on fullScreen being set before the call; both Init methods set it just before calling.
  if (!fullScreen) hasTransparent = FindTransparentTwin(*header, opaqueTwin, transparentIndex);
  if (hasTransparent) {
    TraceField(kName, 0, "transparent entry", transparentIndex);
    TraceField(kName, 0, "its opaque twin", opaqueTwin);
  }
  std::copy(std::begin(header->bmiColors), std::end(header->bmiColors), palette_);
  return true;
}

int CZGPic_JY_GRP::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  if (!reader || !reader->file) {
    Fail(kPicCannotOpen, "no file is open");
    return 0;
  }
  fullScreen = false;
  jyEntries.clear();
  pictureCount = 0;
  const uint64_t fileSize = reader->file->GetSize64();
  if (EndsInBig(fileName)) {
    // One full screen at offset 0; a shorter file shows what it holds.
    jyEntries.push_back(JyEntry{0, static_cast<uint32_t>(std::min<uint64_t>(kJyScreenBytes, fileSize))});
  } else {
    // The index name is derived from the data file's name and opened from the same folder.
    const std::string indexName = GrpIndexName(fileName);
    std::unique_ptr<CAbstractFile> index = Files().OpenFile((folder + indexName).c_str(), FSO_READ);
    if (!index) {
      Fail(kPicNoSupportFile, "the index " + indexName + " could not be opened");
      return 0;
    }
    const uint64_t length = index->GetSize64();
    TraceField(kName, 0, "index length", static_cast<int64_t>(length));
    uint64_t endsAt = 0;
    // The length is rounded down to whole 4-byte ends. Example: a 10-byte index gives 8 bytes, or
    // 2 ends, and the last 2 bytes are ignored.
    uint64_t endsBytes = length - length % kJyEndBytes;
    // For the map file, the index length decides where the ends start (MmapEndsOffset), and
    // exactly kMmapEnds ends are read.
    if (platform::EqualsNoCase(fileName, kMmapName)) {
      const std::optional<uint64_t> at = MmapEndsOffset(length);
      if (!at) {
        Fail(kPicNoSupportFile, "the index " + indexName + " of " + std::to_string(length) +
                                    " bytes is neither 34,924 nor 357,948,503 bytes long");
        return 0;
      }
      endsAt = *at;
      endsBytes = uint64_t{kMmapEnds} * kJyEndBytes;
    }
    // The count is limited before the ends buffer is allocated.
    if (endsBytes / kJyEndBytes > limits::kMaxEntries) {
      Fail(kPicBadData, "the index " + indexName + " holds more ends than a file may have pictures");
      return 0;
    }
    std::vector<uint8_t> ends(endsBytes);
    if (!TryReadExactAt(*index, endsAt, ends.data(), endsBytes)) {
      Fail(kPicNoSupportFile, "the index " + indexName + " could not be read");
      return 0;
    }
    JyIndexFault fault;
    // The ends are validated against the data file's size; on failure, `fault` carries the code,
    // offset, and reason.
    if (!BuildGrpEntries(ends, endsAt, fileSize, jyEntries, fault)) {
      jyEntries.clear();
      FailAt(fault.code, fault.offset, indexName + ": " + fault.what);
      return 0;
    }
  }
  TraceField(kName, 0, "pictures", static_cast<int64_t>(jyEntries.size()));
  // Decided after the entries and before the palette, because LoadJyPalette skips the transparent
  // twin for full screens.
  fullScreen = EndsInBig(fileName) || platform::EqualsNoCase(fileName, kKendName);
  if (!LoadJyPalette()) {
    // LoadJyPalette has already set the failure code; only the entries need clearing.
    jyEntries.clear();
    return 0;
  }
  pictureCount = static_cast<uint32_t>(jyEntries.size());
  return 1;
}

int CZGPic_JY_MAP::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  if (!reader || !reader->file) {
    Fail(kPicCannotOpen, "no file is open");
    return 0;
  }
  jyEntries.clear();
  pictureCount = 0;
  // The index name is derived from the "MP" in the file name; without one there is no index.
  const std::optional<std::string> indexName = MapIndexName(fileName);
  if (!indexName) {
    Fail(kPicNoSupportFile, "the name " + fileName + " holds no \"MP\" to find its index by");
    return 0;
  }
  std::unique_ptr<CAbstractFile> index = Files().OpenFile((folder + *indexName).c_str(), FSO_READ);
  if (!index) {
    Fail(kPicNoSupportFile, "the index " + *indexName + " could not be opened");
    return 0;
  }
  const uint64_t length = index->GetSize64();
  TraceField(kName, 0, "index length", static_cast<int64_t>(length));
  // The index must be a non-zero multiple of 4 bytes.
  if (length == 0 || length % kJyEndBytes != 0) {
    Fail(kPicNoSupportFile,
         "the index " + *indexName + " of " + std::to_string(length) + " bytes is not a non-zero multiple of 4 bytes");
    return 0;
  }
  // The last 4-byte end is not read. Example: a 400-byte index gives 396 bytes, which is 99 ends.
  const uint64_t endsBytes = length - kJyEndBytes;
  if (endsBytes / kJyEndBytes > limits::kMaxEntries) {
    Fail(kPicBadData, "the index " + *indexName + " holds more ends than a file may have pictures");
    return 0;
  }
  std::vector<uint8_t> ends(endsBytes);
  if (!TryReadExactAt(*index, 0, ends.data(), endsBytes)) {
    Fail(kPicNoSupportFile, "the index " + *indexName + " could not be read");
    return 0;
  }
  JyIndexFault fault;
  // The ends are checked against the size of the opened map file.
  if (!BuildMapEntries(ends, reader->file->GetSize64(), jyEntries, fault)) {
    jyEntries.clear();
    FailAt(fault.code, fault.offset, *indexName + ": " + fault.what);
    return 0;
  }
  TraceField(kName, 0, "pictures", static_cast<int64_t>(jyEntries.size()));
  // Only "kend.grp" counts as a full screen here; "*big" names are not tested for maps.
  fullScreen = platform::EqualsNoCase(fileName, kKendName);
  if (!LoadJyPalette()) {
    jyEntries.clear();
    return 0;
  }
  pictureCount = static_cast<uint32_t>(jyEntries.size());
  return 1;
}

PixelBuffer CZGPic_JY_Base::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount || picture >= jyEntries.size() || !reader || !reader->file) return nullptr;
  BeginPicture(picture, frame, 0);
  // Restores the saved palette into the header for each picture.
  std::copy(std::begin(palette_), std::end(palette_), header->bmiColors);
  header->bmiHeader.biBitCount = 8;
  if (frame != 0) return nullptr;
  const JyEntry& entry = jyEntries[picture];
  // An entry of 0 bytes fails with its own code before any read.
  if (entry.size == 0) {
    FailAt(kPicEmptyEntry, entry.offset, "picture " + std::to_string(picture) + " holds no bytes");
    return nullptr;
  }
  return fullScreen ? LoadFullScreen(entry) : LoadSprite(entry);
}

// Always allocates a full screen but reads only the bytes the entry holds, up to one screen.
PixelBuffer CZGPic_JY_Base::LoadFullScreen(const JyEntry& entry) {
  PixelBuffer pixels = AllocatePixels(kJyScreenBytes);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the screen");
    return nullptr;
  }
  const uint32_t bytes = std::min(entry.size, kJyScreenBytes);
  if (!TryReadExactAt(*reader->file, entry.offset, pixels.get(), bytes)) {
    FailAt(kPicReadFailed, entry.offset, "the screen's " + std::to_string(bytes) + " bytes could not be read");
    return nullptr;
  }
  // A short screen is only traced, not treated as a failure.
  if (bytes < kJyScreenBytes) TraceField(kName, entry.offset, "short screen bytes", bytes);
  SetFrameSize(static_cast<int32_t>(kJyScreenWidth), -static_cast<int32_t>(kJyScreenHeight));
  return pixels;
}

PixelBuffer CZGPic_JY_Base::LoadSprite(const JyEntry& entry) {
  // The size is limited before the whole entry is read into memory.
  if (entry.size > limits::kMaxDecodedEntry) {
    FailAt(kPicTooLarge, entry.offset, "sprite entry of " + std::to_string(entry.size) + " bytes");
    return nullptr;
  }
  try {
    const std::vector<uint8_t> data = ReadBytesAt(*reader->file, entry.offset, entry.size);
    // Takes the width and height from the sprite's head; a DataError from a short head is caught
    // below.
    const JySpriteSize size = ReadJySpriteHead(data, entry.offset);
    TraceField(kName, entry.offset, "width", size.width);
    TraceField(kName, entry.offset + 2, "height", size.height);
    if (size.width == 0 || size.height == 0) {
      FailAt(kPicBadData, entry.offset,
             "sprite of " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels");
      return nullptr;
    }
    // Every row takes at least its count byte.
    if (size.height > entry.size - kJySpriteHeadBytes) {
      FailAt(kPicBadData, entry.offset + 2,
             std::to_string(size.height) + " rows do not fit in a " + std::to_string(entry.size) + "-byte entry");
      return nullptr;
    }
    const uint32_t stride = RowStride(size.width, 8);
    PixelBuffer pixels = AllocatePixels(uint64_t{stride} * size.height);
    if (!pixels) {
      Fail(kPicOutOfMemory, "cannot allocate the sprite");
      return nullptr;
    }
    // The transparent index and its opaque twin (when the palette has them) go to the row decoder.
    const JySpriteColours colours{hasTransparent, transparentIndex, opaqueTwin};
    // Decodes the rows into the stride-spaced buffer; a DataError for rows that run past the data
    // is caught below.
    DecodeJySpriteRows(data, entry.offset, size, stride, colours, pixels.get());
    SetFrameSize(static_cast<int32_t>(size.width), -static_cast<int32_t>(size.height));
    return pixels;
  } catch (const DataError& error) {
    FailAt(kPicBadData, error.offset(), error.what());
    return nullptr;
  }
}

}  // namespace zentrova
