// Fuzz target for the hex maps of the KOEI LS packages (CLSPic_HexMap).
//
// Input: byte 0 picks the map's name (hexbmap.r3, hexzmap.r3, mmap.r3,
// smap.r3, pmap.r3 or hexzmap.e2, modulo 6); bytes 1-2 give the length of
// the map package and bytes 3-4 that of the support file (the tile
// pictures' width records), which follow in that order; the rest of the
// input is the tile file. "Palet.e2" is a fixed palette.
//
// Every map picture (up to 16) is loaded; a picture handed out must be as
// large as its header says, with a valid header and error code 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/koei/LsHexMap.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

constexpr const char* kNames[] = {"hexbmap.r3", "hexzmap.r3", "mmap.r3", "smap.r3", "pmap.r3", "hexzmap.e2"};

class Files : public CFileSystem {
 public:
  void Add(const std::string& name, std::vector<uint8_t> bytes) { files_[name] = std::move(bytes); }
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    auto file =
        std::make_unique<CReadOnlyMemoryFile>(found->second.data(), static_cast<uint32_t>(found->second.size()), false);
    file->owner = this;
    return file;
  }

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
};

void Touch(const PixelBuffer& pixels, const FrameHeader& header) {
  const uint64_t size = ImageSize(header);
  ZENTROVA_FUZZ_CHECK(size <= limits::kMaxFrameBytes);
  volatile uint8_t sink = 0;
  for (uint64_t k = 0; k < size; k += 61) sink = static_cast<uint8_t>(sink + pixels[k]);
  if (size != 0) sink = static_cast<uint8_t>(sink + pixels[size - 1]);
}

size_t Length(const uint8_t* at) { return size_t{at[0]} | size_t{at[1]} << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1u << 20)) return 0;
  const std::string name = kNames[data[0] % 6];
  size_t rest = size - 5;
  const size_t mapLength = std::min(Length(data + 1), rest);
  rest -= mapLength;
  const size_t supportLength = std::min(Length(data + 3), rest);
  const uint8_t* map = data + 5;
  const uint8_t* support = map + mapLength;
  const uint8_t* tiles = support + supportLength;

  Files files;
  files.Add("/game/" + name, std::vector<uint8_t>(map, map + mapLength));
  files.Add("/game/" + HexMapTileFileName(name), std::vector<uint8_t>(tiles, data + size));
  files.Add("/game/Palet.e2", std::vector<uint8_t>(768, 0x5A));
  CReadOnlyMemoryFile supportFile(support, static_cast<uint32_t>(supportLength), false);

  CLSPic_HexMap pic;
  pic.CreateReader();
  pic.reader->fileSystem = &files;
  if (pic.OpenFile(("/game/" + name).c_str()) != 1 || pic.Init(&supportFile) != 1) return 0;
  const uint32_t pictures = pic.GetPictureCount() < 16 ? pic.GetPictureCount() : 16;
  for (uint32_t p = 0; p < pictures; ++p) {
    PixelBuffer pixels = pic.LoadPicture(p, 0);
    if (pixels) {
      ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicOk);
      ZENTROVA_FUZZ_CHECK(IsValidHeader(*pic.header));
      Touch(pixels, *pic.header);
    } else {
      ZENTROVA_FUZZ_CHECK(pic.errorCode != kPicOk);
    }
  }
  return 0;
}
