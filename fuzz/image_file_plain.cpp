// Fuzz target for the image-table reader: the input is the table file.
// Every picture the reader lists lies inside the file and reads back as
// exactly its bytes; width and height are answered for every listed
// picture and are 0 past the end of the list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "file/MemoryFile.h"
#include "fuzz/FuzzSupport.h"
#include "package/ImageFilePlain.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  CImageFilePlain reader;
  reader.fileSystem = &files;
  if (!reader.Open("X.DAT", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = reader.GetEntryCount();
  ZENTROVA_FUZZ_CHECK(uint64_t{count} * CImageFilePlain::kRecordSize + 4 <= size);
  for (uint32_t i = 0; i < count; ++i) {
    (void)reader.EntryWidth(i);
    (void)reader.EntryHeight(i);
    const uint64_t offset = reader.EntryOffset(i);
    const uint32_t length = reader.EntrySize(i);
    if (length == 0) continue;
    ZENTROVA_FUZZ_CHECK(offset + length <= size);
    EntryData entry = ReadEntryToMemory(reader, i);
    ZENTROVA_FUZZ_CHECK(entry.length == length);
    ZENTROVA_FUZZ_CHECK(std::memcmp(entry.data.get(), data + offset, length) == 0);
  }
  ZENTROVA_FUZZ_CHECK(reader.EntryWidth(count) == 0 && reader.EntryHeight(count) == 0);
  return 0;
}
