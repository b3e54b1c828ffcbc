// SHD shadow mask decoder; the layout is in ShdDecoder.h.
#include "formats/kingsoft/ShdDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"
#include "formats/kingsoft/KingSoftSpriteRuns.h"

namespace zentrova {

namespace {

using kingsoft::BeyondData;
using kingsoft::FailAt;

constexpr const char* kName = "SHD";
constexpr uint32_t kHeaderBytes = 96;
constexpr uint64_t kTableAt = 128;
constexpr uint32_t kFrameHeaderBytes = 20;
// Shadow pixels are 0, which the grey palette draws as opaque black. Every pixel starts at 255
// (transparent) before the runs are applied.
constexpr uint8_t kShadow = 0;
constexpr uint8_t kNothing = 255;

// Only entry 0 gets 255 in its fourth byte, and every other grey gets 0, so only the shadow value
// is visible.
void SetGreyPalette(FrameHeader& header) {
  for (uint32_t i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    header.bmiColors[i] = RGBQUAD{v, v, v, static_cast<uint8_t>(i == 0 ? 255 : 0)};
  }
}

// Rows of runs into a frame whose pixels are all kNothing. Returns when
// the rows are done or the data end.
void DecodeRows(kingsoft::RunBytes& bytes, uint8_t* pixels, uint32_t stride, uint64_t width, uint64_t height) {
  for (uint64_t row = 0; row < height; ++row) {
    uint8_t* line = pixels + row * stride;
    uint64_t x = 0;
    while (x < width) {
      uint8_t run = 0;
      // When the data end, the rest of this row and all later rows keep the kNothing fill.
      if (!bytes.Byte(run)) return;
      if (run >= 0x80) {
        // A skip only moves past the existing fill. If it overshoots the width, the row ends.
        x += run - 0x80u;
        continue;
      }
      // The fill is clamped to the row. For example, run 10 at x = 95 of width 100 writes 5 bytes,
      // and x still advances by 10, which ends the row. Shadow runs carry no further bytes, so
      // nothing is left to consume.
      const uint64_t fill = std::min<uint64_t>(run, width - x);
      std::memset(line + x, kShadow, static_cast<size_t>(fill));
      x += run;
    }
  }
}

}  // namespace

int DecodeSHD(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  // Only 96 header bytes are required here. The table at 128 is covered by its own range check
  // below.
  if (size < kHeaderBytes) return FailAt(kName, 0, "shorter than the 96-byte header");
  CRangedFile file(&source, start, size);
  std::array<uint8_t, kHeaderBytes> raw{};
  ReadExactAt(file, 0, raw.data(), raw.size());
  if (std::memcmp(raw.data(), "SHD", 3) != 0) return FailAt(kName, 0, "signature is not \"SHD\"");
  const uint32_t frames = LoadU32le(raw, 76);
  TraceField(kName, 76, "frame count", frames);
  if (!kingsoft::CheckFrameIndex(kName, frame, frames, frameCount)) return 0;

  // The table sits at the fixed offset 128, whatever the header holds. Because `frame` is below
  // `frames`, fitting the whole table also covers the entry read next.
  const uint64_t tableBytes = 4 * uint64_t{frames};
  if (!limits::RangeFits(kTableAt, tableBytes, size)) {
    return FailAt(kName, 76, BeyondData("frame offset table", kTableAt, tableBytes, size));
  }
  const uint64_t areaAt = kTableAt + tableBytes;
  const uint64_t entryAt = kTableAt + 4 * uint64_t(static_cast<uint32_t>(frame));
  std::array<uint8_t, kFrameHeaderBytes> frameHead{};
  ReadExactAt(file, entryAt, frameHead.data(), 4);
  const uint32_t offset = LoadU32le(frameHead, 0);
  TraceField(kName, entryAt, "frame offset", offset);
  const uint64_t frameAt = areaAt + offset;
  if (!limits::RangeFits(frameAt, kFrameHeaderBytes, size)) {
    return FailAt(kName, entryAt, BeyondData("frame header", frameAt, kFrameHeaderBytes, size));
  }
  ReadExactAt(file, frameAt, frameHead.data(), frameHead.size());
  // The first 4 bytes of the frame header are read but not used.
  const uint32_t width = LoadU32le(frameHead, 4);
  const uint32_t height = LoadU32le(frameHead, 8);
  TraceField(kName, frameAt + 4, "frame width", width);
  TraceField(kName, frameAt + 8, "frame height", height);

  if (!kingsoft::SetSpriteHeader(kName, frameAt + 4, header, width, height, 8)) return 0;
  // The palette is set before the header-only return, so header-only callers also get the grey
  // entries.
  SetGreyPalette(header);
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(ImageSize(header));
  if (!out) return FailAt(kName, 0, "cannot allocate the pixel buffer");
  // The stride can exceed the width. Only the first `width` bytes of each row are set to kNothing,
  // and DecodeRows writes only inside that part.
  const uint32_t stride = RowStride(width, 8);
  for (uint64_t row = 0; row < height; ++row) std::memset(out.get() + row * stride, kNothing, width);
  kingsoft::RunBytes bytes(file, frameAt + kFrameHeaderBytes, size);
  // Cut-off runs are not a failure: the frame is returned with the unreached pixels left at 255.
  DecodeRows(bytes, out.get(), stride, width, height);
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
