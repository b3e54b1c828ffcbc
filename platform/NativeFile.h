// Positional 64-bit file I/O over the operating system's file handles.
// The only place that opens, reads, writes, sizes or truncates a disk file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace zentrova::platform {

enum class Access { Read, Write, ReadWrite };

enum class Disposition {
  OpenExisting,    // the file must exist
  CreateTruncate,  // create, truncating an existing file
  OpenOrCreate,    // open an existing file unchanged, or create it
};

class NativeFile {
 public:
  // Opens a file by its native path (no case resolution here; see PathResolver).
  static std::unique_ptr<NativeFile> Open(const std::string& path, Access access, Disposition disposition,
                                          std::error_code& error);
  ~NativeFile();
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // Transfers at an absolute offset; return the bytes done (fewer at end of
  // file or on error; the error, if any, lands in error()).
  size_t ReadAt(uint64_t offset, void* buffer, size_t count);
  size_t WriteAt(uint64_t offset, const void* buffer, size_t count);
  // Stores the current size of the file in `size`; false (with the reason
  // in error()) when the operating system cannot tell it.
  bool Size(uint64_t& size);
  bool Truncate(uint64_t size);
  // Flushes file data to the storage device.
  bool Sync();

  const std::error_code& error() const { return error_; }

 private:
  explicit NativeFile(int fd) : fd_(fd) {}
  int fd_;
  std::error_code error_;
};

// The operating system's error of the last read or write on this thread
// that failed (ReadAt, WriteAt): cleared when one starts, set when it fails.
// Lets code above the file layer, which sees only a short count, say why.
std::error_code LastTransferError();
// Forgets it (before work whose failures should be told apart).
void ClearLastTransferError();

// The text of a system error for messages: "no space left on device".
std::string DescribeSystemError(const std::error_code& error);

}  // namespace zentrova::platform
