// Fuzz target for the KOEI LS package reader: the input is the package
// file. The directory the reader lists fits in the file after a first
// offset of at least 276; every entry that is not excluded reads to exactly
// its unpacked size or fails with a reason, the same way into memory and
// streamed; the reader-less read of an entry agrees with the reader on its
// first 768 bytes and never writes past that buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "formats/koei/KOEIFile_LS.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint64_t kMostRead = 4u << 20;
constexpr uint32_t kPalette = 768;
constexpr uint8_t kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  CKOEIFile_LS reader;
  reader.fileSystem = &files;
  if (!reader.Open("DATA.LS", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = reader.GetEntryCount();
  ZENTROVA_FUZZ_CHECK(kLsHeaderBytes + uint64_t{kLsRecordBytes} * count <= size);
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const uint32_t stored = reader.EntrySize(i);
    const uint32_t unpacked = reader.EntryUnpackedSize(i);
    ZENTROVA_FUZZ_CHECK(reader.EntryCompressed(i) == (stored != unpacked));
    const bool excluded = reader.EntryExcluded(i);
    if (!excluded && stored != 0) ZENTROVA_FUZZ_CHECK(reader.EntryOffset(i) + stored <= size);
    ClearFailure();
    EntryData entry = ReadEntryToMemory(reader, i, kMostRead);
    if (entry) {
      ZENTROVA_FUZZ_CHECK(!excluded);
      ZENTROVA_FUZZ_CHECK(entry.length == unpacked);
    } else if (!excluded && unpacked != 0 && unpacked <= kMostRead) {
      ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    }
    if (unpacked == 0 || unpacked > kMostRead || excluded) continue;

    auto block = std::make_unique<uint8_t[]>(unpacked);
    CMemoryFile output(block.get(), unpacked, false);
    const ExtractResult streamed = ExtractEntryToFile(reader, i, output);
    ZENTROVA_FUZZ_CHECK(static_cast<bool>(streamed) == static_cast<bool>(entry));
    if (streamed) ZENTROVA_FUZZ_CHECK(std::memcmp(block.get(), entry.data.get(), unpacked) == 0);

    // The palette-sized read: at most 768 bytes, the same ones.
    std::vector<uint8_t> buffer(kPalette + 16, kGuard);
    uint32_t declared = 0;
    const bool read = ReadLsEntry("DATA.LS", i, buffer.data(), kPalette, declared, &files);
    for (uint32_t k = kPalette; k < buffer.size(); ++k) ZENTROVA_FUZZ_CHECK(buffer[k] == kGuard);
    if (entry) {
      ZENTROVA_FUZZ_CHECK(read);
      ZENTROVA_FUZZ_CHECK(declared == unpacked);
      ZENTROVA_FUZZ_CHECK(std::memcmp(buffer.data(), entry.data.get(), std::min(unpacked, kPalette)) == 0);
    }
  }
  return 0;
}
