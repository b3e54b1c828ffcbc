/*
 * Builds and reads the made-up TPK1 test package. BuildTestPackage writes a directory of 16-byte
 * records plus names, then appends each entry's stored bytes from StoredBytes; TestEntryOffset
 * recomputes those same sizes to locate an entry. TestPackageReader serves its image through its
 * own MemoryFileSystem, parses the directory on Open, and supplies the run-length decoder and XOR
 * decipherer while counting calls and injecting faults. ShortReadFile and VectorOutputFile
 * simulate input that stops early and output that fills up.
 */
#include "support/TestPackages.h"

#include <algorithm>
#include <cstring>

#include "core/ByteReader.h"
#include "core/Limits.h"
#include "file/MemoryFile.h"
#include "platform/PathResolver.h"

namespace zentrova::test {

// Runs are capped at 255 so each count fits in a byte, e.g. 300 equal bytes become (255,v),(45,v);
// empty input gives empty output.
std::vector<uint8_t> RunLengthEncode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < data.size();) {
    size_t run = 1;
    while (i + run < data.size() && run < 255 && data[i + run] == data[i]) ++run;
    out.push_back(static_cast<uint8_t>(run));
    out.push_back(data[i]);
    i += run;
  }
  return out;
}

std::vector<uint8_t> XorCipher(std::span<const uint8_t> data) {
  std::vector<uint8_t> out(data.begin(), data.end());
  for (uint8_t& b : out) b ^= kTestCipherKey;
  return out;
}

std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    // Every 64 bytes, 16 bytes of one value; otherwise a pseudo-random mix.
    if (i % 64 < 16) {
      // The run value is the 64-byte block number plus the seed, truncated to a byte, so with seed
      // 1 bytes 64..79 are all 2.
      out[i] = static_cast<uint8_t>(i / 64 + seed);
    } else {
      // A linear congruential step; only the top byte of the state is kept as output.
      state = state * 1664525u + 1013904223u;
      out[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return out;
}

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kRecordFixedSize = 16;

std::vector<uint8_t> StoredBytes(const TestEntry& entry) {
  // Modes 1 and 2 cipher after encoding, modes 3 and 4 before; any other nonzero mode still
  // ciphers an uncompressed entry but leaves a compressed one unciphered.
  bool before = entry.cipherMode == 1 || entry.cipherMode == 2;
  bool after = entry.cipherMode == 3 || entry.cipherMode == 4;
  if (!entry.compressed) return entry.cipherMode != 0 ? XorCipher(entry.data) : entry.data;
  if (after) return RunLengthEncode(XorCipher(entry.data));
  std::vector<uint8_t> encoded = RunLengthEncode(entry.data);
  return before ? XorCipher(encoded) : encoded;
}

// The header is 8 bytes and each record 16 plus its name, so names "A.BMP" and "" give 8 + 21 + 16
// = 45.
size_t DirectorySize(const std::vector<TestEntry>& entries) {
  size_t size = kHeaderSize;
  for (const TestEntry& entry : entries) size += kRecordFixedSize + entry.name.size();
  return size;
}

}  // namespace

uint64_t TestEntryOffset(const std::vector<TestEntry>& entries, size_t index) {
  uint64_t offset = DirectorySize(entries);
  // Each earlier entry is re-encoded to learn its stored size, so offsets match BuildTestPackage;
  // an index past the end gives the offset just after the last entry's data.
  for (size_t i = 0; i < index && i < entries.size(); ++i) offset += StoredBytes(entries[i]).size();
  return offset;
}

std::vector<uint8_t> BuildTestPackage(const std::vector<TestEntry>& entries) {
  std::vector<std::vector<uint8_t>> stored;
  for (const TestEntry& entry : entries) stored.push_back(StoredBytes(entry));

  // The directory is zero-filled first and written in place; entry data is appended after it.
  std::vector<uint8_t> image(DirectorySize(entries));
  std::memcpy(image.data(), "TPK1", 4);
  StoreU32le(&image[4], static_cast<uint32_t>(entries.size()));
  size_t record = kHeaderSize;
  auto dataOffset = static_cast<uint32_t>(image.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TestEntry& entry = entries[i];
    StoreU32le(&image[record], dataOffset);
    StoreU32le(&image[record + 4], static_cast<uint32_t>(stored[i].size()));
    // An undeclared size is written as 0, which the decoder path must size on its own.
    StoreU32le(&image[record + 8], entry.declareUnpackedSize ? static_cast<uint32_t>(entry.data.size()) : 0);
    image[record + 12] = entry.compressed ? 1 : 0;
    image[record + 13] = static_cast<uint8_t>(entry.cipherMode);
    StoreU16le(&image[record + 14], static_cast<uint16_t>(entry.name.size()));
    std::memcpy(&image[record + kRecordFixedSize], entry.name.data(), entry.name.size());
    record += kRecordFixedSize + entry.name.size();
    dataOffset += static_cast<uint32_t>(stored[i].size());
  }
  // Data goes out in entry order, matching the offsets assigned in the loop above.
  for (const std::vector<uint8_t>& bytes : stored) image.insert(image.end(), bytes.begin(), bytes.end());
  return image;
}

// ---------------------------------------------------------------------------

void MemoryFileSystem::Add(const std::string& name, std::vector<uint8_t> bytes) {
  // Names are stored lowercased, and lookups lowercase too, so letter case never matters.
  images_[platform::ToLowerAscii(name)] = std::move(bytes);
}

std::unique_ptr<CAbstractFile> MemoryFileSystem::OpenFile(const char* name, uint32_t flags) {
  // Only exactly FSO_READ is accepted; any other flag combination yields null.
  if (name == nullptr || flags != FSO_READ) return nullptr;
  auto it = images_.find(platform::ToLowerAscii(name));
  if (it == images_.end()) return nullptr;
  ++openCount;
  auto size = static_cast<uint32_t>(it->second.size());
  // Each open gets its own copy, so nothing done through the file touches the stored image;
  // openCount counts only successful opens.
  auto copy = std::make_unique<uint8_t[]>(size);
  std::copy(it->second.begin(), it->second.end(), copy.get());
  auto file = std::make_unique<CReadOnlyMemoryFile>(std::move(copy), size);
  file->owner = this;
  file->info = std::make_unique<CFileInfo_Default>(name);
  return file;
}

// ---------------------------------------------------------------------------

TestPackageReader::TestPackageReader() = default;

bool TestPackageReader::OpenImage(std::vector<uint8_t> image) {
  images_.Add("memory.tpk", std::move(image));
  fileSystem = &images_;
  return Open("memory.tpk", FSO_READ);
}

bool TestPackageReader::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  uint8_t header[kHeaderSize];
  if (!file->ReadExact(header, sizeof header) || std::memcmp(header, "TPK1", 4) != 0) {
    Close();
    return false;
  }
  ByteReader headerReader(header, sizeof header);
  headerReader.skip(4);
  uint32_t count = headerReader.u32le();
  // Each record needs at least 16 bytes, so a count the file cannot hold is rejected before
  // reserving space for it.
  if (count > limits::kMaxEntries || uint64_t{count} * kRecordFixedSize > file->GetSize64()) {
    Close();
    return false;
  }
  blocks.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t fixed[kRecordFixedSize];
    if (!file->ReadExact(fixed, sizeof fixed)) {
      Close();
      return false;
    }
    ByteReader r(fixed, sizeof fixed);
    TestBlock block;
    block.offset = r.u32le();
    block.storedSize = r.u32le();
    block.unpackedSize = r.u32le();
    // Only bit 0 of the flags byte is read; the other bits are ignored.
    block.compressedFlag = (r.u8() & 1) != 0;
    block.cipherMode = r.u8();
    uint16_t nameLength = r.u16le();
    // A zero length leaves the name unset, so Name() returns null for that block.
    if (nameLength != 0) {
      std::string name(nameLength, '\0');
      if (!file->ReadExact(name.data(), nameLength)) {
        Close();
        return false;
      }
      block.name = std::move(name);
    }
    blocks.push_back(std::move(block));
  }
  return true;
}

bool TestPackageReader::IsEntryCompressed(uint32_t index) {
  const TestBlock& block = blocks[index];
  // Under SizesDiffer an entry with undeclared size (unpacked 0) counts as compressed whenever its
  // stored size is nonzero.
  return rule == CompressionRule::Flag ? block.compressedFlag : block.storedSize != block.unpackedSize;
}

uint32_t TestPackageReader::GetEntryCipherMode(uint32_t index) { return blocks[index].cipherMode; }

bool TestPackageReader::Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
                               uint32_t& destinationLength) {
  ++unpackCalls;
  // The input must be whole (count, value) pairs.
  if (sourceLength % 2 != 0) return false;
  uint64_t total = 0;
  // The counts sum to the output size, e.g. (3,'a'),(2,'b') gives 5.
  for (uint32_t i = 0; i < sourceLength; i += 2) total += source[i];
  if (total == 0 || total > UINT32_MAX) return false;
  // A null destination is allocated to the exact size; otherwise destinationLength is the caller's
  // capacity and must hold the total.
  if (destination == nullptr) {
    destination = std::make_unique<uint8_t[]>(static_cast<size_t>(total));
  } else if (total > destinationLength) {
    return false;
  }
  size_t out = 0;
  for (uint32_t i = 0; i < sourceLength; i += 2) {
    std::memset(destination.get() + out, source[i + 1], source[i]);
    out += source[i];
  }
  // On success destinationLength is the decoded total unless reportedLength overrides it.
  destinationLength = reportedLength ? *reportedLength : static_cast<uint32_t>(total);
  return true;
}

bool TestPackageReader::DecipherEntry(uint32_t, uint8_t* buffer, uint32_t length) {
  // The length is logged before the failure check, so failed calls appear in decipherCalls too.
  decipherCalls.push_back(length);
  if (failDecipher) return false;
  for (uint32_t i = 0; i < length; ++i) buffer[i] ^= kTestCipherKey;
  return true;
}

// ---------------------------------------------------------------------------

uint32_t ShortReadFile::Read(void* buffer, uint32_t count) {
  if (buffer == nullptr || count == 0) return 0;
  // Reads stop at the smaller of readable_ and the real size, while GetSize64 still reports the
  // full size.
  uint64_t end = std::min<uint64_t>(readable_, bytes_.size());
  if (position_ >= end) return 0;
  auto n = static_cast<uint32_t>(std::min<uint64_t>(count, end - position_));
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

bool ShortReadFile::SeekBegin64(int64_t distance) {
  // Seeking is allowed anywhere up to the real size, even past the readable limit.
  if (distance < 0 || static_cast<uint64_t>(distance) > bytes_.size()) return false;
  position_ = static_cast<uint64_t>(distance);
  return true;
}

bool ShortReadFile::SeekCurrent64(int64_t distance) {
  int64_t target = static_cast<int64_t>(position_) + distance;
  return SeekBegin64(target);
}

bool ShortReadFile::SeekEnd64(int64_t distance) {
  // The distance counts back from the end; negative distances are rejected.
  if (distance < 0) return false;
  return SeekBegin64(static_cast<int64_t>(bytes_.size()) - distance);
}

// ---------------------------------------------------------------------------

uint32_t VectorOutputFile::Write(const void* buffer, uint32_t count) {
  if (buffer == nullptr || count == 0) return 0;
  writeCalls.push_back(count);
  uint32_t accepted = count;
  if (writeLimit) {
    // Once the limit is reached, room is 0 and Write returns 0 while still logging the requested
    // count.
    uint64_t room = *writeLimit > bytes.size() ? *writeLimit - bytes.size() : 0;
    accepted = static_cast<uint32_t>(std::min<uint64_t>(count, room));
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  bytes.insert(bytes.end(), in, in + accepted);
  return accepted;
}

}  // namespace zentrova::test
