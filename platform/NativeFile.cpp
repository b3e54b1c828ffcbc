// POSIX implementation of positional file I/O.
//
// Files are opened close-on-exec so that a spawned helper never inherits a
// game file or a half-written output. Transfers use pread/pwrite, which
// leave no shared file position behind, and go in pieces of at most 4 MiB.
#include "platform/NativeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace zentrova::platform {
namespace {

constexpr size_t kMaxPiece = size_t{4} << 20;
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

std::error_code LastOsError() { return {errno, std::generic_category()}; }

thread_local std::error_code t_transferError;

int OpenFlags(Access access, Disposition disposition) {
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::Read:
      flags |= O_RDONLY;
      break;
    case Access::Write:
      flags |= O_WRONLY;
      break;
    case Access::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (disposition) {
    case Disposition::OpenExisting:
      break;
    case Disposition::CreateTruncate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case Disposition::OpenOrCreate:
      flags |= O_CREAT;
      break;
  }
  return flags;
}

// Bytes that may be transferred at `offset` without passing the largest
// offset the system can address.
size_t ClampToOffsetRange(uint64_t offset, size_t count) {
  if (offset >= kMaxOffset) return 0;
  return static_cast<size_t>(std::min<uint64_t>(count, kMaxOffset - offset));
}

}  // namespace

std::unique_ptr<NativeFile> NativeFile::Open(const std::string& path, Access access, Disposition disposition,
                                             std::error_code& error) {
  error.clear();
  if (path.empty()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  // O_NONBLOCK keeps the open itself from waiting on a FIFO that somebody
  // left in a game folder; it is cleared again once the file is known.
  int fd;
  do {
    fd = ::open(path.c_str(), OpenFlags(access, disposition) | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = LastOsError();
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = LastOsError();
    ::close(fd);
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
    ::close(fd);
    return nullptr;
  }
  int statusFlags = ::fcntl(fd, F_GETFL);
  if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    error = LastOsError();
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<NativeFile>(new NativeFile(fd));
}

NativeFile::~NativeFile() { ::close(fd_); }

size_t NativeFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
  error_.clear();
  t_transferError.clear();
  if (buffer == nullptr) return 0;
  count = ClampToOffsetRange(offset, count);
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t piece = std::min(count - done, kMaxPiece);
    ssize_t got = ::pread(fd_, bytes + done, piece, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = LastOsError();
      t_transferError = error_;
      break;
    }
    if (got == 0) break;  // end of file
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t NativeFile::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  error_.clear();
  t_transferError.clear();
  if (buffer == nullptr) return 0;
  size_t allowed = ClampToOffsetRange(offset, count);
  if (allowed < count) error_ = std::make_error_code(std::errc::file_too_large);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < allowed) {
    size_t piece = std::min(allowed - done, kMaxPiece);
    ssize_t put = ::pwrite(fd_, bytes + done, piece, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      error_ = LastOsError();
      break;
    }
    if (put == 0) {  // the device takes nothing more; do not spin
      error_ = std::make_error_code(std::errc::no_space_on_device);
      break;
    }
    done += static_cast<size_t>(put);
  }
  t_transferError = error_;
  return done;
}

bool NativeFile::Size(uint64_t& size) {
  error_.clear();
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    error_ = LastOsError();
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool NativeFile::Truncate(uint64_t size) {
  error_.clear();
  if (size > kMaxOffset) {
    error_ = std::make_error_code(std::errc::file_too_large);
    return false;
  }
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) error_ = LastOsError();
  return result == 0;
}

bool NativeFile::Sync() {
  error_.clear();
  int result;
  do {
    result = ::fsync(fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) error_ = LastOsError();
  return result == 0;
}

std::error_code LastTransferError() { return t_transferError; }
void ClearLastTransferError() { t_transferError.clear(); }

std::string DescribeSystemError(const std::error_code& error) {
  if (!error) return "unknown error";
  std::string text = error.message();
  // strerror's texts start with a capital ("No space left on device").
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && (text[1] < 'A' || text[1] > 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace zentrova::platform
