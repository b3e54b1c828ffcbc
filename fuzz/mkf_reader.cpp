// Fuzz target for the MKF archive reader: the input is the archive file.
// Every sound entry the reader lists lies inside the file, and reading it
// gives exactly those bytes; a damaged one says why and reads nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "file/MemoryFile.h"
#include "formats/mkf/SoftStarFile_MKF.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  CSoftStarFile_MKF reader;
  reader.fileSystem = &files;
  if (!reader.Open("X.MKF", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = reader.GetEntryCount();
  ZENTROVA_FUZZ_CHECK(count <= reader.subFileCount);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = reader.EntryOffset(i);
    const uint32_t length = reader.EntrySize(i);
    if (reader.EntryExcluded(i)) {
      // A damaged sub-file: listed, says why, and gives nothing.
      ZENTROVA_FUZZ_CHECK(length == 0);
      ZENTROVA_FUZZ_CHECK(!reader.EntryFault(i).empty());
      ZENTROVA_FUZZ_CHECK(!ReadEntryToMemory(reader, i));
      continue;
    }
    ZENTROVA_FUZZ_CHECK(reader.EntryFault(i).empty());
    ZENTROVA_FUZZ_CHECK(length != 0);
    ZENTROVA_FUZZ_CHECK(offset + length <= size);
    EntryData entry = ReadEntryToMemory(reader, i);
    ZENTROVA_FUZZ_CHECK(entry.length == length);
    ZENTROVA_FUZZ_CHECK(std::memcmp(entry.data.get(), data + offset, length) == 0);
  }
  return 0;
}
