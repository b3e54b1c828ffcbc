// Fuzz target for the image-table reader: the input is the table file.
// Every picture the reader lists lies inside the file and reads back as
// exactly its bytes; width and height are answered for every listed
// picture and are 0 past the end of the list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "package/ImageFilePlain.h"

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
  CImageFilePlain reader;
  reader.fileSystem = &files;
  if (!reader.Open("X.DAT", FSO_READ)) {
    CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = reader.GetEntryCount();
  CHECK(uint64_t{count} * CImageFilePlain::kRecordSize + 4 <= size);
  for (uint32_t i = 0; i < count; ++i) {
    (void)reader.EntryWidth(i);
    (void)reader.EntryHeight(i);
    const uint64_t offset = reader.EntryOffset(i);
    const uint32_t length = reader.EntrySize(i);
    if (length == 0) continue;
    CHECK(offset + length <= size);
    EntryData entry = ReadEntryToMemory(reader, i);
    CHECK(entry.length == length);
    CHECK(std::memcmp(entry.data.get(), data + offset, length) == 0);
  }
  CHECK(reader.EntryWidth(count) == 0 && reader.EntryHeight(count) == 0);
  return 0;
}
