#include "support/CodecSamples.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/ByteReader.h"
#include "formats/mkf/MkfTestSupport.h"
#include "picture/FormatId.h"
#include "support/Drawing.h"
#include "support/KingSoftWriters.h"
#include "support/Palette8.h"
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

// The demo palette in 6-bit components (red, green, blue).
std::array<uint8_t, 768> SixBitPalette() {
  std::array<uint8_t, 768> out{};
  const Palette8 palette = DemoPalette();
  for (size_t i = 0; i < 256; ++i) {
    out[3 * i] = static_cast<uint8_t>(palette[i].r >> 2);
    out[3 * i + 1] = static_cast<uint8_t>(palette[i].g >> 2);
    out[3 * i + 2] = static_cast<uint8_t>(palette[i].b >> 2);
  }
  return out;
}

// KingSoft packages holding one BMP: the single-player PAK (plain or
// "AGE" header), and the online ones (an NRV2B entry; a frame list).
SourceSample KingSoftPakSample(int32_t typeId, const Bytes& bmp, bool age) {
  KingSoftPakOptions options;
  options.ageForm = age;
  const KingSoftPak pak = WriteKingSoftPak({bmp}, options);
  const uint32_t record = pak.recordsAt;
  std::vector<HeaderField> fields = {{"signature", 0, 4, false, kEtc},
                                     {"record offset", record + 4, 4, false, kOff},
                                     {"unpacked size", record + 8, 4, false, kLen},
                                     {"block size", pak.dataAt[0], 2, false, kLen}};
  if (age) {
    fields.insert(fields.end(),
                  {{"AGE", 4, 4, false, kEtc}, {"count", 8, 4, false, kCnt}, {"method", 12, 4, false, kEtc}});
  } else {
    fields.push_back({"count", 4, 4, false, kCnt});
  }
  return {typeId, age ? "sample.dat" : "sample.pak", pak.bytes, fields};
}

SourceSample KingSoftOnlineSample(int32_t typeId, const Bytes& bmp) {
  const auto size = static_cast<uint32_t>(bmp.size());
  const Bytes stream = Nrv2bLiteralStream(bmp);
  const Bytes list = WriteFrameList({{stream, size, 2}});
  const KingSoftOnlineEntry entry =
      typeId == 131 ? KingSoftOnlineEntry{stream, size, OnlineField(1, static_cast<uint32_t>(stream.size()))}
                    : KingSoftOnlineEntry{list, size, Online2Field(1, static_cast<uint32_t>(list.size()))};
  const KingSoftOnlinePak pak = WriteKingSoftOnlinePak({entry});
  const uint32_t record = pak.indexAt;
  std::vector<HeaderField> fields = {{"signature", 0, 4, false, kEtc},
                                     {"count", 4, 4, false, kCnt},
                                     {"index position", 8, 4, false, kOff},
                                     {"data offset", record + 4, 4, false, kOff},
                                     {"unpacked size", record + 8, 4, false, kLen},
                                     {"packed field", record + 12, 4, false, kLen}};
  if (typeId == 132) {
    const uint32_t table = pak.dataAt[0] + 8 + LoadU32le(list, 4);
    fields.insert(fields.end(), {{"frame count", pak.dataAt[0], 4, false, kCnt},
                                 {"frame table position", pak.dataAt[0] + 4, 4, false, kOff},
                                 {"frame position", table, 4, false, kOff},
                                 {"frame length", table + 4, 4, false, kLen},
                                 {"frame packed field", table + 8, 4, false, kLen}});
  }
  return {typeId, "sample.pak", pak.bytes, fields};
}

}  // namespace

std::vector<DecoderSample> DecoderSamples() {
  const RgbaCanvas rgba = SmallRgba();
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
      KingSoftPakSample(129, WriteBmp24(rgba), false),
      KingSoftPakSample(130, WriteBmp24(rgba), true),
      KingSoftOnlineSample(131, WriteBmp24(rgba)),
      KingSoftOnlineSample(132, WriteBmp24(rgba)),
      {133,
       "sample.img",
       WriteKingSoftImg(SmallIndexed(), SixBitPalette()),
       {{"signature", 0, 4, false, kEtc}, {"width - 1", 6, 2, false, kDim}}},
  };
}

}  // namespace zentrova::testkit
