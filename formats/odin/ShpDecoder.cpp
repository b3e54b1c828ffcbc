// SHP sprite decoder; the layout is in ShpDecoder.h and picture/ShpInfo.h.
#include "formats/odin/ShpDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"
#include "formats/odin/OdinLzw.h"
#include "picture/ShpInfo.h"

namespace zentrova {

namespace {

using Shp = CImage_Odin_SHP;

constexpr const char* kName = "SHP";
// In kind 0 rows this value ends a row; in run records, a start of this value moves decoding to
// the next row.
constexpr uint16_t kEndMark = 0xFFFF;
constexpr uint32_t kRuns = 0x200;          // runs of direct pixels
constexpr uint32_t kPaletteRuns = 0x300;   // runs of palette indices
constexpr uint32_t kPaletteRuns2 = 0x301;  // the same
// Offsets in the 80-byte header of the run record count and of the pixel data position.
constexpr uint32_t kOffsetRecordCount = 36;
constexpr uint32_t kOffsetDataPosition = 44;
// Each run record is a u16 pixel count, a u16 start column and a u32 position of its pixels in the
// file.
constexpr uint32_t kRecordBytes = 8;
// The in-file palette: 256 RGB565 entries.
constexpr uint32_t kPaletteBytes = 512;

// Fail returns DecodeSHP's result code 0, while Refuse returns false for the row helpers.
int Fail(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return 0;
}

bool Refuse(uint64_t offset, std::string_view what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

std::string Row(uint64_t y) { return "row " + std::to_string(y) + ": "; }

// The pixels of one frame, top row first.
class Canvas {
 public:
  Canvas(uint8_t* pixels, uint32_t width, uint32_t height) : pixels_(pixels), width_(width), height_(height) {}
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // True when the run of `count` pixels from `start` lies inside row y.
  bool Fits(uint64_t y, uint64_t start, uint64_t count) const { return y < height_ && start + count <= width_; }
  // Four bytes per pixel, rows width_ pixels apart; callers check Fits first.
  void Put(uint64_t y, uint64_t x, uint32_t value) { StorePixel32(pixels_ + (y * width_ + x) * 4, value); }

 private:
  uint8_t* pixels_;
  uint32_t width_;
  uint32_t height_;
};

// Rows of body kind 0 (also the unpacked compressed body): runs of
// (start, count, count RGB565 pixels), each row ended by 0xFFFF. A row or
// run past the data throws DataError.
bool DecodePlainRows(ByteReader& r, Canvas& canvas) {
  for (uint32_t y = 0; y < canvas.height(); ++y) {
    // Runs are read until the end mark, so a row with only the mark keeps the buffer's initial
    // contents, and a later run overwrites an earlier one at the same columns.
    for (;;) {
      const uint64_t at = r.fileOffset();
      const uint16_t start = r.u16le();
      if (start == kEndMark) break;
      const uint16_t count = r.u16le();
      if (!canvas.Fits(y, start, count)) {
        return Refuse(at, Row(y) + "a run of " + std::to_string(count) + " pixels from column " +
                              std::to_string(start) + " passes the width " + std::to_string(canvas.width()));
      }
      // Reading past the data throws DataError, which DecodeSHP catches and reports.
      const std::span<const uint8_t> run = r.bytes(2 * size_t{count});
      for (uint32_t i = 0; i < count; ++i) canvas.Put(y, uint64_t{start} + i, Expand565(LoadU16le(run, 2 * size_t{i})));
    }
  }
  return true;
}

uint32_t FromQuad(const RGBQUAD& q) {
  // Packed blue in the low byte, then green and red, with the alpha byte fully opaque.
  return uint32_t{q.rgbBlue} | uint32_t{q.rgbGreen} << 8 | uint32_t{q.rgbRed} << 16 | 0xFF000000u;
}

// Rows of body kinds 0x200, 0x300, 0x301 from their run records; `file`
// is the whole SHP.
bool DecodeRecordRows(std::span<const uint8_t> file, uint32_t bodyKind, uint32_t pixelKind, uint64_t recordsAt,
                      uint32_t records, const std::array<uint32_t, 256>& palette, Canvas& canvas) {
  const bool direct = bodyKind == kRuns;
  // Direct runs take 4 bytes per pixel (32-bit) or 2 (RGB565); palette runs take an index and an
  // alpha byte with pixel kind 4, or an index only.
  const uint32_t bytesPerPixel = direct ? (pixelKind == 4 ? 4 : 2) : (pixelKind == 4 ? 2 : 1);
  uint64_t y = 0;
  for (uint32_t i = 0; i < records; ++i) {
    const uint64_t at = recordsAt + uint64_t{kRecordBytes} * i;
    const uint16_t count = LoadU16le(file, at);
    const uint16_t start = LoadU16le(file, at + 2);
    const uint32_t position = LoadU32le(file, at + 4);
    // A row-end record moves to the next row whatever its count and position hold.
    if (start == kEndMark) {
      ++y;
      continue;
    }
    // Once the row count reaches the height, every further run fails Fits, and the message says it
    // lies below the last row.
    if (!canvas.Fits(y, start, count)) {
      const std::string where = y < canvas.height() ? "from column " + std::to_string(start) + " passes the width"
                                                    : "lies below the last row";
      return Refuse(at,
                    Row(y) + "run record " + std::to_string(i) + " of " + std::to_string(count) + " pixels " + where);
    }
    const uint64_t length = uint64_t{count} * bytesPerPixel;
    // The pixel position counts from the start of the whole SHP, not from the records.
    if (!limits::RangeFits(position, length, file.size())) {
      return Refuse(at + 4, Row(y) + "the " + std::to_string(length) + " pixel bytes of run record " +
                                std::to_string(i) + " at " + std::to_string(position) + " pass the end of the data");
    }
    const uint8_t* p = file.data() + position;
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t value = 0;
      if (direct && pixelKind == 4) {
        value = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
      } else if (direct) {
        value = Expand565(static_cast<uint16_t>(p[0] | p[1] << 8));
      } else if (pixelKind == 4) {
        // Takes the palette colour and replaces its alpha with the second byte of the pixel.
        value = (palette[p[0]] & 0x00FFFFFFu) | uint32_t{p[1]} << 24;
      } else {
        value = palette[p[0]];
      }
      canvas.Put(y, uint64_t{start} + k, value);
      p += bytesPerPixel;
    }
  }
  return true;
}

// Most bytes a body (or a whole file of run records) is read or unpacked
// to for a frame of `imageSize` output bytes: a run of one pixel costs at
// most 12 bytes for the 4 the frame holds, and real files are far smaller.
uint64_t ReadLimit(uint64_t imageSize) { return std::max<uint64_t>(limits::kMaxDecodedEntry, 3 * imageSize + 4096); }

}  // namespace

int DecodeSHP(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  // The frame count is reported before any check, so it is 1 even when decoding fails.
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) return Fail(0, "an SHP sprite has only frame 0");
  if (size < Shp::kHeaderSize) return Fail(0, "shorter than the 36-byte header");
  // Reads go through a window over the entry, so offset 0 is the first byte of the SHP.
  CRangedFile file(&source, start, size);
  std::array<uint8_t, Shp::kLongHeaderSize> head{};
  // Only the short header is read first; the rest of the array stays zero unless the body kind
  // needs the long header.
  ReadExactAt(file, 0, head.data(), Shp::kHeaderSize);
  if (LoadU32le(head, 0) != Shp::kMagic) return Fail(0, "not an SHP sprite (signature is not \"TLHS\")");

  const uint32_t wordA = LoadU32le(head, Shp::kOffsetWordA);
  const uint32_t pixelKind = LoadU32le(head, Shp::kOffsetPixelKind);
  const uint32_t bodyKind = LoadU32le(head, Shp::kOffsetBodyKind);
  const uint32_t width = LoadU32le(head, Shp::kOffsetWidth);
  const uint32_t height = LoadU32le(head, Shp::kOffsetHeight);
  const auto offsetX = static_cast<int32_t>(LoadU32le(head, Shp::kOffsetX));
  const auto offsetY = static_cast<int32_t>(LoadU32le(head, Shp::kOffsetY));
  TraceField(kName, Shp::kOffsetWordA, "word A", wordA);
  TraceField(kName, Shp::kOffsetPixelKind, "pixel kind", pixelKind);
  TraceField(kName, Shp::kOffsetBodyKind, "body kind or unpacked size", bodyKind);
  TraceField(kName, Shp::kOffsetWordB, "word B", LoadU32le(head, Shp::kOffsetWordB));
  TraceField(kName, Shp::kOffsetWidth, "width", width);
  TraceField(kName, Shp::kOffsetHeight, "height", height);
  TraceField(kName, Shp::kOffsetX, "x offset", offsetX);
  TraceField(kName, Shp::kOffsetY, "y offset", offsetY);

  // In a compressed sprite the body-kind field holds the unpacked size instead.
  const bool compressed = wordA == Shp::kCompressedMark;
  const bool longHeader = !compressed && (bodyKind == kRuns || bodyKind == kPaletteRuns || bodyKind == kPaletteRuns2);
  if (compressed) {
    if (bodyKind == 0) return Fail(Shp::kOffsetBodyKind, "a compressed body of unpacked size 0");
  } else if (bodyKind != 0 && !longHeader) {
    return Fail(Shp::kOffsetBodyKind, "body kind " + std::to_string(bodyKind) + " is not 0, 0x200, 0x300 or 0x301");
  }
  if (longHeader) {
    if (size < Shp::kLongHeaderSize) return Fail(0, "shorter than the 80-byte header of its body kind");
    ReadExactAt(file, 0, head.data(), Shp::kLongHeaderSize);
  }

  // The record is filled before the size checks; only uncompressed kind 0 is marked importable,
  // because a compressed body's field is a non-zero size.
  if (record != nullptr) {
    record->importable = bodyKind == 0;
    record->offsetX = offsetX;
    record->offsetY = offsetY;
    auto info = std::make_shared<Shp::SHPInfo>();
    info->header = head;
    record->extra = std::move(info);
  }

  if (width == 0 || height == 0 || width > limits::kMaxDimension || height > limits::kMaxDimension) {
    return Fail(Shp::kOffsetWidth,
                "size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range");
  }
  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(width);
  // A negative height gives top-down rows, matching the Canvas order.
  header.bmiHeader.biHeight = -static_cast<int32_t>(height);
  header.bmiHeader.biBitCount = 32;
  const uint64_t imageSize = ComputeImageSize(header);
  if (!IsValidHeader(header)) return Fail(Shp::kOffsetWidth, "invalid or oversized frame header");
  // A header-only caller gets the validated size without any body being read.
  if (record != nullptr && record->headerOnly) return 1;

  // One u32 per row is skipped; rows are read in sequence, not through this table. Example: a
  // height of 100 skips 400 bytes.
  const uint64_t tableBytes = uint64_t{4} * height;
  const uint64_t limit = ReadLimit(imageSize);
  PixelBuffer out;
  try {
    if (compressed) {
      const uint64_t unpacked = bodyKind;
      if (unpacked > limit) {
        return Fail(Shp::kOffsetBodyKind, "unpacked size " + std::to_string(unpacked) + " is more than a " +
                                              std::to_string(width) + " x " + std::to_string(height) +
                                              " sprite can need");
      }
      if (unpacked < tableBytes) {
        return Fail(Shp::kOffsetBodyKind, "unpacked size " + std::to_string(unpacked) + " cannot hold the row table");
      }
      const std::vector<uint8_t> stream =
          ReadBytesAt(file, Shp::kHeaderSize, std::min<uint64_t>(size - Shp::kHeaderSize, 2 * unpacked + 4096));
      std::vector<uint8_t> body(static_cast<size_t>(unpacked), 0);
      if (!LzwDecode(stream.data(), static_cast<uint32_t>(stream.size()), body.data(),
                     static_cast<uint32_t>(body.size()))) {
        return Fail(Shp::kHeaderSize, "the compressed body does not unpack to " + std::to_string(unpacked) + " bytes");
      }
      out = AllocatePixels(imageSize);
      if (!out) return Fail(0, "cannot allocate the pixel buffer");
      Canvas canvas(out.get(), width, height);
      // Offsets in the unpacked body count from its start.
      ByteReader rows(std::span<const uint8_t>(body).subspan(static_cast<size_t>(tableBytes)), tableBytes);
      if (!DecodePlainRows(rows, canvas)) return 0;
    } else if (bodyKind == 0) {
      const uint64_t rowsAt = Shp::kHeaderSize + tableBytes;
      if (rowsAt > size) return Fail(Shp::kHeaderSize, "the row table passes the end of the data");
      // Reading is capped at the limit; a row that runs past the bytes read throws DataError.
      const std::vector<uint8_t> bytes = ReadBytesAt(file, rowsAt, std::min<uint64_t>(size - rowsAt, limit));
      out = AllocatePixels(imageSize);
      if (!out) return Fail(0, "cannot allocate the pixel buffer");
      Canvas canvas(out.get(), width, height);
      // The base offset rowsAt makes failure offsets file offsets.
      ByteReader rows(bytes, rowsAt);
      if (!DecodePlainRows(rows, canvas)) return 0;
    } else {
      const std::span<const uint8_t> h(head);
      for (const uint32_t at : {52u, 56u}) {
        if (LoadU32le(h, at) != 0) return Fail(at, "the u32 at " + std::to_string(at) + " is not 0");
      }
      if (bodyKind == kRuns && LoadU32le(h, 64) != 0) return Fail(64, "the u32 at 64 is not 0");
      if (pixelKind != 2 && pixelKind != 4) {
        return Fail(Shp::kOffsetPixelKind, "pixel kind " + std::to_string(pixelKind) + " is not 2 or 4");
      }
      const uint32_t records = LoadU32le(h, kOffsetRecordCount);
      const uint32_t dataAt = LoadU32le(h, kOffsetDataPosition);
      TraceField(kName, kOffsetRecordCount, "run records", records);
      TraceField(kName, kOffsetDataPosition, "pixel data position", dataAt);
      // Run-record sprites are read whole into memory, so the whole file must fit the limit.
      if (size > limit) {
        return Fail(0, "a file of " + std::to_string(size) + " bytes is more than a " + std::to_string(width) + " x " +
                           std::to_string(height) + " sprite can need");
      }
      const uint64_t recordsAt = Shp::kLongHeaderSize + tableBytes;
      if (!limits::RangeFits(recordsAt, uint64_t{kRecordBytes} * records, size)) {
        return Fail(kOffsetRecordCount, std::to_string(records) + " run records at " + std::to_string(recordsAt) +
                                            " pass the end of the data");
      }
      const std::vector<uint8_t> whole = ReadBytesAt(file, 0, size);
      std::array<uint32_t, 256> palette{};
      if (bodyKind != kRuns) {
        const uint64_t paletteAt = recordsAt + uint64_t{kRecordBytes} * records;
        // The in-file palette is used only when it lies exactly between the records and the pixel
        // data. Example: height 4 and 10 records give records at 96, a palette at 176 and data
        // that must start at 688.
        if (paletteAt + kPaletteBytes == dataAt && limits::RangeFits(paletteAt, kPaletteBytes, size)) {
          for (size_t i = 0; i < palette.size(); ++i) palette[i] = Expand565(LoadU16le(whole, paletteAt + 2 * i));
        } else if (record != nullptr && record->externalPalette != nullptr) {
          for (size_t i = 0; i < palette.size(); ++i) palette[i] = FromQuad(record->externalPalette[i]);
        } else {
          return Fail(kOffsetDataPosition, "no palette: the file has none and none was given");
        }
      }
      out = AllocatePixels(imageSize);
      if (!out) return Fail(0, "cannot allocate the pixel buffer");
      Canvas canvas(out.get(), width, height);
      if (!DecodeRecordRows(whole, bodyKind, pixelKind, recordsAt, records, palette, canvas)) return 0;
    }
  } catch (const DataError& error) {
    // DataError comes from the plain-row readers, and its offset is reported with the message.
    return Fail(error.offset(), std::string("a row passes the end of the data: ") + error.what());
  }
  // The pixels are handed over only on success; every failure leaves the caller's buffer
  // untouched.
  pixels.buffer = std::move(out);
  return 1;
}

}  // namespace zentrova
