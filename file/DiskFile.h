// A file on disk, over the platform layer's positional native file. Created
// only by the disk file system's OpenFile, which fills owner and info.
// Transfers go in pieces of at most 4 MiB.
#pragma once

#include <cstdint>
#include <memory>

#include "file/AbstractFile.h"

namespace zentrova {

namespace platform {
class NativeFile;
}

class CDiskFile_Windows : public CAbstractFile64 {
 public:
  explicit CDiskFile_Windows(std::unique_ptr<platform::NativeFile> handle);
  ~CDiskFile_Windows() override;

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool SeekBegin64(int64_t distance) override;
  bool SeekCurrent64(int64_t distance) override;
  bool SeekEnd64(int64_t distance) override;
  uint64_t GetPosition64() override { return position_; }
  uint64_t GetSize64() override;
  // Sets the end of file at `size`; the position is left at the new end.
  bool SetSize64(uint64_t size) override;

  // Flushes written data to the storage device (used before a staged file
  // replaces a game's file).
  bool Sync();

 private:
  std::unique_ptr<platform::NativeFile> handle_;
  uint64_t position_ = 0;
};

}  // namespace zentrova
