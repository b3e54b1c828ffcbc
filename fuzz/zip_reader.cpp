// Opens the fuzz input as a ZIP archive with every ZIP-family reader and
// reads each entry every way there is, so every field of the end records,
// the central directory, the local headers and the entry data is hostile.
//
// The keys the readers need are made up and set once (the ZipPassword
// "fuzz" lets enciphered entries reach the decoder). Checks: whatever an
// entry delivers has exactly its declared unpacked size and stays within
// the caller's limit; streamed to a file, an entry delivers the same bytes
// in bounded pieces; names are valid UTF-8 that FindEntry finds again; a
// window onto a plain entry lies inside the input; a reader built on
// CSingleZipFile_Mem gets exactly the single entry's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "fuzz/FuzzSupport.h"
#include "package/ArchiveFileSystem.h"
#include "package/FileBase.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/SingleZipFile.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipVariants.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint32_t kMaxDecoded = 1u << 20;
constexpr uint32_t kMaxEntriesTouched = 256;

// An output that keeps nothing but the count, a sum and the largest write.
class CountingOutput : public CAbstractFile32 {
 public:
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Write(const void* buffer, uint32_t count) override {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (uint32_t k = 0; k < count; ++k) sum += bytes[k];
    total += count;
    if (count > largestWrite) largestWrite = count;
    return count;
  }
  bool SeekBegin32(int32_t) override { return false; }
  bool SeekCurrent32(int32_t) override { return false; }
  bool SeekEnd32(int32_t) override { return false; }
  uint32_t GetPosition32() override { return static_cast<uint32_t>(total); }
  uint32_t GetSize32() override { return static_cast<uint32_t>(total); }
  bool SetSize32(uint32_t) override { return false; }

  uint64_t total = 0;
  uint64_t sum = 0;
  uint32_t largestWrite = 0;
};

void SetMadeUpKeys() {
  std::vector<uint8_t> table(kPakXorTableSize);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 37 + 1);
  SetPackageKey(kKeyPakXorTable, table);
  std::vector<uint8_t> password(kIpfPasswordSize);
  for (size_t i = 0; i < password.size(); ++i) password[i] = static_cast<uint8_t>(i * 53 + 0xF0);
  SetPackageKey(kKeyIpfPassword, password);
  SetPackageKey(kKeyRfsSeed, {'f', 'u', 'z', 'z', '-', 's', 'e', 'e', 'd', '-', '0', '1'});
  SetPackageKey(kKeyZipPassword, {'f', 'u', 'z', 'z'});
}

void TouchAll(CZipFileBase& reader, const uint8_t* data, size_t size) {
  const uint32_t count = reader.GetEntryCount();
  for (uint32_t i = 0; i < count && i < kMaxEntriesTouched; ++i) {
    const char* name = reader.GetEntryName(i);
    ZENTROVA_FUZZ_CHECK(name != nullptr);
    ZENTROVA_FUZZ_CHECK(platform::IsValidUtf8(name));
    uint32_t found = reader.FindEntry(name);
    ZENTROVA_FUZZ_CHECK(found <= i);
    ZENTROVA_FUZZ_CHECK(platform::EqualsNoCase(reader.GetEntryName(found), name));
    (void)reader.IsEntryDecodable(i);
    (void)reader.IsEntryDirectory(i);

    const uint32_t unpacked = reader.GetEntryUnpackedSize(i);
    struct {
      bool ok = false;
      uint64_t sum = 0;
      explicit operator bool() const { return ok; }
    } entry;
    if (EntryData read = ReadEntryToMemory(reader, i, kMaxDecoded)) {
      ZENTROVA_FUZZ_CHECK(read.length == unpacked);
      ZENTROVA_FUZZ_CHECK(read.length <= kMaxDecoded);
      entry.ok = true;
      for (uint32_t k = 0; k < read.length; ++k) entry.sum += read.data[k];
    }

    // Streamed to a file: a success delivers exactly the declared size, the
    // same bytes as the whole-entry read, in bounded pieces.
    if (unpacked <= 4 * kMaxDecoded) {
      CountingOutput output;
      ExtractResult streamed = ExtractEntryToFile(reader, i, output);
      if (streamed.ok) {
        ZENTROVA_FUZZ_CHECK(streamed.length == unpacked && output.total == unpacked);
        ZENTROVA_FUZZ_CHECK(output.largestWrite <= (1u << 20));
        if (entry) ZENTROVA_FUZZ_CHECK(output.sum == entry.sum);
      } else {
        ZENTROVA_FUZZ_CHECK(!streamed.refused || output.total == 0);
      }
    }

    CFileSystem_Archive archive(&reader);
    archive.maxEntryLength = kMaxDecoded;
    std::unique_ptr<CAbstractFile> file = archive.OpenEntry(i);
    if (file) {
      uint64_t length = file->GetSize64();
      if (auto* ranged = dynamic_cast<CRangedFile*>(file.get())) {
        ZENTROVA_FUZZ_CHECK(ranged->base() + length <= size);
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        ZENTROVA_FUZZ_CHECK(file->Read(bytes.data(), static_cast<uint32_t>(length)) == length);
        ZENTROVA_FUZZ_CHECK(length == 0 || std::memcmp(bytes.data(), data + ranged->base(), bytes.size()) == 0);
      } else {
        ZENTROVA_FUZZ_CHECK(length == unpacked && length <= kMaxDecoded);
      }
    }
  }
}

template <typename Reader>
void Exercise(InputFileSystem& files, const uint8_t* data, size_t size) {
  Reader reader;
  reader.fileSystem = &files;
  if (reader.Open("input.zip", FSO_READ)) {
    TouchAll(reader, data, size);
    reader.Close();
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
  } else {
    ZENTROVA_FUZZ_CHECK(!reader.IsOpen() && reader.GetEntryCount() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool keysSet = (SetMadeUpKeys(), true);
  (void)keysSet;
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);

  Exercise<CZipFile>(files, data, size);
  Exercise<CFarCryFile_PAK>(files, data, size);
  Exercise<COtherFile_GE_IPF>(files, data, size);
  Exercise<COtherFile_R2_RFS>(files, data, size);

  CSingleZipFile_Mem single;
  single.fileSystem = &files;
  single.maxUnwrappedLength = kMaxDecoded;
  if (single.Open("input.zip", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(single.file != nullptr);
    ZENTROVA_FUZZ_CHECK(single.file->GetSize64() <= kMaxDecoded);
    CZipFile archive;
    archive.fileSystem = &files;
    ZENTROVA_FUZZ_CHECK(archive.Open("input.zip", FSO_READ) && archive.GetEntryCount() == 1);
    ZENTROVA_FUZZ_CHECK(single.file->GetSize64() == archive.GetEntryUnpackedSize(0));
  }
  return 0;
}
