// Fuzz target for the JY picture sources (GRP and MAP files, their indexes,
// sprites and full screens).
//
// Input: byte 0 picks the opened file (bits 0-1: "fight001.grp", "SMP001",
// "title.big" or "kend.grp") and whether the palette has a transparent
// twin (bit 2); bytes 1-2 give the length of the index, which follows; the
// rest is the opened file. "mmap.col" is a fixed palette.
//
// Every picture (up to 16) is loaded; a buffer handed out must be as large
// as its header says, and the entries Init lists lie inside the file (full
// screens may be shorter than a screen).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/softworld/ZGPic_JY.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

using Files = fuzz::NamedFileSystem;

std::vector<uint8_t> Palette(bool twin) {
  std::vector<uint8_t> rgb(768);
  for (size_t k = 0; k < 256; ++k) {
    rgb[3 * k] = static_cast<uint8_t>(k % 64);
    rgb[3 * k + 1] = static_cast<uint8_t>((k / 4) % 64);
    rgb[3 * k + 2] = static_cast<uint8_t>(63 - k % 64);
  }
  if (twin) {
    for (int c = 0; c < 3; ++c) rgb[3 * 200 + c] = rgb[3 * 3 + c];
  }
  return rgb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  static const char* const kNames[][2] = {
      {"fight001.grp", "fight001.idx"}, {"SMP001", "SDX001"}, {"title.big", "title.idx"}, {"kend.grp", "kend.idx"}};
  const unsigned pick = data[0] & 3;
  const bool map = pick == 1;
  size_t indexLength = size_t{data[1]} | size_t{data[2]} << 8;
  if (indexLength > size - 3) indexLength = size - 3;
  Files files;
  files.Add(std::string("/jy/") + kNames[pick][1], std::vector<uint8_t>(data + 3, data + 3 + indexLength));
  const std::vector<uint8_t> file(data + 3 + indexLength, data + size);
  files.Add(std::string("/jy/") + kNames[pick][0], file);
  files.Add("/jy/mmap.col", Palette((data[0] & 4) != 0));

  std::unique_ptr<CZGPic_JY_Base> pic;
  if (map) {
    pic = std::make_unique<CZGPic_JY_MAP>();
  } else {
    pic = std::make_unique<CZGPic_JY_GRP>();
  }
  pic->CreateReader();
  pic->reader->fileSystem = &files;
  if (pic->OpenFile((std::string("/jy/") + kNames[pick][0]).c_str()) != 1 || pic->Init(nullptr) != 1) {
    ZENTROVA_FUZZ_CHECK(pic->GetPictureCount() == 0);
    return 0;
  }
  ZENTROVA_FUZZ_CHECK(pic->GetPictureCount() == pic->jyEntries.size());
  for (const JyEntry& entry : pic->jyEntries) {
    ZENTROVA_FUZZ_CHECK(uint64_t{entry.offset} + entry.size <= file.size());
  }
  fuzz::LoadFirstFrames(*pic, 16);
  return 0;
}
