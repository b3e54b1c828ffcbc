// The bit-plane tile pictures of the YinJie game (LsPicYinJie.h).
#include "formats/koei/LsPicYinJie.h"

#include <algorithm>
#include <string>

namespace zentrova {

const std::array<std::array<uint8_t, 3>, 16> kYinJiePalette = {{
    {0, 0, 0},
    {0, 0, 0},
    {0, 184, 116},
    {48, 136, 252},
    {236, 100, 0},
    {100, 100, 16},
    {252, 204, 84},
    {152, 184, 32},
    {32, 68, 168},
    {168, 100, 32},
    {136, 204, 252},
    {168, 168, 136},
    {204, 116, 168},
    {16, 136, 0},
    {252, 252, 252},
    {252, 236, 168},
}};

namespace {

// Four planes of 32 bytes fill one 128-byte block. Each plane byte holds 8 pixels, so 32 × 8 = 256
// pixels, one 16 × 16 tile.
constexpr uint32_t kPlaneBytes = 32;

}  // namespace

void YinJiePlanesToPacked(uint8_t* data, uint64_t length) {
  // Each block is built in a local buffer and copied back, because writing in place would
  // overwrite plane bytes still to be read.
  for (uint64_t at = 0; at + kYinJieBlockBytes <= length; at += kYinJieBlockBytes) {
    uint8_t* block = data + at;
    uint8_t packed[kYinJieBlockBytes];
    for (uint32_t i = 0; i < kPlaneBytes; ++i) {
      for (uint32_t pair = 0; pair < 4; ++pair) {
        uint8_t out = 0;
        for (uint32_t half = 0; half < 2; ++half) {
          // Pixel 2 × pair + half of the plane byte, most significant bit first; for example, pair
          // 1 and half 0 is pixel 2, at bit 5.
          const uint32_t bit = 7 - (2 * pair + half);
          // Planes 0 to 3 give the values 8, 4, 2 and 1; bits 1, 0, 1, 1 give 11.
          const uint32_t value = ((block[i] >> bit) & 1u) << 3 | ((block[kPlaneBytes + i] >> bit) & 1u) << 2 |
                                 ((block[2 * kPlaneBytes + i] >> bit) & 1u) << 1 |
                                 ((block[3 * kPlaneBytes + i] >> bit) & 1u);
          out = static_cast<uint8_t>(out | value << (half == 0 ? 4 : 0));
        }
        // The 8 pixels of plane byte i fill packed bytes 4i to 4i + 3; i from 0 to 31 covers all
        // 128 bytes.
        packed[4 * i + pair] = out;
      }
    }
    std::copy(packed, packed + kYinJieBlockBytes, block);
  }
}

void YinJiePackedToPlanes(uint8_t* data, uint64_t length) {
  for (uint64_t at = 0; at + kYinJieBlockBytes <= length; at += kYinJieBlockBytes) {
    uint8_t* block = data + at;
    // The buffer starts at zero because every bit is ORed in.
    uint8_t planes[kYinJieBlockBytes] = {};
    for (uint32_t i = 0; i < kPlaneBytes; ++i) {
      for (uint32_t k = 0; k < 8; ++k) {
        const uint8_t byte = block[4 * i + k / 2];
        const uint32_t value = (k % 2 == 0) ? byte >> 4 : byte & 0x0Fu;
        const uint32_t bit = 7 - k;
        for (uint32_t plane = 0; plane < 4; ++plane) {
          // Plane p takes bit 3 − p of the nibble, the reverse of the packing above.
          planes[plane * kPlaneBytes + i] |= static_cast<uint8_t>(((value >> (3 - plane)) & 1u) << bit);
        }
      }
    }
    std::copy(planes, planes + kYinJieBlockBytes, block);
  }
}

int CLSPicRaw8_YinJie::Init(CAbstractFile* supportFile) {
  // A failing base Init is passed on unchanged, without the 4-bit depth or the palette.
  if (CLSPicRaw8::Init(supportFile) == 0) return 0;
  header->bmiHeader.biBitCount = 4;
  // All 256 header colours are written: the first 16 from the table, the rest cleared to black.
  for (uint32_t i = 0; i < 256; ++i) {
    RGBQUAD& colour = header->bmiColors[i];
    colour = RGBQUAD{};
    if (i < kYinJiePalette.size()) {
      colour.rgbRed = kYinJiePalette[i][0];
      colour.rgbGreen = kYinJiePalette[i][1];
      colour.rgbBlue = kYinJiePalette[i][2];
    }
  }
  return 1;
}

PixelBuffer CLSPicRaw8_YinJie::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount || !reader || !reader->IsOpen()) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  const uint32_t size = GetFrameDataSize(picture, frame);
  // A partial block would stay in plane form after YinJiePlanesToPacked. For example, 384 bytes (3
  // tiles) pass and 400 bytes fail.
  if (size % kYinJieBlockBytes != 0) {
    Fail(kPicBadData, "the entry's " + std::to_string(size) + " bytes are no whole number of 128-byte tiles");
    return nullptr;
  }
  return LoadRawPicture(picture, frame);
}

// Every picture uses 16 × 16 tiles, whatever its index.
bool CLSPicRaw8_YinJie::TileSize(uint32_t, uint32_t& tileWidth, uint32_t& tileHeight) {
  tileWidth = kYinJieTile;
  tileHeight = kYinJieTile;
  return true;
}

}  // namespace zentrova
