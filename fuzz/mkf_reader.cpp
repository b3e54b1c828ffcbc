// Fuzz target for the MKF archive reader: the input is the archive file.
// Every sound entry the reader lists lies inside the file, and reading it
// gives exactly those bytes; a damaged one says why and reads nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/mkf/SoftStarFile_MKF.h"

#define CHECK(cond)                \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

namespace {

using namespace zentrova;

// Serves the input as the only file.
class InputFileSystem : public CFileSystem {
 public:
  InputFileSystem(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto file = std::make_unique<CReadOnlyMemoryFile>(data_, static_cast<uint32_t>(size_), false);
    file->owner = this;
    return file;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  CSoftStarFile_MKF reader;
  reader.fileSystem = &files;
  if (!reader.Open("X.MKF", FSO_READ)) {
    CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = reader.GetEntryCount();
  CHECK(count <= reader.subFileCount);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = reader.EntryOffset(i);
    const uint32_t length = reader.EntrySize(i);
    if (reader.EntryExcluded(i)) {
      // A damaged sub-file: listed, says why, and gives nothing.
      CHECK(length == 0);
      CHECK(!reader.EntryFault(i).empty());
      CHECK(!ReadEntryToMemory(reader, i));
      continue;
    }
    CHECK(reader.EntryFault(i).empty());
    CHECK(length != 0);
    CHECK(offset + length <= size);
    EntryData entry = ReadEntryToMemory(reader, i);
    CHECK(entry.length == length);
    CHECK(std::memcmp(entry.data.get(), data + offset, length) == 0);
  }
  return 0;
}
