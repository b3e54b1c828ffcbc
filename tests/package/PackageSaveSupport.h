// Test-side readers and files for the relayout and save tests.
//
// LayoutTestReader is the TPK1 test reader (support/TestPackages.h) with a
// CommitLayout that rewrites the TPK1 directory records in place, one
// write per record; replaced entries become plain and unciphered.
// WrongOffsetReader writes the last entry's offset one byte off on disk
// while its in-memory directory says what was asked.
// FaultyFileSystem opens disk files whose Nth write (counted over every
// file it opened, size changes included) fails half way.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ByteReader.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "package/FileBase.h"
#include "support/TestPackages.h"

namespace zentrova::test {

class LayoutTestReader : public TestPackageReader {
 public:
  bool CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                    const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>& newUnpackedSizes,
                    uint32_t count, int64_t) override {
    ++commitCalls;
    // Rejects the commit when the count differs from the in-memory directory or no file is open;
    // the per-entry vectors are indexed up to count, so each must hold at least count items.
    if (count != blocks.size() || file == nullptr) return false;
    // The first directory record starts at byte 8; each later record starts after the previous
    // record's 16 fixed bytes plus its name bytes.
    uint64_t record = 8;
    for (uint32_t i = 0; i < count; ++i) {
      // The offset has to fit the 4-byte field; on failure, records already written in earlier
      // iterations stay on disk.
      if (newOffsets[i] > UINT32_MAX) return false;
      bool changed = false;
      // An entry counts as changed if any EntryChange names it, so duplicate changes for one entry
      // have the same effect as one.
      for (const EntryChange& change : changes) changed = changed || change.entry == i;
      // Only the first 14 of the 16 fixed bytes are rewritten: offset, stored size, unpacked size,
      // compressed flag and cipher mode.
      uint8_t fixed[14];
      StoreU32le(&fixed[0], static_cast<uint32_t>(newOffsets[i]));
      StoreU32le(&fixed[4], newStoredSizes[i]);
      StoreU32le(&fixed[8], newUnpackedSizes[i]);
      // Replaced entries are written as uncompressed with cipher mode 0; untouched entries keep
      // their existing flags.
      fixed[12] = changed ? 0 : (blocks[i].compressedFlag ? 1 : 0);
      fixed[13] = changed ? 0 : static_cast<uint8_t>(blocks[i].cipherMode);
      // Each record is one seek plus one WriteExact, so a write fault hits a single record and
      // earlier records stay written.
      if (!file->SeekBegin64(static_cast<int64_t>(record)) || !file->WriteExact(fixed, sizeof fixed)) return false;
      // The in-memory block is updated only after its record is written, so a failed write leaves
      // this block and all later ones unchanged.
      blocks[i].offset = static_cast<uint32_t>(newOffsets[i]);
      blocks[i].storedSize = newStoredSizes[i];
      blocks[i].unpackedSize = newUnpackedSizes[i];
      if (changed) {
        blocks[i].compressedFlag = false;
        blocks[i].cipherMode = 0;
      }
      // Example: a record at 8 whose name is 5 bytes puts the next record at 8 + 16 + 5 = 29.
      record += 16 + (blocks[i].name ? blocks[i].name->size() : 0);
    }
    return true;
  }
  int commitCalls = 0;
};

class WrongOffsetReader : public LayoutTestReader {
 public:
  bool CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                    const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>& newUnpackedSizes,
                    uint32_t count, int64_t sizeChange) override {
    // Only the last offset is shifted. For example, if 100 is asked, 101 is written to disk.
    std::vector<uint64_t> wrong = newOffsets;
    if (!wrong.empty()) wrong.back() += 1;
    if (!LayoutTestReader::CommitLayout(changes, wrong, newStoredSizes, newUnpackedSizes, count, sizeChange)) {
      return false;
    }
    // Puts the requested offset back in memory (100 in the example), so the directory in memory
    // and the one on disk disagree for the last entry.
    if (!blocks.empty()) blocks.back().offset = static_cast<uint32_t>(newOffsets.back());
    return true;
  }
};

class FaultyFileSystem;

class FaultyFile : public CAbstractFile64 {
 public:
  FaultyFile(std::unique_ptr<CAbstractFile> inner, FaultyFileSystem& system);
  // Reads and seeks pass straight through; only Write and SetSize64 advance the shared fault
  // counter.
  uint32_t Read(void* buffer, uint32_t count) override { return inner_->Read(buffer, count); }
  uint32_t Write(const void* buffer, uint32_t count) override;
  bool SeekBegin64(int64_t distance) override { return inner_->SeekBegin64(distance); }
  bool SeekCurrent64(int64_t distance) override { return inner_->SeekCurrent64(distance); }
  bool SeekEnd64(int64_t distance) override { return inner_->SeekEnd64(distance); }
  uint64_t GetPosition64() override { return inner_->GetPosition64(); }
  uint64_t GetSize64() override { return inner_->GetSize64(); }
  bool SetSize64(uint64_t size) override;

 private:
  std::unique_ptr<CAbstractFile> inner_;
  FaultyFileSystem& system_;
};

class FaultyFileSystem : public CFileSystem {
 public:
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    std::unique_ptr<CAbstractFile> inner = DefaultFileSystem().OpenFile(name, flags);
    if (inner == nullptr) return nullptr;
    auto file = std::make_unique<FaultyFile>(std::move(inner), *this);
    // Every file opened here shares this system's counter, so failAt counts writes across all of
    // them.
    file->owner = this;
    return file;
  }
  // Counts a write; true when this one must fail.
  bool NextWriteFails() { return ++writes == failAt; }

  uint64_t failAt = 0;  // 0: never
  uint64_t writes = 0;
};

inline FaultyFile::FaultyFile(std::unique_ptr<CAbstractFile> inner, FaultyFileSystem& system)
    : inner_(std::move(inner)), system_(system) {
  // Moves the inner file's info into the wrapper, so after construction that info is read from the
  // wrapper.
  info = std::move(inner_->info);
}

inline uint32_t FaultyFile::Write(const void* buffer, uint32_t count) {
  // The failing write writes only half the bytes; for example, a 14-byte record call writes 7
  // bytes, and the inner result is returned as the short count.
  if (system_.NextWriteFails()) return inner_->Write(buffer, count / 2);  // a disk that fills up
  return inner_->Write(buffer, count);
}

inline bool FaultyFile::SetSize64(uint64_t size) {
  // A size change counts as one write and, when it is the failing one, returns false without
  // resizing.
  if (system_.NextWriteFails()) return false;
  return inner_->SetSize64(size);
}

// A reader over a memory file with a fixed directory of (offset, size)
// entries, recording what CommitLayout receives.
class FixedLayoutReader : public CFileBase {
 public:
  FixedLayoutReader(std::vector<uint8_t> bytes, std::vector<std::pair<uint64_t, uint32_t>> entries)
      : entries_(std::move(entries)) {
    auto memory = std::make_unique<CMemoryFile>();
    // An empty byte vector skips the Write call and leaves the memory file empty.
    if (!bytes.empty()) memory->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file = std::move(memory);
  }
  uint32_t GetEntryCount() override { return static_cast<uint32_t>(entries_.size()); }
  // There is no bounds check, so the index must be below GetEntryCount().
  uint64_t GetEntryOffset(uint32_t index) override { return entries_[index].first; }
  uint32_t GetEntrySize(uint32_t index) override { return entries_[index].second; }
  // Records its arguments and returns commitResult without touching the file; the unpacked sizes
  // and the count are ignored.
  bool CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                    const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>&, uint32_t,
                    int64_t sizeChange) override {
    ++commitCalls;
    committedChanges = changes;
    committedOffsets = newOffsets;
    committedSizes = newStoredSizes;
    committedSizeChange = sizeChange;
    return commitResult;
  }
  std::vector<uint8_t> Bytes() {
    // Reads the whole file from offset 0 after seeking there, whatever position earlier calls left
    // behind.
    std::vector<uint8_t> out(static_cast<size_t>(file->GetSize64()));
    file->SeekBegin64(0);
    if (!out.empty()) file->Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
  }

  int commitCalls = 0;
  bool commitResult = true;
  std::vector<EntryChange> committedChanges;
  std::vector<uint64_t> committedOffsets;
  std::vector<uint32_t> committedSizes;
  int64_t committedSizeChange = 0;

 private:
  std::vector<std::pair<uint64_t, uint32_t>> entries_;
};

}  // namespace zentrova::test
