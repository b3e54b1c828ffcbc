/*
 * Copies a regular file into a newly created path with a read and write loop, and offers helpers
 * that fsync a file or folder and resolve a canonical path. Descriptor closes each descriptor on
 * every way out. Once the target exists, any failure unlinks it. Each function clears the caller's
 * error_code first and fills it from errno.
 */
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace zentrova::platform {
namespace {

// 512 << 10 is 524288 bytes, the size of each read.
constexpr size_t kCopyBuffer = 512u << 10;

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close (which may flush) succeeded.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Loops because write may take fewer bytes than asked. EINTR retries, and a zero-byte write
// becomes EIO so the caller's errno still means something.
bool WriteFully(int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    ssize_t done = ::write(fd, data, count);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
      errno = EIO;
      return false;
    }
    data += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

bool SyncPath(const std::string& path, int flags, std::error_code& error) {
  error.clear();
  Descriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
    error = LastError();
    return false;
  }
  return true;
}

}  // namespace

bool CopyFileWithPermissions(const std::string& from, const std::string& to, std::error_code& error) {
  error.clear();
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (source.get() < 0 || ::fstat(source.get(), &info) != 0) {
    error = LastError();
    return false;
  }
  // A folder, device or pipe is refused with invalid_argument before any target is created.
  if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // Created owner-only; the original's bits are applied once it is complete.
  Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // With O_EXCL an existing `to` makes this fail, so nothing is overwritten and nothing is
  // unlinked.
  if (target.get() < 0) {
    error = LastError();
    return false;
  }
  // Captures errno before the close and unlink, which could change it.
  auto fail = [&] {
    error = LastError();
    target.Close();
    ::unlink(to.c_str());
    return false;
  };
  std::vector<uint8_t> buffer(kCopyBuffer);
  for (;;) {
    ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (got == 0) break;
    if (!WriteFully(target.get(), buffer.data(), static_cast<size_t>(got))) return fail();
  }
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits.
  if (::fchmod(target.get(), info.st_mode & 07777) != 0) return fail();
  // Close can report a late write error, so a failed close also discards the copy.
  if (!target.Close()) {
    error = LastError();
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

bool SyncFile(const std::string& path, std::error_code& error) { return SyncPath(path, O_RDONLY, error); }

bool SyncFolder(const std::string& folder, std::error_code& error) {
  return SyncPath(folder.empty() ? std::string(".") : folder, O_RDONLY | O_DIRECTORY, error);
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // realpath with a null buffer allocates the result with malloc, so std::free releases it. A
  // missing path gives nothing.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (resolved == nullptr) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace zentrova::platform
