// PDT decoder and its three LZ streams; the layout is in PdtDecoder.h.
#include "codecs/texture/PdtDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

// Decodes a single-frame PDT picture with an optional LZ-coded alpha mask: version 10 carries
// LZ-coded colours and version 11 carries LZ-coded palette indices. DecodePdt checks the 32-byte
// header and the stream offsets, and fills the frame header and palette before any header-only
// return. It then decodes the mask into a per-pixel byte array before the colour or index stream,
// because both output paths take alpha from it. The three stream decoders share WalkMsbFirst,
// which feeds flag bits to a per-stream item lambda and turns a refused item into an LzOutcome
// carrying the item's offset.
constexpr const char* kName = "PDT";
constexpr uint32_t kFileHeaderBytes = 32;
constexpr uint32_t kPaletteOffset = 32;
constexpr uint32_t kPaletteBytes = 1024;
constexpr uint32_t kTableOffset = 1056;
constexpr uint32_t kIndexStreamOffset = 1120;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// Walks a stream whose flag bytes are read from bit 7 down, calling
// item(literal, position) for each item: it moves the position past the
// item and returns the reason when it refuses the item, else none. Stops
// when the stream is used up.
template <typename Item>
LzOutcome WalkMsbFirst(std::span<const uint8_t> in, Item&& item) {
  // The inner loop also stops at the end of the input, so the last flag byte may have unused bits.
  size_t p = 0;
  while (p < in.size()) {
    const uint8_t flags = in[p++];
    for (int bit = 7; bit >= 0 && p < in.size(); --bit) {
      // The position is kept before the call, so a refusal names the start of the refused item.
      const size_t at = p;
      // A refusal carries written 0; each caller then overwrites written with its own count.
      if (const char* failure = item(((flags >> bit) & 1) != 0, p)) return {0, failure, at};
    }
  }
  return {};
}

}  // namespace

LzOutcome PdtDecodeColours(std::span<const uint8_t> in, std::span<uint8_t> out) {
  // done counts whole pixels, so byte positions in out are done x 4.
  const uint64_t total = out.size() / 4;
  uint64_t done = 0;  // pixels
  LzOutcome outcome = WalkMsbFirst(in, [&](bool literal, size_t& p) -> const char* {
    if (literal) {
      // This cannot underflow, because item is called only while p < in.size().
      if (in.size() - p < 3) return "stream ends inside a literal";
      if (done == total) return "literal past the end of the picture";
      uint8_t* q = out.data() + done * 4;
      q[0] = in[p];
      q[1] = in[p + 1];
      q[2] = in[p + 2];
      // Every literal pixel gets alpha 255, and copies carry alpha along with colour.
      q[3] = 0xFF;
      p += 3;
      ++done;
      return nullptr;
    }
    if (in.size() - p < 2) return "stream ends inside a copy";
    const uint32_t v = LoadU16le(in, p);
    // For example, v = 0x0123 copies 3 + 1 = 4 pixels from 0x12 + 1 = 19 pixels back.
    const uint64_t count = (v & 0xF) + 1;
    const uint64_t distance = (v >> 4) + 1;
    if (distance > done) return "copy reaches before the start of the picture";
    if (count > total - done) return "copy past the end of the picture";
    uint8_t* q = out.data() + done * 4;
    const uint8_t* from = q - distance * 4;
    // The copy runs byte by byte and forward, so a distance shorter than the count repeats pixels
    // just written; distance 1 fills count pixels with the previous one.
    for (uint64_t k = 0; k < count * 4; ++k) q[k] = from[k];
    p += 2;
    done += count;
    return nullptr;
  });
  outcome.written = done * 4;
  return outcome;
}

LzOutcome PdtDecodeIndices(std::span<const uint8_t> in, std::span<const uint32_t, 16> table, std::span<uint8_t> out) {
  const uint64_t total = out.size();
  uint64_t done = 0;
  LzOutcome outcome = WalkMsbFirst(in, [&](bool literal, size_t& p) -> const char* {
    if (literal) {
      if (done == total) return "literal past the end of the picture";
      out[done++] = in[p++];
      return nullptr;
    }
    // A copy item is a single byte, so no end-of-stream check is needed here.
    const uint8_t c = in[p++];
    // Lengths come from the table, so any length, including 0, is possible; a long copy is cut to
    // the room left instead of refused. For example, c = 0x35 copies table[5] bytes from 3 + 2 = 5
    // back.
    const uint64_t count = std::min<uint64_t>(table[c & 0xF], total - done);
    const uint64_t distance = (c >> 4) + 2u;
    // The distance is at least 2, so it is never 0. Positions whose source lies before the start
    // are written as 0.
    for (uint64_t k = 0; k < count; ++k, ++done) out[done] = done >= distance ? out[done - distance] : 0;
    return nullptr;
  });
  outcome.written = done;
  return outcome;
}

LzOutcome PdtDecodeMask(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const uint64_t total = out.size();
  uint64_t done = 0;
  LzOutcome outcome = WalkMsbFirst(in, [&](bool literal, size_t& p) -> const char* {
    if (literal) {
      if (done == total) return "literal past the end of the mask";
      out[done++] = in[p++];
      return nullptr;
    }
    if (in.size() - p < 2) return "stream ends inside a copy";
    const uint32_t v = LoadU16le(in, p);
    // For example, v = 0x0A03 copies 3 + 2 = 5 bytes from 10 + 1 = 11 back.
    const uint64_t count = (v & 0xFF) + 2;
    const uint64_t distance = (v >> 8) + 1;
    if (distance > done) return "copy reaches before the start of the mask";
    if (count > total - done) return "copy past the end of the mask";
    // The forward copy lets an overlapping copy repeat bytes it has just written.
    for (uint64_t k = 0; k < count; ++k, ++done) out[done] = out[done - distance];
    p += 2;
    return nullptr;
  });
  outcome.written = done;
  return outcome;
}

namespace {

// Reads the stream [from, to) of the data; false (with the reason
// reported) when it is longer than any stream for `outputBytes` of output.
bool ReadStream(CAbstractFile& data, uint64_t from, uint64_t to, uint64_t outputBytes, std::vector<uint8_t>& stream) {
  // For example, a 100 x 100 version-10 picture gives outputBytes 40,000, so its colour stream may
  // be at most 160,064 bytes. The range is never reversed, because DecodePdt has checked
  // streamStart <= maskOffset <= total.
  if (to - from > outputBytes * 4 + 64) {
    ReportFailureAt(kName, from, "stream longer than the picture can take");
    return false;
  }
  stream = ReadBytesAt(data, from, to - from);
  return true;
}

bool StreamDecoded(const LzOutcome& outcome, uint64_t streamStart) {
  if (outcome.ok()) return true;
  // The failure is placed at a file offset: the stream's start plus the item's offset within the
  // stream.
  ReportFailureAt(kName, streamStart + outcome.offset, outcome.failure);
  return false;
}

}  // namespace

int DecodePdt(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) return Fail(0, "a PDT picture has one frame");
  CRangedFile data(&source, start, size);
  uint8_t raw[kFileHeaderBytes];
  ReadExactAt(data, 0, raw, kFileHeaderBytes);
  ByteReader r(raw, kFileHeaderBytes);
  if (r.fixedString(4) != "PDT1") return Fail(0, "not a PDT1 signature");
  const uint8_t version = r.u8();
  const uint8_t zero = r.u8();
  TraceField(kName, 4, "version", version);
  // The version is the character "0" or "1", followed by a zero byte; "1" means a palette, a
  // copy-length table and an index stream.
  if ((version != '0' && version != '1') || zero != 0) return Fail(4, "version is neither 10 nor 11");
  const bool indexed = version == '1';
  r.seek(8);
  const uint32_t total = r.u32le();
  const uint32_t width = r.u32le();
  const uint32_t height = r.u32le();
  r.seek(28);
  const uint32_t maskOffset = r.u32le();
  TraceField(kName, 8, "total size", total);
  TraceField(kName, 12, "width", width);
  TraceField(kName, 16, "height", height);
  TraceField(kName, 28, "mask offset", maskOffset);
  if (width == 0 || height == 0 || width > limits::kMaxDimension || height > limits::kMaxDimension) {
    return Fail(12, "width or height 0 or beyond the limits");
  }
  // A mask offset of 0 means there is no mask.
  const bool masked = maskOffset != 0;
  const uint32_t streamStart = indexed ? kIndexStreamOffset : kFileHeaderBytes;
  // Version-10 streams start at 32, and version 11 starts after the palette and table at 1,120. So
  // total must reach at least there, and it must lie inside the data.
  if (total > size || total < streamStart) return Fail(8, "total size outside the data");
  if (masked && (maskOffset < streamStart || maskOffset > total)) {
    return Fail(28, "mask offset outside the data");
  }

  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  // Only unmasked version 11 stays as 8-bit indices, because per-pixel alpha needs 32 bits.
  header.bmiHeader.biBitCount = indexed && !masked ? 8 : 32;
  const uint64_t imageBytes = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(12, "picture larger than a frame may be");
  uint8_t palette[kPaletteBytes] = {};
  if (indexed) {
    ReadExactAt(data, kPaletteOffset, palette, kPaletteBytes);
    // The palette is copied before the header-only return, so a header-only read still gets it.
    std::memcpy(header.bmiColors, palette, kPaletteBytes);
  }
  if (record != nullptr && record->headerOnly) return 1;

  std::array<uint32_t, 16> table{};
  if (indexed) {
    uint8_t rawTable[64];
    ReadExactAt(data, kTableOffset, rawTable, sizeof rawTable);
    // There are 16 little-endian copy lengths, one for each low nibble of an index copy byte.
    for (size_t i = 0; i < table.size(); ++i) table[i] = LoadU32le(rawTable, 4 * i);
  }
  const uint64_t pixelCount = uint64_t{width} * height;
  const uint64_t streamEnd = masked ? maskOffset : total;
  std::vector<uint8_t> stream;
  std::vector<uint8_t> mask;
  if (masked) {
    if (!ReadStream(data, maskOffset, total, pixelCount, stream)) return 0;
    // The mask is zero-filled, so pixels beyond the reach of a short mask stream get alpha 0.
    mask.assign(static_cast<size_t>(pixelCount), 0);
    if (!StreamDecoded(PdtDecodeMask(stream, mask), maskOffset)) return 0;
  }

  PixelBuffer out = AllocatePixels(imageBytes);
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  if (!indexed) {
    if (!ReadStream(data, streamStart, streamEnd, pixelCount * 4, stream)) return 0;
    if (!StreamDecoded(PdtDecodeColours(stream, {out.get(), static_cast<size_t>(pixelCount * 4)}), streamStart)) {
      return 0;
    }
    // Without a mask, mask is empty, and the alpha 255 written by colour literals stays.
    for (uint64_t i = 0; i < mask.size(); ++i) out[4 * i + 3] = mask[i];
  } else {
    std::vector<uint8_t> indices(static_cast<size_t>(pixelCount), 0);
    if (!ReadStream(data, streamStart, streamEnd, pixelCount, stream)) return 0;
    if (!StreamDecoded(PdtDecodeIndices(stream, table, indices), streamStart)) return 0;
    if (masked) {
      // The frame palette's fourth bytes are cleared, while the local palette copy keeps them.
      for (RGBQUAD& entry : header.bmiColors) entry.rgbReserved = 0;
      for (uint64_t i = 0; i < pixelCount; ++i) {
        // An index is at most 255, so its 4-byte entry always lies inside the 1,024-byte palette.
        const uint8_t* colour = palette + size_t{4} * indices[i];
        uint8_t* p = out.get() + 4 * i;
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
        p[3] = mask[i];
      }
    } else {
      const uint32_t stride = RowStride(width, 8);
      // The indices are packed at width bytes per row, but frame rows are padded to stride, so the
      // rows are copied one at a time.
      for (uint64_t y = 0; y < height; ++y) std::memcpy(out.get() + y * stride, indices.data() + y * width, width);
    }
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
