// POSIX implementation of the recognisable temporary files.
#include "platform/TempFiles.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include <set>
#include <utility>

#include "platform/FileSystemOps.h"

namespace zentrova::platform {
namespace {

// Alphabet of the random part of a name; TemporaryOwnerPid accepts only these characters there, so
// the two must stay in step.
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLength = 8;
// A file name may hold 255 bytes; the prefix, pid, random part and dashes
// take at most 14 + 20 + 1 + 8 + 1.
constexpr size_t kMaxNameTail = 200;

// When this run began: a temporary changed since then may belong to a run
// that is still going, whatever its pid says.
const std::time_t g_runStart = std::time(nullptr);

std::mutex& SweepMutex() {
  static std::mutex mutex;
  return mutex;
}

// Folder keys already swept in this process; a key goes in before its sweep runs, so a later call
// for the same folder never repeats it.
std::set<std::string>& SweptFolders() {
  static std::set<std::string> folders;
  return folders;
}

StaleTemporaryNotice& Notice() {
  static StaleTemporaryNotice notice;
  return notice;
}

// Normalises a folder into the key used both for the swept set and for opendir: empty becomes ".",
// trailing slashes go ("out//" gives "out"), and "/" stays "/".
std::string FolderKey(const std::string& folder) {
  std::string key = folder.empty() ? std::string(".") : folder;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

// Builds folder + prefix + pid + "-" + kRandomLength random characters + "-" + the base name
// passed through ShortenUtf8, e.g. "out/.zentrova-tmp-4242-k3x9q0ab-a.png" for "out/a.png",
// drawing again while lstat finds the name in use.
std::string TemporaryPathFor(const std::string& target) {
  std::string_view base = BaseName(target);
  std::string folder = target.substr(0, target.size() - base.size());
  std::string stem = folder + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-";
  std::string tail = "-" + std::string(ShortenUtf8(base, kMaxNameTail));
  std::string candidate;
  // At most 1000 draws; if every one is in use, the last candidate is returned anyway.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    candidate = stem + RandomLetters(kRandomLength, kLetters) + tail;
    struct stat info {};
    // Free, or the folder cannot be looked into (then the caller's open
    // fails and reports why): either way there is nothing better to try.
    if (::lstat(candidate.c_str(), &info) != 0) return candidate;
  }
  return candidate;
}

// Accepts only prefix, decimal pid, "-", kRandomLength characters from kLetters, "-", then at
// least one more character; a pid of 0 or no digits at all yields nothing.
std::optional<int64_t> TemporaryOwnerPid(std::string_view fileName) {
  if (fileName.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return std::nullopt;
  std::string_view rest = fileName.substr(kTemporaryPrefix.size());
  int64_t pid = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    // At most eighteen digits are taken, so pid * 10 + digit stays within int64_t.
    if (digits == 18) return std::nullopt;
    pid = pid * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || pid <= 0) return std::nullopt;
  rest.remove_prefix(digits);
  // "-<random>-<name>"
  if (rest.size() < kRandomLength + 3 || rest[0] != '-' || rest[kRandomLength + 1] != '-') return std::nullopt;
  for (char c : rest.substr(1, kRandomLength)) {
    if (kLetters.find(c) == std::string_view::npos) return std::nullopt;
  }
  return pid;
}

bool IsProcessAlive(int64_t pid) {
  // Values above INT32_MAX are refused before the cast to pid_t; signal 0 sends nothing and only
  // reports whether the target exists.
  if (pid <= 0 || pid > INT32_MAX) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;  // exists, but belongs to someone else
}

// The folder is listed and closed before anything is unlinked, so no file is removed while readdir
// is still walking the directory.
std::vector<RemovedTemporary> RemoveStaleTemporaries(const std::string& folder) {
  std::vector<RemovedTemporary> removed;
  const std::string key = FolderKey(folder);
  DIR* directory = ::opendir(key.c_str());
  if (directory == nullptr) return removed;
  std::vector<std::pair<std::string, int64_t>> candidates;
  while (const dirent* entry = ::readdir(directory)) {
    std::optional<int64_t> pid = TemporaryOwnerPid(entry->d_name);
    if (pid) candidates.emplace_back(entry->d_name, *pid);
  }
  ::closedir(directory);

  const uid_t user = ::geteuid();
  for (const auto& [name, pid] : candidates) {
    const std::string path = JoinPath(key, name);
    struct stat info {};
    // lstat does not follow links, so a symbolic link or directory carrying a temporary's name is
    // skipped; only regular files go.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_uid != user || info.st_mtime >= g_runStart) continue;
    if (pid == ::getpid() || IsProcessAlive(pid)) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back({path, pid});
  }
  return removed;
}

void SetStaleTemporaryNotice(StaleTemporaryNotice notice) {
  std::lock_guard<std::mutex> lock(SweepMutex());
  Notice() = std::move(notice);
}

// Marks, sweeps and copies the notice under the lock, then calls the notice outside it, so a
// notice that calls SetStaleTemporaryNotice does not block on the same mutex.
void SweepFolderOnce(const std::string& folder) {
  const std::string key = FolderKey(folder);
  StaleTemporaryNotice notice;
  std::vector<RemovedTemporary> removed;
  {
    std::lock_guard<std::mutex> lock(SweepMutex());
    if (!SweptFolders().insert(key).second) return;
    removed = RemoveStaleTemporaries(key);
    notice = Notice();
  }
  if (notice) {
    for (const RemovedTemporary& temporary : removed) notice(temporary);
  }
}

TemporaryFile::TemporaryFile(std::string target) : target_(std::move(target)) {
  std::string_view base = BaseName(target_);
  // The folder part is everything before the base name: "out/" for "out/a.png", "" for "a.png",
  // which FolderKey turns into ".".
  SweepFolderOnce(target_.substr(0, target_.size() - base.size()));
  path_ = TemporaryPathFor(target_);
}

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Commit(std::error_code& error) {
  error.clear();
  if (path_.empty()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  if (!RenameReplace(path_, target_, error)) {
    Discard();
    return false;
  }
  path_.clear();
  return true;
}

// Clearing the path makes repeated calls do nothing, so the destructor after Commit or an earlier
// Discard removes nothing.
void TemporaryFile::Discard() {
  if (path_.empty()) return;
  RemoveFile(path_);
  path_.clear();
}

}  // namespace zentrova::platform
