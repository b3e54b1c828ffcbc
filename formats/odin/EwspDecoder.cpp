// EWSP container decoder; the layout is in EwspDecoder.h.
#include "formats/odin/EwspDecoder.h"

#include <array>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"
#include "formats/odin/ShpDecoder.h"

namespace zentrova {

namespace {

constexpr const char* kName = "EWSP";
constexpr uint32_t kHeaderBytes = 80;
constexpr uint32_t kVersion = 0x300;
constexpr uint32_t kRecordBytes = 12;
constexpr uint32_t kPaletteBytes = 512;

// Reports the failure under the EWSP name and returns 0, so every refusal below is a single
// `return Fail(...)` that yields the decoder's failing result.
int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// Splits the packed value from Expand565 into channels: the low byte is blue, the next byte is
// green and the third byte is red.
RGBQUAD Quad565(uint16_t value) {
  const uint32_t bgra = Expand565(value);
  RGBQUAD q;
  q.rgbBlue = static_cast<uint8_t>(bgra);
  q.rgbGreen = static_cast<uint8_t>(bgra >> 8);
  q.rgbRed = static_cast<uint8_t>(bgra >> 16);
  return q;
}

}  // namespace

int DecodeEWSP(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
               int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // A count is set before any check so that a caller asking for it sees one even when the header
  // is refused; it is replaced by the real count once the frame table is known to fit.
  if (frameCount != nullptr) *frameCount = 1;
  if (size < kHeaderBytes) return Fail(0, "shorter than the 80-byte header");
  // Reads through the ranged file are relative to `start`, so the table, palette and frame
  // positions are offsets from the container's first byte.
  CRangedFile file(&source, start, size);
  std::array<uint8_t, kHeaderBytes> head{};
  ReadExactAt(file, 0, head.data(), head.size());
  if (std::memcmp(head.data(), "EWSP", 4) != 0) return Fail(0, "not an EWSP container (signature)");
  const uint32_t version = LoadU32le(head, 4);
  const uint32_t count = LoadU32le(head, 8);
  const uint32_t tableAt = LoadU32le(head, 12);
  const uint32_t paletteAt = LoadU32le(head, 16);
  TraceField(kName, 4, "version", version);
  TraceField(kName, 8, "frame count", count);
  TraceField(kName, 12, "frame table position", tableAt);
  TraceField(kName, 16, "palette position", paletteAt);
  if (version != kVersion) return Fail(4, "version " + std::to_string(version) + " is not 0x300");
  // The table size is taken in 64 bits, so a huge count cannot wrap. For example, 10 frames at 100
  // need bytes 100 to 219 inside `size`.
  if (!limits::RangeFits(tableAt, uint64_t{kRecordBytes} * count, size)) {
    return Fail(8, "the table of " + std::to_string(count) + " frames at " + std::to_string(tableAt) +
                       " passes the end of the data");
  }
  if (frameCount != nullptr) *frameCount = count;
  // A negative frame is refused before the cast, so it never turns into a large unsigned index.
  if (frame < 0 || static_cast<uint32_t>(frame) >= count) {
    return Fail(8, "frame " + std::to_string(frame) + " is not below the frame count " + std::to_string(count));
  }
  if (!limits::RangeFits(paletteAt, kPaletteBytes, size)) {
    return Fail(16, "the palette at " + std::to_string(paletteAt) + " passes the end of the data");
  }

  // This cannot pass the data: the whole table was checked to fit, and `frame` is below `count`.
  const uint64_t recordAt = tableAt + uint64_t{kRecordBytes} * static_cast<uint32_t>(frame);
  std::array<uint8_t, kRecordBytes> entry{};
  ReadExactAt(file, recordAt, entry.data(), entry.size());
  const uint32_t frameAt = LoadU32le(entry, 4);
  const uint32_t frameSize = LoadU32le(entry, 8);
  TraceField(kName, recordAt + 4, "frame position", frameAt);
  TraceField(kName, recordAt + 8, "frame size", frameSize);
  if (!limits::RangeFits(frameAt, frameSize, size)) {
    return Fail(recordAt + 4, "frame " + std::to_string(frame) + " (" + std::to_string(frameSize) + " bytes at " +
                                  std::to_string(frameAt) + ") passes the end of the data");
  }

  std::array<uint8_t, kPaletteBytes> raw{};
  ReadExactAt(file, paletteAt, raw.data(), raw.size());
  std::array<RGBQUAD, 256> palette{};
  // Palette entry i is the u16 at byte 2i, so the 256 entries fill the 512 bytes exactly.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = Quad565(LoadU16le(raw, 2 * i));

  FrameRecord own;
  // Without a caller's record, a local one carries the palette, so DecodeSHP always receives a
  // record.
  FrameRecord& lent = record != nullptr ? *record : own;
  const RGBQUAD* callers = lent.externalPalette;
  // The frame is its own SHP file. It is decoded from the underlying source at its absolute start,
  // as frame 0 with no count requested, and uses this local palette.
  lent.externalPalette = palette.data();
  const int result = DecodeSHP(source, start + frameAt, frameSize, pixels, header, 0, nullptr, &lent);
  // The caller's pointer is put back so that the record does not keep pointing at the palette
  // array, which ends when this function returns.
  lent.externalPalette = callers;
  return result;
}

}  // namespace zentrova
