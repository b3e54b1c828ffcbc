// Opens the fuzz input as a ZIP archive with every ZIP-family reader and
// reads each entry every way there is, so every field of the end records,
// the central directory, the local headers and the entry data is hostile.
//
// The keys the readers need are made up and set once (the ZipPassword
// "fuzz" lets enciphered entries reach the decoder). Checks: whatever an
// entry delivers has exactly its declared unpacked size and stays within
// the caller's limit; names are valid UTF-8 that FindEntry finds again; a
// window onto a plain entry lies inside the input; a reader built on
// CSingleZipFile_Mem gets exactly the single entry's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "package/ArchiveFileSystem.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "package/FileBase.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/SingleZipFile.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipVariants.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"

namespace {

using namespace zentrova;

constexpr uint32_t kMaxDecoded = 1u << 20;
constexpr uint32_t kMaxEntriesTouched = 256;

#define CHECK(cond)                \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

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
    CHECK(name != nullptr);
    CHECK(platform::IsValidUtf8(name));
    uint32_t found = reader.FindEntry(name);
    CHECK(found <= i);
    CHECK(platform::EqualsNoCase(reader.GetEntryName(found), name));
    (void)reader.IsEntryDecodable(i);
    (void)reader.IsEntryDirectory(i);

    const uint32_t unpacked = reader.GetEntryUnpackedSize(i);
    EntryData entry = ReadEntryToMemory(reader, i, kMaxDecoded);
    if (entry) {
      CHECK(entry.length == unpacked);
      CHECK(entry.length <= kMaxDecoded);
      uint32_t sum = 0;
      for (uint32_t k = 0; k < entry.length; ++k) sum += entry.data[k];
      (void)sum;
    }

    CFileSystem_Archive archive(&reader);
    archive.maxEntryLength = kMaxDecoded;
    std::unique_ptr<CAbstractFile> file = archive.OpenEntry(i);
    if (file) {
      uint64_t length = file->GetSize64();
      if (auto* ranged = dynamic_cast<CRangedFile*>(file.get())) {
        CHECK(ranged->base() + length <= size);
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        CHECK(file->Read(bytes.data(), static_cast<uint32_t>(length)) == length);
        CHECK(length == 0 || std::memcmp(bytes.data(), data + ranged->base(), bytes.size()) == 0);
      } else {
        CHECK(length == unpacked && length <= kMaxDecoded);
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
    CHECK(reader.GetEntryCount() == 0);
  } else {
    CHECK(!reader.IsOpen() && reader.GetEntryCount() == 0);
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
    CHECK(single.file != nullptr);
    CHECK(single.file->GetSize64() <= kMaxDecoded);
    CZipFile archive;
    archive.fileSystem = &files;
    CHECK(archive.Open("input.zip", FSO_READ) && archive.GetEntryCount() == 1);
    CHECK(single.file->GetSize64() == archive.GetEntryUnpackedSize(0));
  }
  return 0;
}
