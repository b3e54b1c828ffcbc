// Folder listing, path queries and whole-file operations on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zentrova::platform {

struct DirEntry {
  std::string name;  // name inside the folder, as stored on disk
  bool isDirectory = false;
  uint64_t size = 0;  // 0 for folders
};

// Entries of a folder (no "." or ".."), in no particular order.
std::vector<DirEntry> ListDirectory(const std::string& folder, std::error_code& error);

bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
std::optional<uint64_t> FileSize(const std::string& path);
// Last modification time of a regular file in nanoseconds since the epoch;
// nothing for a missing file or a folder.
std::optional<int64_t> FileModifiedTime(const std::string& path);
bool CreateDirectories(const std::string& path, std::error_code& error);
bool RemoveFile(const std::string& path);
// Renames over an existing target atomically (same file system).
bool RenameReplace(const std::string& from, const std::string& to, std::error_code& error);
// A unique, not yet existing file name in the folder of `near`, for staged writes.
std::string TemporarySibling(const std::string& near);
// A fresh folder for scratch files under the system's temporary folder.
std::string MakeTemporaryFolder(std::string_view prefix);
bool RemoveAll(const std::string& path);
bool IsWritableFolder(const std::string& folder);

// Native separator conversion: "DATA\\Map\\x.mkf" -> "DATA/Map/x.mkf".
// Only 0x5C bytes are touched; the strings are UTF-8, so no multi-byte
// character contains one.
std::string ToNativeSeparators(std::string_view path);
// Joins a folder and a relative path with one native separator.
std::string JoinPath(std::string_view folder, std::string_view relative);
// Last component of a path (after the last '/' or '\\').
std::string_view BaseName(std::string_view path);

// `count` letters drawn at random from `alphabet` (not empty), for
// temporary names.
std::string RandomLetters(size_t count, std::string_view alphabet);

// A UTF-8 name cut to at most `limit` bytes without splitting a multi-byte
// character (continuation bytes are 10xxxxxx).
std::string_view ShortenUtf8(std::string_view name, size_t limit);

}  // namespace zentrova::platform
