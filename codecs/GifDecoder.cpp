// GIF decoder; the layout is in GifDecoder.h.
#include "codecs/GifDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "GIF";

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControlLabel = 0xF9;

// The largest LZW code is 12 bits wide.
constexpr uint32_t kMaxCodes = 4096;
constexpr uint32_t kMaxCodeBits = 12;

bool KnownExtension(uint8_t label) { return label == 0x01 || label == 0xF9 || label == 0xFE || label == 0xFF; }

std::string Hex(uint8_t value) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[value >> 4] + digits[value & 0xF];
}

void SkipSubBlocks(ByteReader& r) {
  for (;;) {
    const uint8_t length = r.u8();
    if (length == 0) return;
    r.skip(length);
  }
}

uint32_t TableBytes(uint8_t flags) { return 3u << ((flags & 7) + 1); }

struct Screen {
  uint16_t width = 0;
  uint16_t height = 0;
  std::span<const uint8_t> globalTable;  // empty when the file has none
  size_t firstBlock = 0;
};

Screen ReadScreen(ByteReader& r) {
  const auto signature = r.fixedString(6);
  if (signature != "GIF87a" && signature != "GIF89a") r.fail("not a GIF87a or GIF89a signature");
  Screen screen;
  const uint64_t at = r.fileOffset();
  screen.width = r.u16le();
  screen.height = r.u16le();
  const uint8_t flags = r.u8();
  r.skip(2);  // background index, aspect ratio
  TraceField(kFormat, at, "screen width", screen.width);
  TraceField(kFormat, at + 2, "screen height", screen.height);
  TraceField(kFormat, at + 4, "screen flags", flags);
  if (screen.width == 0 || screen.height == 0) throw DataError(at, "screen width or height is 0");
  if (flags & 0x80) screen.globalTable = r.bytes(TableBytes(flags));
  screen.firstBlock = r.position();
  return screen;
}

struct ImageDescriptor {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t flags = 0;
  std::span<const uint8_t> localTable;
};

ImageDescriptor ReadDescriptor(ByteReader& r, bool trace) {
  ImageDescriptor d;
  const uint64_t at = r.fileOffset();
  d.left = r.u16le();
  d.top = r.u16le();
  d.width = r.u16le();
  d.height = r.u16le();
  d.flags = r.u8();
  if (trace) {
    TraceField(kFormat, at, "image left", d.left);
    TraceField(kFormat, at + 2, "image top", d.top);
    TraceField(kFormat, at + 4, "image width", d.width);
    TraceField(kFormat, at + 6, "image height", d.height);
    TraceField(kFormat, at + 8, "image flags", d.flags);
  }
  if (d.flags & 0x80) d.localTable = r.bytes(TableBytes(d.flags));
  return d;
}

// First pass: the number of images, with the block structure checked.
uint32_t CountFrames(ByteReader r) {
  uint32_t count = 0;
  for (;;) {
    const uint64_t at = r.fileOffset();
    const uint8_t block = r.u8();
    switch (block) {
      case 0x00:
        break;
      case kExtensionIntroducer: {
        const uint8_t label = r.u8();
        if (!KnownExtension(label)) throw DataError(at, "unknown extension label " + Hex(label));
        SkipSubBlocks(r);
        break;
      }
      case kImageSeparator:
        ReadDescriptor(r, false);
        r.skip(1);  // LZW code size
        SkipSubBlocks(r);
        ++count;
        break;
      case kTrailer:
        return count;
      default:
        throw DataError(at, "unexpected block byte " + Hex(block));
    }
  }
}

// The graphic control in force: the last such extension seen.
struct GraphicControl {
  bool seen = false;
  uint8_t flags = 0;
  uint8_t transparentIndex = 0;
  bool HasTransparency() const { return seen && (flags & 1) != 0; }
};

void ReadGraphicControl(ByteReader& r, GraphicControl& control) {
  const uint64_t at = r.fileOffset();
  uint8_t length = r.u8();
  if (length == 0) return;
  if (length >= 4) {
    control.seen = true;
    control.flags = r.u8();
    r.skip(2);  // delay in hundredths of a second
    control.transparentIndex = r.u8();
    TraceField(kFormat, at + 1, "control flags", control.flags);
    TraceField(kFormat, at + 4, "transparent index", control.transparentIndex);
    length = static_cast<uint8_t>(length - 4);
  }
  r.skip(length);
  SkipSubBlocks(r);
}

// Writes decoded indices into the image's rectangle of a bottom-up canvas,
// row by row, in the interlaced order when asked. The part of the
// rectangle beyond the canvas (the logical screen) is dropped.
class RectangleSink {
 public:
  RectangleSink(uint8_t* canvas, uint32_t stride, uint32_t canvasWidth, uint32_t canvasHeight,
                const ImageDescriptor& image)
      : canvas_(canvas),
        stride_(stride),
        canvasHeight_(canvasHeight),
        left_(image.left),
        top_(image.top),
        width_(image.width),
        height_(image.height),
        interlaced_((image.flags & 0x40) != 0) {
    visibleWidth_ = image.left < canvasWidth ? std::min<uint32_t>(image.width, canvasWidth - image.left) : 0;
    const uint32_t visibleRows =
        image.top < canvasHeight ? std::min<uint32_t>(image.height, canvasHeight - image.top) : 0;
    visibleLeft_ = uint64_t{visibleWidth_} * visibleRows;
    remaining_ = uint64_t{width_} * height_;
    if (remaining_ != 0) StartRow();
  }

  // True once every pixel of the rectangle, or every one on the canvas,
  // has been placed: the rest of the data need not be decoded.
  bool Full() const { return remaining_ == 0 || visibleLeft_ == 0; }

  void Put(uint8_t index) {
    if (remaining_ == 0) return;
    if (rowStart_ != nullptr && x_ < visibleWidth_) {
      rowStart_[x_] = index;
      --visibleLeft_;
    }
    --remaining_;
    if (++x_ == width_) {
      x_ = 0;
      if (remaining_ != 0) {
        NextRow();
        StartRow();
      }
    }
  }

 private:
  // Where the current row goes on the canvas; none for a row below it.
  void StartRow() {
    const uint32_t canvasRow = uint32_t{top_} + row_;
    if (canvasRow >= canvasHeight_) {
      rowStart_ = nullptr;
      return;
    }
    const uint32_t bufferRow = canvasHeight_ - 1 - canvasRow;
    rowStart_ = canvas_ + size_t{bufferRow} * stride_ + left_;
  }

  // The next row of the image in file order: straight down, or the four
  // interlace passes (every 8th row from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1).
  void NextRow() {
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    if (!interlaced_) {
      ++row_;
      return;
    }
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) {
      ++pass_;
      row_ = kStart[pass_];
    }
  }

  uint8_t* canvas_;
  uint32_t stride_;
  uint32_t canvasHeight_;
  uint16_t left_, top_, width_, height_;
  bool interlaced_;
  uint32_t visibleWidth_ = 0;
  uint64_t visibleLeft_ = 0;
  uint64_t remaining_ = 0;
  uint32_t row_ = 0;
  uint32_t pass_ = 0;
  uint32_t x_ = 0;
  uint8_t* rowStart_ = nullptr;
};

// The GIF variant of LZW: codes read least significant bit first, from
// code size + 1 bits wide up to 12 bits; the clear code resets the
// dictionary, the end code ends the data; a full dictionary stays as it is
// until the next clear code. Returns false on a code that is not yet
// defined. Stops when the rectangle is full or the data runs out.
class LzwDecoder {
 public:
  explicit LzwDecoder(uint32_t minimumCodeSize)
      : clear_(1u << minimumCodeSize), end_(clear_ + 1), minimumCodeSize_(minimumCodeSize) {
    for (uint32_t code = 0; code < clear_; ++code) {
      prefix_[code] = 0;
      suffix_[code] = static_cast<uint8_t>(code);
      first_[code] = static_cast<uint8_t>(code);
      length_[code] = 1;
    }
    Reset();
  }

  bool Decode(std::span<const uint8_t> data, RectangleSink& sink) {
    uint32_t bitBuffer = 0;
    uint32_t bitCount = 0;
    size_t pos = 0;
    int32_t previous = -1;
    while (!sink.Full()) {
      while (bitCount < codeBits_ && pos < data.size()) {
        bitBuffer |= uint32_t{data[pos++]} << bitCount;
        bitCount += 8;
      }
      if (bitCount < codeBits_) return true;  // data ends without an end code
      const uint32_t code = bitBuffer & ((1u << codeBits_) - 1);
      bitBuffer >>= codeBits_;
      bitCount -= codeBits_;

      if (code == clear_) {
        Reset();
        previous = -1;
        continue;
      }
      if (code == end_) return true;
      if (previous < 0) {
        if (code > clear_) return false;  // the first code after a clear must be a literal
        sink.Put(static_cast<uint8_t>(code));
        previous = static_cast<int32_t>(code);
        continue;
      }
      uint8_t firstOfNew;
      if (code < next_) {
        Emit(code, sink);
        firstOfNew = first_[code];
      } else if (code == next_ && next_ < kMaxCodes) {
        // The code being defined right now: the previous string plus its
        // own first byte.
        firstOfNew = first_[previous];
        Emit(static_cast<uint32_t>(previous), sink);
        sink.Put(firstOfNew);
      } else {
        return false;
      }
      if (next_ < kMaxCodes) {
        prefix_[next_] = static_cast<uint16_t>(previous);
        suffix_[next_] = firstOfNew;
        first_[next_] = first_[previous];
        length_[next_] = static_cast<uint16_t>(length_[previous] + 1);
        ++next_;
        if (next_ == (1u << codeBits_) && codeBits_ < kMaxCodeBits) ++codeBits_;
      }
      previous = static_cast<int32_t>(code);
    }
    return true;
  }

 private:
  void Reset() {
    codeBits_ = minimumCodeSize_ + 1;
    next_ = end_ + 1;
  }

  // Puts the string of a defined code, first byte first.
  void Emit(uint32_t code, RectangleSink& sink) {
    const uint32_t length = length_[code];
    for (uint32_t i = length; i-- > 0;) {
      stack_[i] = suffix_[code];
      code = prefix_[code];
    }
    for (uint32_t i = 0; i < length && !sink.Full(); ++i) sink.Put(stack_[i]);
  }

  const uint32_t clear_;
  const uint32_t end_;
  const uint32_t minimumCodeSize_;
  uint32_t codeBits_ = 0;
  uint32_t next_ = 0;
  std::array<uint16_t, kMaxCodes> prefix_{};
  std::array<uint8_t, kMaxCodes> suffix_{};
  std::array<uint8_t, kMaxCodes> first_{};
  std::array<uint16_t, kMaxCodes> length_{};
  std::array<uint8_t, kMaxCodes> stack_{};
};

void SetPalette(FrameHeader& header, std::span<const uint8_t> table) {
  if (table.empty()) {
    for (uint32_t i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      header.bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
    return;
  }
  const size_t entries = table.size() / 3;
  for (size_t i = 0; i < 256; ++i) {
    header.bmiColors[i] = i < entries ? RGBQUAD{table[3 * i + 2], table[3 * i + 1], table[3 * i], 0} : RGBQUAD{};
  }
}

}  // namespace

int DecodeGif(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  // The blocks are walked twice and the images are small: the whole data
  // is read once and parsed in memory.
  CRangedFile file(&source, start, size);
  const std::vector<uint8_t> data = ReadBytesAt(file, 0, size);
  ByteReader r(data);

  const Screen screen = ReadScreen(r);
  ByteReader blocks = r;
  const uint32_t frames = CountFrames(blocks);
  TraceField(kFormat, 0, "frame count", frames);
  if (frameCount != nullptr) *frameCount = frames;
  if (frame < 0 || static_cast<uint32_t>(frame) >= frames) {
    ReportFailure(kFormat, "frame " + std::to_string(frame) + " requested of " + std::to_string(frames));
    return 0;
  }

  ResetHeader(header);
  header.bmiHeader.biWidth = screen.width;
  header.bmiHeader.biHeight = screen.height;
  header.bmiHeader.biBitCount = 8;
  const uint64_t imageBytes = ComputeImageSize(header);
  SetPalette(header, screen.globalTable);
  if (!IsValidHeader(header)) {
    ReportFailureAt(kFormat, 6, "screen size beyond the limits");
    return 0;
  }
  if (record != nullptr && record->headerOnly) return 1;

  // Second pass, up to the requested image.
  GraphicControl control;
  int32_t image = 0;
  for (;;) {
    const uint64_t at = blocks.fileOffset();
    const uint8_t block = blocks.u8();
    if (block == 0x00) continue;
    if (block == kExtensionIntroducer) {
      const uint8_t label = blocks.u8();
      if (label == kGraphicControlLabel) {
        ReadGraphicControl(blocks, control);
      } else {
        SkipSubBlocks(blocks);
      }
      continue;
    }
    if (block != kImageSeparator) throw DataError(at, "unexpected block byte " + Hex(block));
    if (image != frame) {
      ReadDescriptor(blocks, false);
      blocks.skip(1);
      SkipSubBlocks(blocks);
      ++image;
      continue;
    }
    break;
  }

  const uint64_t descriptorAt = blocks.fileOffset();
  const ImageDescriptor descriptor = ReadDescriptor(blocks, true);
  if (uint32_t{descriptor.left} + descriptor.width > screen.width ||
      uint32_t{descriptor.top} + descriptor.height > screen.height) {
    TraceField(kFormat, descriptorAt, "image clipped to the screen", 1);
    // The pixels beyond the screen are decoded only to be dropped: a
    // rectangle no frame could hold is refused rather than decoded.
    if (uint64_t{descriptor.width} * descriptor.height > limits::kMaxFrameBytes) {
      ReportFailureAt(kFormat, descriptorAt + 4, "image rectangle beyond the frame limits");
      return 0;
    }
  }
  const uint64_t codeSizeAt = blocks.fileOffset();
  const uint8_t codeSize = blocks.u8();
  TraceField(kFormat, codeSizeAt, "LZW code size", codeSize);
  if (codeSize < 2 || codeSize > 8) {
    ReportFailureAt(kFormat, codeSizeAt, "LZW code size " + std::to_string(codeSize) + " outside 2 to 8");
    return 0;
  }
  // The data sub-blocks, joined; never more than the data holds.
  std::vector<uint8_t> codes;
  for (;;) {
    const uint8_t length = blocks.u8();
    if (length == 0) break;
    const auto bytes = blocks.bytes(length);
    codes.insert(codes.end(), bytes.begin(), bytes.end());
  }

  const bool transparent = control.HasTransparency();
  const uint8_t fill = transparent ? control.transparentIndex : 0;
  PixelBuffer buffer = AllocatePixels(imageBytes);
  if (!buffer) {
    ReportFailure(kFormat, "out of memory for the frame");
    return 0;
  }
  std::memset(buffer.get(), fill, static_cast<size_t>(imageBytes));

  const uint32_t stride = RowStride(screen.width, 8);
  RectangleSink sink(buffer.get(), stride, screen.width, screen.height, descriptor);
  auto lzw = std::make_unique<LzwDecoder>(codeSize);
  if (!lzw->Decode(codes, sink)) {
    ReportFailureAt(kFormat, codeSizeAt, "LZW code not in the dictionary");
    return 0;
  }

  SetPalette(header, (descriptor.flags & 0x80) ? descriptor.localTable : screen.globalTable);
  if (transparent) {
    for (RGBQUAD& entry : header.bmiColors) entry.rgbReserved = 255;
    header.bmiColors[control.transparentIndex].rgbReserved = 0;
  }
  if (record != nullptr) {
    record->offsetX = descriptor.left;
    record->offsetY = descriptor.top;
  }
  pixels.buffer = std::move(buffer);
  return 1;
}

}  // namespace zentrova
