// Fuzz target for the four Odin PAKS readers: the input is the package
// file, opened by each reader (the keyed-zlib one with the test kit's
// made-up directory key). Checks: a package that does not open lists
// nothing and says why; every listed entry lies inside the file, its name
// is valid UTF-8 of at most its field's characters, and it reads back as
// exactly its stored bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Diagnostics.h"
#include "formats/odin/OdinFile_PAK.h"
#include "fuzz/FuzzSupport.h"
#include "package/zip/PackageKeys.h"
#include "platform/CodePage.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint32_t kMaxEntriesTouched = 256;

template <typename Reader>
void Exercise(InputFileSystem& files, const uint8_t* data, size_t size) {
  Reader reader;
  reader.fileSystem = &files;
  ClearFailure();
  if (!reader.Open("DATA.PAK", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(!reader.IsOpen() && reader.GetEntryCount() == 0);
    ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    return;
  }
  const uint32_t count = reader.GetEntryCount();
  for (uint32_t i = 0; i < count && i < kMaxEntriesTouched; ++i) {
    const uint64_t offset = reader.EntryOffset(i);
    const uint32_t stored = reader.EntrySize(i);
    ZENTROVA_FUZZ_CHECK(offset + stored <= size);
    ZENTROVA_FUZZ_CHECK(reader.EntryUnpackedSize(i) == stored);
    const char* name = reader.EntryName(i);
    ZENTROVA_FUZZ_CHECK(name != nullptr && platform::IsValidUtf8(name));
    ZENTROVA_FUZZ_CHECK(std::strlen(name) <= 4 * 40);
    EntryData entry = ReadEntryToMemory(reader, i);
    if (stored != 0) {
      ZENTROVA_FUZZ_CHECK(entry && entry.length == stored);
      ZENTROVA_FUZZ_CHECK(std::memcmp(entry.data.get(), data + offset, stored) == 0);
    }
  }
  reader.Close();
  ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The seeds' directory key (tests/support/OdinWriters.h).
  static const bool keySet = (SetPackageKey(kKeyOdinDirectory, {0xA7}), true);
  (void)keySet;
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  Exercise<COdinFile_PAK>(files, data, size);
  Exercise<COdinFile_PAK_HSL1>(files, data, size);
  Exercise<COdinFile_PAK_HSL2>(files, data, size);
  Exercise<COdinFile_PAK_FALLANG>(files, data, size);
  return 0;
}
