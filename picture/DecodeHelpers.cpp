// The decode helpers of CGamePic: hand an entry of the reader's file to the
// decoder of a format id, straight from the file (DecodeEntry), through
// memory after reading and unpacking it whole (DecodeEntryData), or from a
// buffer the caller already holds (DecodeBuffer).
//
// Each hands the decoder a file of its own: a window on the package file or
// a read-only memory file, whose owner is an archive file system over the
// reader and whose info names the current entry, so that a decoder can reach
// the entry's name and open sibling entries by name.
//
// Rules kept by all three: a format id without a decoder gives the code of
// its kind (22 to 31 for non-pictures, 21 unknown, else 20); an empty entry
// gives 7 and is never decoded; an entry larger than 20 MiB is never read
// into memory (8); a failing decoder gives 20 with the decoder's own reason
// in errorDetail. No exception leaves a helper.
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/Limits.h"
#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "package/ArchiveFileSystem.h"
#include "picture/DecoderCall.h"
#include "picture/GamePic.h"

namespace zentrova {

namespace {

void FailNoDecoder(CGamePic& pic, int32_t formatId) {
  pic.Fail(ErrorForMissingDecoder(formatId), "no decoder for format id " + std::to_string(formatId));
}

std::unique_ptr<CFileInfo> EntryInfo(CGamePic& pic) {
  if (!pic.reader) return nullptr;
  return std::make_unique<CFileInfo_FileBase>(pic.reader.get(), static_cast<uint32_t>(pic.currentEntry));
}

// Calls the decoder with the source's header and frame record, the palette
// handed over for the duration of the call only.
int RunDecoder(CGamePic& pic, DecoderFn decoder, int32_t formatId, CAbstractFile& source, uint32_t size,
               DecodedPixels& pixels, int32_t frame, uint32_t* frameCount, const RGBQUAD* palette) {
  pic.frameRecord.externalPalette = palette;
  FailureDetail detail;
  const int result =
      CallDecoder(decoder, formatId, source, 0, size, pixels, *pic.header, frame, frameCount, &pic.frameRecord, detail);
  pic.frameRecord.externalPalette = nullptr;
  if (result == 0) {
    pic.errorCode = kPicUnsupported;
    pic.errorDetail = detail;
  }
  return result;
}

// After a successful decode: a canvas still unset takes the frame's size.
void FinishDecode(CGamePic& pic) {
  if (pic.frameRecord.canvasWidth == 0) pic.frameRecord.canvasWidth = pic.header->bmiHeader.biWidth;
  if (pic.frameRecord.canvasHeight == 0) pic.frameRecord.canvasHeight = AbsHeight(pic.header->bmiHeader.biHeight);
  pic.Fail(kPicOk);
}

}  // namespace

PixelBuffer CGamePic::DecodeEntry(int32_t formatId, uint32_t size, uint64_t offset, int32_t frame,
                                  uint32_t* frameCountOut, const RGBQUAD* palette) {
  const DecoderFn decoder = FindDecoder(formatId);
  if (decoder == nullptr) {
    FailNoDecoder(*this, formatId);
    return nullptr;
  }
  if (size == 0) {
    Fail(kPicEmptyEntry, "the entry holds no bytes");
    return nullptr;
  }
  if (!reader || !reader->file) {
    Fail(kPicReadFailed, "no file is open");
    return nullptr;
  }
  if (!limits::RangeFits(offset, size, reader->file->GetSize64())) {
    Fail(kPicReadFailed, "the entry reaches beyond the end of the file");
    return nullptr;
  }

  // The archive file system must outlive the window that names it.
  CFileSystem_Archive archive(reader.get());
  CRangedFile window(reader->file.get(), offset, size);
  window.owner = &archive;
  window.info = EntryInfo(*this);

  DecodedPixels pixels;
  const int result = RunDecoder(*this, decoder, formatId, window, size, pixels, frame, frameCountOut, palette);
  if (result == 0) return nullptr;
  if (result == kDecodedInPlace) {
    errorCode = kPicUnsupported;
    errorDetail = FailureDetail{DecoderName(formatId), "pixels left in place in a source that is not in memory"};
    return nullptr;
  }
  FinishDecode(*this);
  return std::move(pixels.buffer);
}

PixelBuffer CGamePic::DecodeEntryData(uint32_t entry, int32_t formatId, int32_t frame, uint32_t* frameCountOut,
                                      const RGBQUAD* palette) {
  if (!reader || entry >= reader->GetEntryCount() || reader->IsEntryEmpty(entry)) {
    Fail(kPicEmptyEntry, "the entry is missing or holds no bytes");
    return nullptr;
  }
  // Decided on the directory's word, before a byte is read.
  if (reader->EntryUnpackedSize(entry) > limits::kMaxDecodedEntry) {
    Fail(kPicTooLarge, "the entry unpacks to more than 20 MiB");
    return nullptr;
  }
  if (FindDecoder(formatId) == nullptr) {
    FailNoDecoder(*this, formatId);
    return nullptr;
  }

  // The reader stops at 20 MiB as well: an entry whose decoder sizes its
  // own output is refused as soon as it proves larger.
  ClearFailure();
  EntryData data = ReadEntryToMemory(*reader, entry, limits::kMaxDecodedEntry);
  if (!data) {
    Fail(data.tooLarge ? kPicTooLarge : kPicReadFailed);
    errorDetail = LastFailure();
    if (errorDetail.empty()) errorDetail.what = "the entry could not be read";
    return nullptr;
  }
  return DecodeBuffer(std::move(data.data), data.length, formatId, frame, frameCountOut, palette);
}

PixelBuffer CGamePic::DecodeBuffer(PixelBuffer buffer, uint32_t size, int32_t formatId, int32_t frame,
                                   uint32_t* frameCountOut, const RGBQUAD* palette) {
  if (size == 0 || buffer == nullptr) {
    Fail(kPicEmptyEntry, "the entry holds no bytes");
    return nullptr;
  }
  const DecoderFn decoder = FindDecoder(formatId);
  if (decoder == nullptr) {
    FailNoDecoder(*this, formatId);
    return nullptr;
  }

  std::optional<CFileSystem_Archive> archive;
  if (reader) archive.emplace(reader.get());
  DecodedPixels pixels;
  int result = 0;
  {
    CReadOnlyMemoryFile memory(buffer.get(), size, false);
    memory.owner = archive ? &*archive : nullptr;
    memory.info = EntryInfo(*this);
    result = RunDecoder(*this, decoder, formatId, memory, size, pixels, frame, frameCountOut, palette);
  }
  if (result == 0) return nullptr;

  PixelBuffer out;
  if (result == kDecodedInPlace) {
    const uint64_t start = pixels.inPlaceStart;
    if (start > size) {
      errorCode = kPicUnsupported;
      errorDetail = FailureDetail{DecoderName(formatId), "in-place pixels start beyond the end of the data"};
      return nullptr;
    }
    // The pixels run from `start` to the end of the input; they move to its
    // front and the input buffer itself becomes the frame's buffer.
    std::memmove(buffer.get(), buffer.get() + start, size - start);
    out = std::move(buffer);
  } else {
    out = std::move(pixels.buffer);
  }
  FinishDecode(*this);
  return out;
}

}  // namespace zentrova
