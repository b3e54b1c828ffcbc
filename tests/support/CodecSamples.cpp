/*
 * Builds small sample files for many picture, sprite, font and package formats, each paired with a
 * table of header fields giving a name, byte offset, byte width, a flag and a FieldKind.
 * DecoderSamples keys picture samples by format id, while SourceSamples keys whole files by
 * numeric type id with a file name, and some of those also carry companion files or key lists.
 * Most bytes come from the support writers. Where a field's position depends on the layout a
 * writer chose, the offset is read from the layout struct that writer fills in (ZipLayout,
 * CpkLayout, ShpLayout, package offsets), so the tables follow any change in how the writers lay
 * out their output.
 */
#include "support/CodecSamples.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/ByteReader.h"
#include "formats/mkf/MkfTestSupport.h"
#include "package/zip/PackageKeys.h"
#include "picture/FormatId.h"
#include "support/CpkWriter.h"
#include "support/Drawing.h"
#include "support/GameFontWriters.h"
#include "support/KingSoftSpriteWriters.h"
#include "support/KingSoftWriters.h"
#include "support/KoeiLsWriters.h"
#include "support/OdinWriters.h"
#include "support/Palette8.h"
#include "support/SoftWorldWriters.h"
#include "support/SpriteWriters.h"
#include "support/StandardImageWriters.h"
#include "support/SzddWriter.h"
#include "support/TextureWriters.h"
#include "support/ZipWriter.h"

namespace zentrova::testkit {

namespace {

using Bytes = std::vector<uint8_t>;
// Short aliases keep the field tables to one entry per line pair. Every table entry reads {name,
// offset, width in bytes, flag, kind}, and the flag is true only in the JPEG, PNG and LS package
// tables here.
constexpr FieldKind kDim = FieldKind::kDimension;
constexpr FieldKind kCnt = FieldKind::kCount;
constexpr FieldKind kOff = FieldKind::kOffset;
constexpr FieldKind kLen = FieldKind::kSize;
constexpr FieldKind kEtc = FieldKind::kOther;

// A 5 x 3 picture with distinct colours, partly translucent.
RgbaCanvas SmallRgba() {
  // Each channel stays within a byte over the 5 x 3 range. Pixel (2, 1), for example, comes out as
  // (80, 70, 140, 255). Column 0 alone has alpha 128, which supplies the translucent pixels.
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
    // Columns 0 and 1 share index 7, and the rest take 16 * y + x, so pixel (4, 2) is 36. The
    // largest index is 36, which lets SmallIndexed8 narrow the values to bytes without loss.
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
  // The magic, file size and pixel offset fields live in the first 14 bytes, which the headerless
  // form lacks, so they are added only for the full file.
  if (shift == 0) {
    fields.insert(
        fields.begin(),
        {{"magic", 0, 2, false, kEtc}, {"file size", 2, 4, false, kLen}, {"pixel offset", 10, 4, false, kOff}});
  }
  // Every offset from 14 up moves down by the shift. With shift 14, the info header size moves
  // from 14 to 0 and the width from 18 to 4. The file-header fields sit below 14 and stay
  // unchanged, and shift 0 leaves every field where it is.
  for (HeaderField& field : fields) {
    if (field.offset >= 14) field.offset -= shift;
  }
  return fields;
}

Bytes Ppm() {
  // The text header gives width 5 and height 3, so the "width digit" field at offset 3 is the '5'.
  const std::string header = "P6\n5 3\n255\n";
  Bytes bytes(header.begin(), header.end());
  // This writes 45 bytes, one per channel of 15 pixels. The value 17 * i wraps to a byte, so i =
  // 20 gives 340 and is stored as 84.
  for (int i = 0; i < 5 * 3 * 3; ++i) bytes.push_back(static_cast<uint8_t>(17 * i));
  return bytes;
}

// A 4 x 4 DXT1 surface: the 128-byte header and one block.
Bytes Dds() {
  // The 128 header bytes are the 4-byte magic plus the 124 stored at offset 4. One 8-byte DXT1
  // block follows, which is enough for the 4 x 4 surface.
  Bytes bytes(128 + 8, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  StoreU32le(&bytes[4], 124);
  StoreU32le(&bytes[8], 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
  // Height and width are stored at 12 and 16, and the linear size at 20 is 8, the size of the
  // single block. These match the field list in DecoderSamples.
  StoreU32le(&bytes[12], 4);
  StoreU32le(&bytes[16], 4);
  StoreU32le(&bytes[20], 8);
  // The pixel format size at 76, its flags at 80 and the four-character code at 84 are the fields
  // that DecoderSamples lists for this header.
  StoreU32le(&bytes[76], 32);
  StoreU32le(&bytes[80], 0x4);
  std::memcpy(&bytes[84], "DXT1", 4);
  StoreU32le(&bytes[108], 0x1000);
  // The same eight bytes open the DXT1 texture in G1t.
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1};
  std::memcpy(&bytes[128], block, sizeof block);
  return bytes;
}

Bytes MkfSprite() {
  // A 6 x 4 pattern image is run-length encoded, and its table only names width and height at
  // offsets 0 and 2.
  const mkftest::IndexImage image = mkftest::PatternImage(6, 4, 3);
  return mkftest::EncodeRleSprite(image);
}

Bytes Gif() {
  const IndexCanvas frame = SmallIndexed();
  // Both frames are the same indexed canvas, written with the demo palette.
  return WriteGifAnimation({frame, frame}, DemoPalette(), 10, 255);
}

// Two small KingSoft sprite frames with transparent, translucent and
// opaque pixels; SPR places them apart on its canvas.
std::vector<KingSoftFrame> KingSoftFrames(uint32_t width, uint32_t height) {
  std::vector<KingSoftFrame> frames = {PatternKingSoftFrame(width, height, 0, 4),
                                       PatternKingSoftFrame(width, height, 1, 4)};
  // The second frame is shifted to (-2, 3), so in SPR the two frames land apart on the canvas and
  // a negative position is exercised.
  frames[1].x = -2;
  frames[1].y = 3;
  return frames;
}

Bytes Zip(test::ZipLayout& layout) {
  // The second entry sits in a folder and uses ZIP method 8, while the first keeps the writer's
  // default method. WriteZip fills `layout` with the offsets of the end record and central
  // records, which SourceSamples turns into field offsets.
  std::vector<test::ZipWriterEntry> entries(2);
  entries[0].name = "a.bmp";
  entries[0].data = WriteBmp24(SmallRgba());
  entries[1].name = "dir/b.png";
  entries[1].data = WritePng32(SmallRgba());
  entries[1].method = 8;
  return test::WriteZip(entries, {}, &layout);
}

// `count` glyphs of w x h pixels of a 1-bit font file.
Bytes Font1Bit(int width, int height, uint32_t count) {
  std::vector<Glyph1Bit> glyphs;
  // Each glyph index feeds the pattern, so no two glyphs in a font need to be alike.
  for (uint32_t i = 0; i < count; ++i) glyphs.push_back(PatternGlyph1Bit(width, height, i));
  return WriteFixedFont1Bit(glyphs);
}

// B,G,R,A bytes of SmallRgba.
Bytes SmallBgra() {
  const RgbaCanvas canvas = SmallRgba();
  Bytes bgra;
  // The loop walks canvas.pixels in stored order and writes four bytes per pixel, giving 60 bytes
  // for the 5 x 3 picture.
  for (const Rgba& p : canvas.pixels) bgra.insert(bgra.end(), {p.b, p.g, p.r, p.a});
  return bgra;
}

Bytes SmallIndexed8() {
  Bytes indices;
  // Each index fits in a byte because SmallIndexed tops out at 36.
  for (int v : SmallIndexed().pixels) indices.push_back(static_cast<uint8_t>(v));
  return indices;
}

// The demo palette as 256 x (blue, green, red, 0).
Bytes DemoPaletteBgrx() {
  Bytes bytes;
  // Each of the 256 colours takes four bytes, 1024 bytes in all, with the fourth byte always 0.
  for (const Rgba& c : DemoPalette()) bytes.insert(bytes.end(), {c.b, c.g, c.r, 0});
  return bytes;
}

// Two images: 8-bit 5 x 3 with a reduced level and a palette, 24-bit 3 x 2.
Bytes Wft() {
  // The first image's 1024 palette bytes hold i * 5 wrapped to a byte, so byte 60 is 300 and wraps
  // to 44.
  test::WftImage first{5, 3, 8, 1, test::WftPatternData(5, 3, 8, 1), Bytes(1024), true};
  for (size_t i = 0; i < first.palette.size(); ++i) first.palette[i] = static_cast<uint8_t>(i * 5);
  // The second image is 24-bit and has no palette, so its palette is empty and its flag is false.
  const test::WftImage second{3, 2, 24, 0, test::WftPatternData(3, 2, 24, 0, 2), {}, false};
  return test::WriteWft({first, second});
}

// Two textures: 4 x 4 of format 1 and 8 x 4 of DXT1.
Bytes G1t() {
  // The 4 x 4 texture carries 64 bytes of i * 9 wrapped to a byte. The 8 x 4 DXT1 texture carries
  // 16 bytes, two 8-byte blocks, the first of them the same as the block in Dds.
  test::G1tTexture plain{0x10, 1, 0x22, Bytes(64)};
  for (size_t i = 0; i < plain.data.size(); ++i) plain.data[i] = static_cast<uint8_t>(i * 9);
  test::G1tTexture dxt1{
      0x10, 6, 0x23, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1, 0x1F, 0x00, 0x00, 0xF8, 0x1B, 0xE4, 0xB1, 0x4E}};
  return test::WriteG1t({plain, dxt1});
}

// Two regions of a 12 x 8 canvas, each with one part.
Bytes G00() {
  const Bytes bgra = SmallBgra();
  // Both regions reuse the same 5 x 3 BGRA part. The left region spans (0, 0) to (5, 3) and the
  // right one spans (6, 4) to (11, 7) of the 12 x 8 canvas, with the part placed at (1, 0) in one
  // and (0, 1) in the other.
  const test::G00Region left{0, 0, 5, 3, {test::G00Part{1, 0, 5, 3, bgra}}};
  const test::G00Region right{6, 4, 11, 7, {test::G00Part{0, 1, 5, 3, bgra}}};
  return test::WriteG00Type2(12, 8, {left, right});
}

// This table is shared by the WFT decoder sample and source type 165, since both use the bytes
// from Wft().
const std::vector<HeaderField> kWftFields = {
    {"signature", 0, 4, false, kEtc},     {"version", 4, 4, false, kEtc}, {"image count", 12, 4, false, kCnt},
    {"width", 16, 2, false, kDim},        {"height", 18, 2, false, kDim}, {"bits per pixel", 20, 1, false, kEtc},
    {"palette flag", 21, 1, false, kEtc}, {"levels", 22, 1, false, kCnt},
};

// The SZDD header: signature, method, the name's last character, the
// unpacked size.
const std::vector<HeaderField> kSzddFields = {
    {"signature", 0, 4, false, kEtc},
    {"method", 8, 1, false, kEtc},
    {"unpacked size", 10, 4, false, kLen},
};

// This table is shared by the PDT10 decoder sample and the PDT11 source sample of type 228, so it
// holds only fields at offsets they both keep.
const std::vector<HeaderField> kPdtFields = {
    {"signature", 0, 4, false, kEtc},    {"version", 4, 1, false, kEtc}, {"total size", 8, 4, false, kLen},
    {"width", 12, 4, false, kDim},       {"height", 16, 4, false, kDim}, {"mask offset", 28, 4, false, kOff},
    {"first flags", 32, 1, false, kEtc},
};

// The region count at 5 is followed by the first region's left, top, right and bottom at 9, 13, 17
// and 21. The stored and unpacked sizes come at 57 and 61.
const std::vector<HeaderField> kG00Fields = {
    {"type", 0, 1, false, kEtc},           {"width", 1, 2, false, kDim},   {"height", 3, 2, false, kDim},
    {"region count", 5, 4, false, kCnt},   {"left", 9, 4, false, kDim},    {"top", 13, 4, false, kDim},
    {"right", 17, 4, false, kDim},         {"bottom", 21, 4, false, kDim}, {"stored size", 57, 4, false, kLen},
    {"unpacked size", 61, 4, false, kLen},
};

// A CPK package: a folder with an LZO1X-compressed BMP in it and a stored
// PNG; nothing enciphered, so no key is needed.
SourceSample Cpk(int32_t typeId, const char* fileName, uint32_t version) {
  // There are three entries. Entry 0 is the folder. Entry 1 is the compressed BMP, whose parent 0
  // points back at that folder. Entry 2 is a stored PNG left at the default parent.
  std::vector<test::CpkWriterEntry> entries(3);
  entries[0].name = "pic";
  entries[0].directory = true;
  entries[1].name = "a.bmp";
  entries[1].data = WriteBmp24(SmallRgba());
  entries[1].compress = true;
  entries[1].parent = 0;
  entries[2].name = "b.png";
  entries[2].data = WritePng32(SmallRgba());
  test::CpkWriterOptions options;
  options.version = version;
  test::CpkLayout layout;
  Bytes bytes = test::WriteCpk(entries, options, &layout);
  // records[1] is where the BMP's directory record starts, and every per-record field below is
  // counted from it. The folder's attributes use records[0] instead.
  const auto record = static_cast<uint32_t>(layout.records[1]);
  std::vector<HeaderField> fields = {
      {"signature", 0, 4, false, kEtc},
      {"capacity", 16, 4, false, kCnt},
      {"second count", 20, 4, false, kCnt},
      {"record count", 32, 4, false, kCnt},
      {"folder attributes", static_cast<uint32_t>(layout.records[0]) + 4, 4, false, kEtc},
      {"hash", record, 4, false, kEtc},
      {"attributes", record + 4, 4, false, kEtc},
      {"parent hash", record + 8, 4, false, kEtc},
      {"offset", record + 12, 4, false, kOff},
      {"stored size", record + 16, 4, false, kLen},
      {"unpacked size", record + 20, 4, false, kLen},
      {"extra length", record + 24, 4, false, kLen}};
  // Only version 2 records carry the word at +28, so versions 1 and 2 yield tables of different
  // lengths from the same entries.
  if (version == 2) fields.push_back({"enciphered", record + 28, 4, false, kEtc});
  return {typeId, fileName, std::move(bytes), std::move(fields)};
}

// Sprite codecs: a 5 x 3 SGP of every kind of pixel; tiled sprites of two
// frames over 2 x 2 tiles; an xbm group of a plain sprite with run-coded
// alpha and a run-coded one with plain alpha.
Bytes Sgp() { return EncodeSgp(SmallRgba()); }

TiledSprite SmallTiled() {
  TiledSprite s;
  s.tileWidth = 2;
  s.tileHeight = 2;
  // Two 2 x 2 tiles of 16-bit values are built here. The second tile holds -1 entries, which
  // EncodeTile16 is given as they stand.
  s.tiles = {EncodeTile16({0x7C00, 0x7C00, 0x03E0, 0x001F}), EncodeTile16({-1, 0x7FFF, 0x1234, -1})};
  // The two frames use the tiles in opposite order, {0, 1} and {1, 0}.
  s.frames = {TiledSpriteFrame{2, 1, 3, 2, {0, 1}}, TiledSpriteFrame{1, 2, 0, 0, {1, 0}}};
  return s;
}

Bytes Sf2(bool packed) {
  TiledSprite s = SmallTiled();
  // The packed form adds 4 extra bytes. The decoder sample uses the packed form, and source type
  // 81 uses the unpacked one.
  s.packed = packed;
  s.extra = packed ? 4 : 0;
  return WriteSf2(s);
}

std::vector<HeaderField> TiledFields(bool sf2) {
  // SAF has no packed byte or region start, so its frame and tile fields sit 8 bytes earlier than
  // in SF2. Frame count is at 22 here and at 30 there.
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
  // The second member starts as a copy of the first and then changes form, key colour, colour
  // coding and alpha coding. That makes the group cover run-coded colours with plain alpha
  // alongside plain colours with run-coded alpha.
  XbmSprite second = first;
  second.form = 0x0F10;
  second.key = 0x7C1F;
  second.runColours = true;
  second.colours = {-1, 0x7C00, 0x03E0, 0x001F, -1, -1};
  second.alpha = XbmSprite::Alpha::kPlain;
  second.alphas = {0, 200, 100, 50, 25, 0};
  const Bytes a = WriteXbm(first);
  // The group header and two-entry table take 32 bytes, which is why XbmFields puts the first
  // member at 32. The second member follows the first's bytes, so a 100-byte first member puts the
  // second at 132.
  secondMember = static_cast<uint32_t>(24 + 8 + a.size());
  return WriteXbmGroup({a, WriteXbm(second)});
}

std::vector<HeaderField> XbmFields(uint32_t secondMember) {
  std::vector<HeaderField> fields = {{"group signature", 0, 4, false, kEtc},
                                     {"member count", 16, 4, false, kCnt},
                                     {"first member offset", 24, 4, false, kOff},
                                     {"second member offset", 28, 4, false, kOff}};
  // Each member gets the same seven fields at the same offsets relative to its start: 32 for the
  // first, and the computed offset for the second.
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

// The demo palette in 6-bit components (red, green, blue).
std::array<uint8_t, 768> SixBitPalette() {
  std::array<uint8_t, 768> out{};
  const Palette8 palette = DemoPalette();
  for (size_t i = 0; i < 256; ++i) {
    // Shifting each 8-bit component right by 2 gives 0 to 63, so 255 becomes 63 and 130 becomes
    // 32.
    out[3 * i] = static_cast<uint8_t>(palette[i].r >> 2);
    out[3 * i + 1] = static_cast<uint8_t>(palette[i].g >> 2);
    out[3 * i + 2] = static_cast<uint8_t>(palette[i].b >> 2);
  }
  return out;
}

// Odin sprites: a 5 x 3 SHP of palette runs with alpha and its own
// palette; an EWSP of two such frames without palettes of their own.
ShpSprite OdinSprite(uint32_t bodyKind, bool ownPalette, int32_t x) {
  ShpSprite s;
  s.bodyKind = bodyKind;
  s.pixelKind = 4;
  s.width = 5;
  s.height = 3;
  s.x = x;
  s.y = 2;
  // There is one list of runs per row, and the middle row has none, so a row with no runs is
  // covered.
  s.rows = {{ShpRun{1, {0x8001, 0xFF02, 0x4003}}}, {}, {ShpRun{0, {0xFF10, 0xFF20}}, ShpRun{3, {0x1030, 0xFF40}}}};
  // Only sprites asked for their own palette get the pattern palette. EWSP frames leave it out
  // because the EWSP file carries the palette.
  if (ownPalette) {
    const std::array<uint16_t, 256> palette = PatternShpPalette();
    s.palette.assign(palette.begin(), palette.end());
  }
  return s;
}

std::vector<HeaderField> ShpFields(uint32_t at, uint32_t recordsAt) {
  // Every offset is counted from `at`, where the sprite begins in its file, so the same table
  // serves a lone SHP (at 0) and a frame inside an EWSP. `recordsAt` is the run record table's
  // offset within the sprite.
  return {{"signature", at, 4, false, kEtc},
          {"word A", at + 4, 4, false, kEtc},
          {"pixel kind", at + 8, 4, false, kEtc},
          {"body kind", at + 12, 4, false, kEtc},
          {"width", at + 20, 4, false, kDim},
          {"height", at + 24, 4, false, kDim},
          {"run records", at + 36, 4, false, kCnt},
          {"pixel data position", at + 44, 4, false, kOff},
          {"first record count", at + recordsAt, 2, false, kCnt},
          {"first record start", at + recordsAt + 2, 2, false, kDim},
          {"first record position", at + recordsAt + 4, 4, false, kOff}};
}

Bytes Ewsp(uint32_t& firstFrame, uint32_t& recordsAt) {
  ShpLayout layout;
  // The first frame is written once on its own only to learn where its run records fall, from
  // layout.rowsAt. The same bytes are then placed in the file.
  const Bytes first = WriteShp(OdinSprite(0x301, false, -1), &layout);
  recordsAt = layout.rowsAt;
  const Bytes file = WriteEwsp({first, WriteShp(OdinSprite(0x300, false, 4))}, PatternShpPalette());
  // The first frame's position is read back from the file's frame table rather than assumed, so
  // the SHP fields appended in DecoderSamples land where the writer put that frame.
  firstFrame = LoadU32le(file, kEwspTableAt + 4);
  return file;
}

// KingSoft packages holding one BMP: the single-player PAK (plain or
// "AGE" header), and the online ones (an NRV2B entry; a frame list).
// "EAGLE.WP" with one 5 x 3 picture: the head, the picture at 16, its end
// at 35, the count at 39.
SourceSample EagleSample() {
  Bytes indices;
  // The 5 x 3 indices of SmallIndexed become bytes, the same as SmallIndexed8.
  for (int v : SmallIndexed().pixels) indices.push_back(static_cast<uint8_t>(v));
  const Bytes bytes = WriteEaglePackage({EagleWpEntry(5, 3, indices)});
  return {86,
          "EAGLE.WP",
          bytes,
          {{"width", 16, 2, false, kDim},
           {"height", 18, 2, false, kDim},
           {"end", 35, 4, false, kLen},
           {"count", 39, 2, false, kCnt}}};
}

// Two JY sprites, partly undrawn, shown with a
// palette whose entry 200 repeats entry 3 (the transparent twin).
std::vector<Bytes> JySprites() {
  std::vector<int> first(5 * 3);
  // Every index k with k % 4 == 1 is undrawn (-1), and the others are k * 17 wrapped to a byte, so
  // k = 4 gives 68.
  for (size_t k = 0; k < first.size(); ++k) first[k] = k % 4 == 1 ? -1 : static_cast<int>(k * 17 % 256);
  // Pixel 2 is set to 200 so that one drawn pixel uses the palette entry that repeats entry 3.
  first[2] = 200;
  const std::vector<int> second = {-1, 9, 9, -1, -1, -1, 4, 5};
  return {WriteJySprite(5, 3, first), WriteJySprite(4, 2, second)};
}

SourceSample JySample(int32_t typeId) {
  const std::vector<Bytes> sprites = JySprites();
  // The second sprite's header starts right after the first sprite's bytes.
  const auto second = static_cast<uint32_t>(sprites[0].size());
  // Type 87 writes the GRP pair and any other type writes the map pair. The index half and an
  // "mmap.col" palette, with entry 200 repeating entry 3, are handed over as companion files.
  const JyPair pair = typeId == 87 ? WriteJyGrp(sprites) : WriteJyMap(sprites);
  return {typeId,
          typeId == 87 ? "fight001.grp" : "SMP001",
          pair.pictures,
          {{"width", 0, 2, false, kDim},
           {"height", 2, 2, false, kDim},
           {"first row count", 8, 1, false, kLen},
           {"second width", second, 2, false, kDim},
           {"second height", second + 2, 2, false, kDim}},
          {{typeId == 87 ? "fight001.idx" : "SDX001", pair.index}, {"mmap.col", SampleMmapCol(3, 200)}}};
}

SourceSample KingSoftPakSample(int32_t typeId, const Bytes& bmp, bool age) {
  KingSoftPakOptions options;
  options.ageForm = age;
  const KingSoftPak pak = WriteKingSoftPak({bmp}, options);
  // The record fields count from recordsAt, and the block size is read at the entry's data start,
  // dataAt[0].
  const uint32_t record = pak.recordsAt;
  std::vector<HeaderField> fields = {{"signature", 0, 4, false, kEtc},
                                     {"record offset", record + 4, 4, false, kOff},
                                     {"unpacked size", record + 8, 4, false, kLen},
                                     {"block size", pak.dataAt[0], 2, false, kLen}};
  // The AGE form puts "AGE", the count and the method at 4, 8 and 12. The plain form keeps only
  // the count at 4.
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
  // Type 131 stores the NRV2B stream itself as the entry. Any other type stores the frame list
  // that wraps the stream, and each is paired with the field value built for its own length.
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
    // The frame table's position is taken as the entry's data start plus 8 plus the word at offset
    // 4 of the frame list, so it follows whatever the list writer stored.
    const uint32_t table = pak.dataAt[0] + 8 + LoadU32le(list, 4);
    fields.insert(fields.end(), {{"frame count", pak.dataAt[0], 4, false, kCnt},
                                 {"frame table position", pak.dataAt[0] + 4, 4, false, kOff},
                                 {"frame position", table, 4, false, kOff},
                                 {"frame length", table + 4, 4, false, kLen},
                                 {"frame packed field", table + 8, 4, false, kLen}});
  }
  return {typeId, "sample.pak", pak.bytes, fields};
}

// Odin packages holding one SHP sprite: PAKS with each directory kind and
// record size, and PCK (with the test keys).
SourceSample OdinPaksSample(int32_t typeId, uint32_t recordSize, PaksDirectory directory, std::string prefix) {
  PaksOptions options;
  options.recordSize = recordSize;
  options.directory = directory;
  options.namePrefix = std::move(prefix);
  const PaksPackage package = WritePaks({{"a.shp", WriteShp(OdinSprite(0x301, true, 3))}}, options);
  std::vector<HeaderField> fields = {{"signature", 0, 4, false, kEtc},
                                     {"count", 4, 4, false, kCnt},
                                     {"directory position", 8, 4, false, kOff},
                                     {"directory compression", 20, 4, false, kEtc}};
  // Only a plain directory can be read in place, so its first record's stored size and data offset
  // get fields. Compressed directories list only the header.
  if (directory == PaksDirectory::Plain) {
    fields.insert(fields.end(), {{"stored size", package.directoryAt, 4, false, kLen},
                                 {"data offset", package.directoryAt + 4, 4, false, kOff}});
  }
  SourceSample sample{typeId, "sample.pak", package.bytes, fields};
  // The keyed zlib directory cannot be read without the directory key, so the sample carries it
  // under the name the package reader looks up.
  if (directory == PaksDirectory::KeyedZlib) {
    sample.keys = {{std::string(kKeyOdinDirectory), {kTestOdinDirectoryKey}}};
  }
  return sample;
}

SourceSample OdinPckSample() {
  const PckPackage package = WritePck({{"a.shp", WriteShp(OdinSprite(0x301, true, 3))}});
  const uint32_t end = package.endAt;
  // The end record fields count from endAt. The signature before the directory and the directory
  // header come from the writer's own offsets.
  SourceSample sample{34,
                      "sample.pck",
                      package.bytes,
                      {{"end signature", end, 4, false, kEtc},
                       {"compressed directory size", end + 4, 4, false, kLen},
                       {"entries", end + 8, 2, false, kCnt},
                       {"total entries", end + 10, 2, false, kCnt},
                       {"directory size", end + 12, 4, false, kLen},
                       {"directory position", end + 16, 4, false, kOff},
                       {"comment length", end + 20, 2, false, kLen},
                       {"signature before the directory", package.signatureAt, 4, false, kEtc},
                       {"directory header", package.directoryAt, 2, false, kEtc}}};
  // PCK needs two keys for its end record and one for the directory, and each list is stored under
  // its lookup name.
  sample.keys = {{std::string(kKeyOdinEndRecord), {kTestOdinEndKeyA, kTestOdinEndKeyB}},
                 {std::string(kKeyOdinDirectory), {kTestOdinDirectoryKey}}};
  return sample;
}

}  // namespace

std::vector<DecoderSample> DecoderSamples() {
  const RgbaCanvas rgba = SmallRgba();
  // The XBM, SHP and EWSP samples are built before the list so that their layout offsets are known
  // when their field tables are made.
  uint32_t secondMember = 0;
  const Bytes xbm = Xbm(secondMember);
  const IndexCanvas indexed = SmallIndexed();
  const Bytes bmp = WriteBmp24(rgba);
  ShpLayout shpLayout;
  const Bytes shp = WriteShp(OdinSprite(0x301, true, 3), &shpLayout);
  uint32_t ewspFrame = 0;
  uint32_t ewspRecords = 0;
  const Bytes ewsp = Ewsp(ewspFrame, ewspRecords);
  std::vector<HeaderField> ewspFields = {{"signature", 0, 4, false, kEtc},
                                         {"version", 4, 4, false, kEtc},
                                         {"frame count", 8, 4, false, kCnt},
                                         {"frame table position", 12, 4, false, kOff},
                                         {"palette position", 16, 4, false, kOff},
                                         {"first frame position", kEwspTableAt + 4, 4, false, kOff},
                                         {"first frame size", kEwspTableAt + 8, 4, false, kLen},
                                         {"second frame position", kEwspTableAt + 16, 4, false, kOff}};
  // The EWSP table ends with the first frame's SHP fields, placed at that frame's position in the
  // file.
  for (const HeaderField& field : ShpFields(ewspFrame, ewspRecords)) ewspFields.push_back(field);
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
      {kFormatShp, shp, ShpFields(0, shpLayout.rowsAt)},
      {kFormatEwsp, ewsp, ewspFields},
      {kFormatSaf, WriteSaf(SmallTiled()), TiledFields(false)},
      {kFormatSf2, Sf2(true), TiledFields(true)},
      {kFormatXbm, xbm, XbmFields(secondMember)},
      // MPC: 4 colours at 128, 2 frame offsets at 144, frames from 152.
      {kFormatMpc,
       WriteMpc(PatternKingSoftPalette(4), {PatternKingSoftFrame(5, 3, 0, 4), PatternKingSoftFrame(3, 4, 1, 4)}, true),
       {{"signature", 0, 4, false, kEtc},
        {"version", 12, 4, false, kEtc},
        {"frame count", 76, 4, false, kCnt},
        {"colour count", 84, 4, false, kCnt},
        {"flags", 96, 4, false, kEtc},
        {"first frame offset", 144, 4, false, kOff},
        {"second frame offset", 148, 4, false, kOff},
        {"first frame data size", 152, 4, false, kLen},
        {"first frame width", 156, 4, false, kDim},
        {"first frame height", 160, 4, false, kDim}}},
      // ASF: 4 colours at 64, the frame table at 80.
      {kFormatAsf,
       WriteAsf(5, 3, PatternKingSoftPalette(4), KingSoftFrames(5, 3)),
       {{"signature", 0, 4, false, kEtc},
        {"width", 16, 4, false, kDim},
        {"height", 20, 4, false, kDim},
        {"frame count", 24, 4, false, kCnt},
        {"colour count", 32, 4, false, kCnt},
        {"first frame offset", 80, 4, false, kOff},
        {"first frame size", 84, 4, false, kLen},
        {"second frame offset", 88, 4, false, kOff}}},
      // SHD: 2 frame offsets at 128, frames from 136.
      {kFormatShd,
       WriteShd(KingSoftFrames(6, 2)),
       {{"signature", 0, 4, false, kEtc},
        {"frame count", 76, 4, false, kCnt},
        {"first frame offset", 128, 4, false, kOff},
        {"second frame offset", 132, 4, false, kOff},
        {"first frame width", 140, 4, false, kDim},
        {"first frame height", 144, 4, false, kDim}}},
      // SPR: 4 colours at 32, the frame table at 44, frames from 60.
      {kFormatSpr,
       WriteSpr(16, 12, PatternKingSoftPalette(4), KingSoftFrames(5, 3)),
       {{"signature", 0, 4, false, kEtc},
        {"canvas width", 4, 2, false, kDim},
        {"canvas height", 6, 2, false, kDim},
        {"frame count", 12, 2, false, kCnt},
        {"colour count", 14, 2, false, kCnt},
        {"colour depth", 22, 2, false, kEtc},
        {"first frame offset", 44, 4, false, kOff},
        {"first frame size", 48, 4, false, kLen},
        {"second frame offset", 52, 4, false, kOff},
        {"first frame width", 60, 2, false, kDim},
        {"first frame height", 62, 2, false, kDim},
        {"first frame x", 64, 2, false, kEtc},
        {"first frame y", 66, 2, false, kEtc}}},
      {kFormatWft, Wft(), kWftFields},
      {kFormatG1t,
       G1t(),
       {{"signature", 0, 4, false, kEtc},
        {"version", 4, 4, false, kEtc},
        {"table offset", 12, 4, false, kOff},
        {"texture count", 16, 4, false, kCnt},
        {"first texture offset", test::kG1tTableOffset, 4, false, kOff},
        {"second texture offset", test::kG1tTableOffset + 4, 4, false, kOff},
        {"texture flags", test::kG1tTableOffset + 8, 1, false, kEtc},
        {"pixel format", test::kG1tTableOffset + 9, 1, false, kEtc},
        {"size", test::kG1tTableOffset + 10, 1, false, kDim}}},
      {kFormatPdt, test::WritePdt10(5, 3, SmallBgra(), true), kPdtFields},
      {kFormatG00, G00(), kG00Fields},
  };
}

// The fields of an LS package's header and its first directory record.
std::vector<HeaderField> LsPackageFields() {
  // Only the signature and the first directory record's stored size, unpacked size and offset are
  // listed. The record sits at 272 whatever the entry.
  return {{"signature", 0, 4, false, kEtc},
          {"first stored size", 272, 4, true, kLen},
          {"first unpacked size", 276, 4, true, kLen},
          {"first offset", 280, 4, true, kOff}};
}

// An LS package holding one BMP file as a plain entry (type 188).
SourceSample LsBmpSample(const Bytes& bmp) {
  // With a single entry and the identity table, the BMP's own header fields can be listed as well,
  // each moved by the entry's data offset.
  const LsPackage package = WriteLsPackage({{bmp, false}}, IdentityLsTable());
  std::vector<HeaderField> fields = LsPackageFields();
  for (HeaderField field : BmpFields(0)) {
    field.offset += package.dataAt[0];
    fields.push_back(field);
  }
  return {188, "sample.dk4", package.bytes, fields};
}

// "Edlogo.sk1" (type 189) takes its palette from the first 768 bytes of
// its entry 0, which here is a 32 x 24 "*8" picture as well.
SourceSample LsSk1Sample() {
  // The "*8" picture is stored under a shuffled table. Its signature, width and height are then
  // found at the entry's data offset.
  const Bytes entry = WriteStar8Entry(32, 24, PatternIndices(32, 24, 5));
  const LsPackage package = WriteLsPackage({{entry, false}}, ShuffledLsTable(3));
  std::vector<HeaderField> fields = LsPackageFields();
  fields.insert(fields.end(), {{"*8 signature", package.dataAt[0], 2, false, kEtc},
                               {"width", package.dataAt[0] + 2, 2, false, kDim},
                               {"height", package.dataAt[0] + 4, 2, false, kDim}});
  return {189, "Edlogo.sk1", package.bytes, fields};
}

std::vector<SourceSample> SourceSamples() {
  // Types 0 and 12 carry identical BMP bytes and fields. Types 202 and 220 carry the same SZDD
  // wrapping of a BMP. The font types list no header fields.
  const RgbaCanvas rgba = SmallRgba();
  test::ZipLayout layout;
  const Bytes zip = Zip(layout);
  // The end record and the first central record are located through the offsets WriteZip reported.
  // The first local header is always at 0, with its name length at 26.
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
      Cpk(14, "sample.cpk", 1),
      Cpk(15, "sample.cpk", 2),
      Cpk(16, "sample.smp", 2),
      {18, "sample.sgp", Sgp(), {{"height", 6, 2, false, kDim}, {"width", 8, 2, false, kDim}}},
      OdinPaksSample(33, 64, PaksDirectory::Plain, ""),
      OdinPckSample(),
      {35,
       "sample.shp",
       WriteShp(OdinSprite(0, false, 3)),
       {{"signature", 0, 4, false, kEtc},
        {"body kind", 12, 4, false, kEtc},
        {"width", 20, 4, false, kDim},
        {"height", 24, 4, false, kDim}}},
      OdinPaksSample(36, 44, PaksDirectory::Lzw, "abc"),
      OdinPaksSample(37, 64, PaksDirectory::KeyedZlib, "\\x_"),
      OdinPaksSample(38, 64, PaksDirectory::Lzw, "d:\\"),
      {80, "sample.saf", WriteSaf(SmallTiled()), TiledFields(false)},
      {81, "sample.sf2", Sf2(false), TiledFields(true)},
      EagleSample(),
      JySample(87),
      JySample(88),
      KingSoftPakSample(129, WriteBmp24(rgba), false),
      KingSoftPakSample(130, WriteBmp24(rgba), true),
      KingSoftOnlineSample(131, WriteBmp24(rgba)),
      KingSoftOnlineSample(132, WriteBmp24(rgba)),
      {133,
       "sample.img",
       WriteKingSoftImg(SmallIndexed(), SixBitPalette()),
       {{"signature", 0, 4, false, kEtc}, {"width - 1", 6, 2, false, kDim}}},
      {165, "sample.wft", Wft(), kWftFields},
      LsBmpSample(WriteBmp24(rgba)),
      LsSk1Sample(),
      {202, "sample.bmp", test::WriteSzdd(WriteBmp24(rgba)), kSzddFields},
      {220, "sample.cbm", test::WriteSzdd(WriteBmp24(rgba)), kSzddFields},
      {228, "sample.pdt", test::WritePdt11(5, 3, SmallIndexed8(), DemoPaletteBgrx()), kPdtFields},
      {229,
       "sample.g00",
       test::WriteG00Type0(5, 3, SmallBgra()),
       {{"type", 0, 1, false, kEtc},
        {"width", 1, 2, false, kDim},
        {"height", 3, 2, false, kDim},
        {"stored size", 5, 4, false, kLen},
        {"unpacked size", 9, 4, false, kLen}}},
      {309, "sample.16p", Font1Bit(16, 14, 3), {}},
      {310, "FONT12.FNT", Font1Bit(12, 12, 3), {}},
      {315, "sample.16", Font1Bit(16, 16, 2), {}},
      {316, "sample.24", Font1Bit(24, 24, 1), {}},
  };
}

}  // namespace zentrova::testkit
