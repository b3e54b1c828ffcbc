// WFT decoder; the layout is in WftDecoder.h.
#include "codecs/texture/WftDecoder.h"

#include <string>
#include <string_view>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

// Decodes one image of a WFT set, chosen by frame index, at its stored bit depth. DecodeWft reads
// the 16-byte header and then walks the images in order, reading each 8-byte record with
// ReadRecord and skipping its data by DataBytes, which adds up the main image, every reduced level
// and the palette. The chosen image's main level is copied row for row into a top-down frame, and
// an 8-bit image gets its stored palette or a grey ramp. The frame record is marked not importable
// unless the set holds a single image with no levels, with a palette exactly when it is 8-bit.
constexpr const char* kName = "WFT";
constexpr uint32_t kFileHeaderBytes = 16;
constexpr uint32_t kRecordBytes = 8;
constexpr uint32_t kPaletteBytes = 1024;

int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

// These are the record fields the decoder uses; the eighth record byte is not read.
struct ImageRecord {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bits = 0;
  uint8_t paletteFlag = 0;
  uint8_t levels = 0;
};

// The record at `offset`; a record the data do not hold throws DataError.
ImageRecord ReadRecord(CAbstractFile& data, uint64_t offset) {
  uint8_t raw[kRecordBytes];
  ReadExactAt(data, offset, raw, kRecordBytes);
  // The base offset makes any DataError carry a file offset rather than a record offset.
  ByteReader r(raw, kRecordBytes, offset);
  ImageRecord record;
  record.width = r.u16le();
  record.height = r.u16le();
  record.bits = r.u8();
  record.paletteFlag = r.u8();
  record.levels = r.u8();
  return record;
}

uint64_t LevelBytes(uint32_t width, uint32_t height, uint32_t bits) {
  // Each level uses the same padded row layout as the frame: the stride times the height.
  return uint64_t{height} * RowStride(width, bits);
}

// Bytes of an image after its record: the image, its reduced levels and
// its palette. At most 256 levels of at most 65,535 rows of at most
// 2^21 bytes: far inside 64 bits.
uint64_t DataBytes(const ImageRecord& record) {
  // For example, a 64 x 32 8-bit image with 2 levels and a palette takes 2,048 + 512 + 128 + 1,024
  // = 3,712 bytes.
  uint64_t total = LevelBytes(record.width, record.height, record.bits);
  uint32_t width = record.width;
  uint32_t height = record.height;
  for (uint32_t level = 0; level < record.levels; ++level) {
    width /= 2;
    height /= 2;
    total += LevelBytes(width, height, record.bits);
  }
  return total + (record.paletteFlag != 0 ? kPaletteBytes : 0);
}

}  // namespace

int DecodeWft(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  CRangedFile data(&source, start, size);
  uint8_t raw[kFileHeaderBytes];
  ReadExactAt(data, 0, raw, kFileHeaderBytes);
  ByteReader r(raw, kFileHeaderBytes);
  if (r.fixedString(4) != "WFTX") return Fail(0, "not a WFTX signature");
  if (r.fixedString(4) != "0010") return Fail(4, "version is not 0010");
  const uint32_t unused = r.u32le();
  const uint32_t count = r.u32le();
  TraceField(kName, 8, "not used", unused);
  TraceField(kName, 12, "image count", count);
  // Every image takes at least its record: a count the data cannot hold
  // is refused before it is reported as the frame count.
  if (count == 0 || count > (size - kFileHeaderBytes) / kRecordBytes) {
    return Fail(12, "image count 0 or larger than the data can hold");
  }
  if (frameCount != nullptr) *frameCount = count;
  if (frame < 0 || static_cast<uint32_t>(frame) >= count) return Fail(12, "frame index beyond the image count");

  uint64_t offset = kFileHeaderBytes;
  // Images vary in size, so reaching frame n means reading and skipping the n records before it.
  // The offset is checked against size after each skip.
  for (int32_t i = 0; i < frame; ++i) {
    offset += kRecordBytes + DataBytes(ReadRecord(data, offset));
    if (offset > size) return Fail(offset, "image " + std::to_string(i) + " reaches past the end of the data");
  }
  // A record that lies past the data throws DataError from ReadRecord.
  const ImageRecord image = ReadRecord(data, offset);
  TraceField(kName, offset, "width", image.width);
  TraceField(kName, offset + 2, "height", image.height);
  TraceField(kName, offset + 4, "bits per pixel", image.bits);
  TraceField(kName, offset + 5, "palette flag", image.paletteFlag);
  TraceField(kName, offset + 6, "reduced levels", image.levels);

  ResetHeader(header);
  header.bmiHeader.biWidth = image.width;
  // The negative height marks the rows as top-down.
  header.bmiHeader.biHeight = -int32_t{image.height};
  header.bmiHeader.biBitCount = image.bits;
  const uint64_t imageBytes = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(offset, "width, height or bit count not valid");
  const bool hasPalette = image.paletteFlag != 0;
  const bool eightBit = image.bits == 8;
  // Only the header's flag is cleared here; decoding goes on.
  if (record != nullptr && (count > 1 || image.levels != 0 || hasPalette != eightBit)) record->importable = false;

  // Checked before a header-only return, so that both decodes agree.
  const uint64_t pixelStart = offset + kRecordBytes;
  // Only the main level is checked, since the reduced levels are never read.
  if (!limits::RangeFits(pixelStart, imageBytes, size)) return Fail(pixelStart, "pixel data shorter than the image");
  // When the flag is set, DataBytes ends with the palette, so subtracting 1,024 gives its start.
  // Without the flag, this value is not used.
  const uint64_t paletteStart = pixelStart + DataBytes(image) - kPaletteBytes;
  if (eightBit && hasPalette && !limits::RangeFits(paletteStart, kPaletteBytes, size)) {
    return Fail(paletteStart, "palette beyond the end of the data");
  }
  if (eightBit) {
    if (hasPalette) {
      uint8_t palette[kPaletteBytes];
      ReadExactAt(data, paletteStart, palette, kPaletteBytes);
      for (size_t i = 0; i < 256; ++i) {
        const uint8_t* entry = palette + 4 * i;
        // The palette is stored red, green, blue, but RGBQUAD is blue, green, red, reserved, so
        // entry[2] comes first and red and blue are swapped.
        header.bmiColors[i] = RGBQUAD{entry[2], entry[1], entry[0], entry[3]};
      }
    } else {
      // An 8-bit image without a palette gets the grey ramp (i, i, i, 0).
      for (uint32_t i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        header.bmiColors[i] = RGBQUAD{v, v, v, 0};
      }
    }
  }
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer out = AllocatePixels(imageBytes);
  if (!out) return Fail(pixelStart, "cannot allocate the pixel buffer");
  // imageBytes is the stride times the height of the main level, so the rows are copied exactly as
  // stored.
  ReadExactAt(data, pixelStart, out.get(), imageBytes);
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
