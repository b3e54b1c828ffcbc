// A window onto a byte range of another file: how an uncompressed package
// entry is presented as a file of its own without copying.
//
// Reads and writes go to the parent at the parent's current position,
// without seeking first, so a ranged file needs exclusive use of its parent
// between its construction (which seeks the parent to the base) and its last
// read.
#pragma once

#include <cstdint>

#include "file/AbstractFile.h"

namespace zentrova {

class CRangedFile : public CAbstractFile64 {
 public:
  // Stores the fields with position 0, then seeks the parent to base (the
  // result of that seek is ignored).
  CRangedFile(CAbstractFile* parent, uint64_t base, uint64_t length);
  ~CRangedFile() override;

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool SeekBegin64(int64_t distance) override;
  bool SeekCurrent64(int64_t distance) override;
  bool SeekEnd64(int64_t distance) override;
  uint64_t GetPosition64() override { return position_; }
  uint64_t GetSize64() override { return length_; }
  bool SetSize64(uint64_t) override { return false; }

  CAbstractFile* parent() const { return parent_; }
  uint64_t base() const { return base_; }
  // When set, the destructor destroys the parent.
  bool ownsParent = false;

 private:
  CAbstractFile* parent_;
  uint64_t base_;
  uint64_t position_ = 0;
  uint64_t length_;
};

}  // namespace zentrova
