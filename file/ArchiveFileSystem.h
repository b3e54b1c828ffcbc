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
  // Opens an entry by index with the same rules.
  std::unique_ptr<CAbstractFile> OpenEntry(uint32_t index);
  CFileBase* package() const { return package_; }

 private:
  CFileBase* package_;
};

}  // namespace zentrova
