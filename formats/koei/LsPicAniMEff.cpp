// The effect strips of the "meff" files (LsPicAniMEff.h).
#include "formats/koei/LsPicAniMEff.h"

#include <span>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "formats/koei/KoeiPalette.h"
#include "formats/koei/LsPicSupport.h"

namespace zentrova {

namespace {

constexpr const char* kName = "effect entry";

}  // namespace

int CLSPicAni_MEff::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  // The palette file name follows the SouSou rule; for "meff" files it is "spalet.e5".
  const std::string paletteFile = LsPaletteFileName(LsPaletteRule::SouSou, fileName);
  const std::string path = LsFileBesideOpened(*this, paletteFile);
  // The failure state is cleared first, so LastFailure below describes only this palette load.
  ClearFailure();
  if (LoadLsPalette(path.c_str(), 0, *header, LsSourceFiles(*this)) != 1) {
    const std::string why = LastFailure().what;
    Fail(kPicPaletteFailed,
         "palette 0 of " + paletteFile + " could not be read" + (why.empty() ? std::string() : ": " + why));
    return 0;
  }
  header->bmiHeader.biBitCount = 8;
  return 1;
}

PixelBuffer CLSPicAni_MEff::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  LoadPalette(picture);
  EntryData data = ReadLsPictureEntry(*this, picture);
  if (!data) return nullptr;
  const std::span<const uint8_t> entry(data.data.get(), data.length);
  if (entry.size() < kEffectHeaderBytes) {
    Fail(kPicReadFailed, "the entry holds " + std::to_string(entry.size()) + " bytes, fewer than the " +
                             std::to_string(kEffectHeaderBytes) + " of an effect header");
    return nullptr;
  }
  const uint32_t frames = entry[1];
  const uint32_t width = LoadU16le(entry, 8);
  const uint32_t height = LoadU16le(entry, 12);
  TraceField(kName, 1, "frames", frames);
  TraceField(kName, 8, "width", width);
  TraceField(kName, 12, "frame height", height);
  // Both products are taken in 64 bits. The largest case, 255 x 65,535 x 65,535, still fits, so no
  // size check can wrap.
  const uint64_t rows = uint64_t{frames} * height;
  const uint64_t bytes = rows * width;
  if (bytes == 0) {
    Fail(kPicReadFailed, "the effect has no frames, no width or no height");
    return nullptr;
  }
  // The pixel block must fit in the entry, since it is taken from the entry's end.
  if (bytes > entry.size()) {
    Fail(kPicReadFailed, std::to_string(frames) + " frames of " + std::to_string(width) + " x " +
                             std::to_string(height) + " need " + std::to_string(bytes) + " bytes, the entry holds " +
                             std::to_string(entry.size()));
    return nullptr;
  }
  // This bound also keeps the uint32_t and int32_t casts of rows below in range.
  if (rows > static_cast<uint64_t>(limits::kMaxDimension)) {
    Fail(kPicTooLarge, "the effect's " + std::to_string(rows) + " rows exceed the frame limits");
    return nullptr;
  }
  header->bmiHeader.biBitCount = 8;
  // The pixels are the last f x h x w bytes. For example, a 1,000-byte entry with f = 2, h = 10
  // and w = 20 supplies 400 bytes starting at offset 600.
  PixelBuffer pixels = SpreadRows(entry.data() + (entry.size() - bytes), width, static_cast<uint32_t>(rows), 8);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  // The frames are stacked into one strip whose negative height marks it top-down.
  SetFrameSize(static_cast<int32_t>(width), -static_cast<int32_t>(rows));
  return pixels;
}

}  // namespace zentrova
