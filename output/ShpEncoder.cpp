/*
 * Writes a frame as an SHP: a fixed header, a table of 32-bit row offsets, then one record per row
 * starting from the top. Each row record is a series of runs closed by a 0xFFFF mark; a run is a
 * start column, a count, and that many 16-bit 5-6-5 pixels, all little-endian. Opaque frames get
 * one full-width run per row, so the table is computed before the rows are written. With
 * transparency only visible pixels are stored and row sizes vary, so the table is first written as
 * zeros and patched after the last row. Header words come from the source SHP when extra describes
 * one.
 */
#include "output/ShpEncoder.h"

#include <array>
#include <limits>
#include <new>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "output/EncoderSupport.h"
#include "picture/ShpInfo.h"

namespace zentrova {

namespace {

using Shp = CImage_Odin_SHP;

constexpr uint32_t kMaxWidth = 0xFFFF;  // exclusive: 0xFFFF is the end mark
constexpr uint16_t kEndMark = 0xFFFF;

uint16_t Rgb565(uint8_t blue, uint8_t green, uint8_t red) {
  // Keeps the top 5, 6 and 5 bits: red, green, blue = (255, 128, 8) gives 0xF800 | 0x0400 | 0x01 =
  // 0xFC01.
  return static_cast<uint16_t>((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
}

// 5-5-5 to 5-6-5: red and green move up one bit, green's low bit stays 0.
uint16_t Rgb565From555(uint16_t v) { return static_cast<uint16_t>(((v & 0xFFE0) << 1) | (v & 0x1F)); }

// Converts one pixel of a row to 5-6-5 and judges its visibility by the frame's bit depth. It
// holds a reference to the caller's palette, which must outlive it.
class ShpRowWriter {
 public:
  ShpRowWriter(const FrameHeader& header, const std::array<uint16_t, 256>& palette)
      : bits_(header.bmiHeader.biBitCount), palette_(palette) {}

  uint16_t Pixel(const uint8_t* row, uint32_t x) const {
    switch (bits_) {
      case 8:
        // 8-bit pixels index the 5-6-5 palette built from bmiColors.
        return palette_[row[x]];
      case 16:
        // Two bytes, low byte first, read as 5-5-5 whatever the bit fields say.
        return Rgb565From555(static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8));
      case 24:
        return Rgb565(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
      default:
        // 32 bits: the first three bytes in blue-green-red order. The fourth byte only decides
        // visibility.
        return Rgb565(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
    }
  }

  bool Visible(const FrameHeader& header, const uint8_t* row, uint32_t x) const {
    // Only reached for 32 and 8 bits, since only they can set transparent. A pixel is visible when
    // its alpha byte, or the fourth byte of its palette entry, is non-zero.
    if (bits_ == 32) return row[4 * x + 3] != 0;
    return header.bmiColors[row[x]].rgbReserved != 0;
  }

 private:
  uint16_t bits_;
  const std::array<uint16_t, 256>& palette_;
};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

int EncodeShp(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase* extra) {
  if (!CheckEncoderInput(pixels, header, "SHP")) return 0;
  const BITMAPINFOHEADER& h = header.bmiHeader;
  const uint16_t bits = h.biBitCount;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    ReportFailure("SHP", "only 8, 16, 24 and 32 bits per pixel can be written");
    return 0;
  }
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) {
    ReportFailure("SHP", "only plain rows can be written");
    return 0;
  }
  // Start columns and counts are 16-bit. Keeping the width below 0xFFFF means neither can equal
  // the end mark. A negative width becomes large once cast and is refused here too.
  if (static_cast<uint32_t>(h.biWidth) >= kMaxWidth) {
    ReportFailure("SHP", "a width of 65,535 or more does not fit a run");
    return 0;
  }
  const uint32_t width = static_cast<uint32_t>(h.biWidth);
  const uint32_t height = static_cast<uint32_t>(AbsHeight(h.biHeight));
  const uint32_t stride = RowStride(h.biWidth, bits);

  // The header, with the words of the SHP the frame came from.
  uint8_t head[Shp::kHeaderSize] = {};
  StoreU32le(head + 0, Shp::kMagic);
  // The defaults used when extra is not SHP information.
  uint32_t wordA = 0, pixelKind = 2, wordB = 0x0000FFFF;
  int32_t offsetX = 0, offsetY = 0;
  if (const auto* info = dynamic_cast<const Shp::SHPInfo*>(extra)) {
    wordA = info->Word(Shp::kOffsetWordA);
    // This writer never compresses: keeping the compression mark would make
    // a reader unpack a body that is stored plain.
    if (wordA == Shp::kCompressedMark) wordA = 0;
    pixelKind = info->Word(Shp::kOffsetPixelKind);
    wordB = info->Word(Shp::kOffsetWordB);
    // The placement offsets are kept only when the source header's size matches this frame;
    // otherwise both stay 0.
    if (info->Word(Shp::kOffsetWidth) == width && info->Word(Shp::kOffsetHeight) == height) {
      offsetX = static_cast<int32_t>(info->Word(Shp::kOffsetX));
      offsetY = static_cast<int32_t>(info->Word(Shp::kOffsetY));
    }
  }
  StoreU32le(head + Shp::kOffsetWordA, wordA);
  StoreU32le(head + Shp::kOffsetPixelKind, pixelKind);
  StoreU32le(head + Shp::kOffsetBodyKind, 0);
  StoreU32le(head + Shp::kOffsetWordB, wordB);
  StoreU32le(head + Shp::kOffsetWidth, width);
  StoreU32le(head + Shp::kOffsetHeight, height);
  StoreU32le(head + Shp::kOffsetX, static_cast<uint32_t>(offsetX));
  StoreU32le(head + Shp::kOffsetY, static_cast<uint32_t>(offsetY));

  std::array<uint16_t, 256> palette{};
  // The palette is built only for 8 bits, and all 256 entries are converted whatever the frame's
  // colour count.
  if (bits == 8) {
    for (size_t i = 0; i < palette.size(); ++i) {
      const RGBQUAD& q = header.bmiColors[i];
      palette[i] = Rgb565(q.rgbBlue, q.rgbGreen, q.rgbRed);
    }
  }
  // 16- and 24-bit frames always take the opaque path. 8-bit frames take the run path only when
  // PaletteHasAlpha finds alpha among the frame's palette entries.
  const bool transparent = bits == 32 || (bits == 8 && PaletteHasAlpha(header, PaletteCount(header)));
  const ShpRowWriter rows(header, palette);

  // Rows start after the header and a 4-byte entry per row: a 10-row frame's first row is at
  // kHeaderSize + 40.
  const uint64_t tableEnd = Shp::kHeaderSize + uint64_t{4} * height;
  std::vector<uint8_t> table;
  std::vector<uint8_t> line;
  try {
    table.resize(static_cast<size_t>(4) * height);
    // Most a row can take: every other pixel a run of one (4 + 2 bytes
    // each), plus the end mark.
    line.reserve(static_cast<size_t>(width) * 4 + 8);
  } catch (const std::bad_alloc&) {
    ReportFailure("SHP", "out of memory");
    return 0;
  }

  // All positions are relative to start. The header goes there first, and the table follows it
  // directly.
  if (!SeekStart32(output, start) || !WriteAll(output, head, sizeof head)) {
    ReportFailure("SHP", "writing the header failed");
    return 0;
  }

  uint64_t offset = tableEnd;
  if (!transparent) {
    // Every row is one full-width run: 6 bytes of marks plus the pixels.
    const uint64_t rowBytes = uint64_t{2} * width + 6;
    // The last row's end bounds the file, so this one check covers every offset stored below.
    if (tableEnd + rowBytes * height > std::numeric_limits<uint32_t>::max()) {
      ReportFailure("SHP", "the file would exceed 4 GiB");
      return 0;
    }
    for (uint32_t r = 0; r < height; ++r)
      StoreU32le(&table[4 * size_t{r}], static_cast<uint32_t>(offset + rowBytes * r));
    if (!WriteAll(output, table.data(), table.size())) {
      ReportFailure("SHP", "writing the row table failed");
      return 0;
    }
    for (uint32_t top = 0; top < height; ++top) {
      const uint8_t* row = RowFromTop(pixels, header, stride, top);
      line.clear();
      // One run per row: start column 0, count = width.
      PutU16(line, 0);
      PutU16(line, static_cast<uint16_t>(width));
      for (uint32_t x = 0; x < width; ++x) PutU16(line, rows.Pixel(row, x));
      PutU16(line, kEndMark);
      if (!WriteAll(output, line.data(), line.size())) {
        ReportFailure("SHP", "writing a row failed");
        return 0;
      }
    }
    return 1;
  }

  // Transparency: the row table is known only once the rows are written;
  // its place is held by zeros meanwhile.
  if (!WriteAll(output, table.data(), table.size())) {
    ReportFailure("SHP", "writing the row table failed");
    return 0;
  }
  for (uint32_t top = 0; top < height; ++top) {
    // Each row's start offset must fit its 32-bit table entry.
    if (offset > std::numeric_limits<uint32_t>::max()) {
      ReportFailure("SHP", "the file would exceed 4 GiB");
      return 0;
    }
    StoreU32le(&table[4 * size_t{top}], static_cast<uint32_t>(offset));
    const uint8_t* row = RowFromTop(pixels, header, stride, top);
    line.clear();
    // The column just past the last counts as transparent, closing a run
    // that reaches the right edge.
    bool inRun = false;
    uint32_t runStart = 0;
    for (uint32_t x = 0; x <= width; ++x) {
      const bool visible = x < width && rows.Visible(header, row, x);
      if (visible && !inRun) {
        runStart = x;
        inRun = true;
      } else if (!visible && inRun) {
        // A width of 8 with columns 2 to 4 visible writes 2, 3 and three pixels. With the end mark
        // the row takes 4 + 6 + 2 = 12 bytes.
        const uint32_t count = x - runStart;
        PutU16(line, static_cast<uint16_t>(runStart));
        PutU16(line, static_cast<uint16_t>(count));
        for (uint32_t i = runStart; i < x; ++i) PutU16(line, rows.Pixel(row, i));
        inRun = false;
      }
    }
    PutU16(line, kEndMark);
    // offset now lies past this row, where the next row starts.
    offset += line.size();
    if (!WriteAll(output, line.data(), line.size())) {
      ReportFailure("SHP", "writing a row failed");
      return 0;
    }
  }
  // The end of the last row is checked too, so the whole file stays within 32-bit offsets.
  if (offset > std::numeric_limits<uint32_t>::max()) {
    ReportFailure("SHP", "the file would exceed 4 GiB");
    return 0;
  }
  // Seeks back to write the real table over the zeros, then seeks to the end so the output is left
  // after the last row.
  if (!SeekStart32(output, start + Shp::kHeaderSize) || !WriteAll(output, table.data(), table.size()) ||
      !SeekStart32(output, start + offset)) {
    ReportFailure("SHP", "writing the row table failed");
    return 0;
  }
  return 1;
}

}  // namespace zentrova
