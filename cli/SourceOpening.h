// Opening a file as a picture source of a type, the way the program's tree
// does when an item is selected: through the picture holder, which creates
// the type's source, opens the file, finds its support file and
// initialises it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/Output.h"
#include "registry/PictureHolder.h"

namespace zentrova::cli {

struct OpenedSource {
  std::unique_ptr<CPictureHolder> holder;  // null when nothing opened
  uint32_t pictureCount = 0;
  std::string absolutePath;

  CGamePic* source() const { return holder ? holder->source.get() : nullptr; }
};

// What to do with a file that opens but holds no picture.
enum class EmptySource : uint8_t {
  Refuse,  // report it like a file that does not open
  Keep,    // return it, with a picture count of 0 (a listing shows why)
};

// FILE is an item text: a path relative to `gameFolder` ('\' or '/'
// separators, letter case resolved on disk) or an absolute path. Without a
// game folder, relative paths start at the current folder. Null holder (and
// "cannot open FILE: <why>" reported on stderr) when the type has no class
// or the file does not open as one.
OpenedSource OpenPictureSource(const std::string& itemText, int32_t typeId, const std::string& gameFolder,
                               const GlobalOptions& global, EmptySource empty = EmptySource::Refuse);

// Why the holder's last OpenItem gave no pictures, in a few words ("no
// such file", "the package holds no pictures (...)"). The detail behind it
// is left as the thread's failure detail, for --verbose.
std::string WhyNotOpened(CPictureHolder& holder, const std::string& absolutePath);

// The package reader behind a package-backed source, or null for a source
// of a single picture file.
CFileBase* PackageReaderOf(CGamePic& source);

struct OpenedPackage {
  std::unique_ptr<CPictureHolder> holder;  // null when nothing opened
  CFileBase* reader = nullptr;             // the open package reader
  std::string absolutePath;

  CGamePic* source() const { return holder ? holder->source.get() : nullptr; }
};

// Opens FILE like OpenPictureSource, for its package reader: a package
// without any picture entry opens too, and so does any source whose reader
// is a package reader (IsPackageReader). Null holder (and the reason
// reported) when the type is not a package type or the file does not open.
OpenedPackage OpenPackageFile(const std::string& itemText, int32_t typeId, const std::string& gameFolder,
                              const GlobalOptions& global);

// A folder given on the command line as a native absolute path (relative
// ones start at the current folder), created when missing. Empty (and the
// reason reported) when it cannot be created.
std::string PrepareOutputFolder(const std::string& folder, const GlobalOptions& global);

}  // namespace zentrova::cli
