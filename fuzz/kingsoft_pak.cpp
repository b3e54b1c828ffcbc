// Fuzz target for the single-player KingSoft PAK reader: the input is the
// package file. The records the reader lists fit in the file; every entry
// reads to exactly its unpacked size or fails with a reason, the same way
// into memory and streamed block by block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "formats/kingsoft/KingSoftFile_PAK.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint64_t kMostRead = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  CKingSoftFile_PAK reader;
  reader.fileSystem = &files;
  if (!reader.Open("DATA.PAK", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = reader.GetEntryCount();
  ZENTROVA_FUZZ_CHECK(uint64_t{reader.ageForm ? 16u : 8u} + uint64_t{12} * count <= size);
  ZENTROVA_FUZZ_CHECK(reader.method == kKingSoftPakMethodPacked || reader.method == kKingSoftPakMethodStored);
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    ZENTROVA_FUZZ_CHECK(reader.EntrySize(i) == 0);
    ZENTROVA_FUZZ_CHECK(reader.EntryCompressed(i));
    const uint32_t unpacked = reader.EntryUnpackedSize(i);
    if (reader.EntryOffset(i) == 0) ZENTROVA_FUZZ_CHECK(unpacked == 0);
    ClearFailure();
    EntryData entry = ReadEntryToMemory(reader, i, kMostRead);
    if (entry) {
      ZENTROVA_FUZZ_CHECK(entry.length == unpacked);
    } else if (unpacked != 0 && unpacked <= kMostRead) {
      ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    }
    if (unpacked == 0 || unpacked > kMostRead) continue;
    // Streamed into a caller's block: the same bytes.
    auto block = std::make_unique<uint8_t[]>(unpacked);
    CMemoryFile output(block.get(), unpacked, false);
    const ExtractResult streamed = ExtractEntryToFile(reader, i, output);
    ZENTROVA_FUZZ_CHECK(static_cast<bool>(streamed) == static_cast<bool>(entry));
    if (streamed) {
      ZENTROVA_FUZZ_CHECK(streamed.length == unpacked);
      ZENTROVA_FUZZ_CHECK(std::memcmp(block.get(), entry.data.get(), unpacked) == 0);
    }
  }
  return 0;
}
