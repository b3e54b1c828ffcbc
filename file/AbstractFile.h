// The abstract random-access file through which every byte is read and
// written: disk files, memory files and ranged windows onto other files.
//
// Results, not exceptions, report failure: short counts from Read/Write,
// false from seeks and SetSize, 0 from position and size queries of a file
// whose handle reports an error. A failed seek leaves the position unchanged.
#pragma once

#include <cstdint>
#include <memory>

namespace zentrova {

class CFileSystem;
class CFileInfo;

class CAbstractFile {
 public:
  CAbstractFile();
  virtual ~CAbstractFile();
  CAbstractFile(const CAbstractFile&) = delete;
  CAbstractFile& operator=(const CAbstractFile&) = delete;

  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  virtual bool SeekBegin32(int32_t distance) = 0;
  virtual bool SeekCurrent32(int32_t distance) = 0;
  // position := size - distance; the distance must not be negative.
  virtual bool SeekEnd32(int32_t distance) = 0;
  virtual uint32_t GetPosition32() = 0;
  virtual uint32_t GetSize32() = 0;
  virtual bool SeekBegin64(int64_t distance) = 0;
  virtual bool SeekCurrent64(int64_t distance) = 0;
  virtual bool SeekEnd64(int64_t distance) = 0;
  virtual uint64_t GetPosition64() = 0;
  virtual uint64_t GetSize64() = 0;
  virtual bool SetSize32(uint32_t size) = 0;
  virtual bool SetSize64(uint64_t size) = 0;

  // Reads exactly count bytes at the position; false when fewer arrive.
  bool ReadExact(void* buffer, uint32_t count) { return Read(buffer, count) == count; }
  bool WriteExact(const void* buffer, uint32_t count) { return Write(buffer, count) == count; }

  // The file system that opened the file (not owned), or null.
  CFileSystem* owner = nullptr;
  // Describes the file (its name); owned, destroyed with the file.
  std::unique_ptr<CFileInfo> info;
};

// Implements the 32-bit operations on top of the 64-bit ones (disk and
// ranged files).
class CAbstractFile64 : public CAbstractFile {
 public:
  bool SeekBegin32(int32_t distance) override { return SeekBegin64(distance); }
  bool SeekCurrent32(int32_t distance) override { return SeekCurrent64(distance); }
  bool SeekEnd32(int32_t distance) override { return SeekEnd64(distance); }
  uint32_t GetPosition32() override { return static_cast<uint32_t>(GetPosition64()); }
  uint32_t GetSize32() override { return static_cast<uint32_t>(GetSize64()); }
  bool SetSize32(uint32_t size) override { return SetSize64(size); }
};

// Implements the 64-bit operations on top of the 32-bit ones (memory files).
class CAbstractFile32 : public CAbstractFile {
 public:
  bool SeekBegin64(int64_t distance) override;
  bool SeekCurrent64(int64_t distance) override;
  bool SeekEnd64(int64_t distance) override;
  uint64_t GetPosition64() override { return GetPosition32(); }
  uint64_t GetSize64() override { return GetSize32(); }
  bool SetSize64(uint64_t size) override;
};

}  // namespace zentrova
