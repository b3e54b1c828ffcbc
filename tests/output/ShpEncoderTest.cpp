// The SHP writer: header words, the row table, full-width runs for opaque
// frames and runs of visible pixels for frames with alpha.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "output/OutputTestSupport.h"
#include "output/ShpEncoder.h"
#include "picture/ShpInfo.h"

namespace zentrova {
namespace {

using outtest::EncodeFrame;
using outtest::LoadU16le;
using outtest::LoadU32le;
using outtest::MakeFrame;
using outtest::TestFrame;

// A test-side reader of body kind 0: every row read in sequence (checking
// that the row table points at it), pixels as RGB565 or none (not written).
struct ShpPicture {
  uint32_t words[9] = {};  // the nine header words
  std::vector<std::vector<std::optional<uint16_t>>> rows;
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> runs;  // (start, count) per row
};

std::optional<ShpPicture> ReadShp(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 36) return std::nullopt;
  ShpPicture shp;
  for (int i = 0; i < 9; ++i) shp.words[i] = LoadU32le(&bytes[4 * i]);
  const uint32_t width = shp.words[5], height = shp.words[6];
  size_t at = 36 + size_t{4} * height;
  if (at > bytes.size()) return std::nullopt;
  for (uint32_t r = 0; r < height; ++r) {
    if (LoadU32le(&bytes[36 + 4 * r]) != at) return std::nullopt;
    std::vector<std::optional<uint16_t>> row(width);
    std::vector<std::pair<uint16_t, uint16_t>> runs;
    for (;;) {
      if (at + 2 > bytes.size()) return std::nullopt;
      const uint16_t startColumn = LoadU16le(&bytes[at]);
      at += 2;
      if (startColumn == 0xFFFF) break;
      if (at + 2 > bytes.size()) return std::nullopt;
      const uint16_t count = LoadU16le(&bytes[at]);
      at += 2;
      if (size_t{startColumn} + count > width || at + 2 * size_t{count} > bytes.size()) return std::nullopt;
      for (uint16_t i = 0; i < count; ++i) row[startColumn + i] = LoadU16le(&bytes[at + 2 * i]);
      at += 2 * size_t{count};
      runs.emplace_back(startColumn, count);
    }
    shp.rows.push_back(std::move(row));
    shp.runs.push_back(std::move(runs));
  }
  if (at != bytes.size()) return std::nullopt;
  return shp;
}

uint16_t From888(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// The RGB565 value a frame's pixel should get, top row first.
uint16_t Expected565(const TestFrame& f, uint32_t x, uint32_t top) {
  const BITMAPINFOHEADER& h = f.header.bmiHeader;
  const uint32_t rows = static_cast<uint32_t>(AbsHeight(h.biHeight));
  const uint32_t memoryRow = h.biHeight > 0 ? rows - 1 - top : top;
  const uint8_t* row = f.pixels.data() + size_t{memoryRow} * RowStride(h.biWidth, h.biBitCount);
  switch (h.biBitCount) {
    case 8: {
      const RGBQUAD& q = f.header.bmiColors[row[x]];
      return From888(q.rgbBlue, q.rgbGreen, q.rgbRed);
    }
    case 16: {
      const uint16_t v = LoadU16le(row + 2 * x);
      // Red and green 5-bit values move up; green's new low bit is 0.
      return static_cast<uint16_t>(((v >> 10) & 31) << 11 | ((v >> 5) & 31) << 6 | (v & 31));
    }
    default: {
      const uint8_t* p = row + size_t{x} * (h.biBitCount / 8);
      return From888(p[0], p[1], p[2]);
    }
  }
}

TEST(OutputShp, OpaqueFramesWriteOneFullRunPerRowTopFirst) {
  for (uint16_t bits : {8, 16, 24}) {
    for (int32_t height : {4, -4}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " height " + std::to_string(height));
      const TestFrame frame = MakeFrame(bits, 5, height);
      const outtest::Encoded out = EncodeFrame(EncodeShp, frame);
      ASSERT_EQ(out.result, 1);
      auto shp = ReadShp(out.bytes);
      ASSERT_TRUE(shp);
      const uint32_t expectedWords[9] = {0x53484C54, 0, 2, 0, 0xFFFF, 5, 4, 0, 0};
      for (int i = 0; i < 9; ++i) EXPECT_EQ(shp->words[i], expectedWords[i]) << "word " << i;
      // Row r starts at 36 + 4 x height + r x (2 x width + 6).
      for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(LoadU32le(&out.bytes[36 + 4 * r]), 36 + 16 + r * 16);
      for (uint32_t top = 0; top < 4; ++top) {
        ASSERT_EQ(shp->runs[top].size(), 1u);
        EXPECT_EQ(shp->runs[top][0], (std::pair<uint16_t, uint16_t>{0, 5}));
        for (uint32_t x = 0; x < 5; ++x) {
          ASSERT_TRUE(shp->rows[top][x]);
          EXPECT_EQ(*shp->rows[top][x], Expected565(frame, x, top)) << "x " << x << " row " << top;
        }
      }
    }
  }
}

TEST(OutputShp, ThirtyTwoBitFramesWriteOnlyVisiblePixels) {
  // 6 x 4, top-down; alpha per row: none visible; all visible; columns 1-2
  // and 4-5 (a run reaching the right edge); column 0 only.
  TestFrame frame = MakeFrame(32, 6, -4);
  const int visible[4][6] = {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {0, 1, 1, 0, 1, 1}, {1, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x)
      frame.pixels[static_cast<size_t>(y) * 24 + static_cast<size_t>(x) * 4 + 3] = visible[y][x] ? 128 : 0;
  }
  const outtest::Encoded out = EncodeFrame(EncodeShp, frame);
  ASSERT_EQ(out.result, 1);
  auto shp = ReadShp(out.bytes);
  ASSERT_TRUE(shp);
  using Runs = std::vector<std::pair<uint16_t, uint16_t>>;
  EXPECT_EQ(shp->runs[0], Runs{});
  EXPECT_EQ(shp->runs[1], (Runs{{0, 6}}));
  EXPECT_EQ(shp->runs[2], (Runs{{1, 2}, {4, 2}}));
  EXPECT_EQ(shp->runs[3], (Runs{{0, 1}}));
  // A fully transparent row is the end mark alone: row 1 starts 2 bytes
  // after row 0.
  EXPECT_EQ(LoadU32le(&out.bytes[40]), LoadU32le(&out.bytes[36]) + 2);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      if (!visible[y][x]) {
        EXPECT_FALSE(shp->rows[y][x]);
      } else {
        ASSERT_TRUE(shp->rows[y][x]);
        EXPECT_EQ(*shp->rows[y][x], Expected565(frame, x, y));
      }
    }
  }
}

TEST(OutputShp, PaletteFourthBytesDecideTransparencyOfEightBitFrames) {
  TestFrame frame = MakeFrame(8, 7, 3);
  const outtest::Encoded opaque = EncodeFrame(EncodeShp, frame);
  ASSERT_EQ(opaque.result, 1);
  auto all = ReadShp(opaque.bytes);
  ASSERT_TRUE(all);
  for (const auto& runs : all->runs) EXPECT_EQ(runs.size(), 1u);

  // One entry with a non-zero fourth byte: only pixels of that entry are
  // written.
  const uint8_t shown = frame.pixels[0];
  frame.header.bmiColors[shown].rgbReserved = 1;
  const outtest::Encoded out = EncodeFrame(EncodeShp, frame);
  ASSERT_EQ(out.result, 1);
  auto shp = ReadShp(out.bytes);
  ASSERT_TRUE(shp);
  const uint32_t stride = RowStride(7, 8);
  for (uint32_t top = 0; top < 3; ++top) {
    const uint8_t* row = frame.pixels.data() + size_t{2 - top} * stride;
    for (uint32_t x = 0; x < 7; ++x) {
      EXPECT_EQ(shp->rows[top][x].has_value(), row[x] == shown) << x << "," << top;
    }
  }
}

TEST(OutputShp, KeepsTheWordsOfTheSourceShp) {
  struct Case {
    const char* name;
    uint32_t width, height;  // in the source header
    uint32_t wordA;
    uint32_t expectedA;
    bool keepsOffsets;
  } cases[] = {
      {"same size", 4, 3, 0x12345678, 0x12345678, true},
      {"other width", 5, 3, 0x12345678, 0x12345678, false},
      {"other height", 4, 2, 0, 0, false},
      // The writer stores the body plain: the compression mark is not kept.
      {"compressed source", 4, 3, 0x80000000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImage_Odin_SHP::SHPInfo info;
    uint8_t* h = info.header.data();
    StoreU32le(h + 0, CImage_Odin_SHP::kMagic);
    StoreU32le(h + 4, c.wordA);
    StoreU32le(h + 8, 4);
    StoreU32le(h + 12, 0x300);
    StoreU32le(h + 16, 0xABCD);
    StoreU32le(h + 20, c.width);
    StoreU32le(h + 24, c.height);
    StoreU32le(h + 28, static_cast<uint32_t>(-12));
    StoreU32le(h + 32, 30);
    const outtest::Encoded out = EncodeFrame(EncodeShp, MakeFrame(16, 4, 3), &info);
    ASSERT_EQ(out.result, 1);
    auto shp = ReadShp(out.bytes);
    ASSERT_TRUE(shp);
    EXPECT_EQ(shp->words[1], c.expectedA);
    EXPECT_EQ(shp->words[2], 4u);
    EXPECT_EQ(shp->words[3], 0u);  // body kind 0, always
    EXPECT_EQ(shp->words[4], 0xABCDu);
    EXPECT_EQ(static_cast<int32_t>(shp->words[7]), c.keepsOffsets ? -12 : 0);
    EXPECT_EQ(static_cast<int32_t>(shp->words[8]), c.keepsOffsets ? 30 : 0);
  }
  // Other extra information is not an SHP header.
  ImageInfoBase other;
  auto shp = ReadShp(EncodeFrame(EncodeShp, MakeFrame(16, 4, 3), &other).bytes);
  ASSERT_TRUE(shp);
  EXPECT_EQ(shp->words[2], 2u);
  EXPECT_EQ(shp->words[4], 0xFFFFu);
}

TEST(OutputShp, RefusesDepthsAndWidthsItCannotStore) {
  struct Case {
    const char* name;
    uint16_t bits;
    int32_t width;
    uint32_t compression;
    int result;
  } cases[] = {
      {"1-bit", 1, 8, BI_RGB, 0},
      {"4-bit", 4, 8, BI_RGB, 0},
      {"run-length rows", 8, 8, BI_RLE8, 0},
      // 0xFFFF ends a row: no run can start or count that far.
      {"65,535 wide", 8, 65535, BI_RGB, 0},
      {"65,536 wide", 8, 65536, BI_RGB, 0},
      {"65,534 wide", 8, 65534, BI_RGB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame frame = MakeFrame(c.bits, c.width, 1);
    if (c.compression != BI_RGB) {
      frame.header.bmiHeader.biCompression = c.compression;
      frame.header.bmiHeader.biSizeImage = static_cast<uint32_t>(frame.pixels.size());
    }
    const outtest::Encoded out = EncodeFrame(EncodeShp, frame);
    EXPECT_EQ(out.result, c.result);
    if (c.result == 0) {
      EXPECT_TRUE(out.bytes.empty());
    } else {
      auto shp = ReadShp(out.bytes);
      ASSERT_TRUE(shp);
      EXPECT_EQ(shp->runs[0], (std::vector<std::pair<uint16_t, uint16_t>>{{0, 65534}}));
    }
  }
}

TEST(OutputShp, WritesFromTheStartPosition) {
  TestFrame frame = MakeFrame(32, 3, 2);
  CMemoryFile file;
  ASSERT_TRUE(file.WriteExact("0123456789", 10));
  ASSERT_EQ(EncodeShp(file, 10, frame.pixels.data(), frame.header, nullptr), 1);
  std::vector<uint8_t> bytes(file.GetBuffer() + 10, file.GetBuffer() + file.GetSize32());
  auto shp = ReadShp(bytes);
  ASSERT_TRUE(shp);  // the row table, filled in last, counts from the header
  EXPECT_EQ(file.GetPosition32(), file.GetSize32());
}

}  // namespace
}  // namespace zentrova
