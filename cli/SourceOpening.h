// Opening a file as a picture source of a type, the way the program's tree
// does when an item is selected: create the type's source, open the file,
// initialise it without a support file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/Output.h"
#include "picture/GamePic.h"

namespace zentrova::cli {

struct OpenedSource {
  std::unique_ptr<CGamePic> source;
  uint32_t pictureCount = 0;
  std::string absolutePath;
};

// Null source (and the reason reported on stderr) when the type has no
// class or the file does not open as one.
OpenedSource OpenPictureSource(const std::string& path, int32_t typeId, const GlobalOptions& global);

// The package reader behind a package-backed source, or null for a source
// of a single picture file.
CFileBase* PackageReaderOf(CGamePic& source);

}  // namespace zentrova::cli
