/*
 * Two memory files over one contiguous block: CReadOnlyMemoryFile only reads a fixed block, while
 * CMemoryFile also writes and grows the block it owns. Both use ReadFromBlock and SeekWithin, so
 * reads stop at the size and seeks that cannot grow stay within [0, size]. CMemoryFile grows only
 * an owned block, with 1.5x headroom, and shrinking keeps the block. Adopt and Release move whole
 * blocks in and out without copying.
 */
#include "file/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace zentrova {

namespace {

// Shared by both memory files: copies min(count, size - position) bytes.
uint32_t ReadFromBlock(const uint8_t* data, uint32_t size, uint32_t& position, void* buffer, uint32_t count) {
  if (buffer == nullptr || count == 0) return 0;
  // Seeks, writes and SetSize keep position at or below size, so size - position cannot wrap; at
  // the end n is 0 and the read returns 0.
  uint32_t n = std::min(count, size - position);
  if (n != 0) std::memcpy(buffer, data + position, n);
  position += n;
  return n;
}

// Seeks that never change the size: SeekBegin/SeekEnd within [0, size], and
// negative SeekCurrent back to 0 at most.
bool SeekWithin(uint32_t size, uint32_t& position, int64_t target) {
  if (target < 0 || target > static_cast<int64_t>(size)) return false;
  position = static_cast<uint32_t>(target);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CReadOnlyMemoryFile

CReadOnlyMemoryFile::CReadOnlyMemoryFile(const uint8_t* data, uint32_t size, bool ownsData)
    : size_(data != nullptr ? size : 0), data_(data), ownsData_(ownsData) {}

// Takes ownership of the block; a null block gives an empty file whatever size is passed.
CReadOnlyMemoryFile::CReadOnlyMemoryFile(std::unique_ptr<uint8_t[]> data, uint32_t size)
    : size_(data != nullptr ? size : 0), data_(data.release()), ownsData_(true) {}

CReadOnlyMemoryFile::~CReadOnlyMemoryFile() {
  if (ownsData_) delete[] data_;
}

uint32_t CReadOnlyMemoryFile::Read(void* buffer, uint32_t count) {
  return ReadFromBlock(data_, size_, position_, buffer, count);
}

uint32_t CReadOnlyMemoryFile::Write(const void*, uint32_t) { return 0; }

bool CReadOnlyMemoryFile::SeekBegin32(int32_t distance) { return SeekWithin(size_, position_, distance); }

bool CReadOnlyMemoryFile::SeekCurrent32(int32_t distance) {
  // Summed in 64 bits so moving back past 0 fails instead of wrapping.
  return SeekWithin(size_, position_, static_cast<int64_t>(position_) + distance);
}

bool CReadOnlyMemoryFile::SeekEnd32(int32_t distance) {
  // A negative distance would point past the end, and this file never grows, so it fails.
  if (distance < 0) return false;
  return SeekWithin(size_, position_, static_cast<int64_t>(size_) - distance);
}

bool CReadOnlyMemoryFile::SetSize32(uint32_t) { return false; }

// ---------------------------------------------------------------------------
// CMemoryFile

CMemoryFile::CMemoryFile() = default;

// Capacity starts at the given size, so the first write past it reallocates; with ownsData false
// the block is never grown, freed or released.
CMemoryFile::CMemoryFile(uint8_t* data, uint32_t size, bool ownsData)
    : size_(data != nullptr ? size : 0), data_(data), capacity_(size_), ownsData_(ownsData) {}

CMemoryFile::~CMemoryFile() {
  if (ownsData_) delete[] data_;
}

uint32_t CMemoryFile::GrowthCapacity(uint32_t capacity, uint32_t needed) {
  // Example: capacity 100, needed 120 gives max(150, 120) = 150; needed 400 gives 400. If 1.5
  // times the capacity passes 32 bits, needed alone is used.
  uint64_t grown = uint64_t{capacity} + capacity / 2;
  uint32_t result = grown > UINT32_MAX ? 0 : static_cast<uint32_t>(grown);
  return std::max(result, needed);
}

bool CMemoryFile::Grow(uint32_t newSize) {
  if (!ownsData_) return false;
  // Within capacity only the size moves; the block stays where it is.
  if (newSize <= capacity_) {
    size_ = newSize;
    return true;
  }
  uint32_t newCapacity = GrowthCapacity(capacity_, newSize);
  // An allocation failure is a failed grow; the file stays as it was.
  uint8_t* block = new (std::nothrow) uint8_t[newCapacity];
  if (block == nullptr) return false;
  // The old contents move over before the old block is freed; a failure above leaves the file
  // unchanged.
  if (size_ != 0) std::memcpy(block, data_, size_);
  delete[] data_;
  data_ = block;
  capacity_ = newCapacity;
  size_ = newSize;
  return true;
}

uint32_t CMemoryFile::Read(void* buffer, uint32_t count) {
  return ReadFromBlock(data_, size_, position_, buffer, count);
}

uint32_t CMemoryFile::Write(const void* buffer, uint32_t count) {
  if (buffer == nullptr || count == 0) return 0;
  // The file cannot pass 2^32 - 1 bytes.
  count = std::min(count, UINT32_MAX - position_);
  if (count == 0) return 0;
  // Example: size 10, position 8, count 5: 5 > 2, so the file grows to 13 before the copy; a
  // failed grow writes nothing and returns 0.
  if (count > size_ - position_ && !Grow(position_ + count)) return 0;
  std::memcpy(data_ + position_, buffer, count);
  position_ += count;
  return count;
}

bool CMemoryFile::SeekBegin32(int32_t distance) {
  if (distance < 0) return false;
  uint32_t target = static_cast<uint32_t>(distance);
  // Seeking past the end grows the file to the target, unlike the read-only file.
  if (target > size_ && !Grow(target)) return false;
  position_ = target;
  return true;
}

bool CMemoryFile::SeekCurrent32(int32_t distance) {
  int64_t target = static_cast<int64_t>(position_) + distance;
  // Backward or zero moves cannot grow and use the bounded check; forward moves may grow the file
  // up to 2^32 - 1 bytes.
  if (distance <= 0) return SeekWithin(size_, position_, target);
  if (target > static_cast<int64_t>(UINT32_MAX)) return false;
  uint32_t newPosition = static_cast<uint32_t>(target);
  if (newPosition > size_ && !Grow(newPosition)) return false;
  position_ = newPosition;
  return true;
}

bool CMemoryFile::SeekEnd32(int32_t distance) {
  if (distance < 0) return false;
  // Never grows: distance 0 lands at the size, and a distance beyond the size fails.
  return SeekWithin(size_, position_, static_cast<int64_t>(size_) - distance);
}

bool CMemoryFile::SetSize32(uint32_t size) {
  if (size > size_) return Grow(size);
  // Shrinking keeps the block (and the capacity).
  size_ = size;
  // The position is pulled back so it never sits past the new end.
  position_ = std::min(position_, size);
  return true;
}

// ownsData_ is not swapped; each file keeps its own ownership flag.
void CMemoryFile::SwapBuffers(CMemoryFile& other) {
  std::swap(data_, other.data_);
  std::swap(capacity_, other.capacity_);
  std::swap(position_, other.position_);
  std::swap(size_, other.size_);
}

bool CMemoryFile::Adopt(std::unique_ptr<uint8_t[]> data, uint32_t size) {
  if (!ownsData_) return false;
  // The hand-over of the decoding pipeline: wrap the block in a temporary
  // owning file, exchange, and let the temporary free the old block.
  uint8_t* block = data.release();
  // Both files own their blocks (checked above), so each block ends with an owner that frees it;
  // the temporary's position 0 also moves in, so this file restarts at 0.
  CMemoryFile temporary(block, block != nullptr ? size : 0, true);
  SwapBuffers(temporary);
  return true;
}

std::unique_ptr<uint8_t[]> CMemoryFile::Release() {
  // A file that does not own its block returns null and keeps the block. Otherwise the caller gets
  // the block and the file becomes empty at position 0; the size is not returned, so read
  // GetSize32 first when it is needed.
  if (!ownsData_) return nullptr;
  std::unique_ptr<uint8_t[]> block(data_);
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  position_ = 0;
  return block;
}

}  // namespace zentrova
