// Raw pictures: headerless pixel rows at places a table gives, the table
// being a support file that the picture factory supplies (from the add-on
// archive). Used by the KingSoft war games and by several KOEI families.
//
// Table (all integers little-endian), one record per picture:
//   offset 0   u32 data offset of the picture in the selected file
//          4   u32 width (a value above 0x7FFFFFFF counts as not positive)
//          8   u32 height
// The record count is the table's size / 12, rounded down.
//
// Picture i is width x height pixels of BitCount() / 8 bytes each at its
// offset in the selected file, top row first, rows without padding; it is
// shown top-down with its rows padded to the frame stride. A picture has one
// frame.
//
// LoadPicture fails with 17 ("无效的图片格式") for a record whose width is
// not positive, whose height is 0, whose size exceeds the frame limits
// (core/Limits.h), or whose data do not lie wholly inside the selected file
// (checked before anything is allocated or read).
//
// CRawPic8 is the 8-bit form; its palette is the subclass's (header
// palette, set in Init).
#pragma once

#include <cstdint>
#include <vector>

#include "picture/GamePic.h"

namespace zentrova {

struct RawPicRecord {
  uint32_t offset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

inline constexpr uint32_t kRawPicRecordBytes = 12;

class CRawPicBase : public CGamePic {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  // From the table, for any picture (frame 0): the width, and the negated
  // height (the frames are top-down).
  int GetFrameWidth(uint32_t picture, int32_t frame, int32_t& width) override;
  int GetFrameHeight(uint32_t picture, int32_t frame, int32_t& height) override;
  uint64_t GetFrameDataOffset(uint32_t picture, int32_t frame) override;
  // width x height x bytes per pixel (saturating at 0xFFFFFFFF).
  uint32_t GetFrameDataSize(uint32_t picture, int32_t frame) override;

  // Bits per pixel of the pictures: 8 or 16.
  virtual uint16_t BitCount() const = 0;

  // Reads the table from the support file and sets pictureCount. False with
  // errorCode 4 when there is none, 6 when it cannot be read, 17 when it
  // holds more records than a file may have pictures.
  bool ReadRecordTable(CAbstractFile* supportFile);

  std::vector<RawPicRecord> records;
};

class CRawPic8 : public CRawPicBase {
 public:
  uint16_t BitCount() const override { return 8; }
};

}  // namespace zentrova
