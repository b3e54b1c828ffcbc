// Fuzz target for the raw picture sources of the KOEI LS packages
// (CLSPicRaw8_YinJie, _KouMei, _SouSou, _E3, _E4 and CLSPicRaw16_RB2).
//
// Input: byte 0 picks the source and the opened file's name (modulo 12:
// the YinJie, KouMei and RB2 files, and files of the palette-file games
// with and without tiles); bytes 1-2 give the length of the support file
// (width records), which follows; the rest of the input is the package.
// The palette files the sources look for ("Palet.e2" and the LS palette
// files) are fixed: four palettes each.
//
// Every picture (up to 16) is loaded at frames 0 and 1 and its size asked
// for; a picture handed out must be as large as its header says, with a
// valid header and error code 0, and its size must agree with the source's
// frame width and height.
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
#include "formats/koei/LsPicKouMei.h"
#include "formats/koei/LsPicPaletteFile.h"
#include "formats/koei/LsPicRb2.h"
#include "formats/koei/LsPicYinJie.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

struct Kind {
  int source;  // 0 YinJie, 1 KouMei, 2 SouSou, 3 E3, 4 E4, 5 RB2
  const char* name;
};

constexpr Kind kKinds[] = {{0, "face.r3"}, {1, "jinmen.e2"}, {1, "PMapChip.e2"}, {2, "Face.e5"},
                           {2, "MMap.e5"}, {2, "Gate.e5"},   {3, "MMap.e3"},     {3, "face.e3"},
                           {4, "MMap.e4"}, {4, "Logo.e4"},   {5, "AHurd.rb2"},   {5, "town.rb2"}};

using Files = fuzz::NamedFileSystem;

// A plain LS package of four 768-byte palettes.
std::vector<uint8_t> PalettePackage() {
  constexpr uint32_t kCount = 4;
  std::vector<uint8_t> out = {'L', 'S', '1', '1'};
  out.resize(272, 0);
  for (uint32_t k = 0; k < 256; ++k) out[16 + k] = static_cast<uint8_t>(k);
  const uint32_t first = 272 + 12 * kCount + 4;
  for (uint32_t i = 0; i < kCount; ++i) {
    for (const uint32_t value : {768u, 768u, first + 768 * i}) {
      for (int b = 3; b >= 0; --b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
    }
  }
  out.resize(first, 0);
  for (uint32_t k = 0; k < 768 * kCount; ++k) out.push_back(static_cast<uint8_t>(k * 7));
  return out;
}

std::unique_ptr<CLSPicRaw> Create(int source) {
  switch (source) {
    case 0:
      return std::make_unique<CLSPicRaw8_YinJie>();
    case 1:
      return std::make_unique<CLSPicRaw8_KouMei>();
    case 2:
      return std::make_unique<CLSPicRaw8_SouSou>();
    case 3:
      return std::make_unique<CLSPicRaw8_E3>();
    case 4:
      return std::make_unique<CLSPicRaw8_E4>();
    default:
      return std::make_unique<CLSPicRaw16_RB2>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const Kind& kind = kKinds[data[0] % 12];
  const size_t supportLength = std::min(size_t{data[1]} | size_t{data[2]} << 8, size - 3);
  const uint8_t* support = data + 3;
  const std::string path = std::string("/game/") + kind.name;

  Files files;
  files.Add(path, std::vector<uint8_t>(support + supportLength, data + size));
  const std::vector<uint8_t> palettes = PalettePackage();
  for (const char* name :
       {"logo_p.e5", "pmpalet.e5", "spalet.e5", "pmpalet.e3", "spalet.e3", "pmpalet.e4", "spalet.e4"}) {
    files.Add(std::string("/game/") + name, palettes);
  }
  files.Add("/game/Palet.e2", std::vector<uint8_t>(768, 0x96));
  CReadOnlyMemoryFile supportFile(support, static_cast<uint32_t>(supportLength), false);

  std::unique_ptr<CLSPicRaw> pic = Create(kind.source);
  pic->CreateReader();
  pic->reader->fileSystem = &files;
  if (pic->OpenFile(path.c_str()) != 1 || pic->Init(&supportFile) != 1) return 0;
  const uint32_t pictures = pic->GetPictureCount() < 16 ? pic->GetPictureCount() : 16;
  for (uint32_t p = 0; p < pictures; ++p) {
    int32_t width = 0;
    int32_t height = 0;
    const int knowsWidth = pic->GetFrameWidth(p, 0, width);
    const int knowsHeight = pic->GetFrameHeight(p, 0, height);
    for (const int32_t frame : {0, 1}) {
      PixelBuffer pixels = pic->LoadPicture(p, frame);
      if (!pixels) {
        ZENTROVA_FUZZ_CHECK(pic->errorCode != kPicOk);
        continue;
      }
      ZENTROVA_FUZZ_CHECK(frame == 0);
      ZENTROVA_FUZZ_CHECK(pic->errorCode == kPicOk);
      ZENTROVA_FUZZ_CHECK(IsValidHeader(*pic->header));
      ZENTROVA_FUZZ_CHECK(knowsWidth == 1 && knowsHeight == 1);
      ZENTROVA_FUZZ_CHECK(pic->header->bmiHeader.biWidth == width);
      ZENTROVA_FUZZ_CHECK(AbsHeight(pic->header->bmiHeader.biHeight) == height);
      fuzz::TouchFrame(pixels, *pic->header);
    }
  }
  return 0;
}
