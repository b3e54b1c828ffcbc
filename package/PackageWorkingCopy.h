// A working copy of a package file for saves that must never lose data.
//
// Begin copies the package file next to itself (same folder, same
// permission bits) and hands the copy to the reader in place of the
// original, so every write of the save (moves, new entry bytes, the
// directory) lands in the copy. Commit flushes the copy and renames it over
// the original; Abandon (also run by the destructor when neither was
// called) deletes the copy and gives the reader its original file back.
// Until Commit's rename the original is never written.
//
// While a copy is active its reader is registered (per thread, as a save
// runs on one thread from start to end): the relayout lays a package on
// disk out only on an active working copy (Relayout.h), verifies the
// directory the reader wrote by reopening the copy, and leaves its outcome
// here for the save to report.
#pragma once

#include <memory>
#include <string>

#include "file/AbstractFile.h"
#include "package/FileBase.h"

namespace zentrova {

// What the last relayout on a working copy came to.
enum class RelayoutOutcome : uint8_t {
  None,               // no relayout ran
  Done,               // laid out, directory rewritten and verified
  NothingLaidOut,     // no change named an entry the relayout lays out
  Refused,            // the plan was refused (overlap, past the file, offset limit); nothing written
  NoDirectoryWriter,  // the reader keeps the base CommitLayout: it cannot rewrite its directory
  Unverified,         // the rewritten directory, read afresh, differs from the plan
  Failed,             // a move, a size change or the directory rewrite failed
};

// A reader whose directory depends on the bytes of the replaced entries
// (a checksum of their data) implements this as well: Commit asks it to
// complete its directory on the copy, after the new bytes were written and
// before the copy replaces the package; a failure abandons the save. The
// reader keeps its list of replaced entries when the copy is reopened.
class ChangedEntriesFinisher {
 public:
  virtual ~ChangedEntriesFinisher() = default;
  virtual bool FinishChangedEntries() = 0;
};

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
  // Opens the copy afresh in the reader, so that its directory is parsed
  // from the copy's bytes; the reader's file keeps the package's name.
  // False (the reader then has no open file) when the reader refuses it.
  bool ReopenReader();
  // Lets a ChangedEntriesFinisher reader finish its directory, then
  // replaces the original by the copy and reopens it in the reader. False
  // (after abandoning) when the reader fails or the copy cannot be flushed
  // or renamed.
  bool Commit();
  void Abandon();

  bool active() const { return active_; }
  // The file the save replaces (symbolic links resolved).
  const std::string& originalPath() const { return originalPath_; }

  void NoteRelayout(RelayoutOutcome outcome) { relayout_ = outcome; }
  RelayoutOutcome relayout() const { return relayout_; }

  // The active working copy of this reader on the calling thread, or null.
  static PackageWorkingCopy* ActiveFor(const CFileBase& reader);

 private:
  void RestoreReader();
  void Register();
  void Unregister();

  CFileBase& reader_;
  std::unique_ptr<CAbstractFile> original_;
  std::unique_ptr<CFileInfo> originalInfo_;  // the package's name, for the reopened copy
  std::string openName_;                     // the name the reader opened the package by
  std::string originalPath_;                 // native path of the package file
  std::string copyPath_;
  bool active_ = false;
  bool directoryChanging_ = false;
  RelayoutOutcome relayout_ = RelayoutOutcome::None;
};

}  // namespace zentrova
