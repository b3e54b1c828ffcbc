// Feeds the input, as a file of its own, to the auto-detecting picture
// source: the detector picks a format id from its first bytes and the
// decoder of that id (whatever the codec table holds today) reads the rest.
//
// Checked on every input:
// - the detectors look at no more than 24 bytes, and the source's detector
//   is DetectAnyFormat;
// - a decode either yields pixels with a valid frame header and error code
//   0, or no pixels with a non-zero error code;
// - the format recorded for the picture is the detector's answer.
// Every pixel byte is touched so the sanitizers see any overrun.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/PicFormatAll.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "package/PackageFilePicSpe.h"
#include "picture/FrameHeader.h"

namespace {

using namespace zentrova;

constexpr size_t kMaxInput = 1u << 20;
constexpr uint32_t kProbe = 24;

#define CHECK(cond)                \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

// Serves the input as the only file.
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

void CheckDecode(CGamePic& pic, PixelBuffer pixels) {
  if (!pixels) {
    CHECK(pic.errorCode != kPicOk);
    return;
  }
  CHECK(pic.errorCode == kPicOk);
  FrameHeader header;
  CHECK(pic.GetBitmapInfo(static_cast<uint32_t>(pic.currentPicture), pic.currentFrame, header) == 1);
  CHECK(IsValidHeader(header));
  const uint64_t bytes = ComputeImageSize(header);
  uint32_t sum = 0;
  for (uint64_t k = 0; k < bytes; ++k) sum += pixels[k];
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;

  const size_t head = std::min<size_t>(size, kProbe);
  const int32_t detected = DetectAnyFormat(data, head);
  CHECK(DetectAnyFormat(data, size) == detected);
  CHECK(DetectStandardFormat(data, size) == DetectStandardFormat(data, head));

  InputFileSystem fs(data, size);
  CPic_FormatAll pic;
  pic.CreateReader();
  pic.reader->fileSystem = &fs;
  if (pic.OpenFile("/fuzz/input.bin") != 1 || pic.Init(nullptr) != 1) return 0;
  CHECK(pic.GetPictureCount() == 1);
  CHECK(pic.DetectFormat(0, data, static_cast<uint32_t>(head), static_cast<uint32_t>(size)) == detected);

  // The first frame, then the second (multi-frame formats), then a picture
  // that does not exist.
  for (int32_t frame = 0; frame < 2; ++frame) {
    CheckDecode(pic, pic.LoadPicture(0, frame));
    if (size != 0) {
      CHECK(pic.probed[0] == 1);
      CHECK(pic.formatIds[0] == detected);
    } else {
      CHECK(pic.errorCode == kPicEmptyEntry);
    }
    if (frame + 1 >= static_cast<int32_t>(pic.GetFrameCount(0))) break;
  }
  CHECK(pic.LoadPicture(1, 0) == nullptr);
  return 0;
}
