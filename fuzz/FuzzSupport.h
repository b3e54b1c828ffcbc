// Pieces the fuzz targets share: a check that stops the run at once, and a
// file system that serves the fuzz input as its only file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "file/FileSystem.h"
#include "file/MemoryFile.h"

// Traps (the fuzzer records the input) when a property does not hold; kept
// in release-style builds, unlike assert.
#define ZENTROVA_FUZZ_CHECK(cond)  \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

namespace zentrova::fuzz {

// Every name opens the input, read-only, with that name as its file
// information; any other access is refused.
class InputFileSystem : public CFileSystem {
 public:
  InputFileSystem(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto file = std::make_unique<CReadOnlyMemoryFile>(data_, static_cast<uint32_t>(size_), false);
    file->owner = this;
    file->info = std::make_unique<CFileInfo_Default>(name);
    return file;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace zentrova::fuzz
