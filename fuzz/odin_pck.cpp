// Fuzz target for the Odin PCK reader: the input is the package file,
// opened with the test kit's made-up keys. Checks: a package that does not
// open lists nothing and says why; every listed entry's data end before
// the compressed directory; names are valid UTF-8; what an entry delivers,
// read whole or streamed, has exactly its unpacked size, and a stored
// entry delivers its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "formats/odin/OdinFile_PCK.h"
#include "fuzz/FuzzSupport.h"
#include "package/zip/PackageKeys.h"
#include "platform/CodePage.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint32_t kMaxDecoded = 1u << 20;
constexpr uint32_t kMaxEntriesTouched = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The seeds' keys (tests/support/OdinWriters.h).
  static const bool keysSet =
      (SetPackageKey(kKeyOdinEndRecord, {0x3B, 0x5D}), SetPackageKey(kKeyOdinDirectory, {0xA7}), true);
  (void)keysSet;
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  COdinFile_PCK reader;
  reader.fileSystem = &files;
  ClearFailure();
  if (!reader.Open("DATA.PCK", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(!reader.IsOpen() && reader.GetEntryCount() == 0);
    ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    return 0;
  }
  const uint64_t directoryAt = size - 22 - reader.CompressedDirectorySize();
  const uint32_t count = reader.GetEntryCount();
  for (uint32_t i = 0; i < count && i < kMaxEntriesTouched; ++i) {
    const char* name = reader.EntryName(i);
    ZENTROVA_FUZZ_CHECK(name != nullptr && platform::IsValidUtf8(name));
    if (reader.IsEntryExcluded(i)) continue;
    const uint64_t offset = reader.EntryOffset(i);
    const uint32_t stored = reader.EntrySize(i);
    const uint32_t unpacked = reader.EntryUnpackedSize(i);
    ZENTROVA_FUZZ_CHECK(offset + stored + 4 <= directoryAt);
    EntryData read = ReadEntryToMemory(reader, i, kMaxDecoded);
    if (read) {
      ZENTROVA_FUZZ_CHECK(read.length == unpacked);
      if (!reader.IsEntryCompressed(i) && reader.GetEntryCipherMode(i) == kCipherNone) {
        ZENTROVA_FUZZ_CHECK(std::memcmp(read.data.get(), data + offset, read.length) == 0);
      }
    }
    if (unpacked <= kMaxDecoded) {
      CMemoryFile output;
      const ExtractResult streamed = ExtractEntryToFile(reader, i, output);
      if (streamed.ok) {
        ZENTROVA_FUZZ_CHECK(streamed.length == unpacked || reader.IsEntryDirectory(i));
        ZENTROVA_FUZZ_CHECK(output.GetSize64() == streamed.length);
      }
    }
  }
  reader.Close();
  ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
  return 0;
}
