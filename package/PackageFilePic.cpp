#include "package/PackageFilePic.h"

#include <array>

#include "picture/CodecTable.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

// Format ids that decode as animations: all frames of the picture, and of
// those the one whose decoder hands every frame over in one pass.
constexpr int32_t kFormatAnimatedSprite = 22;
constexpr int32_t kFormatAnimatedSheet = 117;

struct NameRule {
  std::string_view ending;
  int32_t formatId;
};

constexpr std::array<NameRule, 7> kNameRules{{
    {".bmp", kFormatBmp},
    {".tga", kFormatTga},
    {".jpg", kFormatJpeg},
    {".pcx", kFormatPcx},
    {".png", kFormatPng},
    {".ppm", kFormatPpm},
    {".dds", kFormatDds},
}};

}  // namespace

int32_t StandardFormatIdByName(std::string_view name) {
  if (name.empty()) return kFormatUnknown;
  for (const NameRule& rule : kNameRules) {
    if (platform::EndsWithNoCase(name, rule.ending)) return rule.formatId;
  }
  return kFormatUnknown;
}

int32_t CPackageFilePic::GetFormatIdByName(const char* name) {
  return name != nullptr ? StandardFormatIdByName(name) : kFormatUnknown;
}

int CPackageFilePic::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  entryIndex.clear();
  formatIds.clear();
  pictureCount = 0;
  if (!reader) return 1;

  const uint32_t count = reader->GetEntryCount();
  entryIndex.reserve(count);
  formatIds.reserve(count);
  for (uint32_t entry = 0; entry < count; ++entry) {
    if (reader->EntryExcluded(entry) || reader->EntryDirectory(entry)) continue;
    const int32_t id = GetFormatIdByName(reader->EntryName(entry));
    if (id == kFormatUnknown) continue;
    entryIndex.push_back(entry);
    formatIds.push_back(id);
  }
  pictureCount = static_cast<uint32_t>(entryIndex.size());
  return 1;
}

uint32_t CPackageFilePic::EntryOfPicture(uint32_t picture) const {
  return picture < pictureCount && picture < entryIndex.size() ? entryIndex[picture] : kNoEntry;
}

int32_t CPackageFilePic::FormatOfPicture(uint32_t picture) const {
  return picture < pictureCount && picture < formatIds.size() ? formatIds[picture] : kFormatUnknown;
}

PixelBuffer CPackageFilePic::LoadPicture(uint32_t picture, int32_t frame) {
  const uint32_t entry = EntryOfPicture(picture);
  if (entry == kNoEntry || !reader) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(entry));

  RGBQUAD paletteBuffer[256];
  const RGBQUAD* palette = GetExternalPalette(picture, paletteBuffer) ? paletteBuffer : nullptr;
  const int32_t formatId = formatIds[picture];

  // A plain entry is decoded from a window on the package file; a packed or
  // enciphered one is read into memory through the reader first.
  if (!reader->EntryCompressed(entry) && reader->EntryCipherMode(entry) == kCipherNone) {
    return DecodeEntry(formatId, reader->EntrySize(entry), reader->EntryOffset(entry), frame, &frameCount,
                       palette);
  }
  return DecodeEntryData(entry, formatId, frame, &frameCount, palette);
}

int CPackageFilePic::GetPictureName(uint32_t picture, int32_t, std::string& name) {
  const uint32_t entry = EntryOfPicture(picture);
  if (!reader || entry == kNoEntry) return 0;
  const char* entryName = reader->EntryName(entry);
  name = entryName != nullptr ? entryName : "";
  return 1;
}

bool CPackageFilePic::IsAnimation(uint32_t picture) {
  const int32_t id = FormatOfPicture(picture);
  return id == kFormatAnimatedSprite || id == kFormatAnimatedSheet;
}

bool CPackageFilePic::DeliversAllFrames(uint32_t picture) { return FormatOfPicture(picture) == kFormatAnimatedSprite; }

uint64_t CPackageFilePic::GetFrameDataOffset(uint32_t picture, int32_t) {
  const uint32_t entry = EntryOfPicture(picture);
  return reader && entry != kNoEntry ? reader->EntryOffset(entry) : 0;
}

uint32_t CPackageFilePic::GetFrameDataSize(uint32_t picture, int32_t) {
  const uint32_t entry = EntryOfPicture(picture);
  return reader && entry != kNoEntry ? reader->EntrySize(entry) : 0;
}

}  // namespace zentrova
