#include "codecs/PicFormat.h"

namespace zentrova {

PixelBuffer CPic_FormatBase::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));

  RGBQUAD paletteBuffer[256];
  const RGBQUAD* palette = GetExternalPalette(picture, paletteBuffer) ? paletteBuffer : nullptr;

  if (readWholeEntry_) return DecodeEntryData(picture, formatId_, frame, &frameCount, palette);

  // A picture the reader has no entry for decodes zero bytes at offset 0,
  // which the helper refuses as an empty entry.
  uint32_t size = 0;
  uint64_t offset = 0;
  if (reader && picture < reader->GetEntryCount()) {
    size = reader->EntrySize(picture);
    offset = reader->EntryOffset(picture);
  }
  return DecodeEntry(formatId_, size, offset, frame, &frameCount, palette);
}

}  // namespace zentrova
