/*
 * Turns a package reader's directory into a picture list and serves decoding, naming and
 * replacement of those pictures. Init keeps only the entries whose name ending has a format id and
 * records each one's entry index and id in two parallel vectors, so picture i is the i-th such
 * entry in directory order. Every other method goes from picture to entry through EntryOfPicture
 * and FormatOfPicture. Imports run CheckImport, PrepareImport, CompleteImportEntry and
 * WriteImport; SHP entries are encoded or stored as files, raw-row entries go to the base writer,
 * and CommitImports hands the queued sizes to RelayoutPackage.
 */
#include "package/PackageFilePic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "core/ByteReader.h"
#include "package/Relayout.h"
#include "picture/CodecTable.h"
#include "picture/ShpInfo.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

struct NameRule {
  std::string_view ending;
  int32_t formatId;
};

// Checked in table order; each ending is four characters, so a name matches at most one rule.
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
  // An empty name is refused before the table is tried.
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
  // A source that already holds an error stays empty and reports failure.
  if (errorCode != kPicOk) return 0;
  entryIndex.clear();
  formatIds.clear();
  pictureCount = 0;
  // Without a reader the list stays empty but Init still succeeds.
  if (!reader) return 1;

  const uint32_t count = reader->GetEntryCount();
  entryIndex.reserve(count);
  formatIds.reserve(count);
  for (uint32_t entry = 0; entry < count; ++entry) {
    // Folders and excluded entries never become pictures, even with an image ending.
    if (reader->EntryExcluded(entry) || reader->EntryDirectory(entry)) continue;
    const int32_t id = GetFormatIdByName(reader->EntryName(entry));
    if (id == kFormatUnknown) continue;
    entryIndex.push_back(entry);
    formatIds.push_back(id);
  }
  // Both vectors grow together, so pictureCount equals the length of each.
  pictureCount = static_cast<uint32_t>(entryIndex.size());
  return 1;
}

uint32_t CPackageFilePic::EntryOfPicture(uint32_t picture) const {
  // Both bounds are checked so that a list cleared by Init, or a count set elsewhere, never
  // indexes past the vector.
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
  // EntryOfPicture succeeded, so picture is within formatIds, which Init keeps as long as
  // entryIndex.
  const int32_t formatId = formatIds[picture];

  // A plain entry is decoded from a window on the package file; a packed or
  // enciphered one is read into memory through the reader first.
  if (!reader->EntryCompressed(entry) && reader->EntryCipherMode(entry) == kCipherNone) {
    // The stored size and offset describe the entry's bytes in the package file directly;
    // frameCount receives the decoder's frame count.
    return DecodeEntry(formatId, reader->EntrySize(entry), reader->EntryOffset(entry), frame, &frameCount, palette);
  }
  return DecodeEntryData(entry, formatId, frame, &frameCount, palette);
}

int CPackageFilePic::GetPictureName(uint32_t picture, int32_t, std::string& name) {
  const uint32_t entry = EntryOfPicture(picture);
  if (!reader || entry == kNoEntry) return 0;
  const char* entryName = reader->EntryName(entry);
  // A missing name still counts as success, with an empty string.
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

// ---- replacing entries ----------------------------------------------------

namespace {

using ShpInfo = CImage_Odin_SHP::SHPInfo;

}  // namespace

uint32_t CPackageFilePic::LargestShpSize(int32_t width, int32_t height) {
  if (width < 0) return 0;
  // The height may be negative (the other row order); only its magnitude counts as rows.
  const uint64_t rows = height < 0 ? uint64_t(-int64_t{height}) : uint64_t(height);
  // For width 10 and height -4: 4 rows of 2 x (10 + 5) = 30 bytes each, so kHeaderSize + 120.
  const uint64_t size = CImage_Odin_SHP::kHeaderSize + 2 * rows * (uint64_t(width) + 5);
  // The 64-bit sum cannot wrap; anything above the int32_t range gives 0, which
  // CompleteImportEntry treats as too large, and keeps the later int32_t casts in range.
  return size <= uint64_t(std::numeric_limits<int32_t>::max()) ? static_cast<uint32_t>(size) : 0;
}

bool CPackageFilePic::ImportsRawFile(const ImportEntry& entry) {
  // Both sides must be SHP: the entry stored as SHP and the import itself an SHP file.
  return FormatOfPicture(static_cast<uint32_t>(entry.picture)) == kFormatShp && entry.formatId == kFormatShp;
}

bool CPackageFilePic::StoresRawRows(uint32_t) { return false; }

bool CPackageFilePic::CheckImport(const FrameHeader& image, const ImportEntry& entry) {
  const auto picture = static_cast<uint32_t>(entry.picture);
  if (FormatOfPicture(picture) == kFormatShp) {
    // The stored header comes from the last decode of this entry; without it PrepareImport would
    // have no words to carry over.
    if (!frameRecord.extra) {
      Fail(kPicImportNotSupported, "an SHP entry can only be replaced after it was shown with its header");
      return false;
    }
  } else if (!StoresRawRows(picture)) {
    Fail(kPicImportNotSupported, "entries of this kind keep their pictures in a form an import cannot write");
    return false;
  } else {
    const uint32_t index = EntryOfPicture(picture);
    if (!reader || index == kNoEntry || reader->EntryCompressed(index) ||
        reader->EntryCipherMode(index) != kCipherNone) {
      Fail(kPicImportNotSupported, "a packed or enciphered entry cannot take raw pixel rows");
      return false;
    }
  }
  // Only after the kind checks pass does the base rule see the import.
  return CGamePic::CheckImport(image, entry);
}

bool CPackageFilePic::PrepareImport(PixelBuffer& pixels, FrameHeader& image, const ImportEntry& entry) {
  if (ImportsRawFile(entry)) {
    // The stored sprite's words A and B and its pixel kind go into the new
    // file; its offsets too when the new sprite has the stored one's size.
    const auto* stored = dynamic_cast<const ShpInfo*>(entry.extra.get());
    // The header words are only rewritten when the imported file is at least a full header long.
    if (stored != nullptr && pixels && image.bmiHeader.biSizeImage >= CImage_Odin_SHP::kHeaderSize) {
      uint8_t* file = pixels.get();
      const std::span<const uint8_t> fileHeader(file, CImage_Odin_SHP::kHeaderSize);
      // These three words always come from the stored sprite, whatever the imported file held.
      for (uint32_t offset :
           {CImage_Odin_SHP::kOffsetWordA, CImage_Odin_SHP::kOffsetWordB, CImage_Odin_SHP::kOffsetPixelKind}) {
        StoreU32le(file + offset, stored->Word(offset));
      }
      // X and Y are kept only when width and height both match the stored sprite; a resized sprite
      // keeps its own.
      if (LoadU32le(fileHeader, CImage_Odin_SHP::kOffsetWidth) == stored->Word(CImage_Odin_SHP::kOffsetWidth) &&
          LoadU32le(fileHeader, CImage_Odin_SHP::kOffsetHeight) == stored->Word(CImage_Odin_SHP::kOffsetHeight)) {
        StoreU32le(file + CImage_Odin_SHP::kOffsetX, stored->Word(CImage_Odin_SHP::kOffsetX));
        StoreU32le(file + CImage_Odin_SHP::kOffsetY, stored->Word(CImage_Odin_SHP::kOffsetY));
      }
    }
    return true;
  }
  // An 8-bit image whose format id differs from the entry's has its rows flipped in place before
  // it is written.
  if (FormatOfPicture(static_cast<uint32_t>(entry.picture)) != entry.formatId && image.bmiHeader.biBitCount == 8 &&
      pixels) {
    FlipRows(image, pixels.get());
  }
  return true;
}

bool CPackageFilePic::WriteImport(const uint8_t* pixels, const FrameHeader& image, const ImportEntry& entry) {
  const auto picture = static_cast<uint32_t>(entry.picture);
  if (FormatOfPicture(picture) != kFormatShp) {
    // Checked again here: an import queued by any other way must not put
    // raw pixels over a picture stored in another form either.
    if (!StoresRawRows(picture)) {
      Fail(kPicImportNotSupported, "entries of this kind keep their pictures in a form an import cannot write");
      return false;
    }
    return CGamePic::WriteImport(pixels, image, entry);
  }
  // An imported SHP file goes to the base writer unchanged; only other images are encoded here.
  if (ImportsRawFile(entry)) return CGamePic::WriteImport(pixels, image, entry);
  const uint16_t bits = image.bmiHeader.biBitCount;
  if (bits != 16 && bits != 24) {
    Fail(kPicImportDepth, "an SHP entry takes 16- or 24-bit images only");
    return false;
  }
  if (!reader || !reader->file || pixels == nullptr) {
    Fail(kPicUnknownError, "no file is open for writing");
    return false;
  }
  // The encoder takes writable buffers; the caller's pixels stay untouched.
  const uint64_t length = ImageSize(image);
  // Sized by ImageSize(image), the number of bytes copied from pixels.
  PixelBuffer copy = AllocatePixels(length);
  if (!copy) {
    Fail(kPicUnknownError, "no memory for the frame");
    return false;
  }
  std::memcpy(copy.get(), pixels, static_cast<size_t>(length));
  FrameHeader frame = image;
  // The encoder is looked up per write; a table without an SHP entry fails the import.
  const EncoderFn encodeShp = FindEncoder(kFormatShp);
  if (encodeShp == nullptr) {
    Fail(kPicUnknownError, "no SHP writer in the codec table");
    return false;
  }
  // The frame is written at the entry's offset in the package file; the encoder reports success as
  // 1.
  if (encodeShp(*reader->file, GetFrameDataOffset(picture, entry.frame), copy.get(), frame, entry.extra.get()) != 1) {
    Fail(kPicUnknownError, "the frame could not be written as SHP");
    return false;
  }
  return true;
}

bool CPackageFilePic::IsDepthCompatible(uint16_t currentBits, uint16_t importedBits, const ImportEntry& entry) {
  // Non-SHP entries take only the depth they already have.
  if (FormatOfPicture(static_cast<uint32_t>(entry.picture)) != kFormatShp) return currentBits == importedBits;
  return ImportsRawFile(entry) || importedBits == 16 || importedBits == 24;
}

bool CPackageFilePic::RequiresSameSize(uint32_t picture, int32_t) { return FormatOfPicture(picture) != kFormatShp; }

bool CPackageFilePic::AcceptsAnyRowWidth(uint32_t picture, int32_t) { return FormatOfPicture(picture) == kFormatShp; }

bool CPackageFilePic::CompleteImportEntry(ImportEntry& entry, const FrameHeader& image) {
  // Only SHP entries that are re-encoded need their room computed here; imported SHP files and
  // other entries keep the sizes set elsewhere.
  if (FormatOfPicture(static_cast<uint32_t>(entry.picture)) != kFormatShp || ImportsRawFile(entry)) return true;
  const uint32_t size = LargestShpSize(image.bmiHeader.biWidth, image.bmiHeader.biHeight);
  if (size == 0) {
    Fail(kPicImportWidth, "the image is too large for an SHP entry");
    return false;
  }
  // Stored and unpacked size are both set to the largest encoding, so the relayout reserves room
  // for whatever the encoder produces.
  entry.storedSize = static_cast<int32_t>(size);
  entry.size = static_cast<int32_t>(size);
  return true;
}

std::vector<EntryChange> CPackageFilePic::PendingImportChanges() const {
  std::vector<EntryChange> changes;
  for (const ImportEntry& entry : pendingImports) {
    EntryChange change;
    change.entry = EntryOfPicture(static_cast<uint32_t>(entry.picture));
    // Negative sizes are clamped to 0 before the unsigned cast.
    change.newStoredSize = static_cast<uint32_t>(std::max(entry.storedSize, 0));
    change.newUnpackedSize = static_cast<uint32_t>(std::max(entry.size, 0));
    changes.push_back(change);
  }
  return changes;
}

bool CPackageFilePic::CommitImports() {
  if (!reader) {
    Fail(kPicUnknownError, "no package is open");
    return false;
  }
  // The change list is built from pendingImports at this moment, in queue order.
  return RelayoutPackage(*reader, PendingImportChanges());
}

bool CPackageFilePic::SaveImports() { return SaveImportsThroughWorkingCopy(); }

}  // namespace zentrova
