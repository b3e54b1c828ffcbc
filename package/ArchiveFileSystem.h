// Opens the entries of an already opened package by entry name, as files of
// their own. Plain entries become ranged windows onto the package file;
// packed or enciphered entries are decoded into read-only memory files.
// The archive file system must not outlive its package, and a file opened
// through it must be destroyed before the package is closed or reopened.
#pragma once

#include <cstdint>
#include <memory>

#include "file/FileSystem.h"

namespace zentrova {

class CFileBase;

class CFileInfo_FileBase : public CFileInfo {
 public:
  CFileInfo_FileBase(CFileBase* package, uint32_t index) : package_(package), index_(index) {}
  // The package's name of the entry, or null (index out of range, or a
  // nameless package).
  const char* GetName() const override;
  std::unique_ptr<CFileInfo> Clone() const override { return std::make_unique<CFileInfo_FileBase>(package_, index_); }
  CFileBase* package() const { return package_; }
  uint32_t index() const { return index_; }

 private:
  CFileBase* package_;
  uint32_t index_;
};

class CFileSystem_Archive : public CFileSystem {
 public:
  explicit CFileSystem_Archive(CFileBase* package) : package_(package) {}
  // Looks the name up with the package's FindEntry (case-insensitive); any
  // flags other than 0 give null (entries are read-only).
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override;
  // Opens an entry by index with the same rules: null for an index beyond
  // the package's entries or an excluded entry; a plain entry (neither
  // compressed nor ciphered) becomes a ranged file over the package's own
  // file (base = entry offset, length = unpacked size, which must lie
  // inside the package file); any other entry is decoded into a read-only
  // memory file owning the block (null when decoding yields nothing).
  std::unique_ptr<CAbstractFile> OpenEntry(uint32_t index);
  CFileBase* package() const { return package_; }

  // Largest entry decoded into memory (the declared unpacked size is
  // checked before anything is allocated). Plain entries are windows and
  // are not limited.
  uint64_t maxEntryLength = UINT32_MAX;

 private:
  CFileBase* package_;
};

}  // namespace zentrova
