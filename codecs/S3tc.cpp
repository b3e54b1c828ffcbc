#include "codecs/S3tc.h"

#include <algorithm>
#include <cstring>

#include "core/ByteReader.h"

namespace zentrova::s3tc {

namespace {

struct Colour {
  uint32_t blue, green, red, alpha;
};

Colour Widen565(uint32_t c) {
  const uint32_t r = (c >> 11) & 0x1F;
  const uint32_t g = (c >> 5) & 0x3F;
  const uint32_t b = c & 0x1F;
  return Colour{b << 3 | b >> 2, g << 2 | g >> 4, r << 3 | r >> 2, 255};
}

// (wa x a + wb x b) / (wa + wb), rounded to nearest.
uint32_t Mix(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb) {
  const uint32_t total = wa + wb;
  return (a * wa + b * wb + total / 2) / total;
}

Colour MixColour(const Colour& a, uint32_t wa, const Colour& b, uint32_t wb) {
  return Colour{Mix(a.blue, wa, b.blue, wb), Mix(a.green, wa, b.green, wb), Mix(a.red, wa, b.red, wb), 255};
}

// The colour part (8 bytes at `at` of the block): fills the B,G,R,A of all
// 16 pixels.
void DecodeColour(std::span<const uint8_t> block, size_t at, bool alwaysFourColours, uint8_t* out) {
  const uint32_t c0 = LoadU16le(block, at);
  const uint32_t c1 = LoadU16le(block, at + 2);
  Colour table[4];
  table[0] = Widen565(c0);
  table[1] = Widen565(c1);
  if (alwaysFourColours || c0 > c1) {
    table[2] = MixColour(table[0], 2, table[1], 1);
    table[3] = MixColour(table[0], 1, table[1], 2);
  } else {
    table[2] = MixColour(table[0], 1, table[1], 1);
    table[3] = Colour{0, 0, 0, 0};
  }
  const uint32_t indices = LoadU32le(block, at + 4);
  for (uint32_t i = 0; i < 16; ++i) {
    const Colour& c = table[(indices >> (2 * i)) & 3];
    uint8_t* pixel = out + 4 * size_t{i};
    pixel[0] = static_cast<uint8_t>(c.blue);
    pixel[1] = static_cast<uint8_t>(c.green);
    pixel[2] = static_cast<uint8_t>(c.red);
    pixel[3] = static_cast<uint8_t>(c.alpha);
  }
}

// The alpha parts: the first 8 bytes of the block.
void DecodeExplicitAlpha(std::span<const uint8_t> block, uint8_t* out) {
  const uint64_t values = LoadU64le(block, 0);
  for (uint32_t i = 0; i < 16; ++i) out[4 * i + 3] = static_cast<uint8_t>(((values >> (4 * i)) & 0xF) * 17);
}

// The eight values of an interpolated channel part from its endpoints:
// with a0 > a1 six steps between them, otherwise four steps, then `low`
// and `high`. Rounded to nearest.
void ChannelTable(uint32_t a0, uint32_t a1, uint32_t low, uint32_t high, uint32_t table[8]) {
  table[0] = a0;
  table[1] = a1;
  if (a0 > a1) {
    for (uint32_t i = 2; i < 8; ++i) table[i] = Mix(a0, 8 - i, a1, i - 1);
  } else {
    for (uint32_t i = 2; i < 6; ++i) table[i] = Mix(a0, 6 - i, a1, i - 1);
    table[6] = low;
    table[7] = high;
  }
}

// A channel part (8 bytes at `at` of the block): its value for each of
// the 16 pixels goes to out[pixelBytes x i]. Signed endpoints are moved
// into 0..254 (-127..127) to interpolate, and the result up by one.
void DecodeChannel(std::span<const uint8_t> block, size_t at, bool isSigned, uint8_t* out, size_t pixelBytes) {
  uint32_t a0 = LoadU8(block, at);
  uint32_t a1 = LoadU8(block, at + 1);
  uint32_t table[8];
  if (isSigned) {
    auto offset = [](uint32_t raw) {
      return static_cast<uint32_t>(std::max(static_cast<int8_t>(raw), int8_t{-127}) + 127);
    };
    a0 = offset(a0);
    a1 = offset(a1);
    ChannelTable(a0, a1, 0, 254, table);
    for (uint32_t& value : table) ++value;
  } else {
    ChannelTable(a0, a1, 0, 255, table);
  }
  const uint64_t indices = uint64_t{LoadU16le(block, at + 2)} | uint64_t{LoadU32le(block, at + 4)} << 16;
  for (uint32_t i = 0; i < 16; ++i) out[pixelBytes * i] = static_cast<uint8_t>(table[(indices >> (3 * i)) & 7]);
}

void DecodeInterpolatedAlpha(std::span<const uint8_t> block, uint8_t* out) {
  DecodeChannel(block, 0, false, out + 3, 4);
}

}  // namespace

uint32_t BlockBytes(BlockFormat format) { return format == BlockFormat::Dxt1 ? 8 : 16; }

void DecodeBlock(BlockFormat format, std::span<const uint8_t> block, uint8_t* out) {
  switch (format) {
    case BlockFormat::Dxt1:
      DecodeColour(block, 0, false, out);
      break;
    case BlockFormat::Dxt3:
      DecodeColour(block, 8, true, out);
      DecodeExplicitAlpha(block, out);
      break;
    case BlockFormat::Dxt5:
      DecodeColour(block, 8, true, out);
      DecodeInterpolatedAlpha(block, out);
      break;
  }
}

void DecodeSurface(BlockFormat format, std::span<const uint8_t> data, uint32_t width, uint32_t height, uint8_t* out,
                   size_t stride) {
  BlockDecoder decode = nullptr;
  switch (format) {
    case BlockFormat::Dxt1:
      decode = [](std::span<const uint8_t> block, uint8_t* pixels) { DecodeBlock(BlockFormat::Dxt1, block, pixels); };
      break;
    case BlockFormat::Dxt3:
      decode = [](std::span<const uint8_t> block, uint8_t* pixels) { DecodeBlock(BlockFormat::Dxt3, block, pixels); };
      break;
    case BlockFormat::Dxt5:
      decode = [](std::span<const uint8_t> block, uint8_t* pixels) { DecodeBlock(BlockFormat::Dxt5, block, pixels); };
      break;
  }
  DecodeBlockSurface(decode, BlockBytes(format), 4, data, width, height, out, stride);
}

uint32_t BlockBytes(ChannelFormat format) {
  return format == ChannelFormat::Bc4 || format == ChannelFormat::Bc4Signed ? 8 : 16;
}

uint32_t PixelBytes(ChannelFormat format) {
  return format == ChannelFormat::Bc4 || format == ChannelFormat::Bc4Signed ? 1 : 3;
}

void DecodeBlock(ChannelFormat format, std::span<const uint8_t> block, uint8_t* out) {
  switch (format) {
    case ChannelFormat::Bc4:
    case ChannelFormat::Bc4Signed:
      DecodeChannel(block, 0, format == ChannelFormat::Bc4Signed, out, 1);
      break;
    case ChannelFormat::Bc5:
    case ChannelFormat::Bc5Signed: {
      const bool isSigned = format == ChannelFormat::Bc5Signed;
      DecodeChannel(block, 0, isSigned, out + 2, 3);  // red
      DecodeChannel(block, 8, isSigned, out + 1, 3);  // green
      for (size_t i = 0; i < 16; ++i) out[3 * i] = 0;
      break;
    }
  }
}

void DecodeBlockSurface(BlockDecoder decode, uint32_t blockBytes, uint32_t pixelBytes, std::span<const uint8_t> data,
                        uint32_t width, uint32_t height, uint8_t* out, size_t stride) {
  uint8_t pixels[16 * 4];
  const size_t rowBytes = size_t{4} * pixelBytes;
  size_t at = 0;
  for (uint32_t by = 0; by < height / 4; ++by) {
    for (uint32_t bx = 0; bx < width / 4; ++bx) {
      // Every field of the block is a checked load: a short surface stops
      // with the offset of its first missing block.
      if (data.size() - std::min(at, data.size()) < blockBytes) throw DataError(at, "block beyond end of data");
      decode(data.subspan(at, blockBytes), pixels);
      at += blockBytes;
      for (uint32_t row = 0; row < 4; ++row) {
        std::memcpy(out + (size_t{by} * 4 + row) * stride + size_t{bx} * rowBytes, pixels + size_t{row} * rowBytes,
                    rowBytes);
      }
    }
  }
}

}  // namespace zentrova::s3tc
