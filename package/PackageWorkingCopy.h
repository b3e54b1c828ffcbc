// A working copy of a package file for saves that must never lose data.
//
// Begin copies the package file next to itself (same folder, same
// permission bits) and hands the copy to the reader in place of the
// original, so every write of the save (moves, new entry bytes, the
// directory) lands in the copy. Commit flushes the copy and renames it over
// the original; Abandon (also run by the destructor when neither was
// called) deletes the copy and gives the reader its original file back.
// Until Commit's rename the original is never written.
#pragma once

#include <memory>
#include <string>

#include "file/AbstractFile.h"
#include "package/FileBase.h"

namespace zentrova {

class PackageWorkingCopy {
 public:
  explicit PackageWorkingCopy(CFileBase& reader);
  ~PackageWorkingCopy();
  PackageWorkingCopy(const PackageWorkingCopy&) = delete;
  PackageWorkingCopy& operator=(const PackageWorkingCopy&) = delete;

  // False (nothing changed) when the reader has no open disk file or the
  // copy cannot be made and opened for writing through the reader's file
  // system.
  bool Begin();
  // Declares that the reader's in-memory directory may change from now on
  // (a relayout is about to commit its layout): Abandon then has the reader
  // parse the original file again.
  void MarkDirectoryChanging() { directoryChanging_ = true; }
  // Replaces the original by the copy and reopens it in the reader. False
  // (after abandoning) when the copy cannot be flushed or renamed.
  bool Commit();
  void Abandon();

  bool active() const { return active_; }
  // The file the save replaces (symbolic links resolved).
  const std::string& originalPath() const { return originalPath_; }

 private:
  void RestoreReader();

  CFileBase& reader_;
  std::unique_ptr<CAbstractFile> original_;
  std::string openName_;      // the name the reader opened the package by
  std::string originalPath_;  // native path of the package file
  std::string copyPath_;
  bool active_ = false;
  bool directoryChanging_ = false;
};

}  // namespace zentrova
