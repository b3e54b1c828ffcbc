/*
 * Shows every package entry as a picture whose format is found from its bytes at each load rather
 * than from its name. LoadPicture takes a probe, either the first bytes of a plain entry read from
 * the package file or the whole decoded data of a packed or enciphered entry, passes it to
 * DetectFormat, records the result in formatIds and probed, then decodes from memory or from the
 * file. Import is limited to entries that StoresRawRows accepts and that are stored plainly;
 * CommitImports uses each import's picture number directly as its entry index.
 */
#include "package/PackageFilePicSpe.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codecs/Sniff.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "package/Relayout.h"
#include "picture/CodecTable.h"

namespace zentrova {

namespace {

constexpr uint32_t kDefaultProbeSize = 24;

// Bink video files begin "BIKi" or "BIKh"; a shorter probe is not trusted.
bool IsBinkVideo(const uint8_t* bytes, size_t count) {
  // Only four bytes are compared, yet a probe of fewer than eight bytes never counts as Bink.
  return count > 7 && (std::memcmp(bytes, "BIKi", 4) == 0 || std::memcmp(bytes, "BIKh", 4) == 0);
}

}  // namespace

int32_t DetectStandardFormat(const uint8_t* bytes, size_t count) {
  if (bytes == nullptr || count == 0) return kFormatUnknown;
  // Image magics win over sound magics, and both over Bink.
  int32_t id = SniffImage(bytes, count);
  if (id != kFormatUnknown) return id;
  id = SniffSound(bytes, count);
  if (id != kFormatUnknown) return id;
  return IsBinkVideo(bytes, count) ? kFormatBink : kFormatUnknown;
}

uint32_t CPackageFilePicSpe::GetProbeSize() { return kDefaultProbeSize; }

int32_t CPackageFilePicSpe::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectStandardFormat(bytes, count);
}

int CPackageFilePicSpe::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  const uint32_t count = reader ? reader->GetEntryCount() : 0;
  // Folders and excluded entries are still pictures here; LoadPicture refuses them.
  formatIds.assign(count, kFormatUnknown);
  probed.assign(count, 0);
  pictureCount = count;
  return 1;
}

PixelBuffer CPackageFilePicSpe::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount || !reader || picture >= formatIds.size()) return nullptr;
  // Picture and entry numbers are the same in this source.
  const uint32_t entry = picture;
  BeginPicture(picture, frame, static_cast<int32_t>(entry));

  if (reader->EntryExcluded(entry) || reader->EntryDirectory(entry)) {
    Fail(kPicNotPicture, "the entry is a folder or excluded from the package");
    return nullptr;
  }
  // Decided on the directory alone, before a byte of the package is read.
  if (reader->IsEntryEmpty(entry)) {
    Fail(kPicEmptyEntry, "the entry holds no bytes");
    return nullptr;
  }

  // Packed or enciphered: the whole decoded entry is the probe and is
  // decoded from memory. Plain: the first bytes are the probe and the
  // decoder reads the entry from the package file.
  EntryData data;
  std::vector<uint8_t> head;
  const uint8_t* probe = nullptr;
  uint32_t probeLength = 0;
  uint32_t entrySize = 0;
  const uint32_t storedSize = reader->EntrySize(entry);
  const uint64_t offset = reader->EntryOffset(entry);

  if (reader->EntryCompressed(entry) || reader->EntryCipherMode(entry) != kCipherNone) {
    // The directory's unpacked size is checked first, so an oversized entry is refused without
    // reading it.
    if (reader->EntryUnpackedSize(entry) > limits::kMaxDecodedEntry) {
      Fail(kPicTooLarge, "the entry unpacks to more than 20 MiB");
      return nullptr;
    }
    // Cleared so that LastFailure below reports only this read.
    ClearFailure();
    data = ReadEntryToMemory(*reader, entry, limits::kMaxDecodedEntry);
    if (!data) {
      Fail(data.tooLarge ? kPicTooLarge : kPicReadFailed);
      errorDetail = LastFailure();
      if (errorDetail.empty()) errorDetail.what = "the entry could not be read";
      return nullptr;
    }
    probe = data.data.get();
    probeLength = data.length;
    entrySize = data.length;
  } else {
    // A plain entry shorter than the probe size gives a shorter probe, its whole stored data.
    probeLength = std::min(storedSize, GetProbeSize());
    CAbstractFile* file = reader->file.get();
    // The probe's range must lie inside the package file before anything is read.
    if (file == nullptr || !limits::RangeFits(offset, probeLength, file->GetSize64())) {
      Fail(kPicReadFailed, "the entry begins beyond the end of the package file");
      return nullptr;
    }
    head.resize(probeLength);
    // A probe of length 0 skips the read and leaves head empty.
    if (probeLength != 0 && !TryReadExactAt(*file, offset, head.data(), probeLength)) {
      Fail(kPicReadFailed, "the entry's first bytes could not be read");
      return nullptr;
    }
    probe = head.data();
    entrySize = storedSize;
  }

  const int32_t id = DetectFormat(entry, probe, probeLength, entrySize);
  // Written before the unknown check, so a failed detection is also recorded and marked as probed.
  formatIds[entry] = id;
  probed[entry] = 1;
  if (id == kFormatUnknown) {
    Fail(kPicUnsupported, "the entry's first bytes match no known format");
    return nullptr;
  }

  RGBQUAD paletteBuffer[256];
  const RGBQUAD* palette = GetExternalPalette(picture, paletteBuffer) ? paletteBuffer : nullptr;
  // Data read into memory are decoded from that buffer, whose ownership moves to the decoder; a
  // plain entry is decoded from its place in the package file.
  if (data) return DecodeBuffer(std::move(data.data), data.length, id, frame, &frameCount, palette);
  return DecodeEntry(id, storedSize, offset, frame, &frameCount, palette);
}

bool CPackageFilePicSpe::StoresRawRows(uint32_t) { return false; }

bool CPackageFilePicSpe::CheckImport(const FrameHeader& image, const ImportEntry& entry) {
  const auto picture = static_cast<uint32_t>(entry.picture);
  if (!StoresRawRows(picture)) {
    Fail(kPicImportNotSupported, "entries of this kind keep their pictures in a form an import cannot write");
    return false;
  }
  // The entry number is checked against the reader's count because this source maps picture to
  // entry without its own list.
  if (!reader || picture >= reader->GetEntryCount() || reader->EntryCompressed(picture) ||
      reader->EntryCipherMode(picture) != kCipherNone) {
    Fail(kPicImportNotSupported, "a packed or enciphered entry cannot take raw pixel rows");
    return false;
  }
  return CGamePic::CheckImport(image, entry);
}

bool CPackageFilePicSpe::WriteImport(const uint8_t* pixels, const FrameHeader& image, const ImportEntry& entry) {
  if (!StoresRawRows(static_cast<uint32_t>(entry.picture))) {
    Fail(kPicImportNotSupported, "entries of this kind keep their pictures in a form an import cannot write");
    return false;
  }
  return CGamePic::WriteImport(pixels, image, entry);
}

bool CPackageFilePicSpe::CommitImports() {
  if (!reader) {
    Fail(kPicUnknownError, "no package is open");
    return false;
  }
  std::vector<EntryChange> changes;
  for (const ImportEntry& import : pendingImports) {
    // The picture number serves as the entry index; negative sizes are clamped to 0.
    changes.push_back({static_cast<uint32_t>(import.picture), static_cast<uint32_t>(std::max(import.storedSize, 0)),
                       static_cast<uint32_t>(std::max(import.size, 0))});
  }
  return RelayoutPackage(*reader, changes);
}

bool CPackageFilePicSpe::SaveImports() { return SaveImportsThroughWorkingCopy(); }

}  // namespace zentrova
