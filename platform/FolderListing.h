// Folder listing for walks over large folder trees.
//
// ListDirectory (FileSystemOps.h) also sizes every file, which costs one
// stat per entry. A walk that only needs names and kinds reads the kinds
// from the folder itself (the directory entry type that the usual Linux file
// systems record) and pays a stat only for links and for entries whose kind
// the file system does not record. Each listing also carries the folder's
// identity (device and inode), so a walk can tell that a link has led it
// back into a folder it has already been in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace zentrova::platform {

struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;

  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct FolderIdentityHash {
  size_t operator()(const FolderIdentity& id) const noexcept {
    return static_cast<size_t>(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

struct FolderItem {
  std::string name;  // as stored on disk
  bool isDirectory = false;
};

// Replaces `items` with the entries of `folder` (no "." or ".."), in no
// particular order. A symbolic link counts as what it points to; a broken
// link counts as a file. False, with the reason in `error`, when the folder
// cannot be opened as a folder.
bool ListFolder(const std::string& folder, std::vector<FolderItem>& items, FolderIdentity& identity,
                std::error_code& error);

}  // namespace zentrova::platform
