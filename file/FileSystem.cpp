#include "file/FileSystem.h"

#include <optional>
#include <string>
#include <system_error>

#include "file/DiskFile.h"
#include "platform/NativeFile.h"
#include "platform/PathResolver.h"

namespace zentrova {

// Names come from game tables and settings written on Windows: either
// separator is accepted, and an existing file is found whatever the letter
// case of its path. A created file keeps the case of its name as given
// (folders that exist are still resolved without regard to case). The
// sharing modes of the Windows API have no POSIX counterpart: positional
// I/O lets any number of handles read and write the same file.
std::unique_ptr<CAbstractFile> CFileSystem_Windows::OpenFile(const char* name, uint32_t flags) {
  if (name == nullptr) return nullptr;
  platform::Access access;
  switch (flags & FSO_ACCESS_MASK) {
    case FSO_READ:
      access = platform::Access::Read;
      break;
    case FSO_WRITE:
      access = platform::Access::Write;
      break;
    case FSO_READWRITE:
      access = platform::Access::ReadWrite;
      break;
    default:
      return nullptr;
  }
  if (*name == '\0') return nullptr;

  std::string path;
  platform::Disposition disposition = platform::Disposition::OpenExisting;
  if ((flags & FSO_CREATE) != 0) {
    disposition =
        (flags & FSO_OPENALWAYS) != 0 ? platform::Disposition::OpenOrCreate : platform::Disposition::CreateTruncate;
    path = platform::ResolveForCreate(name);
  } else {
    std::optional<std::string> resolved = platform::ResolveExisting(name);
    if (!resolved) return nullptr;
    path = std::move(*resolved);
  }

  std::error_code error;
  std::unique_ptr<platform::NativeFile> handle = platform::NativeFile::Open(path, access, disposition, error);
  if (handle == nullptr) return nullptr;
  auto file = std::make_unique<CDiskFile_Windows>(std::move(handle));
  file->owner = this;
  file->info = std::make_unique<CFileInfo_Default>(name);
  return file;
}

CFileSystem& DefaultFileSystem() {
  static CFileSystem_Windows instance;
  return instance;
}

}  // namespace zentrova
