#include "support/CodecSamples.h"

#include <algorithm>
#include <cstring>

#include "core/ByteReader.h"
#include "formats/mkf/MkfTestSupport.h"
#include "picture/FormatId.h"
#include "support/Drawing.h"
#include "support/Palette8.h"
#include "support/SpriteWriters.h"
#include "support/StandardImageWriters.h"
#include "support/ZipWriter.h"

namespace zentrova::testkit {

namespace {

using Bytes = std::vector<uint8_t>;
constexpr FieldKind kDim = FieldKind::kDimension;
constexpr FieldKind kCnt = FieldKind::kCount;
constexpr FieldKind kOff = FieldKind::kOffset;
constexpr FieldKind kLen = FieldKind::kSize;
constexpr FieldKind kEtc = FieldKind::kOther;

// A 5 x 3 picture with distinct colours, partly translucent.
RgbaCanvas SmallRgba() {
  RgbaCanvas canvas(5, 3, Rgba{});
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      canvas.At(x, y) = Rgba{uint8_t(40 * x), uint8_t(70 * y), uint8_t(200 - 30 * x), uint8_t(x == 0 ? 128 : 255)};
    }
  }
  return canvas;
}

IndexCanvas SmallIndexed() {
  IndexCanvas canvas(5, 3, 0);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) canvas.Set(x, y, (x < 2) ? 7 : 16 * y + x);
  }
  return canvas;
}

// The fields of the 54-byte header of a BMP written with a file header
// (shift 0) or of the same header without its first 14 bytes (shift 14).
std::vector<HeaderField> BmpFields(uint32_t shift) {
  std::vector<HeaderField> fields = {
      {"info header size", 14, 4, false, kLen}, {"width", 18, 4, false, kDim},
      {"height", 22, 4, false, kDim},           {"planes", 26, 2, false, kEtc},
      {"bit count", 28, 2, false, kEtc},        {"compression", 30, 4, false, kEtc},
      {"image size", 34, 4, false, kLen},       {"colours used", 46, 4, false, kCnt},
  };
  if (shift == 0) {
    fields.insert(
        fields.begin(),
        {{"magic", 0, 2, false, kEtc}, {"file size", 2, 4, false, kLen}, {"pixel offset", 10, 4, false, kOff}});
  }
  for (HeaderField& field : fields) {
    if (field.offset >= 14) field.offset -= shift;
  }
  return fields;
}

Bytes Ppm() {
  const std::string header = "P6\n5 3\n255\n";
  Bytes bytes(header.begin(), header.end());
  for (int i = 0; i < 5 * 3 * 3; ++i) bytes.push_back(static_cast<uint8_t>(17 * i));
  return bytes;
}

// A 4 x 4 DXT1 surface: the 128-byte header and one block.
Bytes Dds() {
  Bytes bytes(128 + 8, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  StoreU32le(&bytes[4], 124);
  StoreU32le(&bytes[8], 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
  StoreU32le(&bytes[12], 4);
  StoreU32le(&bytes[16], 4);
  StoreU32le(&bytes[20], 8);
  StoreU32le(&bytes[76], 32);
  StoreU32le(&bytes[80], 0x4);
  std::memcpy(&bytes[84], "DXT1", 4);
  StoreU32le(&bytes[108], 0x1000);
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1};
  std::memcpy(&bytes[128], block, sizeof block);
  return bytes;
}

Bytes MkfSprite() {
  const mkftest::IndexImage image = mkftest::PatternImage(6, 4, 3);
  return mkftest::EncodeRleSprite(image);
}

Bytes Gif() {
  const IndexCanvas frame = SmallIndexed();
  return WriteGifAnimation({frame, frame}, DemoPalette(), 10, 255);
}

Bytes Zip(test::ZipLayout& layout) {
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "a.bmp";
  entries[0].data = WriteBmp24(SmallRgba());
  entries[1].name = "dir/b.png";
  entries[1].data = WritePng32(SmallRgba());
  entries[1].method = 8;
  return test::WriteZip(entries, {}, &layout);
}

// Sprite codecs: a 5 x 3 SGP of every kind of pixel; tiled sprites of two
// frames over 2 x 2 tiles; an xbm group of a plain sprite with run-coded
// alpha and a run-coded one with plain alpha.
Bytes Sgp() { return EncodeSgp(SmallRgba()); }

TiledSprite SmallTiled() {
  TiledSprite s;
  s.tileWidth = 2;
  s.tileHeight = 2;
  s.tiles = {EncodeTile16({0x7C00, 0x7C00, 0x03E0, 0x001F}), EncodeTile16({-1, 0x7FFF, 0x1234, -1})};
  s.frames = {TiledSpriteFrame{2, 1, 3, 2, {0, 1}}, TiledSpriteFrame{1, 2, 0, 0, {1, 0}}};
  return s;
}

Bytes Sf2(bool packed) {
  TiledSprite s = SmallTiled();
  s.packed = packed;
  s.extra = packed ? 4 : 0;
  return WriteSf2(s);
}

std::vector<HeaderField> TiledFields(bool sf2) {
  if (!sf2) {
    return {{"signature", 0, 4, false, kEtc},    {"tile width", 7, 2, false, kDim},
            {"tile height", 9, 2, false, kDim},  {"frame count", 22, 2, false, kCnt},
            {"frame table", 24, 4, false, kOff}, {"tile count", 32, 2, false, kCnt},
            {"tile table", 34, 4, false, kOff},  {"end offset", 44, 4, false, kOff}};
  }
  return {
      {"signature", 0, 4, false, kEtc},    {"tile width", 7, 2, false, kDim},    {"tile height", 9, 2, false, kDim},
      {"packed", 11, 1, false, kEtc},      {"region start", 22, 4, false, kOff}, {"frame count", 30, 2, false, kCnt},
      {"frame table", 32, 4, false, kOff}, {"tile count", 40, 2, false, kCnt},   {"tile table", 42, 4, false, kOff},
      {"end offset", 52, 4, false, kOff},  {"extra length", 56, 4, false, kLen}};
}

Bytes Xbm(uint32_t& secondMember) {
  XbmSprite first;
  first.width = 3;
  first.height = 2;
  first.colours = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
  first.alpha = XbmSprite::Alpha::kRun;
  first.alphas = {-1, 128, 64, 255, -1, 0};
  XbmSprite second = first;
  second.form = 0x0F10;
  second.key = 0x7C1F;
  second.runColours = true;
  second.colours = {-1, 0x7C00, 0x03E0, 0x001F, -1, -1};
  second.alpha = XbmSprite::Alpha::kPlain;
  second.alphas = {0, 200, 100, 50, 25, 0};
  const Bytes a = WriteXbm(first);
  secondMember = static_cast<uint32_t>(24 + 8 + a.size());
  return WriteXbmGroup({a, WriteXbm(second)});
}

std::vector<HeaderField> XbmFields(uint32_t secondMember) {
  std::vector<HeaderField> fields = {{"group signature", 0, 4, false, kEtc},
                                     {"member count", 16, 4, false, kCnt},
                                     {"first member offset", 24, 4, false, kOff},
                                     {"second member offset", 28, 4, false, kOff}};
  for (const uint32_t member : {32u, secondMember}) {
    fields.insert(fields.end(), {{"member signature", member, 4, false, kEtc},
                                 {"width", member + 20, 4, false, kDim},
                                 {"height", member + 24, 4, false, kDim},
                                 {"flags", member + 28, 4, false, kEtc},
                                 {"key colour", member + 32, 4, false, kEtc},
                                 {"alpha flags", member + 36, 4, false, kEtc},
                                 {"alpha plane size", member + 40, 4, false, kLen}});
  }
  return fields;
}

}  // namespace

std::vector<DecoderSample> DecoderSamples() {
  const RgbaCanvas rgba = SmallRgba();
  uint32_t secondMember = 0;
  const Bytes xbm = Xbm(secondMember);
  const IndexCanvas indexed = SmallIndexed();
  const Bytes bmp = WriteBmp24(rgba);
  return {
      {kFormatBmp, bmp, BmpFields(0)},
      {kFormatPcx,
       WritePcx8(indexed, DemoPalette()),
       {{"manufacturer", 0, 1, false, kEtc},
        {"version", 1, 1, false, kEtc},
        {"encoding", 2, 1, false, kEtc},
        {"bits per pixel", 3, 1, false, kEtc},
        {"x min", 4, 2, false, kDim},
        {"y min", 6, 2, false, kDim},
        {"x max", 8, 2, false, kDim},
        {"y max", 10, 2, false, kDim},
        {"planes", 65, 1, false, kCnt},
        {"bytes per line", 66, 2, false, kLen}}},
      {kFormatTga,
       WriteTga32(rgba),
       {{"id length", 0, 1, false, kLen},
        {"colour map type", 1, 1, false, kEtc},
        {"image type", 2, 1, false, kEtc},
        {"colour map length", 5, 2, false, kCnt},
        {"width", 12, 2, false, kDim},
        {"height", 14, 2, false, kDim},
        {"bits per pixel", 16, 1, false, kEtc},
        {"descriptor", 17, 1, false, kEtc}}},
      {kFormatGif,
       Gif(),
       {{"signature", 0, 4, false, kEtc},
        {"screen width", 6, 2, false, kDim},
        {"screen height", 8, 2, false, kDim},
        {"flags", 10, 1, false, kEtc}}},
      {kFormatJpeg, WriteJpeg(rgba), {{"start of image", 0, 2, true, kEtc}, {"first marker", 2, 2, true, kEtc}}},
      {kFormatPng,
       WritePng32(rgba),
       {{"signature", 0, 4, true, kEtc},
        {"IHDR length", 8, 4, true, kLen},
        {"width", 16, 4, true, kDim},
        {"height", 20, 4, true, kDim},
        {"bit depth", 24, 1, true, kEtc},
        {"colour type", 25, 1, true, kEtc}}},
      {kFormatPpm, Ppm(), {{"magic", 0, 2, false, kEtc}, {"width digit", 3, 1, false, kEtc}}},
      {kFormatDds,
       Dds(),
       {{"magic", 0, 4, false, kEtc},
        {"header size", 4, 4, false, kLen},
        {"flags", 8, 4, false, kEtc},
        {"height", 12, 4, false, kDim},
        {"width", 16, 4, false, kDim},
        {"linear size", 20, 4, false, kLen},
        {"mipmap count", 28, 4, false, kCnt},
        {"pixel format size", 76, 4, false, kLen},
        {"pixel format flags", 80, 4, false, kEtc},
        {"four-character code", 84, 4, false, kEtc}}},
      {kFormatDib, Bytes(bmp.begin() + 14, bmp.end()), BmpFields(14)},
      {kFormatMkfSprite, MkfSprite(), {{"width", 0, 2, false, kDim}, {"height", 2, 2, false, kDim}}},
      {kFormatSgp,
       Sgp(),
       {{"signature", 0, 4, false, kEtc},
        {"height", 6, 2, false, kDim},
        {"width", 8, 2, false, kDim},
        {"first row length", 13, 2, false, kLen}}},
      {kFormatSaf, WriteSaf(SmallTiled()), TiledFields(false)},
      {kFormatSf2, Sf2(true), TiledFields(true)},
      {kFormatXbm, xbm, XbmFields(secondMember)},
  };
}

std::vector<SourceSample> SourceSamples() {
  const RgbaCanvas rgba = SmallRgba();
  test::ZipLayout layout;
  const Bytes zip = Zip(layout);
  const auto endRecord = static_cast<uint32_t>(layout.endRecord);
  const auto central = static_cast<uint32_t>(layout.centralRecords[0]);
  return {
      {0, "sample.bmp", WriteBmp24(rgba), BmpFields(0)},
      {1, "sample.pcx", WritePcx8(SmallIndexed(), DemoPalette()), {{"x max", 8, 2, false, kDim}}},
      {2, "sample.tga", WriteTga32(rgba), {{"width", 12, 2, false, kDim}, {"height", 14, 2, false, kDim}}},
      {4, "sample.gif", Gif(), {{"screen width", 6, 2, false, kDim}, {"screen height", 8, 2, false, kDim}}},
      {5, "sample.png", WritePng32(rgba), {{"width", 16, 4, true, kDim}, {"height", 20, 4, true, kDim}}},
      {11,
       "sample.zip",
       zip,
       {{"end record signature", endRecord, 4, false, kEtc},
        {"entries on this disk", endRecord + 8, 2, false, kCnt},
        {"entries", endRecord + 10, 2, false, kCnt},
        {"directory size", endRecord + 12, 4, false, kLen},
        {"directory offset", endRecord + 16, 4, false, kOff},
        {"first local header", 0, 4, false, kEtc},
        {"first local name length", 26, 2, false, kLen},
        {"first method", central + 10, 2, false, kEtc},
        {"first stored size", central + 20, 4, false, kLen},
        {"first unpacked size", central + 24, 4, false, kLen},
        {"first name length", central + 28, 2, false, kLen},
        {"first local header offset", central + 42, 4, false, kOff}}},
      {12, "sample.bmp", WriteBmp24(rgba), BmpFields(0)},
      {18, "sample.sgp", Sgp(), {{"height", 6, 2, false, kDim}, {"width", 8, 2, false, kDim}}},
      {80, "sample.saf", WriteSaf(SmallTiled()), TiledFields(false)},
      {81, "sample.sf2", Sf2(false), TiledFields(true)},
  };
}

}  // namespace zentrova::testkit
