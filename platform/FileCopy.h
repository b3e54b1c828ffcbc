// Whole-file copies and durability helpers for staged saves: a package is
// rewritten on a copy next to it, which then replaces the original by a
// rename, so that a failure at any point leaves the original untouched.
#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace zentrova::platform {

// Copies `from` to the new file `to` (which must not exist yet) with the
// permission bits of `from`. On failure the partial copy is removed.
bool CopyFileWithPermissions(const std::string& from, const std::string& to, std::error_code& error);

// Flushes a file's data, or a folder's entries (after a rename), to the
// storage device.
bool SyncFile(const std::string& path, std::error_code& error);
bool SyncFolder(const std::string& folder, std::error_code& error);

// The absolute path of an existing file with every symbolic link resolved,
// so that a rename replaces the file a link points to, not the link.
std::optional<std::string> CanonicalPath(const std::string& path);

}  // namespace zentrova::platform
