#include "package/PackageWorkingCopy.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "platform/FileCopy.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"

namespace zentrova {
namespace {

constexpr const char* kFormat = "package save";

CFileSystem& FileSystemOf(CFileBase& reader) {
  return reader.fileSystem != nullptr ? *reader.fileSystem : DefaultFileSystem();
}

// The working copies active on this thread. A save runs on one thread
// from Begin to Commit or Abandon, so no other thread needs to see them.
thread_local std::vector<PackageWorkingCopy*> activeCopies;

// Opens for writing where possible (a later save needs it), else for reading.
std::unique_ptr<CAbstractFile> OpenAgain(CFileSystem& system, const std::string& name) {
  std::unique_ptr<CAbstractFile> file = system.OpenFile(name.c_str(), FSO_READWRITE);
  if (file == nullptr) file = system.OpenFile(name.c_str(), FSO_READ);
  return file;
}

}  // namespace

PackageWorkingCopy::PackageWorkingCopy(CFileBase& reader) : reader_(reader) {}

PackageWorkingCopy::~PackageWorkingCopy() {
  if (active_) Abandon();
  Unregister();
}

PackageWorkingCopy* PackageWorkingCopy::ActiveFor(const CFileBase& reader) {
  for (auto it = activeCopies.rbegin(); it != activeCopies.rend(); ++it) {
    if (&(*it)->reader_ == &reader && (*it)->active_) return *it;
  }
  return nullptr;
}

void PackageWorkingCopy::Register() {
  if (std::find(activeCopies.begin(), activeCopies.end(), this) == activeCopies.end()) activeCopies.push_back(this);
}

void PackageWorkingCopy::Unregister() {
  activeCopies.erase(std::remove(activeCopies.begin(), activeCopies.end(), this), activeCopies.end());
}

bool PackageWorkingCopy::Begin() {
  if (active_ || !reader_.IsOpen() || reader_.file->info == nullptr || reader_.file->info->GetName() == nullptr) {
    return false;
  }
  openName_ = reader_.file->info->GetName();
  std::optional<std::string> resolved = platform::ResolveExisting(openName_);
  std::optional<std::string> canonical = resolved ? platform::CanonicalPath(*resolved) : std::nullopt;
  if (!canonical || !platform::IsRegularFile(*canonical)) {
    ReportFailure(kFormat, "the package is not a file on disk");
    return false;
  }
  originalPath_ = *canonical;
  copyPath_ = platform::TemporarySibling(originalPath_);
  std::error_code error;
  if (!platform::CopyFileWithPermissions(originalPath_, copyPath_, error)) {
    ReportFailure(kFormat, "cannot copy the package file next to itself");
    return false;
  }
  std::unique_ptr<CAbstractFile> copy = FileSystemOf(reader_).OpenFile(copyPath_.c_str(), FSO_READWRITE);
  if (copy == nullptr || copy->GetSize64() != reader_.file->GetSize64()) {
    ReportFailure(kFormat, "cannot open the working copy of the package");
    copy.reset();
    platform::RemoveFile(copyPath_);
    return false;
  }
  // Anything asking the reader for its file's name still sees the package's.
  originalInfo_ = reader_.file->info->Clone();
  copy->info = originalInfo_->Clone();
  original_ = std::move(reader_.file);
  reader_.file = std::move(copy);
  active_ = true;
  directoryChanging_ = false;
  relayout_ = RelayoutOutcome::None;
  Register();
  return true;
}

bool PackageWorkingCopy::ReopenReader() {
  if (!active_) return false;
  directoryChanging_ = true;
  if (!reader_.Open(copyPath_.c_str(), FSO_READWRITE)) {
    ReportFailure(kFormat, "the reader cannot open the rewritten package");
    return false;
  }
  if (originalInfo_ != nullptr) reader_.file->info = originalInfo_->Clone();
  return true;
}

void PackageWorkingCopy::RestoreReader() {
  reader_.file = std::move(original_);
  if (!directoryChanging_) return;
  // The in-memory directory may describe the copy now: read the untouched
  // original again.
  if (!reader_.Open(openName_.c_str(), FSO_READWRITE) && !reader_.Open(openName_.c_str(), FSO_READ)) {
    ReportFailure(kFormat, "cannot reopen the package after a failed save");
  }
}

void PackageWorkingCopy::Abandon() {
  if (!active_) return;
  active_ = false;
  Unregister();
  reader_.file.reset();  // closes the copy
  platform::RemoveFile(copyPath_);
  RestoreReader();
}

bool PackageWorkingCopy::Commit() {
  if (!active_) return false;
  // The reader's last word on the copy (checksums of the new entry bytes).
  auto* finisher = dynamic_cast<ChangedEntriesFinisher*>(&reader_);
  if (finisher != nullptr && !finisher->FinishChangedEntries()) {
    ReportFailure(kFormat, "the reader could not complete its directory for the new entry bytes");
    Abandon();
    return false;
  }
  Unregister();
  reader_.file.reset();  // closes the copy before it is flushed and renamed
  std::error_code error;
  if (!platform::SyncFile(copyPath_, error)) {
    ReportFailure(kFormat, "cannot flush the working copy");
    active_ = true;
    Abandon();
    return false;
  }
  if (!platform::RenameReplace(copyPath_, originalPath_, error)) {
    ReportFailure(kFormat, "cannot replace the package by its working copy");
    active_ = true;
    Abandon();
    return false;
  }
  active_ = false;
  std::string_view base = platform::BaseName(originalPath_);
  platform::SyncFolder(originalPath_.substr(0, originalPath_.size() - base.size()), error);

  // The old handle names the replaced file; the reader continues on the
  // new one, whose directory CommitLayout already holds in memory.
  original_.reset();
  reader_.file = OpenAgain(FileSystemOf(reader_), openName_);
  if (reader_.file == nullptr) {
    ReportFailure(kFormat, "the package was saved but cannot be opened again");
    reader_.Close();
  }
  return true;
}

}  // namespace zentrova
