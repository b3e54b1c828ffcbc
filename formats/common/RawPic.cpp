// Raw pictures at offsets from a support table (layout in RawPic.h).
#include "formats/common/RawPic.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

// Name under which the table's fields are traced.
constexpr const char* kName = "raw picture table";

// A raw picture has exactly one frame, so only frame 0 of a listed picture answers; any other
// picture or frame makes the frame queries return 0 and leave their output untouched.
bool IsCurrentFrame(uint32_t picture, int32_t frame, size_t count) { return picture < count && frame == 0; }

}  // namespace

// Clears the table first, so every failure leaves no records and a picture count of 0. The record
// count is the support file's size divided by 12, rounded down: a 30-byte file gives 2 records,
// and its last 6 bytes are ignored. The count is limited before the table buffer is allocated.
bool CRawPicBase::ReadRecordTable(CAbstractFile* supportFile) {
  records.clear();
  pictureCount = 0;
  if (supportFile == nullptr) {
    Fail(kPicNoSupportFile, "the picture table was not found");
    return false;
  }
  const uint64_t count = supportFile->GetSize64() / kRawPicRecordBytes;
  TraceField(kName, 0, "pictures", static_cast<int64_t>(count));
  if (count > limits::kMaxEntries) {
    Fail(kPicBadData, "the picture table holds more records than a file may have pictures");
    return false;
  }
  std::vector<uint8_t> table(count * kRawPicRecordBytes);
  if (!TryReadExactAt(*supportFile, 0, table.data(), table.size())) {
    Fail(kPicReadFailed, "the picture table could not be read");
    return false;
  }
  ByteReader in(table);
  records.resize(count);
  for (RawPicRecord& record : records) {
    record.offset = in.u32le();
    record.width = in.u32le();
    record.height = in.u32le();
  }
  pictureCount = static_cast<uint32_t>(count);
  return true;
}

PixelBuffer CRawPicBase::LoadPicture(uint32_t picture, int32_t frame) {
  // Checks both the count and the vector, so a picture within pictureCount but beyond the records
  // is refused too.
  if (picture >= pictureCount || picture >= records.size() || !reader || !reader->file) return nullptr;
  BeginPicture(picture, frame, 0);
  if (frame != 0) return nullptr;
  const RawPicRecord& record = records[picture];
  // A width above 0x7FFFFFFF becomes negative here and is refused by the next check.
  const auto width = static_cast<int32_t>(record.width);
  if (width <= 0 || record.height == 0) {
    Fail(kPicBadData, "the table gives the picture no width or no height");
    return nullptr;
  }
  if (width > limits::kMaxDimension || record.height > limits::kMaxDimension) {
    Fail(kPicBadData, "the table gives the picture a size beyond the frame limits");
    return nullptr;
  }
  // 1 byte per pixel for 8 bits, 2 for 16. The sizes are 64-bit, so width x height x bytes cannot
  // wrap once the dimensions are within the limits.
  const uint32_t pixelBytes = BitCount() / 8u;
  const uint64_t rowBytes = uint64_t{record.width} * pixelBytes;
  const uint64_t bytes = rowBytes * record.height;
  CAbstractFile& file = *reader->file;
  if (!limits::RangeFits(record.offset, bytes, file.GetSize64())) {
    Fail(kPicBadData, "the picture's " + std::to_string(bytes) + " bytes at offset " + std::to_string(record.offset) +
                          " run past the end of the " + std::to_string(file.GetSize64()) + "-byte file");
    return nullptr;
  }

  header->bmiHeader.biBitCount = BitCount();
  const uint64_t stride = RowStride(width, BitCount());
  PixelBuffer pixels = AllocatePixels(stride * record.height);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  if (!TryReadExactAt(file, record.offset, pixels.get(), bytes)) {
    Fail(kPicReadFailed, "the picture's data could not be read");
    return nullptr;
  }
  // Spread the rows to the stride, last row first, so that no row is
  // overwritten before it has moved; the padding is cleared.
  if (stride != rowBytes) {
    // y-- > 0 runs y from height - 1 down to 0 without an unsigned wrap. With 3-byte rows and a
    // stride of 4, row 1 moves from bytes 3..5 to 4..6 and gets byte 7 cleared; then row 0 stays
    // at 0..2 and gets byte 3 cleared.
    for (uint32_t y = record.height; y-- > 0;) {
      uint8_t* const row = pixels.get() + y * stride;
      std::memmove(row, pixels.get() + y * rowBytes, rowBytes);
      std::memset(row + rowBytes, 0, stride - rowBytes);
    }
  }
  // The negative height marks the frame as top-down, matching the file's top-row-first order.
  SetFrameSize(width, -static_cast<int32_t>(record.height));
  return pixels;
}

int CRawPicBase::GetFrameWidth(uint32_t picture, int32_t frame, int32_t& width) {
  if (!IsCurrentFrame(picture, frame, records.size())) return 0;
  width = static_cast<int32_t>(records[picture].width);
  return 1;
}

int CRawPicBase::GetFrameHeight(uint32_t picture, int32_t frame, int32_t& height) {
  if (!IsCurrentFrame(picture, frame, records.size())) return 0;
  height = -static_cast<int32_t>(std::min<uint32_t>(records[picture].height, INT32_MAX));
  return 1;
}

// Gives 0 for a picture outside the table; the frame is not used.
uint64_t CRawPicBase::GetFrameDataOffset(uint32_t picture, int32_t) {
  return picture < records.size() ? records[picture].offset : 0;
}

uint32_t CRawPicBase::GetFrameDataSize(uint32_t picture, int32_t) {
  if (picture >= records.size()) return 0;
  // Example: a 640 x 480 picture of 16 bits gives 614,400 bytes.
  const uint64_t bytes = uint64_t{records[picture].width} * records[picture].height * (BitCount() / 8u);
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

}  // namespace zentrova
