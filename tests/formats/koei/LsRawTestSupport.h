// Shared pieces of the raw-picture and hex-map tests: LS packages of given
// entries, sources opened over memory files with a support file, and pixel
// reads of 4- and 8-bit frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "file/MemoryFile.h"
#include "formats/koei/LsPicRaw.h"
#include "support/KoeiLsWriters.h"
#include "support/KoeiRawWriters.h"
#include "support/TestPackages.h"

namespace zentrova::test {

inline constexpr const char* kRawFolder = "/game/";

// An LS package of the entries, packed with a shuffled table when `pack`.
inline std::vector<uint8_t> RawPackage(const std::vector<std::vector<uint8_t>>& entries, bool pack = false) {
  std::vector<testkit::LsPackageEntry> list;
  for (const std::vector<uint8_t>& data : entries) list.push_back({data, pack});
  return testkit::WriteLsPackage(list, testkit::ShuffledLsTable(3)).bytes;
}

// Opens `name` in the memory folder with a source of type Pic and runs
// Init with the support bytes (none when `support` is null). The caller
// looks at errorCode.
template <typename Pic>
std::unique_ptr<Pic> OpenRawSource(MemoryFileSystem& files, const std::string& name,
                                   const std::vector<uint8_t>* support) {
  auto pic = std::make_unique<Pic>();
  pic->CreateReader();
  pic->reader->fileSystem = &files;
  if (pic->OpenFile((std::string(kRawFolder) + name).c_str()) != 1) return pic;
  if (support != nullptr) {
    CReadOnlyMemoryFile file(support->data(), static_cast<uint32_t>(support->size()), false);
    pic->Init(&file);
  } else {
    pic->Init(nullptr);
  }
  return pic;
}

// The value of pixel (x, y), counted from the top, of a frame the source
// handed out (4 or 8 bits per pixel).
inline int PixelAt(const CGamePic& pic, const uint8_t* pixels, int x, int y) {
  const BITMAPINFOHEADER& h = pic.header->bmiHeader;
  const int row = h.biHeight < 0 ? y : h.biHeight - 1 - y;
  const uint8_t* line = pixels + static_cast<size_t>(row) * RowStride(h.biWidth, h.biBitCount);
  if (h.biBitCount == 4) return (x % 2 == 0) ? line[x / 2] >> 4 : line[x / 2] & 0x0F;
  return line[x];
}

}  // namespace zentrova::test
