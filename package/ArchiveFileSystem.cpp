/*
 * Serves package entries to code that reads files. GetName asks the package for the entry's name
 * on each call. OpenFile turns a name into an index and passes it to OpenEntry. OpenEntry gives
 * back either a window over the package file or a decoded copy in memory. Each returned file is
 * tagged with this file system as its owner and with an info object holding the package and index.
 */
#include "package/ArchiveFileSystem.h"

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "package/FileBase.h"

namespace zentrova {

const char* CFileInfo_FileBase::GetName() const {
  // The index is checked on every call, so an index past the current entry count gives null.
  if (package_ == nullptr || index_ >= package_->GetEntryCount()) return nullptr;
  return package_->GetEntryName(index_);
}

std::unique_ptr<CAbstractFile> CFileSystem_Archive::OpenFile(const char* name, uint32_t flags) {
  if (name == nullptr || package_ == nullptr) return nullptr;
  uint32_t index = package_->FindEntry(name);
  if (index == kNoEntry) return nullptr;
  // Entries are read-only.
  if (flags != 0) return nullptr;
  return OpenEntry(index);
}

std::unique_ptr<CAbstractFile> CFileSystem_Archive::OpenEntry(uint32_t index) {
  if (package_ == nullptr || package_->file == nullptr) return nullptr;
  if (index >= package_->GetEntryCount() || package_->IsEntryExcluded(index)) return nullptr;

  std::unique_ptr<CAbstractFile> result;
  if (!package_->IsEntryCompressed(index) && package_->GetEntryCipherMode(index) == kCipherNone) {
    // A window onto the package file: nothing is copied.
    uint64_t offset = package_->GetEntryOffset(index);
    uint64_t length = package_->GetEntryUnpackedSize(index);
    // The window must end inside the package file, so a directory claiming more bytes than the
    // file holds is refused here.
    if (!limits::RangeFits(offset, length, package_->file->GetSize64())) {
      ReportFailureAt("package", offset, "entry lies beyond end of package file");
      return nullptr;
    }
    result = std::make_unique<CRangedFile>(package_->file.get(), offset, length);
  } else {
    // Decoding is capped by maxEntryLength; an empty result means the entry could not be decoded.
    EntryData entry = ReadEntryToMemory(*package_, index, maxEntryLength);
    if (!entry) return nullptr;
    result = std::make_unique<CReadOnlyMemoryFile>(std::move(entry.data), entry.length);
  }
  // Both kinds of result get the same owner and info, so callers can trace either one back to its
  // package and index.
  result->owner = this;
  result->info = std::make_unique<CFileInfo_FileBase>(package_, index);
  return result;
}

}  // namespace zentrova
