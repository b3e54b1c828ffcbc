// CGamePic: lifecycle (open, close, init), the per-frame queries and the
// base behaviour of every virtual operation.
#include "picture/GamePic.h"

#include <cstring>

namespace zentrova {

// header points at bitmapInfo unless a class redirects it, so this resets the frame header every
// query reads.
CGamePic::CGamePic() { ResetHeader(bitmapInfo); }

CGamePic::~CGamePic() {
  // A destructor reaches the base Close only; derived classes close their
  // own state in their destructors.
  CGamePic::Close();
  frameRecord.extra.reset();
  // The reader is destroyed only after Close, because Close still calls reader->Close.
  reader.reset();
}

void CGamePic::CreateReader() {
  if (!reader) reader = std::make_unique<CFileBase>();
}

// Success sets errorCode to 0, which Init requires. Without it, the default 44 (or the 44 left by
// Close) would make Init refuse.
int CGamePic::Open(const char* path) {
  CreateReader();
  if (!reader) {
    Fail(kPicOutOfMemory, "no package reader could be created");
    return 0;
  }
  writable = false;
  // A class that can write frames back tries read-write first; a file that
  // refuses (write-protected) still opens read-only, with imports refused.
  if (SupportsImport() && reader->Open(path, FSO_READWRITE)) {
    writable = true;
    Fail(kPicOk);
    return 1;
  }
  if (reader->Open(path, FSO_READ)) {
    Fail(kPicOk);
    return 1;
  }
  Fail(kPicCannotOpen, "the file could not be opened as this kind of file");
  return 0;
}

// Returns 1 even without a reader. Leaving errorCode at 44 makes a later Init fail until Open
// succeeds again.
int CGamePic::Close() {
  if (reader) reader->Close();
  Fail(kPicUnknownError);
  return 1;
}

// A failed or missing Open leaves errorCode non-zero, so Init refuses; without a reader the count
// is 0.
int CGamePic::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  return 1;
}

PixelBuffer CGamePic::LoadPictureAlt(uint32_t picture, int32_t frame) { return LoadPicture(picture, frame); }

int CGamePic::LoadPalette(uint32_t) { return 1; }

bool CGamePic::GetExternalPalette(uint32_t, RGBQUAD*) { return false; }

uint32_t CGamePic::GetPictureCount() { return pictureCount; }

uint32_t CGamePic::GetFrameCount(uint32_t picture) {
  // Only a decode tells how many frames a picture has.
  return currentPicture >= 0 && picture == static_cast<uint32_t>(currentPicture) ? frameCount : 1;
}

namespace {

// currentPicture is -1 until BeginPicture, so no frame counts as current before the first decode.
bool IsCurrent(const CGamePic& pic, uint32_t picture, int32_t frame) {
  return pic.currentPicture >= 0 && picture == static_cast<uint32_t>(pic.currentPicture) && frame == pic.currentFrame;
}

}  // namespace

int CGamePic::GetBitmapInfo(uint32_t picture, int32_t frame, FrameHeader& out) {
  if (!IsCurrent(*this, picture, frame)) return 0;
  // For deeper frames only the masks are copied; out's other palette entries keep whatever they
  // held.
  if (header->bmiHeader.biBitCount <= 8) {
    out = *header;
    return 1;
  }
  out.bmiHeader = header->bmiHeader;
  // The three masks of a bit-field frame travel with its header: without
  // them the pixels cannot be read.
  if (header->bmiHeader.biCompression == BI_BITFIELDS) {
    std::memcpy(out.bmiColors, header->bmiColors, 3 * sizeof(RGBQUAD));
  }
  return 1;
}

int CGamePic::GetFrameWidth(uint32_t picture, int32_t frame, int32_t& width) {
  if (!IsCurrent(*this, picture, frame)) return 0;
  width = header->bmiHeader.biWidth;
  return 1;
}

int CGamePic::GetFrameHeight(uint32_t picture, int32_t frame, int32_t& height) {
  if (!IsCurrent(*this, picture, frame)) return 0;
  height = header->bmiHeader.biHeight;
  return 1;
}

int CGamePic::GetPictureName(uint32_t picture, int32_t, std::string& name) {
  // Refused when the reader's entry count no longer matches pictureCount, so a stale index cannot
  // reach EntryName; a null name becomes "".
  if (!reader || picture >= pictureCount || reader->GetEntryCount() != pictureCount) return 0;
  const char* entryName = reader->EntryName(picture);
  name = entryName != nullptr ? entryName : "";
  return 1;
}

bool CGamePic::SupportsImport() { return false; }

// Needs both a class that writes frames and an Open that got read-write access.
bool CGamePic::CanImport(uint32_t, int32_t) { return SupportsImport() && writable; }

bool CGamePic::IsDepthCompatible(uint16_t currentBits, uint16_t importedBits, const ImportEntry&) {
  return currentBits == importedBits;
}

bool CGamePic::RequiresSameSize(uint32_t, int32_t) { return true; }

bool CGamePic::AcceptsAnyRowWidth(uint32_t, int32_t) { return false; }

bool CGamePic::ImportsRawFile(const ImportEntry&) { return false; }

bool CGamePic::CompleteImportEntry(ImportEntry&, const FrameHeader&) { return true; }

bool CGamePic::CommitImports() { return SupportsImport(); }

bool CGamePic::IsAnimation(uint32_t) { return false; }

bool CGamePic::DeliversAllFrames(uint32_t) { return false; }

// Both base values come from the reader's entry for the picture; the frame is ignored and each
// gives 0 without a reader.
uint64_t CGamePic::GetFrameDataOffset(uint32_t picture, int32_t) { return reader ? reader->EntryOffset(picture) : 0; }

uint32_t CGamePic::GetFrameDataSize(uint32_t picture, int32_t) { return reader ? reader->EntrySize(picture) : 0; }

CFileBase* CGamePic::GetReader() { return reader.get(); }

// For example, "C:\games\a.pic" gives folder "C:\games\" and fileName "a.pic"; "a.pic" and
// "games/" fail with 2. Pending imports are dropped only after a successful open of an importing
// class.
int CGamePic::OpenFile(const char* path) {
  const std::string_view full = path != nullptr ? path : "";
  const size_t separator = full.find_last_of("\\/");
  if (separator == std::string_view::npos || separator + 1 == full.size()) {
    Fail(kPicBadFileName, "the path names no file after a folder");
    return 0;
  }
  folder.assign(full.substr(0, separator + 1));
  fileName.assign(full.substr(separator + 1));
  const int result = Open(path);
  if (result != 0 && SupportsImport()) pendingImports.clear();
  return result;
}

// frameCount starts at 1 until a decoder reports more. The record keeps its delivery flags, sink
// and external palette.
void CGamePic::BeginPicture(uint32_t picture, int32_t frame, int32_t entry) {
  currentPicture = static_cast<int32_t>(picture);
  currentFrame = frame;
  frameCount = 1;
  currentEntry = entry;
  frameRecord.ResetForPicture();
}

void CGamePic::SetFrameSize(int32_t width, int32_t height) {
  // Only the 40-byte header is reset: a class that builds its header itself
  // has usually put the palette in place already (LoadPalette).
  const uint16_t bitCount = header->bmiHeader.biBitCount;
  header->bmiHeader = BITMAPINFOHEADER{};
  header->bmiHeader.biBitCount = bitCount;
  header->bmiHeader.biWidth = width;
  header->bmiHeader.biHeight = height;
  ComputeImageSize(*header);
  // The canvas takes the frame's size only when no offset was set, and only in fields still 0. For
  // example, 64 x -32 with no offset and an empty canvas gives a 64 x 32 canvas.
  if (frameRecord.offsetX == 0 && frameRecord.offsetY == 0) {
    if (frameRecord.canvasWidth == 0) frameRecord.canvasWidth = width;
    if (frameRecord.canvasHeight == 0) frameRecord.canvasHeight = AbsHeight(height);
  }
  Fail(kPicOk);
}

const char* CGamePic::GetErrorText() const { return ErrorMessage(errorCode); }

void CGamePic::Fail(int32_t code, std::string_view what) {
  errorCode = code;
  // The whole detail is replaced, so no format or offset from an earlier failure stays attached to
  // the new code.
  errorDetail = FailureDetail{};
  errorDetail.what = what;
}

// The frame header is copied by value from wherever header points, not the pointer.
PictureState PictureState::Save(const CGamePic& pic) {
  return PictureState{*pic.header,      pic.frameRecord,  pic.frameCount, pic.currentPicture,
                      pic.currentFrame, pic.currentEntry, pic.errorCode};
}

void PictureState::Restore(CGamePic& pic) const {
  *pic.header = header;
  pic.frameRecord = record;
  pic.frameCount = frameCount;
  pic.currentPicture = currentPicture;
  pic.currentFrame = currentFrame;
  pic.currentEntry = currentEntry;
  pic.errorCode = errorCode;
}

}  // namespace zentrova
