#include "file/AbstractFile.h"

#include "file/FileSystem.h"

namespace zentrova {

namespace {
// Memory files are 32-bit files: their 64-bit operations accept only
// distances that a signed 32-bit seek can express.
constexpr int64_t kMin32 = -(int64_t{1} << 31);
constexpr int64_t kLimit32 = int64_t{1} << 31;
}  // namespace

CAbstractFile::CAbstractFile() = default;

// The concrete class has already released its resource (handle, block or
// parent) by the time this runs; the info goes last.
CAbstractFile::~CAbstractFile() = default;

bool CAbstractFile32::SeekBegin64(int64_t distance) {
  if (distance < 0 || distance >= kLimit32) return false;
  return SeekBegin32(static_cast<int32_t>(distance));
}

bool CAbstractFile32::SeekCurrent64(int64_t distance) {
  if (distance < kMin32 || distance >= kLimit32) return false;
  return SeekCurrent32(static_cast<int32_t>(distance));
}

bool CAbstractFile32::SeekEnd64(int64_t distance) {
  if (distance < 0 || distance >= kLimit32) return false;
  return SeekEnd32(static_cast<int32_t>(distance));
}

bool CAbstractFile32::SetSize64(uint64_t size) {
  if ((size >> 32) != 0) return false;
  return SetSize32(static_cast<uint32_t>(size));
}

}  // namespace zentrova
