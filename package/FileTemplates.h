// The template family from which most package readers are assembled.
//
//   CFileExtend<Container, Base>             entry list, GetEntryCount, Close
//   CFilePlainBase / CFileCompressedBase     offsets and sizes from the blocks
//   CFilePlainBaseName / ...CompressedBaseName   names from the blocks
//   CFilePlainEx<N>, CFilePlainExV<N>        named plain packages (N characters)
//   CFileCompressedEx<N>, ...ExV<N>          named packed packages
//
// A concrete reader derives from one of these and writes its Open: call
// Close(), open the package file with OpenPackageFile(), parse the directory
// into `blocks` (checking every field against the file size), and Close()
// again on any inconsistency.
//
// Containers: CFileBase_Array is sized once at the number of directory
// records and may be shortened when records are skipped; std::vector is for
// directories whose count grows while parsing. A count read from a file is
// untrusted: an array is sized through AllocateBlocks (or the three-argument
// Allocate), which first checks that count records of the format's record
// size fit in the bytes the file has left, so a tiny file claiming
// 0x7FFFFFFF entries allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/Limits.h"
#include "package/Blocks.h"
#include "package/FileBase.h"

namespace zentrova {

template <typename Block>
class CFileBase_Array {
 public:
  using value_type = Block;

  // Sizes the array once for `count` directory records of `recordSize`
  // bytes each, which must fit in `bytesLeft`, the bytes of the file from
  // the first record on (the product in 64 bits). False, with nothing
  // allocated and the array left as it was, when they do not fit, when
  // recordSize is 0, or above the entry limit.
  bool Allocate(uint64_t count, uint64_t recordSize, uint64_t bytesLeft) {
    if (recordSize == 0) return false;
    std::optional<uint64_t> bytes = limits::CheckedMul(count, recordSize);
    if (!bytes || *bytes > bytesLeft) return false;
    return Allocate(count);
  }
  // Sizes the array once for a count that is bounded already by records
  // held in memory (a table the reader has read whole, one record per
  // entry); checks only the entry limit. A count taken from a header goes
  // through the form above.
  bool Allocate(uint64_t count) {
    if (count > limits::kMaxEntries) return false;
    items_ = std::make_unique<Block[]>(static_cast<size_t>(count));
    count_ = static_cast<uint32_t>(count);
    return true;
  }
  // Shortens the list after skipped records; never lengthens it.
  void SetCount(uint32_t count) {
    if (count < count_) count_ = count;
  }
  void clear() {
    items_.reset();
    count_ = 0;
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Block& operator[](size_t i) { return items_[i]; }
  const Block& operator[](size_t i) const { return items_[i]; }
  Block* begin() { return items_.get(); }
  Block* end() { return items_.get() + count_; }

 private:
  std::unique_ptr<Block[]> items_;
  uint32_t count_ = 0;
};

template <typename Container, typename Base = CFileBase>
class CFileExtend : public Base {
 public:
  using BlockType = typename Container::value_type;

  uint32_t GetEntryCount() override { return static_cast<uint32_t>(blocks.size()); }
  void Close() override {
    blocks.clear();
    Base::Close();
  }

  Container blocks;

 protected:
  // The first two steps of every concrete Open: close, then open the
  // package file through fileSystem (or the default file system).
  bool OpenPackageFile(const char* path, uint32_t flags) { return Base::Open(path, flags); }

  // Sizes an array container for `count` directory records of `recordSize`
  // bytes starting at `directoryOffset` of the open package file. False,
  // with nothing allocated, when the file cannot hold them.
  bool AllocateBlocks(uint64_t count, uint64_t recordSize, uint64_t directoryOffset) requires requires(Container& c) {
    c.Allocate(uint64_t{}, uint64_t{}, uint64_t{});
  }
  {
    if (this->file == nullptr) return false;
    const uint64_t size = this->file->GetSize64();
    return blocks.Allocate(count, recordSize, directoryOffset < size ? size - directoryOffset : 0);
  }
};

template <typename Container, typename Base = CFileBase>
class CFilePlainBase : public CFileExtend<Container, Base> {
 public:
  uint64_t GetEntryOffset(uint32_t index) override { return this->blocks[index].Offset(); }
  uint32_t GetEntrySize(uint32_t index) override { return this->blocks[index].StoredSize(); }
  uint32_t GetEntryUnpackedSize(uint32_t index) override { return this->blocks[index].UnpackedSize(); }
};

template <typename Container, typename Base = CFileBase>
class CFileCompressedBase : public CFileExtend<Container, Base> {
 public:
  uint64_t GetEntryOffset(uint32_t index) override { return this->blocks[index].Offset(); }
  uint32_t GetEntrySize(uint32_t index) override { return this->blocks[index].StoredSize(); }
  uint32_t GetEntryUnpackedSize(uint32_t index) override { return this->blocks[index].UnpackedSize(); }
  bool IsEntryCompressed(uint32_t) override { return true; }
};

template <typename Container, typename Base = CFileBase>
class CFilePlainBaseName : public CFilePlainBase<Container, Base> {
 public:
  const char* GetEntryName(uint32_t index) override { return this->blocks[index].Name(); }
};

template <typename Container, typename Base = CFileBase>
class CFileCompressedBaseName : public CFileCompressedBase<Container, Base> {
 public:
  const char* GetEntryName(uint32_t index) override { return this->blocks[index].Name(); }
};

template <size_t N>
using CFilePlainEx = CFilePlainBaseName<CFileBase_Array<CFileBaseBlock_PlainEx<N>>>;
template <size_t N>
using CFilePlainExV = CFilePlainBaseName<std::vector<CFileBaseBlock_PlainEx<N>>>;
template <size_t N>
using CFileCompressedEx = CFileCompressedBaseName<CFileBase_Array<CFileBaseBlock_CompressedEx<N>>>;
template <size_t N>
using CFileCompressedExV = CFileCompressedBaseName<std::vector<CFileBaseBlock_CompressedEx<N>>>;

}  // namespace zentrova
