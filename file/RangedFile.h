// A window onto a byte range of another file: how an uncompressed package
// entry is presented as a file of its own without copying.
//
// Reads and writes are positional: each one first seeks the parent to
// base + position, so the window never depends on where the parent was
// left. Several windows (and the reader that owns the parent) may use one
// parent in turn; a read from a sibling entry in the middle of a decode
// does not move this window. The constructor and the seeks do not touch
// the parent; the parent is left wherever the last read or write of any
// user put it.
#pragma once

#include <cstdint>

#include "file/AbstractFile.h"

namespace zentrova {

class CRangedFile : public CAbstractFile64 {
 public:
  // Stores the fields with position 0; the parent is not touched.
  CRangedFile(CAbstractFile* parent, uint64_t base, uint64_t length);
  ~CRangedFile() override;

  // Seek the parent to base + position, then read (write) up to what is left
  // of the window; the position moves on by the bytes transferred. 0 when
  // the parent cannot seek there.
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  // Move the window's position only; they fail outside [0, length].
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
  // Seeks the parent to base + position and clamps count to the window.
  // False when nothing can be transferred.
  bool PrepareTransfer(const void* buffer, uint32_t& count);

  CAbstractFile* parent_;
  uint64_t base_;
  uint64_t position_ = 0;
  uint64_t length_;
};

}  // namespace zentrova
