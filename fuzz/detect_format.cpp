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
#include "fuzz/FuzzSupport.h"
#include "package/PackageFilePicSpe.h"
#include "picture/FrameHeader.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr size_t kMaxInput = 1u << 20;
constexpr uint32_t kProbe = 24;

void CheckDecode(CGamePic& pic, PixelBuffer pixels) {
  if (!pixels) {
    ZENTROVA_FUZZ_CHECK(pic.errorCode != kPicOk);
    return;
  }
  ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicOk);
  FrameHeader header;
  ZENTROVA_FUZZ_CHECK(pic.GetBitmapInfo(static_cast<uint32_t>(pic.currentPicture), pic.currentFrame, header) == 1);
  ZENTROVA_FUZZ_CHECK(IsValidHeader(header));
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
  ZENTROVA_FUZZ_CHECK(DetectAnyFormat(data, size) == detected);
  ZENTROVA_FUZZ_CHECK(DetectStandardFormat(data, size) == DetectStandardFormat(data, head));

  InputFileSystem fs(data, size);
  CPic_FormatAll pic;
  pic.CreateReader();
  pic.reader->fileSystem = &fs;
  if (pic.OpenFile("/fuzz/input.bin") != 1 || pic.Init(nullptr) != 1) return 0;
  ZENTROVA_FUZZ_CHECK(pic.GetPictureCount() == 1);
  ZENTROVA_FUZZ_CHECK(pic.DetectFormat(0, data, static_cast<uint32_t>(head), static_cast<uint32_t>(size)) == detected);

  // The first frame, then the second (multi-frame formats), then a picture
  // that does not exist.
  for (int32_t frame = 0; frame < 2; ++frame) {
    CheckDecode(pic, pic.LoadPicture(0, frame));
    if (size != 0) {
      ZENTROVA_FUZZ_CHECK(pic.probed[0] == 1);
      ZENTROVA_FUZZ_CHECK(pic.formatIds[0] == detected);
    } else {
      ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicEmptyEntry);
    }
    if (frame + 1 >= static_cast<int32_t>(pic.GetFrameCount(0))) break;
  }
  ZENTROVA_FUZZ_CHECK(pic.LoadPicture(1, 0) == nullptr);
  return 0;
}
