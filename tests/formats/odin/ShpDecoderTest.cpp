// SHP sprites through codec row 18: body kind 0 and the LZW-compressed
// body, the run-record kinds 0x200, 0x300 and 0x301 with both pixel kinds,
// own and external palettes, the frame record (importable, offsets,
// SHPInfo), frames written by the SHP writer read back, and hostile files.
#include "formats/odin/ShpDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "output/OutputTestSupport.h"
#include "output/ShpEncoder.h"
#include "picture/CodecTable.h"
#include "picture/ShpInfo.h"
#include "support/ImageFixtures.h"
#include "support/OdinWriters.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using test::DecodeBytes;
using test::DecodeResult;
using testkit::ShpLayout;
using testkit::ShpRun;
using testkit::ShpSprite;
using testkit::WriteShp;

// Red, green and blue fill their whole 5-, 6- and 5-bit fields, and grey sets only the top bit of
// each field.
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kGreen = 0x07E0;
constexpr uint16_t kBlue = 0x001F;
constexpr uint16_t kGrey = 0x8410;

// Copies ImageSize(header) bytes of the decoded buffer; the result is empty when the decode
// produced no pixels.
Bytes Pixels(const DecodeResult& decoded) {
  if (!decoded.pixels) return {};
  return Bytes(decoded.pixels.get(), decoded.pixels.get() + ImageSize(decoded.header));
}

// The B,G,R,A bytes of a 32-bit pixel value.
Bytes Bgra(uint32_t value) {
  // Little-endian order, so 0xFFFF0000 gives 00 00 FF FF: blue, green, red, alpha.
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// Expected frame bytes: `values` per pixel, 0 for transparent.
Bytes Frame(const std::vector<uint32_t>& values) {
  // Concatenates the pixels in row-major order, which matches the top-down 32-bit frames the
  // decoder returns.
  Bytes out;
  for (uint32_t v : values) {
    const Bytes p = Bgra(v);
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// A 4 x 3 sprite: two pixels in row 0, none in row 1, a full row 2.
ShpSprite SmallSprite(uint32_t bodyKind, uint32_t pixelKind, std::vector<uint32_t> row0, std::vector<uint32_t> row2) {
  // The odd offsets -7 and 12 let the tests check the frame record's offsetX and offsetY. Row 0's
  // run starts at x 1 and row 2's at x 0.
  ShpSprite s;
  s.bodyKind = bodyKind;
  s.pixelKind = pixelKind;
  s.width = 4;
  s.height = 3;
  s.x = -7;
  s.y = 12;
  s.rows = {{ShpRun{1, std::move(row0)}}, {}, {ShpRun{0, std::move(row2)}}};
  return s;
}

// Body kind 0 with pixel kind 2, which the cases below treat as RGB565 values; the last pixel of
// row 2 is black, 0x0000.
ShpSprite Rgb565Sprite() { return SmallSprite(0, 2, {kRed, kGreen}, {kBlue, kGrey, 0xFFFF, 0x0000}); }

// x 0 and x 3 of row 0 and the whole of row 1 are transparent (0). The black pixel still goes
// through Expand565, so it is not the transparent 0.
Bytes Rgb565Expected() {
  return Frame({0, Expand565(kRed), Expand565(kGreen), 0, 0, 0, 0, 0, Expand565(kBlue), Expand565(kGrey),
                Expand565(0xFFFF), Expand565(0)});
}

// The codec table's SHP row points at DecodeSHP.
TEST(ShpDecoder, IsRow18) { EXPECT_EQ(FindDecoder(kFormatShp), &DecodeSHP); }

TEST(ShpDecoder, ConvertsRgb565AsTheGamesDo) {
  // Red and blue through v x 255 / 31, green times 4.
  EXPECT_EQ(Expand565(kRed), 0xFFFF0000u);
  // Green 63 x 4 = 252 = 0xFC, not 255: green is scaled by 4, not stretched like red and blue.
  EXPECT_EQ(Expand565(kGreen), 0xFF00FC00u);
  // 0x0801 has red 1 and blue 1, and 1 x 255 / 31 = 8, which gives 0xFF080008.
  EXPECT_EQ(Expand565(0x0801), 0xFF080008u);
}

TEST(ShpDecoder, BodyKindZeroReadsTheRowsInOrder) {
  const Bytes file = WriteShp(Rgb565Sprite());
  const DecodeResult decoded = DecodeBytes(DecodeSHP, file);
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(decoded.frameCount, 1u);
  EXPECT_EQ(decoded.header.bmiHeader.biWidth, 4);
  // A negative height means the rows run top-down.
  EXPECT_EQ(decoded.header.bmiHeader.biHeight, -3);
  EXPECT_EQ(decoded.header.bmiHeader.biBitCount, 32);
  EXPECT_EQ(Pixels(decoded), Rgb565Expected());
  // Only this uncompressed body kind 0 frame is marked importable; the compressed and run-record
  // frames below are not.
  EXPECT_TRUE(decoded.record.importable);
  EXPECT_EQ(decoded.record.offsetX, -7);
  EXPECT_EQ(decoded.record.offsetY, 12);
  const auto* info = dynamic_cast<const CImage_Odin_SHP::SHPInfo*>(decoded.record.extra.get());
  ASSERT_NE(info, nullptr);
  // For body kind 0, SHPInfo keeps the first 36 bytes of the file.
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 36, info->header.begin()));
  EXPECT_TRUE(std::all_of(info->header.begin() + 36, info->header.end(), [](uint8_t b) { return b == 0; }))
      << "bytes past the 36 read are 0";

  // The row table is not used: a zeroed one reads the same.
  Bytes noTable = file;
  // Zeroes bytes 36 to 47, the 12 bytes just before row 0's first run.
  std::fill(noTable.begin() + 36, noTable.begin() + 48, 0);
  EXPECT_EQ(Pixels(DecodeBytes(DecodeSHP, noTable)), Rgb565Expected());
}

TEST(ShpDecoder, TheCompressedBodyUnpacksToTheSameRows) {
  ShpSprite sprite = Rgb565Sprite();
  sprite.compressed = true;
  const Bytes file = WriteShp(sprite);
  // A compressed body sets the word at offset 4 to 0x80000000; SHPInfo exposes the same word as
  // kOffsetWordA.
  EXPECT_EQ(LoadU32le(file, 4), 0x80000000u);
  const DecodeResult decoded = DecodeBytes(DecodeSHP, file);
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(Pixels(decoded), Rgb565Expected());
  EXPECT_FALSE(decoded.record.importable);
  const auto* info = dynamic_cast<const CImage_Odin_SHP::SHPInfo*>(decoded.record.extra.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Word(CImage_Odin_SHP::kOffsetWordA), 0x80000000u);

  // A larger sprite whose body needs wider codes and frees.
  ShpSprite big;
  big.width = 200;
  big.height = 150;
  big.compressed = true;
  // A free threshold of 1200 makes the LZW body of a 200 x 150 frame free codes, on top of needing
  // wider codes.
  big.lzw.freeAtCounter = 1200;
  big.rows.resize(big.height);
  std::vector<uint32_t> expected(size_t{big.width} * big.height, 0);
  for (uint32_t y = 0; y < big.height; ++y) {
    ShpRun run{static_cast<uint16_t>(y % 17), {}};
    // Row y's run covers x from y % 17 up to width - y % 5. For y 6 that is x 6 to 198; the pixels
    // outside the run stay 0 in `expected`.
    for (uint32_t x = run.start; x < big.width - y % 5; ++x) {
      // The largest value is 96 x 600 = 57600, so every value fits in 16 bits.
      const auto c = static_cast<uint16_t>((x * 31 + y * 7) % 97 * 600);
      run.values.push_back(c);
      expected[size_t{y} * big.width + x] = Expand565(c);
    }
    big.rows[y].push_back(run);
  }
  const DecodeResult bigDecoded = DecodeBytes(DecodeSHP, WriteShp(big));
  ASSERT_EQ(bigDecoded.result, 1) << bigDecoded.failure.ToString();
  EXPECT_EQ(Pixels(bigDecoded), Frame(expected));
}

TEST(ShpDecoder, RunRecordKindsAndPixelKinds) {
  const std::array<uint16_t, 256> palette = testkit::PatternShpPalette();
  const std::vector<uint16_t> ownPalette(palette.begin(), palette.end());
  const auto entry = [&](uint8_t i) { return Expand565(palette[i]); };
  const auto withAlpha = [](uint32_t v, uint8_t a) { return (v & 0xFFFFFFu) | uint32_t{a} << 24; };
  struct Case {
    const char* name;
    ShpSprite sprite;
    Bytes expected;
  };
  ShpSprite direct2 = SmallSprite(0x200, 2, {kRed, kGreen}, {kBlue, kGrey, 0xFFFF, 0});
  // 32-bit pixels pass through unchanged, alpha included.
  ShpSprite direct4 = SmallSprite(0x200, 4, {0x80112233, 0x01445566}, {0xFF000000, 0, 0x7F7F7F7F, 0xFFFFFFFF});
  // Kind 0x300 looks indices up in the sprite's own palette and expands them as RGB565. Index 0
  // inside a run is a colour, not transparency.
  ShpSprite indexed2 = SmallSprite(0x300, 2, {1, 2}, {3, 0, 255, 128});
  indexed2.palette = ownPalette;
  // For 0x301 the low byte is the index and the high byte the alpha: 1 | 0x4000 gives entry 1 with
  // alpha 0x40, and plain 3 gives alpha 0.
  ShpSprite indexed4 = SmallSprite(0x301, 4, {1 | 0x4000, 2 | 0xFF00}, {3, 0 | 0x1000, 255 | 0x8000, 128 | 0xFF00});
  indexed4.palette = ownPalette;
  const Case cases[] = {
      {"0x200, RGB565", direct2, Rgb565Expected()},
      {"0x200, 32-bit", direct4,
       Frame({0, 0x80112233, 0x01445566, 0, 0, 0, 0, 0, 0xFF000000, 0, 0x7F7F7F7F, 0xFFFFFFFF})},
      {"0x300, indices", indexed2,
       Frame({0, entry(1), entry(2), 0, 0, 0, 0, 0, entry(3), entry(0), entry(255), entry(128)})},
      {"0x301, indices and alpha", indexed4,
       Frame({0, withAlpha(entry(1), 0x40), withAlpha(entry(2), 0xFF), 0, 0, 0, 0, 0, withAlpha(entry(3), 0),
              withAlpha(entry(0), 0x10), withAlpha(entry(255), 0x80), withAlpha(entry(128), 0xFF)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteShp(c.sprite);
    const DecodeResult decoded = DecodeBytes(DecodeSHP, file);
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(Pixels(decoded), c.expected);
    EXPECT_FALSE(decoded.record.importable);
    const auto* info = dynamic_cast<const CImage_Odin_SHP::SHPInfo*>(decoded.record.extra.get());
    ASSERT_NE(info, nullptr);
    // These body kinds keep 80 header bytes in SHPInfo, against 36 for body kind 0.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 80, info->header.begin()));
  }
}

TEST(ShpDecoder, PaletteRunsWithoutAPaletteUseTheCallersOrFail) {
  ShpSprite sprite = SmallSprite(0x300, 2, {1, 2}, {3, 4, 5, 6});
  const Bytes file = WriteShp(sprite);
  const DecodeResult none = DecodeBytes(DecodeSHP, file);
  // A 0x300 sprite with no palette of its own and none from the caller fails with result 0.
  EXPECT_EQ(none.result, 0);
  EXPECT_NE(none.failure.what.find("no palette"), std::string::npos) << none.failure.ToString();

  std::array<RGBQUAD, 256> external{};
  for (size_t i = 0; i < external.size(); ++i) external[i] = {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0};
  CReadOnlyMemoryFile memory(file.data(), static_cast<uint32_t>(file.size()), false);
  DecodedPixels pixels;
  FrameHeader header;
  FrameRecord record;
  record.externalPalette = external.data();
  // DecodeSHP is called directly, so that record.externalPalette can be set before the call.
  ASSERT_EQ(DecodeSHP(memory, 0, static_cast<uint32_t>(file.size()), pixels, header, 0, nullptr, &record), 1);
  const auto quad = [&](uint8_t i) {
    const RGBQUAD& q = external[i];
    // The palette's reserved byte is 0, yet the expected alpha is 0xFF.
    return uint32_t{q.rgbBlue} | uint32_t{q.rgbGreen} << 8 | uint32_t{q.rgbRed} << 16 | 0xFF000000u;
  };
  // 48 bytes: 4 x 3 pixels of 4 bytes each.
  EXPECT_EQ(Bytes(pixels.buffer.get(), pixels.buffer.get() + 48),
            Frame({0, quad(1), quad(2), 0, 0, 0, 0, 0, quad(3), quad(4), quad(5), quad(6)}));
}

TEST(ShpDecoder, BodyKind0x200WithoutRunsIsTransparent) {
  ShpSprite sprite;
  sprite.bodyKind = 0x200;
  sprite.width = 9;
  sprite.height = 5;
  Bytes file = WriteShp(sprite);
  // The file is cut to its 80-byte header plus 4 bytes per row, 100 bytes, and the word at 44 is
  // set to that length.
  StoreU32le(&file[36], 0);  // R = 0: not even the rows' end records
  file.resize(80 + 4 * 5);
  StoreU32le(&file[44], static_cast<uint32_t>(file.size()));
  const DecodeResult decoded = DecodeBytes(DecodeSHP, file);
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(decoded.header.bmiHeader.biWidth, 9);
  EXPECT_EQ(decoded.header.bmiHeader.biHeight, -5);
  // 9 x 5 pixels x 4 bytes = 180 zero bytes: every pixel is transparent.
  EXPECT_EQ(Pixels(decoded), Bytes(9 * 5 * 4, 0));
}

TEST(ShpDecoder, HeaderOnlyFillsTheHeaderAndTheRecord) {
  // The third argument asks for the header only: no pixels come back, but the header and the
  // record, its SHPInfo included, are filled.
  const DecodeResult decoded = DecodeBytes(DecodeSHP, WriteShp(Rgb565Sprite()), true);
  ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
  EXPECT_EQ(decoded.pixels, nullptr);
  EXPECT_EQ(decoded.header.bmiHeader.biWidth, 4);
  EXPECT_EQ(decoded.record.offsetX, -7);
  EXPECT_NE(decoded.record.extra, nullptr);
}

TEST(ShpDecoder, FramesOfTheShpWriterReadBackEqual) {
  // 32-bit frames whose colours survive RGB565 (components as Expand565
  // gives them), visible pixels opaque and transparent ones 0; and an
  // opaque 24-bit frame.
  for (const uint16_t bits : {uint16_t{32}, uint16_t{24}}) {
    SCOPED_TRACE(bits);
    outtest::TestFrame frame = outtest::MakeFrame(bits, 7, -5);
    // Pixels are addressed through the row stride, since a 24-bit row of 7 pixels is not a
    // multiple of 4 bytes.
    const uint32_t stride = RowStride(7, bits);
    Bytes expected;
    for (uint32_t y = 0; y < 5; ++y) {
      for (uint32_t x = 0; x < 7; ++x) {
        uint8_t* p = &frame.pixels[y * stride + x * (bits / 8)];
        const auto c = static_cast<uint16_t>((x * 4099 + y * 977) & 0xFFFF);
        // Every third diagonal pixel is left transparent in the 32-bit frame. A 24-bit frame has
        // no alpha, so all of its pixels are visible.
        const bool visible = bits == 24 || (x + y) % 3 != 0;
        const uint32_t value = visible ? Expand565(c) : 0;
        // Writes only the low bits / 8 bytes, so the 24-bit frame drops the alpha byte.
        for (uint32_t k = 0; k < bits / 8u; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
        // The decoded frame is expected to be opaque Expand565 colour even for the 24-bit source.
        const Bytes px = Bgra(visible ? Expand565(c) : 0);
        expected.insert(expected.end(), px.begin(), px.end());
      }
    }
    // The encoder takes the width, height and offsets from this header; the offsets -3 and 4 must
    // come back in the decoded frame record.
    CImage_Odin_SHP::SHPInfo info;
    StoreU32le(&info.header[CImage_Odin_SHP::kOffsetWidth], 7);
    StoreU32le(&info.header[CImage_Odin_SHP::kOffsetHeight], 5);
    StoreU32le(&info.header[CImage_Odin_SHP::kOffsetX], static_cast<uint32_t>(-3));
    StoreU32le(&info.header[CImage_Odin_SHP::kOffsetY], 4);
    const outtest::Encoded encoded = outtest::EncodeFrame(EncodeShp, frame, &info);
    ASSERT_EQ(encoded.result, 1);
    const DecodeResult decoded = DecodeBytes(DecodeSHP, encoded.bytes);
    ASSERT_EQ(decoded.result, 1) << decoded.failure.ToString();
    EXPECT_EQ(Pixels(decoded), expected);
    EXPECT_TRUE(decoded.record.importable);
    EXPECT_EQ(decoded.record.offsetX, -3);
    EXPECT_EQ(decoded.record.offsetY, 4);
  }
}

TEST(ShpDecoder, HostileFilesFailWithAReason) {
  const Bytes plain = WriteShp(Rgb565Sprite());
  ShpSprite packedSprite = Rgb565Sprite();
  packedSprite.compressed = true;
  const Bytes packed = WriteShp(packedSprite);
  // `records` receives the layout of the written file; rowsAt is where the run records start, used
  // below to patch the first record.
  ShpLayout records;
  const Bytes direct = WriteShp(SmallSprite(0x200, 2, {kRed, kGreen}, {kBlue, kGrey, 1, 2}), &records);
  // Patches a copy, so every case starts from the unchanged file.
  const auto patched = [](Bytes bytes, size_t at, uint32_t value) {
    StoreU32le(&bytes[at], value);
    return bytes;
  };
  const auto patched16 = [](Bytes bytes, size_t at, uint16_t value) {
    StoreU16le(&bytes[at], value);
    return bytes;
  };
  const uint32_t rows = 36 + 12;  // body kind 0: first run of row 0
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"short header", Bytes(plain.begin(), plain.begin() + 35), "36-byte header"},
      {"signature", patched(plain, 0, 0x53484C55), "TLHS"},
      {"body kind 5", patched(plain, 12, 5), "body kind 5"},
      {"zero width", patched(plain, 20, 0), "out of range"},
      {"huge height", patched(plain, 24, 0x10000000), "out of range"},
      {"run past the width", patched16(plain, rows, 3), "passes the width"},
      {"count past the width", patched16(plain, rows + 2, 0xFFFE), "passes the width"},
      {"rows past the data", Bytes(plain.begin(), plain.end() - 3), "passes the end"},
      {"row table past the data", patched(plain, 24, 40), "row table"},
      {"compressed, size 0", patched(packed, 12, 0), "unpacked size 0"},
      {"compressed, too large", patched(packed, 12, 0x7FFFFFFF), "can need"},
      {"compressed, short stream", Bytes(packed.begin(), packed.end() - 2), "stream ends"},
      {"compressed, rows past the body", patched(packed, 12, LoadU32le(packed, 12) - 4), "passes the end"},
      {"short long header", Bytes(direct.begin(), direct.begin() + 60), "80-byte header"},
      {"u32 at 52", patched(direct, 52, 1), "at 52"},
      {"u32 at 56", patched(direct, 56, 1), "at 56"},
      {"u32 at 64", patched(direct, 64, 1), "at 64"},
      {"pixel kind 3", patched(direct, 8, 3), "pixel kind 3"},
      {"records past the data", patched(direct, 36, 0x20000000), "run records"},
      {"run record pixels past the data", patched(direct, records.rowsAt + 4, 0xFFFFFFF0), "pass the end"},
      {"run record past the width", patched16(direct, records.rowsAt + 2, 3), "passes the width"},
      // Row 0's run turned into an end mark: row 2's run comes a row later.
      {"run record below the last row", patched16(direct, records.rowsAt + 2, 0xFFFF), "below the last row"},
  };
  // Every hostile file must give result 0, no pixels and a reason containing the case's text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeResult decoded = DecodeBytes(DecodeSHP, c.bytes);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.pixels, nullptr);
    EXPECT_NE(decoded.failure.what.find(c.reason), std::string::npos) << decoded.failure.ToString();
  }
  // Asking for frame 1 of a one-frame file fails, yet still reports a frame count of 1.
  const DecodeResult second = DecodeBytes(DecodeSHP, plain, false, 1);
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.frameCount, 1u);
}

}  // namespace
}  // namespace zentrova
