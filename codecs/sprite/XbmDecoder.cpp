// xbm sprite and xbm group decoder; the layout is in XbmDecoder.h.
#include "codecs/sprite/XbmDecoder.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

// Format name passed to every failure report and field trace of this decoder.
constexpr const char* kName = "xbm";
// Size of a sprite header; the alpha plane, or the colours when there is none, starts right after
// it.
constexpr uint32_t kHeaderSize = 64;
// Offset of the group's member offset table, one u32 per member.
constexpr uint32_t kGroupTable = 24;

// Run-coded data of a sprite is read up to what well-formed runs of its
// size can use (about one run per pixel), or 20 MiB, whichever is more.
constexpr uint64_t kRunBytesPerPixel = 4;
// With W = 100 and H = 10 the run bytes come to 10 x (4 x 100 + 12) + 4 x 10 = 4160, so the fixed
// limit wins for small sprites.
constexpr uint64_t kRunBytesPerRow = 12;

// Reports the failure at `offset` and returns 0, so a caller can end the decode with `return
// Fail(...)`.
int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// Always eight upper-case digits after "0x": 0x1010 gives "0x00001010".
std::string Hex(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// Header fields decoded once in DecodeSprite and passed to both row decoders.
struct XbmLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  bool colours565 = false;
  bool runColours = false;
  bool hasAlpha = false;
  bool runAlpha = false;
};

// The 4 x height term covers the row table of H u32 that is skipped before the first run-coded
// row.
uint64_t RunBytesLimit(const XbmLayout& x) {
  return std::max(limits::kMaxDecodedEntry,
                  uint64_t{x.height} * (kRunBytesPerPixel * x.width + kRunBytesPerRow) + 4 * uint64_t{x.height});
}

// One row of colours, plain or run-coded, into `line` (W pixels).
void DecodeColourRow(ByteReader& r, const XbmLayout& x, uint8_t* line) {
  // Chooses the colour expansion once per row from the layout.
  const auto expand = [&](uint16_t c) { return x.colours565 ? Expand565(c) : Expand555(c); };
  // A plain row is exactly W u16; a read past the data throws DataError, which DecodeSprite turns
  // into a report naming the row.
  if (!x.runColours) {
    for (uint32_t i = 0; i < x.width; ++i) StorePixel32(line + uint64_t{i} * 4, expand(r.u16le()));
    return;
  }
  // Lengths count bytes of 16-bit pixels; the row ends at 2 x W.
  const uint64_t rowBytes = 2 * uint64_t{x.width};
  // `sum` counts run lengths in bytes against rowBytes; `at` counts pixels placed.
  uint64_t sum = 0;
  uint64_t at = 0;
  bool coloured = false;
  while (sum < rowBytes) {
    const uint32_t n = r.u16le();
    sum += n;
    // An odd length drops its last byte: n = 5 gives 2 pixels, yet adds 5 to sum.
    const uint32_t count = n / 2;
    if (coloured) {
      // All of a coloured run's colours are read, even those past W, so the reader ends at the
      // next run's length.
      const std::span<const uint8_t> colours = r.bytes(2 * size_t{count});
      // Pixels beyond W are cut; the row still ends only when the lengths reach 2 x W.
      for (uint32_t i = 0; i < count && at + i < x.width; ++i) {
        StorePixel32(line + (at + i) * 4, expand(LoadU16le(colours, 2 * size_t{i})));
      }
    }
    // Transparent runs only advance `at`; their pixels stay 0 from the cleared buffer.
    at += count;
    // Runs alternate, the first of each row being transparent.
    coloured = !coloured;
  }
}

// One row of the alpha plane, plain or run-coded, over `line`.
void DecodeAlphaRow(ByteReader& r, const XbmLayout& x, uint8_t* line) {
  // A plain plane writes byte 3 of every pixel, so transparent pixels can gain a non-zero alpha.
  if (!x.runAlpha) {
    const std::span<const uint8_t> alphas = r.bytes(x.width);
    for (uint32_t i = 0; i < x.width; ++i) line[uint64_t{i} * 4 + 3] = alphas[i];
    return;
  }
  uint64_t at = 0;
  bool literal = false;
  // The row ends once the counts reach W; a longer last run is cut there.
  while (at < x.width) {
    const uint32_t n = r.u16le();
    if (literal) {
      // A literal run's bytes are read in full even past W, keeping the reader on the next count.
      const std::span<const uint8_t> alphas = r.bytes(n);
      for (uint32_t i = 0; i < n && at + i < x.width; ++i) line[(at + i) * 4 + 3] = alphas[i];
    }
    // Skip runs leave alpha as the colour row set it: 255 for coloured pixels, 0 for transparent
    // ones.
    at += n;
    literal = !literal;
  }
}

// Decodes the sprite whose 64-byte header is `raw` from `file` (the
// sprite's own bytes).
int DecodeSprite(CAbstractFile& file, const uint8_t* raw, DecodedPixels& pixels, FrameHeader& header,
                 FrameRecord* record) {
  // Only the first four bytes are compared, the fourth being zero.
  if (std::memcmp(raw, "xbm\0", 4) != 0) return Fail(0, "not an xbm sprite (signature)");
  const std::span<const uint8_t> fields(raw, kHeaderSize);
  XbmLayout x;
  x.width = LoadU32le(fields, 20);
  x.height = LoadU32le(fields, 24);
  const uint32_t flags = LoadU32le(fields, 28);
  const uint32_t key = LoadU32le(fields, 32);
  const uint32_t alphaFlags = LoadU32le(fields, 36);
  const uint32_t alphaSize = LoadU32le(fields, 40);
  TraceField(kName, 20, "width", x.width);
  TraceField(kName, 24, "height", x.height);
  TraceField(kName, 28, "flags", Hex(flags));
  TraceField(kName, 32, "key colour", Hex(key));
  TraceField(kName, 36, "alpha flags", Hex(alphaFlags));
  TraceField(kName, 40, "alpha plane size", alphaSize);

  const uint32_t form = flags & 0xFFFF;
  // The low half must be one of two forms and the high half 0 or 1; any other flags fail.
  if ((form != 0x1010 && form != 0x0F10) || (flags >> 16) > 1) return Fail(28, "unknown flags " + Hex(flags));
  if (key != 0xF81F && key != 0x7C1F) return Fail(32, "unknown key colour " + Hex(key));
  // For example flags 0x00011010 with key 0xF81F give 5-6-5 run-coded colours; form 0x0F10 gives
  // 0x0F here and so 5-5-5.
  x.colours565 = ((flags >> 8) & 0xFF) == 0x10 && key == 0xF81F;
  x.runColours = (flags >> 16) == 1;
  x.hasAlpha = (alphaFlags & 0xFF) != 0;
  // The run flag counts only when an alpha plane is present.
  x.runAlpha = x.hasAlpha && (alphaFlags >> 24) != 0;
  if (x.width == 0 || x.height == 0) return Fail(20, "zero width or height");
  if (x.width > limits::kMaxDimension || x.height > limits::kMaxDimension) return Fail(20, "sprite too large");

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(x.width);
  // A negative height marks the frame as top-down.
  header.bmiHeader.biHeight = -static_cast<int32_t>(x.height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(20, "invalid or oversized frame header");
  // A header-only request ends here, with the header filled and no pixel data read.
  if (record != nullptr && record->headerOnly) return 1;

  // Both blocks are checked against the data before the frame is
  // allocated: plain data must hold every pixel, run-coded data at least
  // its row table and one run per row.
  const uint64_t size = file.GetSize64();
  const uint64_t pixelCount = uint64_t{x.width} * x.height;
  // A run-coded plane's size comes from the header; a plain one holds one byte per pixel.
  const uint64_t alphaBytes = !x.hasAlpha ? 0 : x.runAlpha ? alphaSize : pixelCount;
  // DecodeXbm only passes sprites of at least 64 bytes, so size - kHeaderSize cannot wrap.
  if (alphaBytes > size - kHeaderSize)
    return Fail(x.runAlpha ? 40 : kHeaderSize, "alpha plane passes the end of the data");
  // Six bytes per row: the row's u32 table entry plus one u16 run length.
  const uint64_t leastRuns = 6 * uint64_t{x.height};
  if (x.runAlpha && alphaBytes < leastRuns) return Fail(40, "run-coded alpha plane too short for its rows");
  const uint64_t colourAt = kHeaderSize + alphaBytes;
  // The colour data runs from the end of the alpha plane to the end of the sprite.
  const uint64_t colourBytes = size - colourAt;
  if (!x.runColours && colourBytes < 2 * pixelCount) return Fail(colourAt, "plain colours shorter than W x H pixels");
  if (x.runColours && colourBytes < leastRuns) return Fail(colourAt, "run-coded colours too short for their rows");

  // Run-coded blocks are read only up to the limit; bytes past it are never read, and rows needing
  // them fail as passing the end.
  const uint64_t runLimit = RunBytesLimit(x);
  const std::vector<uint8_t> alpha =
      ReadBytesAt(file, kHeaderSize, x.runAlpha ? std::min(alphaBytes, runLimit) : alphaBytes);
  const std::vector<uint8_t> colours =
      ReadBytesAt(file, colourAt, x.runColours ? std::min(colourBytes, runLimit) : 2 * pixelCount);

  PixelBuffer out = AllocatePixels(imageSize);  // cleared: transparent
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  // Each reader is given its block's offset, so DataError offsets are offsets in the sprite.
  ByteReader colourReader(colours, colourAt);
  ByteReader alphaReader(alpha, kHeaderSize);
  // The row tables are not used: rows are decoded one after another.
  if (x.runColours) colourReader.skip(4 * size_t{x.height});
  if (x.runAlpha) alphaReader.skip(4 * size_t{x.height});
  for (uint32_t y = 0; y < x.height; ++y) {
    uint8_t* line = out.get() + uint64_t{y} * x.width * 4;
    try {
      DecodeColourRow(colourReader, x, line);
    } catch (const DataError& error) {
      return Fail(error.offset(), "colour row " + std::to_string(y) + " passes the end of the data");
    }
    // Without an alpha plane, coloured pixels keep alpha 255 and the rest stay 0.
    if (!x.hasAlpha) continue;
    try {
      DecodeAlphaRow(alphaReader, x, line);
    } catch (const DataError& error) {
      return Fail(error.offset(), "alpha row " + std::to_string(y) + " passes the end of the plane");
    }
  }
  // The buffer reaches `pixels` only when every row decoded.
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace

int DecodeXbm(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // Defaults to one frame, so callers see a count even when the decode fails.
  if (frameCount != nullptr) *frameCount = 1;
  if (size < kHeaderSize) return Fail(0, "shorter than the 64-byte header");
  // A window on the source, so every later offset is from the start of the picture.
  CRangedFile data(&source, start, size);
  uint8_t raw[kHeaderSize];
  ReadExactAt(data, 0, raw, kHeaderSize);
  // A plain sprite has a zero byte at offset 3, so "xbmg" sets groups apart from sprites.
  if (std::memcmp(raw, "xbmg", 4) != 0) {
    if (frame != 0) return Fail(0, "an xbm sprite has only frame 0");
    return DecodeSprite(data, raw, pixels, header, record);
  }

  if (std::memcmp(raw, "xbmgroup", 8) != 0) return Fail(0, "not an xbm group (signature)");
  const uint32_t members = LoadU32le(raw, 16);
  TraceField(kName, 16, "member count", members);
  // The table runs from 24 for 4 bytes per member: 10 members need 24 + 40 = 64 bytes.
  if (!limits::RangeFits(kGroupTable, 4 * uint64_t{members}, size)) {
    return Fail(16, "table of " + std::to_string(members) + " members passes the end of the group");
  }
  // The count is set before the frame index is checked, so a caller learns it even for a frame out
  // of range.
  if (frameCount != nullptr) *frameCount = members;
  if (frame < 0 || static_cast<uint32_t>(frame) >= members) {
    return Fail(16, "frame " + std::to_string(frame) + " of " + std::to_string(members) + " members");
  }
  const uint64_t entryAt = kGroupTable + 4 * uint64_t(frame);
  uint8_t entry[4];
  ReadExactAt(data, entryAt, entry, 4);
  const uint32_t offset = LoadU32le(entry, 0, entryAt);
  TraceField(kName, entryAt, "member offset", offset);
  // Checking offset > size first keeps size - offset from wrapping.
  if (offset > size || size - offset < kHeaderSize) {
    return Fail(entryAt,
                "member " + std::to_string(frame) + " at " + std::to_string(offset) + " lies outside the group");
  }
  // The member's window runs to the end of the group; DecodeSprite takes its size as the member's
  // size.
  CRangedFile member(&data, offset, size - offset);
  // The member header is read into the same buffer the group header used.
  ReadExactAt(member, 0, raw, kHeaderSize);
  return DecodeSprite(member, raw, pixels, header, record);
}

}  // namespace zentrova
