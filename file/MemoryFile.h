// Memory files: a fixed read-only view over a block, and a growable
// writable file. Both are 32-bit files (sizes below 4 GiB).
#pragma once

#include <cstdint>
#include <memory>

#include "file/AbstractFile.h"

namespace zentrova {

class CMemoryFileBase : public CAbstractFile32 {
 public:
  // The file's bytes; valid until the file is resized or destroyed.
  virtual uint8_t* GetBuffer() = 0;
};

// Fixed-size, read-only view over a memory block. When it owns the block
// it frees it (array delete) on destruction.
class CReadOnlyMemoryFile : public CMemoryFileBase {
 public:
  CReadOnlyMemoryFile(const uint8_t* data, uint32_t size, bool ownsData);
  // Takes ownership of a block.
  CReadOnlyMemoryFile(std::unique_ptr<uint8_t[]> data, uint32_t size);
  ~CReadOnlyMemoryFile() override;

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool SeekBegin32(int32_t distance) override;
  bool SeekCurrent32(int32_t distance) override;
  bool SeekEnd32(int32_t distance) override;
  uint32_t GetPosition32() override { return position_; }
  uint32_t GetSize32() override { return size_; }
  bool SetSize32(uint32_t size) override;
  uint8_t* GetBuffer() override { return const_cast<uint8_t*>(data_); }

 private:
  uint32_t position_ = 0;
  uint32_t size_;
  const uint8_t* data_;
  bool ownsData_;
};

// Growable, writable memory file. The owns flag means both that the file
// frees the block on destruction and that it may grow: a file over a
// caller's block with owns = false can neither grow nor free it.
// Capacity grows by half of itself (amortised linear byte-by-byte writes).
// Bytes between an old and a new size are not cleared.
class CMemoryFile : public CMemoryFileBase {
 public:
  // Empty, growable, owning.
  CMemoryFile();
  // Over an existing block; capacity = size.
  CMemoryFile(uint8_t* data, uint32_t size, bool ownsData);
  ~CMemoryFile() override;

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool SeekBegin32(int32_t distance) override;
  bool SeekCurrent32(int32_t distance) override;
  bool SeekEnd32(int32_t distance) override;
  uint32_t GetPosition32() override { return position_; }
  uint32_t GetSize32() override { return size_; }
  bool SetSize32(uint32_t size) override;
  uint8_t* GetBuffer() override { return data_; }

  uint32_t capacity() const { return capacity_; }
  // The capacity a growable file allocates to hold `needed` bytes when it
  // has `capacity`: capacity + capacity / 2 (0 when that overflows 32 bits),
  // raised to `needed` when still smaller.
  static uint32_t GrowthCapacity(uint32_t capacity, uint32_t needed);
  bool ownsData() const { return ownsData_; }

  // Exchanges the (data, capacity) and (position, size) pairs with another
  // memory file; each keeps its own owns flag. Meant for two owning files:
  // a non-owning file would otherwise end up holding a block it never frees.
  void SwapBuffers(CMemoryFile& other);
  // Hands a block over without copying: the file then holds exactly `size`
  // bytes of it at position 0 (capacity = size), and its previous block is
  // released. A file that does not own its block cannot take one over:
  // false, and nothing changes (the block passed in is freed).
  bool Adopt(std::unique_ptr<uint8_t[]> data, uint32_t size);
  // Takes the block out of the file, leaving it empty. The caller owns the
  // block (of at least size() bytes). Fails (null) when the file does not
  // own its block.
  std::unique_ptr<uint8_t[]> Release();

 private:
  // Makes the size `newSize` (> size), reallocating when it passes the
  // capacity. Fails, leaving the file unchanged, when the file does not own
  // its block or the allocation fails.
  bool Grow(uint32_t newSize);

  uint32_t position_ = 0;
  uint32_t size_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  bool ownsData_ = true;
};

}  // namespace zentrova
