// The picture source of HERODISK (ZGPic_Hero.h).
#include "formats/softworld/ZGPic_Hero.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "formats/softworld/HeroRuns.h"
#include "formats/softworld/SoftWorldPalette.h"
#include "picture/FormatId.h"

namespace zentrova {

namespace {

constexpr const char* kName = "HERODISK";
constexpr int32_t kMp3Code = kPicMpeg + 4;  // 26, "MP3文件"

// Needs at least 10 head bytes: the JPEG start marker FF D8, an APP0 marker FF E0, and the JFIF
// identifier at offset 6.
bool IsJpegHead(const uint8_t* head) {
  return head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE0 &&
         std::memcmp(head + 6, "JFIF", 4) == 0;
}

}  // namespace

// Fail sets the code and the reason; the detail is then pointed at this format and at the file
// offset.
void CZGPic_Hero::FailAt(int32_t code, uint64_t offset, const std::string& what) {
  Fail(code, what);
  errorDetail.format = kName;
  errorDetail.offset = offset;
  errorDetail.hasOffset = true;
}

// Replaces only errorDetail and leaves the error code as it is; this is the "no picture" outcome,
// as opposed to a failure.
void CZGPic_Hero::NoPicture(const std::string& why) { errorDetail = FailureDetail{kName, why, 0, false}; }

// Reads the whole HERODISK directory once. If a DataError is thrown, the entries are emptied and 0
// is returned.
int CZGPic_Hero::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  if (!reader || !reader->file) {
    Fail(kPicCannotOpen, "no file is open");
    return 0;
  }
  try {
    heroEntries = ReadHeroDirectory(*reader->file);
  } catch (const DataError& error) {
    heroEntries.clear();
    FailAt(kPicReadFailed, error.offset(), error.what());
    return 0;
  }
  pictureCount = static_cast<uint32_t>(heroEntries.size());
  return 1;
}

PixelBuffer CZGPic_Hero::LoadPicture(uint32_t picture, int32_t frame) {
  // Both bounds are checked, so a pictureCount that differs from the entry list cannot index past
  // the vector.
  if (picture >= pictureCount || picture >= heroEntries.size() || !reader || !reader->file) return nullptr;
  BeginPicture(picture, frame, 0);
  if (frame != 0) return nullptr;
  const HeroEntry entry = heroEntries[picture];
  uint8_t head[kHeroHeadBytes];
  try {
    // Reads the first kHeroHeadBytes of the entry by following its sector chain from position 0.
    ReadHeroChain(*reader->file, entry.offset, 0, head);
  } catch (const DataError& error) {
    FailAt(kPicReadFailed, error.offset(), error.what());
    return nullptr;
  }
  const uint32_t width = LoadU16le(head, 0);
  const uint32_t height = LoadU16le(head, 2);
  const uint32_t kind = LoadU32le(head, 8);
  TraceField(kName, entry.offset, "width", width);
  TraceField(kName, entry.offset + 2, "height", height);
  TraceField(kName, entry.offset + 8, "kind", kind);
  TraceField(kName, entry.offset, "size", entry.size);

  // These tests run in the order the header gives: empty head, MP3, size limit, JPEG, then kind.
  if (LoadU32le(head, 0) == 0) {
    FailAt(kPicUnsupported, entry.offset, "the entry's head is empty");
    return nullptr;
  }
  // The bytes FF FB, read as a little-endian u16, give 0xFBFF; FF FB is an MPEG audio frame sync.
  if (LoadU16le(head, 0) == 0xFBFF) {
    FailAt(kMp3Code, entry.offset, "the entry is an MP3 sound");
    return nullptr;
  }
  // The entry size is limited before any full read, and this applies to JPEG entries too.
  if (entry.size > limits::kMaxDecodedEntry) {
    FailAt(kPicTooLarge, entry.offset, "entry of " + std::to_string(entry.size) + " bytes");
    return nullptr;
  }
  // JPEG is tested before kind, because a JPEG's bytes at offset 8 are not a kind.
  if (IsJpegHead(head)) return LoadJpeg(entry, frame);
  if (kind != kHeroKind555 && kind != kHeroKindMask && kind != kHeroKindPalette) {
    FailAt(kPicUnsupported, entry.offset + 8, "unknown kind " + std::to_string(kind));
    return nullptr;
  }
  // The bit count follows the kind before the zero-size test, so the header matches the kind even
  // when no picture results.
  header->bmiHeader.biBitCount = kind == kHeroKind555 ? 16 : 8;
  if (width == 0 || height == 0) {
    NoPicture("picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    return nullptr;
  }
  if (kind == kHeroKind555) return Load555(entry, width, height);
  return LoadRuns(entry, width, height, kind == kHeroKindPalette);
}

// Reads the whole entry, head included, along its chain, then hands the buffer to DecodeBuffer as
// JPEG data for the requested frame.
PixelBuffer CZGPic_Hero::LoadJpeg(const HeroEntry& entry, int32_t frame) {
  PixelBuffer data = AllocatePixels(entry.size);
  if (!data) {
    Fail(kPicOutOfMemory, "cannot allocate the entry");
    return nullptr;
  }
  try {
    ReadHeroChain(*reader->file, entry.offset, 0, std::span<uint8_t>(data.get(), entry.size));
  } catch (const DataError& error) {
    FailAt(kPicBadData, error.offset(), error.what());
    return nullptr;
  }
  return DecodeBuffer(std::move(data), entry.size, kFormatJpeg, frame, nullptr, nullptr);
}

PixelBuffer CZGPic_Hero::Load555(const HeroEntry& entry, uint32_t width, uint32_t height) {
  const uint64_t bytes = uint64_t{2} * width * height;
  // The pixels must fill the entry exactly. Example: a 3 x 2 picture needs 12 bytes, so only an
  // entry of 28 bytes is accepted.
  if (entry.size - kHeroHeadBytes != bytes) {
    NoPicture("a 16-bit " + std::to_string(width) + " x " + std::to_string(height) + " picture needs " +
              std::to_string(bytes) + " bytes; the entry holds " + std::to_string(entry.size - kHeroHeadBytes));
    return nullptr;
  }
  const uint32_t stride = RowStride(width, 16);
  PixelBuffer pixels = AllocatePixels(uint64_t{stride} * height);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  try {
    // The rows start kHeroHeadBytes into the chain and are read packed, 2 x width bytes each.
    ReadHeroChain(*reader->file, entry.offset, kHeroHeadBytes, std::span<uint8_t>(pixels.get(), bytes));
  } catch (const DataError& error) {
    FailAt(kPicBadData, error.offset(), error.what());
    return nullptr;
  }
  // Spread the rows to the stride, last row first; the padding is cleared.
  const uint64_t rowBytes = uint64_t{2} * width;
  // Same bottom-up spread as for 8-bit rows. Example: width 3 gives 6 bytes per row; any stride
  // beyond that is cleared per row.
  if (stride != rowBytes) {
    for (uint32_t y = height; y-- > 0;) {
      uint8_t* const row = pixels.get() + uint64_t{y} * stride;
      std::memmove(row, pixels.get() + y * rowBytes, rowBytes);
      std::memset(row + rowBytes, 0, stride - rowBytes);
    }
  }
  SetFrameSize(static_cast<int32_t>(width), -static_cast<int32_t>(height));
  return pixels;
}

PixelBuffer CZGPic_Hero::LoadRuns(const HeroEntry& entry, uint32_t width, uint32_t height, bool literal) {
  const uint32_t paletteBytes = literal ? kHeroPaletteBytes : 0;
  // A palette entry (kind 1) needs 16 + 512 = 528 bytes; a mask entry needs only its head.
  if (entry.size < kHeroHeadBytes + paletteBytes) {
    FailAt(kPicBadData, entry.offset,
           "entry of " + std::to_string(entry.size) + " bytes is shorter than its head and palette (528 bytes)");
    return nullptr;
  }
  // Holds everything after the head: the palette, if any, followed by the image.
  std::vector<uint8_t> data(entry.size - kHeroHeadBytes);
  try {
    ReadHeroChain(*reader->file, entry.offset, kHeroHeadBytes, data);
  } catch (const DataError& error) {
    FailAt(kPicBadData, error.offset(), error.what());
    return nullptr;
  }
  if (literal) {
    // Each of the 256 u16 5-5-5 colours is expanded to a 32-bit value laid out as blue in the low
    // byte, then green, red, and reserved.
    for (uint32_t k = 0; k < 256; ++k) {
      const uint32_t colour = Expand555(LoadU16le(data, 2 * k));
      RGBQUAD& q = header->bmiColors[k];
      q.rgbBlue = static_cast<uint8_t>(colour);
      q.rgbGreen = static_cast<uint8_t>(colour >> 8);
      q.rgbRed = static_cast<uint8_t>(colour >> 16);
      q.rgbReserved = static_cast<uint8_t>(colour >> 24);
    }
  } else {
    SetGreyRamp(header->bmiColors);
  }

  const uint64_t stride = RowStride(width, 8);
  const uint64_t outputLength = stride * height;
  const uint64_t imageLength = data.size() - paletteBytes;
  // A run image needs at least a 2-byte count per row; a plain one is
  // exactly its rows.
  if (imageLength != outputLength && imageLength / 2 < height) {
    FailAt(kPicBadData, entry.offset + 2,
           std::to_string(height) + " rows do not fit in an image of " + std::to_string(imageLength) + " bytes");
    return nullptr;
  }
  PixelBuffer pixels = AllocatePixels(outputLength);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  // Filled by DecodeHeroRuns with its reason when decoding fails.
  std::string why;
  // Only the image part after the palette is decoded; `literal` tells the decoder which of the two
  // run forms it reads.
  if (!DecodeHeroRuns(data.data() + paletteBytes, imageLength, height, pixels.get(), outputLength, width, literal,
                      &why)) {
    FailAt(kPicBadData, entry.offset, why);
    return nullptr;
  }
  SetFrameSize(static_cast<int32_t>(width), -static_cast<int32_t>(height));
  return pixels;
}

}  // namespace zentrova
