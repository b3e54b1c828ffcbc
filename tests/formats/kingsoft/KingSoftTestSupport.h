// Shared pieces of the KingSoft tests: opening a reader or a picture source
// over bytes held in memory, and reading an entry back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/FileBase.h"
#include "support/TestPackages.h"

namespace zentrova::kstest {

using Bytes = std::vector<uint8_t>;

// Opens `reader` over `bytes`, served by `files` under `name`.
inline bool OpenOver(CFileBase& reader, test::MemoryFileSystem& files, const Bytes& bytes,
                     const std::string& name = "/game/Data/test.pak") {
  files.Add(name, bytes);
  reader.fileSystem = &files;
  return reader.Open(name.c_str(), FSO_READ);
}

// Entry `index` read whole (unpacked), or nothing.
inline Bytes ReadEntry(CFileBase& reader, uint32_t index) {
  EntryData entry = ReadEntryToMemory(reader, index);
  if (!entry) return {};
  return Bytes(entry.data.get(), entry.data.get() + entry.length);
}

}  // namespace zentrova::kstest
