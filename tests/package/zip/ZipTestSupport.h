// Shared helpers of the ZIP reader tests: opening archive bytes held in
// memory, reading every entry, running the archive tools, and scoped key
// and code page settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/FileSystem.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipFile.h"
#include "platform/CodePage.h"
#include "support/TestPackages.h"

namespace zentrova::test {

// A reader over archive bytes served from memory under "test.zip".
template <typename Reader = CZipFile>
struct InMemoryZip {
  MemoryFileSystem files;
  Reader reader;

  bool Open(std::vector<uint8_t> bytes) {
    files.Add("test.zip", std::move(bytes));
    reader.fileSystem = &files;
    return reader.Open("test.zip", FSO_READ);
  }
};

// The entry's bytes as a string; nothing when ReadEntryToMemory fails.
std::optional<std::string> EntryText(CFileBase& reader, uint32_t index);
// Every non-directory entry's bytes, in directory order, concatenated (what
// `unzip -p` prints). Nothing when an entry that is not empty fails.
std::optional<std::string> AllEntries(CFileBase& reader);

// True when the program starts (`program` with `versionFlag`).
bool HaveTool(const std::string& program, const std::string& versionFlag);
// `unzip -p` (with -P password when given) of the archive: the bytes of
// every file entry in directory order.
std::optional<std::string> UnzipPrint(const std::string& archive, const std::string& password = {});

// Sets a key for the life of the object, then clears it again.
class ScopedPackageKey {
 public:
  ScopedPackageKey(std::string_view name, std::vector<uint8_t> bytes);
  ~ScopedPackageKey();
  ScopedPackageKey(const ScopedPackageKey&) = delete;
  ScopedPackageKey& operator=(const ScopedPackageKey&) = delete;

 private:
  std::string name_;
  std::vector<uint8_t> previous_;
};

class ScopedZipCodePage {
 public:
  explicit ScopedZipCodePage(platform::CodePage codePage) : previous_(ZipNameCodePage()) {
    SetZipNameCodePage(codePage);
  }
  ~ScopedZipCodePage() { SetZipNameCodePage(previous_); }
  ScopedZipCodePage(const ScopedZipCodePage&) = delete;
  ScopedZipCodePage& operator=(const ScopedZipCodePage&) = delete;

 private:
  platform::CodePage previous_;
};

}  // namespace zentrova::test
