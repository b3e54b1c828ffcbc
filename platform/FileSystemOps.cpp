// Folder and path operations over POSIX calls and std::filesystem. Every
// std::filesystem call uses its error_code form so that nothing throws.
#include "platform/FileSystemOps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace zentrova::platform {
namespace {

namespace fs = std::filesystem;

// An empty path is refused before stat. stat follows symbolic links, so a link reports its target
// and a broken link reports nothing.
bool StatPath(const std::string& path, struct stat& info) { return !path.empty() && ::stat(path.c_str(), &info) == 0; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Letters for temporary names: portable, and safe on case-folding volumes
// because uniqueness is checked on disk anyway.
constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

// The generator is seeded once per thread from two random_device draws mixed with the process id.
// With the 62 letters of kNameLetters each pick is an index from 0 to 61.
std::string RandomLetters(size_t count, std::string_view alphabet) {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^ static_cast<uint64_t>(::getpid());
  }()};
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string letters(count, 'x');
  for (char& c : letters) c = alphabet[pick(generator)];
  return letters;
}

// Steps back over continuation bytes: with limit 3 and "ab" followed by a three-byte character,
// name[3] is a continuation byte and name[2] its lead, so the result is "ab".
std::string_view ShortenUtf8(std::string_view name, size_t limit) {
  if (name.size() <= limit) return name;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

std::vector<DirEntry> ListDirectory(const std::string& folder, std::error_code& error) {
  error.clear();
  std::vector<DirEntry> entries;
  fs::directory_iterator it(folder, error);
  if (error) return entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    DirEntry entry;
    entry.name = it->path().filename().string();
    // Broken links and entries that vanish meanwhile are listed as plain
    // files of size 0 rather than dropped.
    std::error_code entryError;
    // is_directory follows links, so a link to a folder is listed as a folder. A failed
    // is_regular_file or file_size leaves the size at 0.
    entry.isDirectory = it->is_directory(entryError);
    if (!entry.isDirectory && it->is_regular_file(entryError)) {
      uintmax_t size = it->file_size(entryError);
      entry.size = entryError ? 0 : static_cast<uint64_t>(size);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return StatPath(path, info);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return StatPath(path, info) && S_ISREG(info.st_mode);
}

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat info {};
  if (!StatPath(path, info) || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

std::optional<int64_t> FileModifiedTime(const std::string& path) {
  struct stat info {};
  if (!StatPath(path, info) || !S_ISREG(info.st_mode)) return std::nullopt;
  // Seconds times 10^9 plus the nanosecond part: 12 s and 500 ns give 12000000500.
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(info.st_mtim.tv_nsec);
}

bool CreateDirectories(const std::string& path, std::error_code& error) {
  error.clear();
  if (path.empty()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  fs::create_directories(path, error);
  if (error) return false;
  // The check afterwards makes a path already held by a file fail with not_a_directory.
  if (!IsDirectory(path)) {
    error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

// unlink removes a link itself rather than its target, and fails for a folder.
bool RemoveFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool RenameReplace(const std::string& from, const std::string& to, std::error_code& error) {
  error.clear();
  // POSIX rename replaces `to` in one step. Across file systems it fails with EXDEV and both files
  // stay as they were.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  return true;
}

// The name is at most 1 + 200 + 10 + 6 + 4 = 221 bytes. "/saves/a.mkf" yields
// "/saves/.a.mkf.zentrova-" followed by six letters and ".tmp". Without a separator in `near` the
// folder part is empty.
std::string TemporarySibling(const std::string& near) {
  std::string_view base = BaseName(near);
  std::string folder = near.substr(0, near.size() - base.size());
  // Leave room for the decoration within the usual 255-byte name limit.
  std::string stem = "." + std::string(ShortenUtf8(base, 200)) + ".zentrova-";
  std::string candidate;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    candidate = folder + stem + RandomLetters(6, kNameLetters) + ".tmp";
    struct stat info {};
    // Free, or the folder cannot be looked into (then the caller's open
    // fails and reports why): either way there is nothing better to try.
    if (::lstat(candidate.c_str(), &info) != 0) return candidate;
  }
  return candidate;
}

std::string MakeTemporaryFolder(std::string_view prefix) {
  std::string root = "/tmp";
  // TMPDIR is used only when it names an existing folder; otherwise /tmp.
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && IsDirectory(tmpdir)) root = tmpdir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string name(prefix);
  for (char& c : name) {
    if (IsSeparator(c)) c = '_';
  }
  // mkdtemp replaces the six X with letters and creates the folder. TMPDIR "/var/tmp/" and prefix
  // "zv/" give the pattern "/var/tmp/zv_XXXXXX". A failure returns an empty string.
  std::string pattern = root + "/" + name + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

bool RemoveAll(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  // remove_all removes a folder with its contents, and a missing path counts as success.
  fs::remove_all(path, error);
  return !error;
}

bool IsWritableFolder(const std::string& folder) { return IsDirectory(folder) && ::access(folder.c_str(), W_OK) == 0; }

std::string ToNativeSeparators(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
  while (!relative.empty() && IsSeparator(relative.front())) relative.remove_prefix(1);
  // Folder "data//" and relative "/x" give "data/x". Folder "/" keeps its lone separator, giving
  // "/x".
  if (folder.empty()) return std::string(relative);
  // Keep a lone root separator; drop any other trailing ones.
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.remove_suffix(1);
  if (relative.empty()) return std::string(folder);
  std::string joined(folder);
  // Only a lone root separator can end the folder here, so no second one is added.
  if (!IsSeparator(joined.back())) joined.push_back('/');
  joined.append(relative);
  return joined;
}

std::string_view BaseName(std::string_view path) {
  // Either separator counts, so a\b gives "b", and a trailing separator gives an empty name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace zentrova::platform
