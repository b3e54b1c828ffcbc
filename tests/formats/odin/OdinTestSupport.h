// Shared pieces of the Odin package tests: the made-up keys set for the
// length of a test, opening a reader over bytes in memory, reading an
// entry back, and small SHP sprites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/FileBase.h"
#include "package/zip/PackageKeys.h"
#include "support/OdinWriters.h"
#include "support/TestPackages.h"

namespace zentrova::odintest {

using Bytes = std::vector<uint8_t>;

// Sets the two Odin key settings (or clears them) and puts back what they
// held before when it goes.
class ScopedOdinKeys {
 public:
  explicit ScopedOdinKeys(const testkit::OdinKeys* keys = &kDefault)
      : end_(GetPackageKey(kKeyOdinEndRecord)), directory_(GetPackageKey(kKeyOdinDirectory)) {
    if (keys != nullptr) {
      testkit::SetOdinKeys(*keys);
    } else {
      SetPackageKey(kKeyOdinEndRecord, {});
      SetPackageKey(kKeyOdinDirectory, {});
    }
  }
  ~ScopedOdinKeys() {
    SetPackageKey(kKeyOdinEndRecord, end_);
    SetPackageKey(kKeyOdinDirectory, directory_);
  }
  ScopedOdinKeys(const ScopedOdinKeys&) = delete;
  ScopedOdinKeys& operator=(const ScopedOdinKeys&) = delete;

  static constexpr testkit::OdinKeys kDefault{};

 private:
  std::vector<uint8_t> end_;
  std::vector<uint8_t> directory_;
};

inline bool OpenOver(CFileBase& reader, test::MemoryFileSystem& files, const Bytes& bytes,
                     const std::string& name = "/game/data.pak") {
  files.Add(name, bytes);
  reader.fileSystem = &files;
  return reader.Open(name.c_str(), FSO_READ);
}

inline Bytes ReadEntry(CFileBase& reader, uint32_t index) {
  EntryData entry = ReadEntryToMemory(reader, index);
  if (!entry) return {};
  return Bytes(entry.data.get(), entry.data.get() + entry.length);
}

// A body-kind-0 SHP sprite of width x height, every row one full run of
// RGB565 values that depend on `seed`.
inline Bytes SolidShp(uint32_t width, uint32_t height, uint32_t seed) {
  testkit::ShpSprite sprite;
  sprite.width = width;
  sprite.height = height;
  sprite.x = 3;
  sprite.y = -2;
  for (uint32_t y = 0; y < height; ++y) {
    testkit::ShpRun run;
    for (uint32_t x = 0; x < width; ++x) run.values.push_back((seed * 2654435761u + x * 97 + y * 31) & 0xFFFF);
    sprite.rows.push_back({run});
  }
  return testkit::WriteShp(sprite);
}

}  // namespace zentrova::odintest
