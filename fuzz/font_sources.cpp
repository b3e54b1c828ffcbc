// Fuzz target for the game font sources: the input is the font file, opened
// as every font type in turn (San5 "*.16p", SanBF as "FONT12.FNT" and as
// "FONT16.FNT", MagicWin "*.16" and "*.24", San9 "F_Font.s9" and San10
// "FontB.s10"). The two 4-bit fonts find a fixed 128-byte palette file
// beside them.
//
// Each source loads frames of its pictures within a budget (at most 256
// pictures, spread over the whole count, and a few thousand frames per
// input): frames 0 to 15, the last frame, the one after it and -1. Every
// frame handed out must be as large as its header says, its header valid,
// its row padding zero (no byte that was not read), and the code 0; a
// failed decode leaves code 0 (a frame that does not exist) or gives 6 (a
// glyph beyond the end of the file).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/fonts/GameFont1Bit.h"
#include "formats/fonts/GameFont4Bit.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

constexpr uint32_t kFramesPerSource = 600;
constexpr uint32_t kPicturesPerSource = 256;
constexpr uint32_t kFramesPerPicture = 16;

using Files = fuzz::NamedFileSystem;

// 32 palette entries, alpha running 0 to 128 and round.
const std::vector<uint8_t>& Palette() {
  static const std::vector<uint8_t> palette = [] {
    std::vector<uint8_t> bytes(128);
    for (size_t i = 0; i < 32; ++i) {
      bytes[4 * i] = static_cast<uint8_t>(8 * i);
      bytes[4 * i + 1] = static_cast<uint8_t>(255 - 8 * i);
      bytes[4 * i + 2] = static_cast<uint8_t>(17 * i);
      bytes[4 * i + 3] = static_cast<uint8_t>((i % 9) * 16);
    }
    return bytes;
  }();
  return palette;
}

// The frame's bytes are all there, and the bits after each row's pixels
// are 0.
void CheckFrame(const PixelBuffer& pixels, const FrameHeader& header) {
  ZENTROVA_FUZZ_CHECK(IsValidHeader(header));
  const uint32_t bits = header.bmiHeader.biBitCount;
  ZENTROVA_FUZZ_CHECK(bits == 1 || bits == 4);
  const uint64_t size = ImageSize(header);
  ZENTROVA_FUZZ_CHECK(size != 0 && size <= limits::kMaxFrameBytes);
  const uint32_t stride = RowStride(header.bmiHeader.biWidth, bits);
  const uint64_t usedBits = uint64_t{static_cast<uint32_t>(header.bmiHeader.biWidth)} * bits;
  for (uint64_t row = 0; row * stride < size; ++row) {
    const uint8_t* line = pixels.get() + row * stride;
    for (uint64_t bit = usedBits; bit < uint64_t{stride} * 8; ++bit) {
      ZENTROVA_FUZZ_CHECK((line[bit / 8] & (0x80u >> (bit % 8))) == 0);
    }
  }
}

void LoadOne(CGamePic& pic, uint32_t picture, int32_t frame, uint32_t& budget) {
  if (budget == 0) return;
  --budget;
  PixelBuffer pixels = pic.LoadPicture(picture, frame);
  if (pixels) {
    ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicOk);
    CheckFrame(pixels, *pic.header);
  } else {
    ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicOk || pic.errorCode == kPicReadFailed);
  }
}

template <typename Font>
void Exercise(Files& files, const std::string& path) {
  Font pic;
  pic.CreateReader();
  pic.reader->fileSystem = &files;
  if (pic.OpenFile(path.c_str()) != 1 || pic.Init(nullptr) != 1) {
    ZENTROVA_FUZZ_CHECK(pic.errorCode != kPicOk);
    return;
  }
  const uint32_t count = pic.GetPictureCount();
  const uint32_t pictures = count < kPicturesPerSource ? count : kPicturesPerSource;
  uint32_t budget = kFramesPerSource;
  for (uint32_t k = 0; k < pictures && budget != 0; ++k) {
    // Spread over the whole count, the last picture included.
    const auto picture =
        static_cast<uint32_t>(pictures == count ? k : uint64_t{k} * (count - 1) / (kPicturesPerSource - 1));
    LoadOne(pic, picture, 0, budget);
    const uint32_t frames = pic.GetFrameCount(picture);
    for (uint32_t f = 1; f < frames && f < kFramesPerPicture; ++f)
      LoadOne(pic, picture, static_cast<int32_t>(f), budget);
    if (frames != 0) LoadOne(pic, picture, static_cast<int32_t>(frames - 1), budget);
    LoadOne(pic, picture, static_cast<int32_t>(frames), budget);
    LoadOne(pic, picture, -1, budget);
  }
  ZENTROVA_FUZZ_CHECK(pic.LoadPicture(count, 0) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Files files;
  for (const char* name : {"/game/A.16P", "/game/FONT12.FNT", "/game/FONT16.FNT", "/game/A.16", "/game/A.24",
                           "/game/F_Font.s9", "/game/FontB.s10"}) {
    files.Add(name, data, size);
  }
  files.Add(std::string("/game/") + kSan9PaletteName, Palette().data(), Palette().size());
  files.Add(std::string("/game/") + kSan10PaletteName, Palette().data(), Palette().size());

  Exercise<CGameFont_San5>(files, "/game/A.16P");
  Exercise<CGameFont_SanBF>(files, "/game/FONT12.FNT");
  Exercise<CGameFont_SanBF>(files, "/game/FONT16.FNT");
  Exercise<CGameFont_MagicWin16>(files, "/game/A.16");
  Exercise<CGameFont_MagicWin24>(files, "/game/A.24");
  Exercise<CGameFont_San9>(files, "/game/F_Font.s9");
  Exercise<CGameFont_San10>(files, "/game/FontB.s10");
  return 0;
}
