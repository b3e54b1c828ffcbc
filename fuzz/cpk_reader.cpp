// Fuzz target for the CPK package readers: the input is the package file,
// opened as version 1 and as version 2 (with a made-up key, so enciphered
// directories and entries reach the decipher step).
//
// Checks: a package that does not open lists nothing; entries follow the
// data offsets; every listed entry's data and name lie inside the file, or
// it is excluded and says why; names are valid UTF-8 within the name limit
// that FindEntry finds again; what an entry delivers, read whole or
// streamed to a file, has exactly its unpacked size and stays within the
// caller's limit; a plain entry delivers its stored bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/cpk/SoftStarFile_CPK.h"
#include "fuzz/FuzzSupport.h"
#include "package/zip/PackageKeys.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint32_t kMaxDecoded = 1u << 20;
constexpr uint32_t kMaxEntriesTouched = 256;

// An output that keeps nothing but the count.
class CountingOutput : public CAbstractFile32 {
 public:
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Write(const void*, uint32_t count) override {
    total += count;
    return count;
  }
  bool SeekBegin32(int32_t) override { return false; }
  bool SeekCurrent32(int32_t) override { return false; }
  bool SeekEnd32(int32_t) override { return false; }
  uint32_t GetPosition32() override { return static_cast<uint32_t>(total); }
  uint32_t GetSize32() override { return static_cast<uint32_t>(total); }
  bool SetSize32(uint32_t) override { return false; }

  uint64_t total = 0;
};

void TouchAll(CSoftStarFile_CPKBase& reader, const uint8_t* data, size_t size) {
  const uint32_t count = reader.GetEntryCount();
  ZENTROVA_FUZZ_CHECK(count == reader.cpkCount && count == reader.cpkOrder.size() && count == reader.cpkNames.size());
  uint64_t previousOffset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CpkRecord& record = reader.EntryRecord(i);
    ZENTROVA_FUZZ_CHECK(record.offset >= previousOffset);
    previousOffset = record.offset;
    ZENTROVA_FUZZ_CHECK((record.attributes & kCpkDropped) == 0);
    if (i >= kMaxEntriesTouched) continue;

    const char* name = reader.GetEntryName(i);
    ZENTROVA_FUZZ_CHECK(name != nullptr);
    const size_t nameLength = std::strlen(name);
    ZENTROVA_FUZZ_CHECK(nameLength <= limits::kMaxNameBytes);
    ZENTROVA_FUZZ_CHECK(platform::IsValidUtf8(name));
    if (nameLength != 0) {
      const uint32_t found = reader.FindEntry(name);
      ZENTROVA_FUZZ_CHECK(found <= i);
      ZENTROVA_FUZZ_CHECK(platform::EqualsNoCase(reader.GetEntryName(found), name));
    }

    const uint64_t offset = reader.GetEntryOffset(i);
    const uint32_t stored = reader.GetEntrySize(i);
    const uint32_t unpacked = reader.GetEntryUnpackedSize(i);
    if (reader.IsEntryExcluded(i)) {
      ZENTROVA_FUZZ_CHECK(!reader.GetEntryNameProblem(i).empty());
      ZENTROVA_FUZZ_CHECK(nameLength == 0);
      ZENTROVA_FUZZ_CHECK(!ReadEntryToMemory(reader, i, kMaxDecoded));
      continue;
    }
    ZENTROVA_FUZZ_CHECK(reader.GetEntryNameProblem(i).empty());
    ZENTROVA_FUZZ_CHECK(offset + stored + record.NameLength() <= size);

    EntryData read = ReadEntryToMemory(reader, i, kMaxDecoded);
    if (read) {
      ZENTROVA_FUZZ_CHECK(read.length == unpacked && read.length <= kMaxDecoded);
      if (!reader.IsEntryCompressed(i) && reader.GetEntryCipherMode(i) == kCipherNone) {
        ZENTROVA_FUZZ_CHECK(std::memcmp(read.data.get(), data + offset, read.length) == 0);
      }
    }
    if (unpacked <= 4 * kMaxDecoded) {
      CountingOutput output;
      ExtractResult streamed = ExtractEntryToFile(reader, i, output);
      if (streamed.ok) {
        ZENTROVA_FUZZ_CHECK(streamed.length == output.total);
        ZENTROVA_FUZZ_CHECK(streamed.length == unpacked || reader.IsEntryDirectory(i));
        if (read) ZENTROVA_FUZZ_CHECK(streamed.length == read.length);
      } else {
        ZENTROVA_FUZZ_CHECK(!streamed.refused || output.total == 0);
      }
    }
  }
}

template <typename Reader>
void Exercise(InputFileSystem& files, const uint8_t* data, size_t size) {
  Reader reader;
  reader.fileSystem = &files;
  if (reader.Open("input.cpk", FSO_READ)) {
    TouchAll(reader, data, size);
    reader.Close();
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
  } else {
    ZENTROVA_FUZZ_CHECK(!reader.IsOpen() && reader.GetEntryCount() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The seeds' key (tests/support/CpkWriter.h), four words little-endian.
  static const bool keySet = (SetPackageKey(kKeyCpkXxteaKey, {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x98,
                                                              0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76}),
                              true);
  (void)keySet;
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  Exercise<CSoftStarFile_CPK>(files, data, size);
  Exercise<CSoftStarFile_CPK4>(files, data, size);
  return 0;
}
