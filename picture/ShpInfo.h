// The SHP sprite of the Odin games: the layout of its fixed header, and the
// per-frame information an SHP frame carries so that a frame written back
// as SHP keeps the words of the file it was read from.
//
// Header (all numbers little-endian, offsets from the first byte):
//    0  u32  magic "TLHS"
//    4  u32  word A (0x80000000 marks an LZW-compressed body)
//    8  u32  pixel kind (2: RGB565 pixels)
//   12  u32  body kind 0, 0x200, 0x300 or 0x301; the unpacked body size in a
//            compressed file
//   16  u32  word B
//   20  u32  width
//   24  u32  height
//   28  i32  x offset
//   32  i32  y offset
//   36       body kind 0: row table (u32 per row) and rows; the other body
//            kinds extend the header to 80 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/ByteReader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CImage_Odin_SHP {
 public:
  static constexpr uint32_t kMagic = 0x53484C54;           // "TLHS" read little-endian
  static constexpr uint32_t kHeaderSize = 36;              // body kind 0
  static constexpr uint32_t kLongHeaderSize = 80;          // body kinds 0x200, 0x300, 0x301
  static constexpr uint32_t kCompressedMark = 0x80000000;  // word A of an LZW body

  static constexpr uint32_t kOffsetWordA = 4;
  static constexpr uint32_t kOffsetPixelKind = 8;
  static constexpr uint32_t kOffsetBodyKind = 12;
  static constexpr uint32_t kOffsetWordB = 16;
  static constexpr uint32_t kOffsetWidth = 20;
  static constexpr uint32_t kOffsetHeight = 24;
  static constexpr uint32_t kOffsetX = 28;
  static constexpr uint32_t kOffsetY = 32;

  // The first 80 bytes of the SHP file a frame was read from (bytes past
  // what the file held are 0). The SHP writer copies words A and B, the
  // pixel kind and, for a frame of the same size, the x and y offsets.
  class SHPInfo : public ImageInfoBase {
   public:
    std::unique_ptr<ImageInfoBase> Clone() const override { return std::make_unique<SHPInfo>(*this); }

    uint32_t Word(uint32_t offset) const {
      if (offset > kLongHeaderSize - 4) return 0;
      return LoadU32le(header, offset);
    }

    std::array<uint8_t, kLongHeaderSize> header{};
  };
};

}  // namespace zentrova
