// The import machinery of CGamePic: checking an image against the frame it
// is to replace, keeping the pending imports, and writing them into the game
// file on save.
//
// An import is recorded (AddImport) and only written on ApplyImports. The
// image file is read twice: once header-only to check it, once in full when
// it is written. Imported images are always handled bottom-up.
#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "picture/FormatId.h"
#include "core/Limits.h"
#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "picture/DecoderCall.h"
#include "picture/GamePic.h"

namespace zentrova {

namespace {

std::list<ImportEntry>::iterator FindImport(std::list<ImportEntry>& list, int32_t picture, int32_t frame) {
  return std::find_if(list.begin(), list.end(),
                      [&](const ImportEntry& e) { return e.picture == picture && e.frame == frame; });
}

}  // namespace

bool CGamePic::CheckImport(const FrameHeader& image, const ImportEntry& entry) {
  const BITMAPINFOHEADER& h = image.bmiHeader;
  const auto picture = static_cast<uint32_t>(entry.picture);
  if (h.biCompression != BI_RGB) {
    Fail(kPicImportCompressed, "the image to import is compressed");
    return false;
  }
  if (!CanImport(picture, entry.frame) || !frameRecord.importable) {
    Fail(kPicImportNotSupported, "this frame cannot be replaced");
    return false;
  }
  if (!IsDepthCompatible(header->bmiHeader.biBitCount, h.biBitCount, entry)) {
    Fail(kPicImportDepth, "the image has " + std::to_string(h.biBitCount) + " bits per pixel, the frame " +
                              std::to_string(header->bmiHeader.biBitCount));
    return false;
  }
  int32_t width = 0;
  GetFrameWidth(picture, entry.frame, width);
  if (RequiresSameSize(picture, entry.frame)) {
    if (h.biWidth != width) {
      Fail(kPicImportWidth, "the image is " + std::to_string(h.biWidth) + " pixels wide, the frame " +
                                std::to_string(width));
      return false;
    }
    int32_t height = 0;
    GetFrameHeight(picture, entry.frame, height);
    // The sign only tells the row order: a top-down image fits a bottom-up
    // frame of the same height.
    if (AbsHeight(h.biHeight) != AbsHeight(height)) {
      Fail(kPicImportHeight, "the image is " + std::to_string(AbsHeight(h.biHeight)) + " pixels high, the frame " +
                                 std::to_string(AbsHeight(height)));
      return false;
    }
  }
  if (!AcceptsAnyRowWidth(picture, entry.frame) && (int64_t{h.biBitCount} * width) % 32 != 0) {
    Fail(kPicImportRowAlign, "the frame's rows are not a multiple of 4 bytes");
    return false;
  }
  return true;
}

bool CGamePic::PrepareImport(PixelBuffer& pixels, FrameHeader& image, const ImportEntry&) {
  // 8-bit frames are stored top-down; the imported image arrives bottom-up.
  if (image.bmiHeader.biBitCount == 8) FlipRows(image, pixels.get());
  return true;
}

bool CGamePic::WriteImport(const uint8_t* pixels, const FrameHeader& image, const ImportEntry& entry) {
  if (!reader || !reader->file || pixels == nullptr) {
    Fail(kPicUnknownError, "no file is open for writing");
    return false;
  }
  const auto picture = static_cast<uint32_t>(entry.picture);
  const uint64_t offset = GetFrameDataOffset(picture, entry.frame);
  const uint32_t size = GetFrameDataSize(picture, entry.frame);
  // The pixels are as long as their header says (a raw file's length rides in
  // biSizeImage); the frame's stored data must not need more than that.
  const uint64_t available = ImportsRawFile(entry) ? image.bmiHeader.biSizeImage : ImageSize(image);
  if (size > available) {
    Fail(kPicImportWidth, "the image holds " + std::to_string(available) + " bytes, the frame needs " +
                              std::to_string(size));
    return false;
  }
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !reader->file->SeekBegin64(static_cast<int64_t>(offset)) || !reader->file->WriteExact(pixels, size)) {
    Fail(kPicUnknownError, "writing the frame into the file failed");
    return false;
  }
  return true;
}

bool CGamePic::AddImport(const char* imagePath, int32_t picture, int32_t frame) {
  if (imagePath == nullptr || picture < 0 || !CanImport(static_cast<uint32_t>(picture), frame) ||
      picture != currentPicture || frame != currentFrame) {
    return false;
  }
  const int32_t formatId = FormatIdFromExtension(imagePath);
  const DecoderFn decoder = FindDecoder(formatId);
  // The two refusals below carry a code of their own, so that the warning
  // shown after a failed import names the reason rather than an old one.
  if (decoder == nullptr) {
    Fail(kPicUnsupported, "images of this kind cannot be imported");
    return false;
  }
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(imagePath, FSO_READ);
  const uint64_t length = file ? file->GetSize64() : 0;
  if (!file || length == 0 || length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    Fail(kPicImportReadFailed, "the image file could not be opened");
    return false;
  }

  // Header-only decode: size and depth without the pixels.
  FrameRecord record;
  record.headerOnly = true;
  FrameHeader image;
  uint32_t count = 1;
  DecodedPixels pixels;
  FailureDetail detail;
  const int result = CallDecoder(decoder, formatId, *file, 0, static_cast<uint32_t>(length), pixels, image, 0,
                                 &count, &record, detail);
  file.reset();
  if (result == 0 || count == 0 || !IsValidHeader(image)) {
    errorCode = kPicImportReadFailed;
    errorDetail = detail;
    if (errorDetail.empty()) errorDetail.what = "the image file holds no readable picture";
    return false;
  }

  ImportEntry fresh;
  fresh.path = imagePath;
  fresh.picture = picture;
  fresh.frame = frame;
  fresh.formatId = formatId;
  if (!CheckImport(image, fresh)) return false;

  const uint64_t sizes = ImportsRawFile(fresh) ? length : GetFrameDataSize(static_cast<uint32_t>(picture), frame);
  if (sizes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    Fail(kPicTooLarge, "the frame's data is too large to replace");
    return false;
  }

  auto it = FindImport(pendingImports, picture, frame);
  if (it == pendingImports.end()) {
    it = pendingImports.insert(pendingImports.end(), fresh);
  } else {
    it->path = fresh.path;
    it->formatId = fresh.formatId;
    it->extra.reset();
  }
  it->storedSize = it->size = static_cast<int32_t>(sizes);
  if (frameRecord.extra) it->extra = frameRecord.extra->Clone();
  Fail(kPicOk);
  return CompleteImportEntry(*it, image);
}

bool CGamePic::HasPendingImport(int32_t picture, int32_t frame) const {
  return std::any_of(pendingImports.begin(), pendingImports.end(),
                     [&](const ImportEntry& e) { return e.picture == picture && e.frame == frame; });
}

void CGamePic::RemoveImport(int32_t picture, int32_t frame) {
  auto it = FindImport(pendingImports, picture, frame);
  if (it != pendingImports.end()) pendingImports.erase(it);
}

bool CGamePic::LoadImportImage(const ImportEntry& entry, PixelBuffer& pixels, FrameHeader& image,
                               bool alwaysDecode) {
  pixels.reset();
  const int32_t formatId = FormatIdFromExtension(entry.path);
  const DecoderFn decoder = FindDecoder(formatId);
  if (decoder == nullptr) {
    Fail(kPicImportReadFailed, "no decoder for the image file " + entry.path);
    return false;
  }
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(entry.path.c_str(), FSO_READ);
  const uint64_t length = file ? file->GetSize64() : 0;
  if (!file || length == 0 || length > std::numeric_limits<uint32_t>::max()) {
    Fail(kPicImportReadFailed, "the image file " + entry.path + " could not be opened");
    return false;
  }

  if (!ImportsRawFile(entry) || alwaysDecode) {
    DecodedPixels decoded;
    FailureDetail detail;
    const int result = CallDecoder(decoder, formatId, *file, 0, static_cast<uint32_t>(length), decoded, image, 0,
                                   nullptr, nullptr, detail);
    if (result != 1 || !IsValidHeader(image)) {
      errorCode = kPicImportReadFailed;
      errorDetail = detail;
      if (errorDetail.empty()) errorDetail.what = "the image file " + entry.path + " could not be decoded";
      return false;
    }
    pixels = std::move(decoded.buffer);
    if (image.bmiHeader.biHeight < 0) {
      FlipRows(image, pixels.get());
      image.bmiHeader.biHeight = -image.bmiHeader.biHeight;
    }
    return true;
  }

  // A raw import: the file's bytes as they are; the header only carries
  // their count, in biSizeImage.
  pixels = AllocatePixels(length);
  if (!pixels || !file->SeekBegin64(0) || !file->ReadExact(pixels.get(), static_cast<uint32_t>(length))) {
    pixels.reset();
    Fail(kPicImportReadFailed, "the image file " + entry.path + " could not be read");
    return false;
  }
  ResetHeader(image);
  image.bmiHeader.biSizeImage = static_cast<uint32_t>(length);
  return true;
}

bool CGamePic::ApplyImports() {
  if (!SupportsImport()) {
    Fail(kPicImportNotSupported, "this file cannot take imported frames");
    return false;
  }
  if (pendingImports.empty()) return true;
  if (!SaveImports()) return false;
  Fail(kPicOk);
  return true;
}

bool CGamePic::SaveImports() { return CommitImports() && WritePendingImports(true); }

bool CGamePic::WritePendingImports(bool removeWritten) {
  // On the first failure the call stops; with removeWritten, that entry and
  // the ones after it stay pending, so nothing the user asked for
  // disappears unwritten.
  for (auto it = pendingImports.begin(); it != pendingImports.end();) {
    const ImportEntry& entry = *it;
    PixelBuffer pixels;
    FrameHeader image;
    if (!LoadImportImage(entry, pixels, image, false)) return false;
    if (!PrepareImport(pixels, image, entry) || !WriteImport(pixels.get(), image, entry)) return false;
    pixels.reset();
    if (reader) reader->OnEntryChanged(static_cast<uint32_t>(entry.picture), entry.path.c_str());
    it = removeWritten ? pendingImports.erase(it) : std::next(it);
  }
  return true;
}

}  // namespace zentrova
