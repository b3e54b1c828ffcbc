// Fuzz target for the HERODISK picture source: the sector chains, the head
// tests, 555 pictures, run images and the JPEG hand-off.
//
// The directory of a real image lies 8 MiB into the file, too far for a
// fuzz input: here byte 0 gives a record count r (modulo 17), the next
// r x 8 bytes are directory records (offset, size), and the whole input is
// the disk the records point into. The records go through the same parser
// as a real directory.
//
// Every entry is loaded; a buffer handed out must be as large as its header
// says, and a chain that loops or leaves the input must end with a reason.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Limits.h"
#include "formats/softworld/HeroDisk.h"
#include "formats/softworld/ZGPic_Hero.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const size_t records = std::min<size_t>(data[0] % 17, (size - 1) / kHeroRecordBytes);
  fuzz::InputFileSystem files(data, size);
  CZGPic_Hero pic;
  pic.CreateReader();
  pic.reader->fileSystem = &files;
  if (pic.OpenFile("/wulin/HERODISK") != 1 || pic.Init(nullptr) != 1) return 0;
  // An input is far shorter than the directory's offset: no entries.
  ZENTROVA_FUZZ_CHECK(pic.GetPictureCount() == 0);
  pic.heroEntries = ParseHeroDirectory(std::span<const uint8_t>(data + 1, records * kHeroRecordBytes));
  pic.pictureCount = static_cast<uint32_t>(pic.heroEntries.size());
  for (uint32_t p = 0; p < pic.pictureCount; ++p) {
    ZENTROVA_FUZZ_CHECK(pic.heroEntries[p].offset != 0 && pic.heroEntries[p].size >= kHeroHeadBytes);
    PixelBuffer pixels = pic.LoadPicture(p, 0);
    if (pixels) {
      ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicOk);
      ZENTROVA_FUZZ_CHECK(IsValidHeader(*pic.header));
      fuzz::TouchFrame(pixels, *pic.header);
    }
  }
  return 0;
}
