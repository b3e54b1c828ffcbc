// Temporary files beside their targets, named so that a later run can
// recognise the ones a killed run left behind.
//
// A temporary for "<folder>/<name>" is "<folder>/.zentrova-tmp-<pid>-<random>-<name>"
// (the name shortened to keep the whole within 255 bytes). A temporary is
// stale when its name has that form, it belongs to the user running now,
// it was last changed before this run began, and no live process has its
// pid. The first time a process writes into a folder it removes the stale
// temporaries there (SweepFolderOnce); nothing else is ever removed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zentrova::platform {

// The prefix every temporary name starts with.
inline constexpr std::string_view kTemporaryPrefix = ".zentrova-tmp-";

// A fresh, not yet existing temporary name beside `target`.
std::string TemporaryPathFor(const std::string& target);

// The pid inside a temporary's file name, or nothing when the name is not
// one of ours.
std::optional<int64_t> TemporaryOwnerPid(std::string_view fileName);

// True while a process with that pid exists (also when it belongs to
// another user).
bool IsProcessAlive(int64_t pid);

struct RemovedTemporary {
  std::string path;
  int64_t pid = 0;
};

// Removes the stale temporaries directly inside `folder`; returns them.
std::vector<RemovedTemporary> RemoveStaleTemporaries(const std::string& folder);

// Told about every stale temporary a sweep removed (for --verbose output).
// Process-wide; may be called from any thread. Null turns it off.
using StaleTemporaryNotice = std::function<void(const RemovedTemporary&)>;
void SetStaleTemporaryNotice(StaleTemporaryNotice notice);

// RemoveStaleTemporaries the first time this process asks for `folder`;
// later calls for the same folder do nothing. Thread-safe.
void SweepFolderOnce(const std::string& folder);

// A temporary file that is removed when this goes, unless it was moved
// into place with Commit. Exception-safe cleanup of partial output: keep
// the guard alive for as long as the file may be half written.
class TemporaryFile {
 public:
  // Chooses a temporary name beside `target` (sweeping its folder first).
  explicit TemporaryFile(std::string target);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  // Renames the temporary over the target. False (with the reason in
  // `error`) when that fails; the temporary is then removed.
  bool Commit(std::error_code& error);
  // Removes the temporary now.
  void Discard();

 private:
  std::string target_;
  std::string path_;
};

}  // namespace zentrova::platform
