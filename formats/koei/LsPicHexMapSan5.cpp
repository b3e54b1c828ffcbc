// The hex map of "San5" (LsPicHexMapSan5.h).
#include "formats/koei/LsPicHexMapSan5.h"

#include <string>

#include "formats/koei/LsPicSupport.h"

namespace zentrova {

int CLSPic_HexMap_San5::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  // Without a reader the count is 0, so every LoadPicture call returns null at its first check.
  pictureCount = reader ? reader->GetEntryCount() : 0;
  return 1;
}

PixelBuffer CLSPic_HexMap_San5::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  EntryData data = ReadLsPictureEntry(*this, picture);
  if (!data) return nullptr;
  const uint32_t width = HexWidth(picture);
  const uint32_t height = HexHeight(picture);
  // This cannot overflow: the largest hex is 50 x 48 = 2,400 bytes.
  const uint32_t bytes = width * height;
  if (data.length < bytes) {
    Fail(kPicReadFailed, "a " + std::to_string(width) + " x " + std::to_string(height) + " hex needs " +
                             std::to_string(bytes) + " bytes, the entry holds " + std::to_string(data.length));
    return nullptr;
  }
  header->bmiHeader.biBitCount = 8;
  // The ramp is written into the header on every load. Index 200 shows as blue, green and red 200.
  for (uint32_t i = 0; i < 256; ++i) {
    const auto level = static_cast<uint8_t>(i);
    header->bmiColors[i] = RGBQUAD{level, level, level, 0};
  }
  PixelBuffer pixels = SpreadRows(data.data.get(), width, height, 8);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  // The negative height marks the rows top-down, the order in which SpreadRows copied them.
  SetFrameSize(static_cast<int32_t>(width), -static_cast<int32_t>(height));
  return pixels;
}

}  // namespace zentrova
