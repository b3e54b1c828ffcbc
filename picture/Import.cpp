// The import machinery of CGamePic: checking an image against the frame it
// is to replace, keeping the pending imports, and writing them into the game
// file on save.
//
// An import is recorded (AddImport) and only written on ApplyImports. The
// image file is read twice: once header-only to check it, once in full when
// it is written; its length and modification time, recorded the first
// time, must still be the same the second time. Imported images are always
// handled bottom-up.
//
// Every frame is written through a stand-in for the game file that keeps
// the bytes in memory and accepts them only inside the frame's room
// (GetFrameDataOffset, GetFrameDataSize); only a frame that fits reaches
// the file. A package is saved as a whole on its working copy.
#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/AbstractFile.h"
#include "file/FileRead.h"
#include "file/FileSystem.h"
#include "package/PackageWorkingCopy.h"
#include "picture/DecoderCall.h"
#include "picture/FormatId.h"
#include "picture/GamePic.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

std::list<ImportEntry>::iterator FindImport(std::list<ImportEntry>& list, int32_t picture, int32_t frame) {
  return std::find_if(list.begin(), list.end(),
                      [&](const ImportEntry& e) { return e.picture == picture && e.frame == frame; });
}

std::optional<int64_t> ModifiedTimeOf(const std::string& path) {
  std::optional<std::string> resolved = platform::ResolveExisting(path);
  return resolved ? platform::FileModifiedTime(*resolved) : std::nullopt;
}

// What a stand-in for the game file captured: the bytes written into the
// frame's room [start, start + size), kept in memory, and whether anything
// was written outside it (or the file's size changed).
struct FrameCapture {
  uint64_t start = 0;
  uint64_t size = 0;
  std::vector<uint8_t> bytes;  // room bytes from start up to the last written one
  std::vector<bool> written;
  bool outside = false;

  // Writes what was captured into the file, one run of written bytes at a
  // time.
  bool ApplyTo(CAbstractFile& file) const {
    for (size_t k = 0; k < written.size();) {
      if (!written[k]) {
        ++k;
        continue;
      }
      size_t end = k;
      while (end < written.size() && written[end]) ++end;
      for (size_t piece = k; piece < end;) {
        const auto length = static_cast<uint32_t>(std::min<size_t>(end - piece, limits::kDiskPiece));
        const uint64_t at = start + piece;
        if (at > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
            !file.SeekBegin64(static_cast<int64_t>(at)) || !file.WriteExact(bytes.data() + piece, length)) {
          return false;
        }
        piece += length;
      }
      k = end;
    }
    return true;
  }
};

// Takes the place of the game file while WriteImport runs. Reads see the
// file with what was written so far; writes go into the capture, and only
// inside its room: a write outside it, or any size change, is refused and
// remembered.
class CapturingFile final : public CAbstractFile64 {
 public:
  CapturingFile(CAbstractFile& file, FrameCapture& capture)
      : file_(file), fileSize_(file.GetSize64()), capture_(capture) {
    owner = file.owner;
    if (file.info != nullptr) info = file.info->Clone();
  }

  uint32_t Read(void* buffer, uint32_t count) override {
    const uint64_t size = GetSize64();
    if (position_ >= size) return 0;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, size - position_));
    auto* out = static_cast<uint8_t*>(buffer);
    const uint64_t fromFile = position_ < fileSize_ ? std::min<uint64_t>(n, fileSize_ - position_) : 0;
    if (fromFile != 0 && !TryReadExactAt(file_, position_, out, fromFile)) return 0;
    std::fill(out + fromFile, out + n, uint8_t{0});
    for (uint32_t k = 0; k < n; ++k) {
      const uint64_t at = position_ + k;
      if (at >= capture_.start && at - capture_.start < capture_.written.size() &&
          capture_.written[at - capture_.start]) {
        out[k] = capture_.bytes[at - capture_.start];
      }
    }
    position_ += n;
    return n;
  }

  uint32_t Write(const void* buffer, uint32_t count) override {
    if (count == 0) return 0;
    if (position_ < capture_.start || position_ - capture_.start > capture_.size ||
        count > capture_.size - (position_ - capture_.start)) {
      capture_.outside = true;
      return 0;
    }
    const auto from = static_cast<size_t>(position_ - capture_.start);
    if (capture_.bytes.size() < from + count) {
      capture_.bytes.resize(from + count);
      capture_.written.resize(from + count, false);
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::copy(in, in + count, capture_.bytes.begin() + static_cast<std::ptrdiff_t>(from));
    std::fill(capture_.written.begin() + static_cast<std::ptrdiff_t>(from),
              capture_.written.begin() + static_cast<std::ptrdiff_t>(from + count), true);
    position_ += count;
    return count;
  }

  bool SeekBegin64(int64_t distance) override {
    if (distance < 0) return false;
    position_ = static_cast<uint64_t>(distance);
    return true;
  }
  bool SeekCurrent64(int64_t distance) override {
    if (distance < 0 && static_cast<uint64_t>(-(distance + 1)) >= position_) return false;
    position_ += static_cast<uint64_t>(distance);
    return true;
  }
  bool SeekEnd64(int64_t distance) override {
    const uint64_t size = GetSize64();
    if (distance < 0 || static_cast<uint64_t>(distance) > size) return false;
    position_ = size - static_cast<uint64_t>(distance);
    return true;
  }
  uint64_t GetPosition64() override { return position_; }
  uint64_t GetSize64() override { return std::max<uint64_t>(fileSize_, capture_.start + capture_.bytes.size()); }
  bool SetSize64(uint64_t) override {
    capture_.outside = true;
    return false;
  }

 private:
  CAbstractFile& file_;
  uint64_t fileSize_;
  FrameCapture& capture_;
  uint64_t position_ = 0;
};

// Puts a stand-in in the place of the reader's file for the life of this
// object; the reader's own file is back afterwards whatever happened.
class FileSwap {
 public:
  FileSwap(CFileBase& reader, std::unique_ptr<CAbstractFile> standIn) : reader_(reader) {
    real_ = std::move(reader_.file);
    reader_.file = std::move(standIn);
  }
  ~FileSwap() { reader_.file = std::move(real_); }
  FileSwap(const FileSwap&) = delete;
  FileSwap& operator=(const FileSwap&) = delete;

 private:
  CFileBase& reader_;
  std::unique_ptr<CAbstractFile> real_;
};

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
      Fail(kPicImportWidth,
           "the image is " + std::to_string(h.biWidth) + " pixels wide, the frame " + std::to_string(width));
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
    Fail(kPicImportWidth,
         "the image holds " + std::to_string(available) + " bytes, the frame needs " + std::to_string(size));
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
  const std::optional<int64_t> modified = ModifiedTimeOf(imagePath);

  // Header-only decode: size and depth without the pixels.
  FrameRecord record;
  record.headerOnly = true;
  FrameHeader image;
  uint32_t count = 1;
  DecodedPixels pixels;
  FailureDetail detail;
  const int result = CallDecoder(decoder, formatId, *file, 0, static_cast<uint32_t>(length), pixels, image, 0, &count,
                                 &record, detail);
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
  it->fileSize = length;
  it->fileTime = modified;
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

bool CGamePic::LoadImportImage(const ImportEntry& entry, PixelBuffer& pixels, FrameHeader& image, bool alwaysDecode) {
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
  // their count, in biSizeImage. The entry's room was reserved for the
  // length the file had when it was imported.
  if (entry.fileSize != 0 && length != entry.fileSize) {
    Fail(kPicImportReadFailed, "the image file " + entry.path + " is " + std::to_string(length) + " bytes long now, " +
                                   std::to_string(entry.fileSize) + " when it was imported");
    return false;
  }
  pixels = AllocatePixels(length);
  if (!pixels || !TryReadExactAt(*file, 0, pixels.get(), length)) {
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

bool CGamePic::SaveImports() {
  if (reader != nullptr && reader->IsOpen()) {
    CFileBase& package = *reader;
    if (typeid(package) != typeid(CFileBase)) return SaveImportsThroughWorkingCopy();
  }
  return CommitImports() && WritePendingImports(true);
}

void CGamePic::FailWithLastFailure(int32_t code, std::string_view what) {
  errorCode = code;
  errorDetail = LastFailure();
  if (errorDetail.empty()) errorDetail.what = what;
}

bool CGamePic::SaveImportsThroughWorkingCopy() {
  Fail(kPicOk);
  ClearFailure();
  if (reader == nullptr || !reader->IsOpen()) {
    Fail(kPicUnknownError, "no package is open");
    return false;
  }
  // A changed image file is refused before the package is even copied.
  for (const ImportEntry& entry : pendingImports) {
    if (!ImportFileUnchanged(entry)) return false;
  }
  try {
    PackageWorkingCopy copy(*reader);
    if (!copy.Begin()) {
      FailWithLastFailure(kPicUnknownError, "no working copy of the package could be made");
      return false;
    }
    copy.MarkDirectoryChanging();
    const bool committed = CommitImports();
    if (!committed || copy.relayout() != RelayoutOutcome::Done) {
      if (errorCode == kPicOk || copy.relayout() == RelayoutOutcome::NoDirectoryWriter) {
        FailWithLastFailure(
            copy.relayout() == RelayoutOutcome::NoDirectoryWriter ? kPicImportNotSupported : kPicUnknownError,
            committed ? "the package was not laid out anew for the imported frames"
                      : "the package could not be laid out anew for the imported frames");
      } else if (errorDetail.empty()) {
        errorDetail = LastFailure();
      }
      copy.Abandon();
      return false;
    }
    if (!WritePendingImports(false)) {
      if (errorCode == kPicOk) FailWithLastFailure(kPicUnknownError, "a frame could not be written");
      copy.Abandon();
      return false;
    }
    if (!copy.Commit()) {
      FailWithLastFailure(kPicUnknownError, "the package could not be replaced by its rewritten copy");
      return false;
    }
  } catch (const std::exception& error) {
    // The working copy was abandoned on the way out.
    Fail(kPicUnknownError, error.what());
    return false;
  }
  pendingImports.clear();
  Fail(kPicOk);
  return true;
}

bool CGamePic::ImportFileUnchanged(const ImportEntry& entry) {
  std::optional<std::string> resolved = platform::ResolveExisting(entry.path);
  std::optional<uint64_t> size = resolved ? platform::FileSize(*resolved) : std::nullopt;
  if (!size) {
    Fail(kPicImportReadFailed, "the image file " + entry.path + " can no longer be found");
    return false;
  }
  if (entry.fileSize != 0 && *size != entry.fileSize) {
    Fail(kPicImportReadFailed, "the image file " + entry.path + " changed since it was imported (" +
                                   std::to_string(entry.fileSize) + " bytes then, " + std::to_string(*size) + " now)");
    return false;
  }
  if (entry.fileTime && platform::FileModifiedTime(*resolved) != entry.fileTime) {
    Fail(kPicImportReadFailed, "the image file " + entry.path + " was modified since it was imported");
    return false;
  }
  return true;
}

bool CGamePic::WriteOneImport(const ImportEntry& entry) {
  if (!ImportFileUnchanged(entry)) return false;
  PixelBuffer pixels;
  FrameHeader image;
  if (!LoadImportImage(entry, pixels, image, false)) return false;
  if (!PrepareImport(pixels, image, entry)) {
    if (errorCode == kPicOk) Fail(kPicUnknownError, "the image could not be prepared for the file");
    return false;
  }
  // A source without an open file writes by its own means.
  if (reader == nullptr || !reader->IsOpen()) return WriteImport(pixels.get(), image, entry);

  const auto picture = static_cast<uint32_t>(entry.picture);
  const uint64_t roomStart = GetFrameDataOffset(picture, entry.frame);
  const uint32_t roomSize = GetFrameDataSize(picture, entry.frame);
  FrameCapture capture;
  capture.start = roomStart;
  capture.size = roomSize;
  bool written = false;
  {
    FileSwap swap(*reader, std::make_unique<CapturingFile>(*reader->file, capture));
    written = WriteImport(pixels.get(), image, entry);
  }
  if (capture.outside) {
    Fail(kPicImportWidth, "the frame, as written, does not fit the " + std::to_string(roomSize) +
                              " bytes reserved for it at offset " + std::to_string(roomStart));
    return false;
  }
  if (!written) {
    if (errorCode == kPicOk) Fail(kPicUnknownError, "the frame could not be written");
    return false;
  }
  if (!capture.ApplyTo(*reader->file)) {
    Fail(kPicUnknownError, "writing the frame into the file failed");
    return false;
  }
  return true;
}

bool CGamePic::WritePendingImports(bool removeWritten) {
  // On the first failure the call stops; with removeWritten, that entry and
  // the ones after it stay pending, so nothing the user asked for
  // disappears unwritten.
  for (auto it = pendingImports.begin(); it != pendingImports.end();) {
    const ImportEntry& entry = *it;
    if (!WriteOneImport(entry)) return false;
    if (reader) reader->OnEntryChanged(static_cast<uint32_t>(entry.picture), entry.path.c_str());
    it = removeWritten ? pendingImports.erase(it) : std::next(it);
  }
  return true;
}

}  // namespace zentrova
