#include "file/RangedFile.h"

#include <cstdint>
#include <limits>

namespace zentrova {

namespace {

constexpr uint64_t kMaxSeek = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// The parent's absolute position for a window offset, or false when it
// cannot be expressed as a signed 64-bit seek.
bool ParentOffset(uint64_t base, uint64_t offset, int64_t& out) {
  if (offset > kMaxSeek || base > kMaxSeek - offset) return false;
  out = static_cast<int64_t>(base + offset);
  return true;
}

}  // namespace

CRangedFile::CRangedFile(CAbstractFile* parent, uint64_t base, uint64_t length)
    : parent_(parent), base_(base), length_(length) {}

CRangedFile::~CRangedFile() {
  if (ownsParent) delete parent_;
}

bool CRangedFile::PrepareTransfer(const void* buffer, uint32_t& count) {
  if (parent_ == nullptr || buffer == nullptr || count == 0) return false;
  uint64_t remaining = length_ - position_;
  if (remaining < (uint64_t{1} << 32) && count > remaining) count = static_cast<uint32_t>(remaining);
  if (count == 0) return false;
  int64_t target = 0;
  return ParentOffset(base_, position_, target) && parent_->SeekBegin64(target);
}

uint32_t CRangedFile::Read(void* buffer, uint32_t count) {
  if (!PrepareTransfer(buffer, count)) return 0;
  uint32_t done = parent_->Read(buffer, count);
  position_ += done;
  return done;
}

uint32_t CRangedFile::Write(const void* buffer, uint32_t count) {
  if (!PrepareTransfer(buffer, count)) return 0;
  uint32_t done = parent_->Write(buffer, count);
  position_ += done;
  return done;
}

// A position is accepted when it lies inside the window and its parent
// offset can be expressed; whether the parent can reach it shows at the
// next read or write.
bool CRangedFile::SeekBegin64(int64_t distance) {
  if (parent_ == nullptr || distance < 0 || static_cast<uint64_t>(distance) > length_) return false;
  int64_t target = 0;
  if (!ParentOffset(base_, static_cast<uint64_t>(distance), target)) return false;
  position_ = static_cast<uint64_t>(distance);
  return true;
}

bool CRangedFile::SeekCurrent64(int64_t distance) {
  if (parent_ == nullptr) return false;
  if (distance >= 0) {
    if (static_cast<uint64_t>(distance) > length_ - position_) return false;
  } else {
    // Negate in unsigned arithmetic so that INT64_MIN does not overflow.
    uint64_t back = 0 - static_cast<uint64_t>(distance);
    if (back > position_) return false;
  }
  uint64_t offset = position_ + static_cast<uint64_t>(distance);  // wraps correctly for negative distances
  int64_t target = 0;
  if (!ParentOffset(base_, offset, target)) return false;
  position_ = offset;
  return true;
}

bool CRangedFile::SeekEnd64(int64_t distance) {
  if (parent_ == nullptr || distance < 0 || static_cast<uint64_t>(distance) > length_) return false;
  uint64_t offset = length_ - static_cast<uint64_t>(distance);
  int64_t target = 0;
  if (!ParentOffset(base_, offset, target)) return false;
  position_ = offset;
  return true;
}

}  // namespace zentrova
