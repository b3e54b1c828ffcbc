// G00 decoder and its two LZ streams; the layout is in G00Decoder.h.
#include "codecs/texture/G00Decoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

// Format name passed to every failure report and field trace of this decoder.
constexpr const char* kName = "G00";
// Type byte plus the u16 width and height; the rest of the layout starts at offset 5.
constexpr uint32_t kFileHeaderBytes = 5;
// The u32 stored size and u32 unpacked size that precede each compressed stream.
constexpr uint32_t kSizesBytes = 8;
// Bytes per region entry; only the first 16 (left, top, right, bottom) are read.
constexpr uint32_t kRegionBytes = 24;
// Offset within a part list at which its first part header starts.
constexpr uint32_t kPartListHeaderBytes = 116;
// Size of a part header; the part's pixels follow it.
constexpr uint32_t kPartHeaderBytes = 92;

// Reports the failure at `offset` and returns 0, so a caller can end the decode with `return
// Fail(...)`.
int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

}  // namespace

// The hot loop of type-0 pictures: each item is checked against the ends
// of the stream and of the output before anything is touched.
LzOutcome G00Decode24(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const uint8_t* src = in.data();
  const uint8_t* const end = src + in.size();
  uint8_t* const base = out.data();
  uint8_t* dst = base;
  // The output is used in whole pixels only: 10 bytes give a limit of 8.
  uint8_t* const limit = base + out.size() / 4 * 4;
  // A failure records the bytes written so far, the reason and the offset of the failing item
  // within the stream.
  auto refuse = [&](const uint8_t* at, const char* why) {
    return LzOutcome{static_cast<uint64_t>(dst - base), why, static_cast<uint64_t>(at - in.data())};
  };
  // Each pass reads one flag byte and then up to eight items.
  while (src < end) {
    // Bit 8 marks the end of the eight items.
    for (uint32_t flags = *src++ | 0x100u; flags != 1 && src < end; flags >>= 1) {
      if (flags & 1) {
        if (end - src < 3) return refuse(src, "stream ends inside a literal");
        // dst moves in steps of 4 from base and limit is a multiple of 4 from base, so equality is
        // the exact end test.
        if (dst == limit) return refuse(src, "literal past the end of the picture");
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0xFF;
        src += 3;
        dst += 4;
        continue;
      }
      if (end - src < 2) return refuse(src, "stream ends inside a copy");
      const uint32_t v = uint32_t{src[0]} | uint32_t{src[1]} << 8;
      // For v = 0x0123, count is (3 + 1) x 4 = 16 bytes (4 pixels) and distance 0x12 x 4 = 72
      // bytes (18 pixels back).
      const size_t count = ((v & 0xF) + 1) * size_t{4};
      const size_t distance = (v >> 4) * size_t{4};
      if (distance == 0) return refuse(src, "copy with a distance of 0");
      // The copy's source must lie in output already written.
      if (distance > static_cast<size_t>(dst - base))
        return refuse(src, "copy reaches before the start of the picture");
      if (count > static_cast<size_t>(limit - dst)) return refuse(src, "copy past the end of the picture");
      const uint8_t* from = dst - distance;
      // Source and destination do not overlap when the distance is at least the count.
      if (distance >= count) {
        std::memcpy(dst, from, count);
      } else {
        // Overlapping: pixel by pixel, each from a pixel already written.
        for (size_t k = 0; k < count; k += 4) std::memcpy(dst + k, from + k, 4);
      }
      src += 2;
      dst += count;
    }
  }
  // The written size may be below out.size() when the stream ends early; that is not refused here.
  return LzOutcome{static_cast<uint64_t>(dst - base), nullptr, 0};
}

// Same item layout as G00Decode24, but on single bytes, with offsets counted in the input span.
LzOutcome G00DecodeBytes(std::span<const uint8_t> in, std::span<uint8_t> out) {
  size_t p = 0;
  size_t done = 0;
  const size_t total = out.size();
  auto refuse = [&](const char* why) { return LzOutcome{done, why, p}; };
  while (p < in.size()) {
    for (uint32_t flags = in [p++] | 0x100u; flags != 1 && p < in.size(); flags >>= 1) {
      if (flags & 1) {
        // The loop condition already holds p < in.size(), so only the output end needs checking.
        if (done == total) return refuse("literal past the end of the block");
        out[done++] = in[p++];
        continue;
      }
      if (in.size() - p < 2) return refuse("stream ends inside a copy");
      const uint32_t v = LoadU16le(in, p);
      // Copies give 2 to 17 bytes from up to 4095 bytes back.
      const size_t count = (v & 0xF) + 2;
      const size_t distance = v >> 4;
      if (distance == 0) return refuse("copy with a distance of 0");
      if (distance > done) return refuse("copy reaches before the start of the block");
      if (count > total - done) return refuse("copy past the end of the block");
      // Byte by byte, so overlapping copies repeat: distance 1 and count 5 repeat the last byte
      // five times.
      for (size_t k = 0; k < count; ++k, ++done) out[done] = out[done - distance];
      p += 2;
    }
  }
  return LzOutcome{done, nullptr, 0};
}

namespace {

// The two sizes before a stream and where its compressed bytes lie in the data.
struct Sizes {
  uint32_t stored = 0;
  uint32_t unpacked = 0;
  uint64_t streamStart = 0;
  uint64_t streamBytes = 0;
};

// The stored and unpacked sizes at `offset` and where the compressed bytes
// lie; false (reason reported) when they do not lie in the data.
bool ReadSizes(CAbstractFile& data, uint64_t offset, uint32_t size, Sizes& sizes) {
  uint8_t raw[kSizesBytes];
  ReadExactAt(data, offset, raw, kSizesBytes);
  sizes.stored = LoadU32le(raw, 0);
  sizes.unpacked = LoadU32le(raw, 4);
  TraceField(kName, offset, "stored size", sizes.stored);
  TraceField(kName, offset + 4, "unpacked size", sizes.unpacked);
  // A stored size below 8 would make the stream length wrap.
  if (sizes.stored < kSizesBytes) {
    ReportFailureAt(kName, offset, "stored size smaller than its own 8 bytes");
    return false;
  }
  sizes.streamStart = offset + kSizesBytes;
  sizes.streamBytes = sizes.stored - kSizesBytes;
  if (!limits::RangeFits(sizes.streamStart, sizes.streamBytes, size)) {
    ReportFailureAt(kName, offset, "compressed bytes reach past the end of the data");
    return false;
  }
  return true;
}

// Turns the stream-relative failure offset into an offset in the data before reporting it.
bool StreamDecoded(const LzOutcome& outcome, uint64_t streamStart) {
  if (outcome.ok()) return true;
  ReportFailureAt(kName, streamStart + outcome.offset, outcome.failure);
  return false;
}

int DecodeType0(CAbstractFile& data, uint32_t size, uint32_t width, uint32_t height, DecodedPixels& pixels,
                FrameHeader& header, int32_t frame, FrameRecord* record) {
  if (frame != 0) return Fail(0, "a type-0 picture has one frame");
  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageBytes = ComputeImageSize(header);
  // IsValidHeader refuses zero sizes and frames larger than allowed.
  if (!IsValidHeader(header)) return Fail(1, "width or height 0, or a picture larger than a frame may be");
  if (record != nullptr && record->headerOnly) return 1;

  Sizes sizes;
  if (!ReadSizes(data, kFileHeaderBytes, size, sizes)) return 0;
  // A 640 x 480 picture must state 1228800 unpacked bytes.
  if (sizes.unpacked != imageBytes) return Fail(9, "unpacked size is not width x height x 4");
  // Every item gives at least one pixel for at most three bytes and its
  // flag bit: a longer stream cannot fit the picture.
  const uint64_t pixelCount = imageBytes / 4;
  // With 8 pixels the limit is 24 + 1 + 2 = 27 bytes; checked before anything is read, so a huge
  // stored size is never read.
  if (sizes.streamBytes > pixelCount * 3 + pixelCount / 8 + 2) {
    return Fail(sizes.streamStart, "compressed bytes longer than the picture can take");
  }
  const std::vector<uint8_t> stream = ReadBytesAt(data, sizes.streamStart, sizes.streamBytes);
  PixelBuffer out = AllocatePixels(imageBytes);
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  // The decoder writes into exactly imageBytes of the new buffer.
  if (!StreamDecoded(G00Decode24(stream, {out.get(), static_cast<size_t>(imageBytes)}), sizes.streamStart)) return 0;
  pixels.buffer = std::move(out);
  return 1;
}

// Copies the parts of the list [listStart, listEnd) of the block into the
// region's frame, clipped to it; false (reason reported) when a part does
// not lie inside its list.
bool DrawParts(std::span<const uint8_t> block, uint64_t listStart, uint64_t listEnd, uint8_t* frame,
               uint32_t frameWidth, uint32_t frameHeight) {
  // The list must reach its u16 part count at +2; the caller passes listEnd not below listStart.
  if (listEnd - listStart < 4) {
    ReportFailure(kName, "part list shorter than its part count");
    return false;
  }
  const uint32_t parts = LoadU16le(block, static_cast<size_t>(listStart + 2));
  uint64_t at = listStart + kPartListHeaderBytes;
  for (uint32_t i = 0; i < parts; ++i) {
    // Every part header and its pixels must lie inside the list, so reads from `block` stay in
    // range.
    if (!limits::RangeFits(at, kPartHeaderBytes, listEnd)) {
      ReportFailure(kName, "part " + std::to_string(i) + " header reaches past its part list");
      return false;
    }
    const auto partHeader = block.subspan(static_cast<size_t>(at), kPartHeaderBytes);
    const uint32_t x = LoadU16le(partHeader, 0);
    const uint32_t y = LoadU16le(partHeader, 2);
    const uint32_t width = LoadU16le(partHeader, 6);
    const uint32_t height = LoadU16le(partHeader, 8);
    const uint64_t pixelsAt = at + kPartHeaderBytes;
    // The source row stride is the part's full width, whatever clipping leaves.
    const uint64_t rowBytes = uint64_t{width} * 4;
    if (!limits::RangeFits(pixelsAt, rowBytes * height, listEnd)) {
      ReportFailure(kName, "part " + std::to_string(i) + " pixels reach past its part list");
      return false;
    }
    // Clipped to the region: x and y are never negative.
    if (x < frameWidth && y < frameHeight) {
      // Width and rows are cut at the region's right and bottom edges.
      const uint64_t copyBytes = uint64_t{std::min(width, frameWidth - x)} * 4;
      const uint32_t rows = std::min(height, frameHeight - y);
      for (uint32_t row = 0; row < rows; ++row) {
        std::memcpy(frame + (uint64_t{y} + row) * frameWidth * 4 + uint64_t{x} * 4,
                    block.data() + pixelsAt + row * rowBytes, static_cast<size_t>(copyBytes));
      }
    }
    // The next part follows this one's full pixel data, clipped or not.
    at = pixelsAt + rowBytes * height;
  }
  return true;
}

int DecodeType2(CAbstractFile& data, uint32_t size, uint32_t width, uint32_t height, DecodedPixels& pixels,
                FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  uint8_t rawCount[4];
  ReadExactAt(data, kFileHeaderBytes, rawCount, 4);
  const uint32_t regions = LoadU32le(rawCount, 0);
  TraceField(kName, 5, "region count", regions);
  // With N = 3 the table ends at 9 + 72 = 81, where the stream sizes start.
  const uint64_t tableEnd = 9 + uint64_t{regions} * kRegionBytes;
  // The table and the eight size bytes after it must fit in the data.
  if (regions == 0 || !limits::RangeFits(tableEnd, kSizesBytes, size)) {
    return Fail(5, "region count 0 or larger than the data can hold");
  }
  // Set before the frame check, so a caller learns the region count even for a frame out of range.
  if (frameCount != nullptr) *frameCount = regions;
  if (frame < 0 || static_cast<uint32_t>(frame) >= regions) return Fail(5, "frame index beyond the region count");

  const uint64_t regionAt = 9 + uint64_t{kRegionBytes} * static_cast<uint32_t>(frame);
  // Only the four coordinates are read; the entry's last 8 bytes are skipped.
  uint8_t rawRegion[16];
  ReadExactAt(data, regionAt, rawRegion, sizeof rawRegion);
  const uint32_t left = LoadU32le(rawRegion, 0);
  const uint32_t top = LoadU32le(rawRegion, 4);
  const uint32_t right = LoadU32le(rawRegion, 8);
  const uint32_t bottom = LoadU32le(rawRegion, 12);
  TraceField(kName, regionAt, "left", left);
  TraceField(kName, regionAt + 4, "top", top);
  TraceField(kName, regionAt + 8, "right", right);
  TraceField(kName, regionAt + 12, "bottom", bottom);
  if (right == 0 && bottom == 0) return Fail(regionAt + 8, "region with right and bottom 0");
  if (right < left || bottom < top) return Fail(regionAt, "region with right before left or bottom above top");
  // Bounding left and top keeps the int32 offsets stored in the record in range.
  if (left > limits::kMaxDimension || top > limits::kMaxDimension) {
    return Fail(regionAt, "region starts beyond the largest canvas");
  }
  // Bounds are inclusive: left 10 and right 19 give a width of 10.
  const uint64_t frameWidth = uint64_t{right} - left + 1;
  const uint64_t frameHeight = uint64_t{bottom} - top + 1;
  if (frameWidth > limits::kMaxDimension || frameHeight > limits::kMaxDimension) {
    return Fail(regionAt, "region larger than a frame may be");
  }
  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(frameWidth);
  header.bmiHeader.biHeight = -static_cast<int32_t>(frameHeight);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageBytes = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(regionAt, "region larger than a frame may be");
  // Canvas size and offset are filled even for a header-only request.
  if (record != nullptr) {
    record->canvasWidth = static_cast<int32_t>(width);
    record->canvasHeight = static_cast<int32_t>(height);
    record->offsetX = static_cast<int32_t>(left);
    record->offsetY = static_cast<int32_t>(top);
    if (record->headerOnly) return 1;
  }

  Sizes sizes;
  if (!ReadSizes(data, tableEnd, size, sizes)) return 0;
  // A copy gives at most 17 bytes for two bytes and a flag bit.
  if (sizes.unpacked > sizes.streamBytes * 8 + 16 || sizes.unpacked > limits::kMaxFrameBytes) {
    return Fail(tableEnd + 4, "unpacked size larger than the compressed bytes can give");
  }
  // The block must hold its count and one 8-byte entry per region: N = 3 needs 28 bytes.
  if (sizes.unpacked < 4 + uint64_t{regions} * 8) return Fail(tableEnd + 4, "unpacked block too short for its table");
  // Zero-filled, so bytes the stream does not reach read as 0.
  std::vector<uint8_t> block(sizes.unpacked, 0);
  {
    const std::vector<uint8_t> stream = ReadBytesAt(data, sizes.streamStart, sizes.streamBytes);
    if (!StreamDecoded(G00DecodeBytes(stream, block), sizes.streamStart)) return 0;
  }
  if (LoadU32le(block, 0) != regions) return Fail(sizes.streamStart, "unpacked block names another region count");
  // Frame 2's entry lies at 4 + 16 = 20.
  const size_t entry = 4 + size_t{8} * static_cast<uint32_t>(frame);
  const uint32_t listOffset = LoadU32le(block, entry);
  const uint32_t listLength = LoadU32le(block, entry + 4);
  // The whole list must lie in the block, as DrawParts reads only within it.
  if (!limits::RangeFits(listOffset, listLength, block.size())) {
    return Fail(sizes.streamStart, "part list outside the unpacked block");
  }
  PixelBuffer out = AllocatePixels(imageBytes);  // cleared: transparent
  if (!out) return Fail(0, "cannot allocate the pixel buffer");
  // The list end is computed in 64 bits so offset plus length cannot wrap.
  if (!DrawParts(block, listOffset, uint64_t{listOffset} + listLength, out.get(), static_cast<uint32_t>(frameWidth),
                 static_cast<uint32_t>(frameHeight))) {
    return 0;
  }
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace

int DecodeG00(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // Defaults to one frame; type 2 replaces it with the region count.
  if (frameCount != nullptr) *frameCount = 1;
  // A window on the source, so every later offset is from the start of the picture.
  CRangedFile data(&source, start, size);
  uint8_t raw[kFileHeaderBytes];
  ReadExactAt(data, 0, raw, kFileHeaderBytes);
  const uint8_t type = raw[0];
  const uint32_t width = LoadU16le(raw, 1);
  const uint32_t height = LoadU16le(raw, 3);
  TraceField(kName, 0, "type", type);
  TraceField(kName, 1, "width", width);
  TraceField(kName, 3, "height", height);
  // Type 0 has one frame; type 2 has one per region.
  if (type == 0) return DecodeType0(data, size, width, height, pixels, header, frame, record);
  if (type == 2) return DecodeType2(data, size, width, height, pixels, header, frame, frameCount, record);
  return Fail(0, "type " + std::to_string(type) + " is neither 0 nor 2");
}

}  // namespace zentrova
