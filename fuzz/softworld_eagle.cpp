// Fuzz target for the Eagle package reader and its picture source: the
// input is the package, opened as "EAGLE.WP". Every entry the reader lists
// lies between the 16-byte head and the end table; every picture (up to
// 16) is loaded, and a buffer handed out must be as large as its header
// says.
#include <cstddef>
#include <cstdint>

#include "core/Limits.h"
#include "formats/softworld/ZGFile_Eagle.h"
#include "formats/softworld/ZGPic_EagleDos.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::InputFileSystem files(data, size);
  CZGPic_EagleDos pic;
  pic.CreateReader();
  pic.reader->fileSystem = &files;
  if (pic.OpenFile("/game/EAGLE.WP") != 1 || pic.Init(nullptr) != 1) {
    ZENTROVA_FUZZ_CHECK(pic.reader->GetEntryCount() == 0);
    return 0;
  }
  const uint32_t count = pic.GetPictureCount();
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t tableAt = size - 2 - uint64_t{4} * count;
    ZENTROVA_FUZZ_CHECK(pic.reader->GetEntryOffset(i) >= kEagleDataStart);
    ZENTROVA_FUZZ_CHECK(pic.reader->GetEntryOffset(i) + pic.reader->GetEntrySize(i) <= tableAt);
  }
  fuzz::LoadFirstFrames(pic, 16);
  return 0;
}
