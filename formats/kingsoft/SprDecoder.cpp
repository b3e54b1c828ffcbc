// SPR sprite decoder; the layout is in SprDecoder.h.
#include "formats/kingsoft/SprDecoder.h"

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
using kingsoft::PixelCursor;
using kingsoft::RunBytes;

constexpr const char* kName = "SPR";
constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kFrameHeaderBytes = 8;

// A 5-6-5 colour: red and blue through the 5-bit ramp, green times 4.
RGBQUAD Colour565(uint16_t value) {
  RGBQUAD c;
  c.rgbRed = static_cast<uint8_t>((value >> 11) * 255u / 31);
  c.rgbGreen = static_cast<uint8_t>(((value >> 5) & 0x3Fu) * 4);
  c.rgbBlue = static_cast<uint8_t>((value & 0x1Fu) * 255u / 31);
  return c;
}

// The runs of one frame into its zero-filled pixels, until the bytes are
// used up or every pixel is covered.
void DecodeRuns(RunBytes& bytes, const kingsoft::SpritePalette& palette, bool wide, PixelCursor& cursor) {
  // The span covers the whole frame, so runs continue across row ends. Only pixels past width x
  // height are dropped.
  while (!cursor.Full()) {
    uint8_t count = 0;
    uint8_t alpha = 0;
    // Each run starts with a count byte and an alpha byte. Alpha 0 means a skip of `count` pixels
    // with no colour bytes after it.
    if (!bytes.Byte(count) || !bytes.Byte(alpha)) return;
    if (alpha == 0) {
      cursor.Skip(count);
      continue;
    }
    for (uint32_t k = 0; k < count; ++k) {
      // A 16-bit frame stores a 2-byte 5-6-5 colour per pixel, and otherwise one palette number.
      // The run's alpha byte is written unchanged into every pixel of the run.
      if (wide) {
        uint16_t value = 0;
        if (!bytes.WordLe(value)) return;
        cursor.Put(Colour565(value), alpha);
      } else {
        uint8_t number = 0;
        if (!bytes.Byte(number)) return;
        cursor.Put(palette.Colour(number), alpha);
      }
    }
  }
}

}  // namespace

int DecodeSPR(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (size < kHeaderBytes) return FailAt(kName, 0, "shorter than the 32-byte header");
  CRangedFile file(&source, start, size);
  std::array<uint8_t, kHeaderBytes> raw{};
  ReadExactAt(file, 0, raw.data(), raw.size());
  const std::span<const uint8_t> head(raw);
  // The signature is four bytes, including the zero after "SPR".
  if (std::memcmp(raw.data(), "SPR\0", 4) != 0) return FailAt(kName, 0, "signature is not \"SPR\" and 0");

  const uint16_t canvasWidth = LoadU16le(head, 4);
  const uint16_t canvasHeight = LoadU16le(head, 6);
  const uint16_t frames = LoadU16le(head, 12);
  uint16_t colours = LoadU16le(head, 14);
  const uint16_t depth = LoadU16le(head, 22);
  TraceField(kName, 4, "canvas width", canvasWidth);
  TraceField(kName, 6, "canvas height", canvasHeight);
  TraceField(kName, 12, "frame count", frames);
  TraceField(kName, 14, "colour count", colours);
  TraceField(kName, 22, "colour depth", depth);
  if (!kingsoft::CheckFrameIndex(kName, frame, frames, frameCount)) return 0;
  // Depth 0 is handled like 8: both read colour numbers through the palette.
  if (depth != 0 && depth != 8 && depth != 16) {
    return FailAt(kName, 22, "colour depth " + std::to_string(depth) + " is not 0, 8 or 16");
  }
  const bool wide = depth == 16;
  // A 16-bit file has no palette, so the frame table follows the 32-byte header directly, whatever
  // colour count is declared.
  if (wide) colours = 0;

  // There are 3 bytes per colour. For example, 256 colours put the table at 32 + 768 = 800.
  const uint64_t tableAt = kHeaderBytes + 3 * uint64_t{colours};
  // Each table entry is 8 bytes: a frame offset and a frame size.
  const uint64_t tableBytes = 8 * uint64_t{frames};
  if (!limits::RangeFits(tableAt, tableBytes, size)) {
    return FailAt(kName, 12, BeyondData("frame table", tableAt, tableBytes, size));
  }
  const uint64_t areaAt = tableAt + tableBytes;
  const uint64_t entryAt = tableAt + 8 * uint64_t(static_cast<uint32_t>(frame));
  std::array<uint8_t, 8> entry{};
  ReadExactAt(file, entryAt, entry.data(), entry.size());
  const uint32_t offset = LoadU32le(entry, 0);
  const uint32_t frameSize = LoadU32le(entry, 4);
  TraceField(kName, entryAt, "frame offset", offset);
  TraceField(kName, entryAt + 4, "frame size", frameSize);
  const uint64_t frameAt = areaAt + offset;
  // This check comes before the range check, so the run reader's range from frameAt + 8 to frameAt
  // + frameSize never starts past its end.
  if (frameSize < kFrameHeaderBytes) {
    return FailAt(kName, entryAt + 4, "frame size " + std::to_string(frameSize) + " is smaller than its header");
  }
  // Unlike MPC and SHD, the whole frame must fit, and the runs below read only this frame's bytes.
  if (!limits::RangeFits(frameAt, frameSize, size)) {
    return FailAt(kName, entryAt, BeyondData("frame", frameAt, frameSize, size));
  }
  std::array<uint8_t, kFrameHeaderBytes> frameHead{};
  ReadExactAt(file, frameAt, frameHead.data(), frameHead.size());
  const uint16_t width = LoadU16le(frameHead, 0);
  const uint16_t height = LoadU16le(frameHead, 2);
  // The frame position is signed, so it can lie left of or above the canvas.
  const auto x = static_cast<int16_t>(LoadU16le(frameHead, 4));
  const auto y = static_cast<int16_t>(LoadU16le(frameHead, 6));
  TraceField(kName, frameAt, "frame width", width);
  TraceField(kName, frameAt + 2, "frame height", height);
  TraceField(kName, frameAt + 4, "frame x", x);
  TraceField(kName, frameAt + 6, "frame y", y);

  if (!kingsoft::SetSpriteHeader(kName, frameAt, header, width, height, 32)) return 0;
  // The canvas size and frame position are stored before the header-only return, so header-only
  // callers receive them too.
  if (record != nullptr) {
    record->canvasWidth = canvasWidth;
    record->canvasHeight = canvasHeight;
    record->offsetX = x;
    record->offsetY = y;
    if (record->headerOnly) return 1;
  }

  const kingsoft::SpritePalette palette =
      wide ? kingsoft::SpritePalette{} : kingsoft::ReadRgbPalette(file, kHeaderBytes, colours);
  PixelBuffer out = AllocatePixels(ImageSize(header));
  if (!out) return FailAt(kName, 0, "cannot allocate the pixel buffer");
  RunBytes bytes(file, frameAt + kFrameHeaderBytes, frameAt + frameSize);
  PixelCursor cursor(out.get());
  // For example, a 4 x 2 frame gets the limit 8, and any run that overshoots it ends decoding.
  cursor.Span(0, uint64_t{width} * height);
  // Data that end early still yield 1, with the unreached pixels left zero.
  DecodeRuns(bytes, palette, wide, cursor);
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
