#include "file/DiskFile.h"

#include <algorithm>
#include <limits>

#include "core/Limits.h"
#include "platform/NativeFile.h"

namespace zentrova {

namespace {
constexpr uint64_t kMaxPosition = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}  // namespace

CDiskFile_Windows::CDiskFile_Windows(std::unique_ptr<platform::NativeFile> handle) : handle_(std::move(handle)) {}

// The handle (a member of this class) closes before the base destroys info.
CDiskFile_Windows::~CDiskFile_Windows() = default;

// Transfers go in pieces of at most 4 MiB, one positional call each. A piece
// that comes back short (end of file or an error) ends the transfer; the
// bytes done so far, including that piece, are the result.
uint32_t CDiskFile_Windows::Read(void* buffer, uint32_t count) {
  if (handle_ == nullptr || buffer == nullptr || count == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    uint32_t piece = std::min(count - total, limits::kDiskPiece);
    size_t done = handle_->ReadAt(position_, out + total, piece);
    if (done > piece) done = piece;
    total += static_cast<uint32_t>(done);
    position_ += done;
    if (done < piece) break;
  }
  return total;
}

uint32_t CDiskFile_Windows::Write(const void* buffer, uint32_t count) {
  if (handle_ == nullptr || buffer == nullptr || count == 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    uint32_t piece = std::min(count - total, limits::kDiskPiece);
    size_t done = handle_->WriteAt(position_, in + total, piece);
    if (done > piece) done = piece;
    total += static_cast<uint32_t>(done);
    position_ += done;
    if (done < piece) break;
  }
  return total;
}

// A seek past the end is allowed (reads there return 0, a write there
// extends the file); only a negative resulting position fails.
bool CDiskFile_Windows::SeekBegin64(int64_t distance) {
  if (handle_ == nullptr || distance < 0) return false;
  position_ = static_cast<uint64_t>(distance);
  return true;
}

bool CDiskFile_Windows::SeekCurrent64(int64_t distance) {
  if (handle_ == nullptr) return false;
  if (distance >= 0) {
    if (static_cast<uint64_t>(distance) > kMaxPosition - position_) return false;
  } else if (0 - static_cast<uint64_t>(distance) > position_) {
    return false;
  }
  position_ += static_cast<uint64_t>(distance);
  return true;
}

bool CDiskFile_Windows::SeekEnd64(int64_t distance) {
  if (handle_ == nullptr || distance < 0) return false;
  uint64_t size = 0;
  if (!handle_->Size(size)) return false;
  if (static_cast<uint64_t>(distance) > size) return false;
  position_ = size - static_cast<uint64_t>(distance);
  return true;
}

uint64_t CDiskFile_Windows::GetSize64() {
  uint64_t size = 0;
  if (handle_ == nullptr || !handle_->Size(size)) return 0;
  return size;
}

bool CDiskFile_Windows::SetSize64(uint64_t size) {
  if (handle_ == nullptr || size > kMaxPosition) return false;
  if (!handle_->Truncate(size)) return false;
  position_ = size;
  return true;
}

bool CDiskFile_Windows::Sync() { return handle_ != nullptr && handle_->Sync(); }

}  // namespace zentrova
