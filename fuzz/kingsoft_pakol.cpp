// Fuzz target for the first online games' PAK reader: the input is the
// package file. The index fits in the file and is ordered by data offset;
// every entry reads within its unpacked size (an SPR entry rebuilt, an
// NRV2B entry filled exactly) or fails with a reason.
#include <cstddef>
#include <cstdint>

#include "core/Diagnostics.h"
#include "formats/kingsoft/KingSoftFile_PAKOL.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint64_t kMostRead = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  CKingSoftFile_PAKOL reader;
  reader.fileSystem = &files;
  if (!reader.Open("DATA.PAK", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = reader.GetEntryCount();
  ZENTROVA_FUZZ_CHECK(uint64_t{16} * count <= size);
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) ZENTROVA_FUZZ_CHECK(reader.EntryOffset(i - 1) <= reader.EntryOffset(i));
    const uint32_t field = reader.PackedField(i);
    ZENTROVA_FUZZ_CHECK(reader.EntrySize(i) == (field & 0x00FFFFFF));
    ZENTROVA_FUZZ_CHECK(reader.EntryCompressed(i) == ((field >> 24) != 0));
  }
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const uint32_t unpacked = reader.EntryUnpackedSize(i);
    ClearFailure();
    EntryData entry = ReadEntryToMemory(reader, i, kMostRead);
    if (entry) {
      ZENTROVA_FUZZ_CHECK(entry.length <= unpacked);
      // Only a rebuilt sprite may be shorter than its unpacked size.
      if (entry.length != unpacked) ZENTROVA_FUZZ_CHECK((reader.PackedField(i) >> 24 & 0x10) != 0);
    } else if (reader.EntryCompressed(i) && reader.EntrySize(i) != 0 && unpacked != 0 && unpacked <= kMostRead) {
      // A packed entry with bytes to unpack says why it did not.
      ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    }
  }
  return 0;
}
