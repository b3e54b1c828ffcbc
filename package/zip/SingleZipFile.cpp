/*
 * Opens the path as a ZIP archive inside a nested scope, so the archive is closed before the
 * unwrapped bytes become this reader's file. Only an archive with exactly one readable entry is
 * accepted. On success the entry's buffer moves into a memory file named by the path.
 */
#include "package/zip/SingleZipFile.h"

#include <memory>
#include <string>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "package/zip/ZipFile.h"

namespace zentrova {

bool CSingleZipFile_Mem::Open(const char* path, uint32_t flags) {
  // Closes first, so any failing path below leaves the reader closed and not holding an earlier
  // file.
  Close();
  EntryData entry;
  {
    CZipFile archive;
    // The inner archive reads through the same file system as this reader.
    archive.fileSystem = fileSystem;
    if (!archive.Open(path, flags)) return false;
    if (archive.GetEntryCount() != 1) {
      ReportFailure("ZIP", "archive holds " + std::to_string(archive.GetEntryCount()) + " entries, not exactly one");
      return false;
    }
    entry = ReadEntryToMemory(archive, 0, maxUnwrappedLength);
  }
  if (!entry) {
    ReportFailure("ZIP", "the single entry of the archive cannot be read");
    return false;
  }
  // The entry gives up its buffer here, and the memory file takes it over together with the
  // entry's length.
  auto memory = std::make_unique<CMemoryFile>(entry.data.release(), entry.length, true);
  memory->owner = fileSystem != nullptr ? fileSystem : &DefaultFileSystem();
  memory->info = std::make_unique<CFileInfo_Default>(path);
  file = std::move(memory);
  return true;
}

}  // namespace zentrova
