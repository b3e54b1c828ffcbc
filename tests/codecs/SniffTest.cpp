// Content tests: the first bytes of an entry to a format id.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/Sniff.h"
#include "picture/CodecTable.h"

namespace zentrova {
namespace {

// One row of the signature table: the bytes given to both sniffers, the id SniffImage must return
// and the id SniffSound must return; name becomes the test's name.
struct SniffCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t image;
  int32_t sound;
};

// Lets gtest print a failing case by its name instead of dumping the byte vector.
void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.name; }

// Copies the text without a terminating zero, then appends tail; Bytes("RIFF", {1, 2, 3, 4}) gives
// eight bytes.
std::vector<uint8_t> Bytes(const std::string& text, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

class CodecSniff : public ::testing::TestWithParam<SniffCase> {};

// Both sniffers see every case, so an image signature must come back unknown as a sound, and a
// sound signature unknown as an image.
TEST_P(CodecSniff, GivesTheFormatOfTheSignature) {
  const SniffCase& c = GetParam();
  EXPECT_EQ(SniffImage(c.bytes.data(), c.bytes.size()), c.image);
  EXPECT_EQ(SniffSound(c.bytes.data(), c.bytes.size()), c.sound);
}

// Sixteen bytes; the WmaShort case drops the last one and expects unknown, so all sixteen are
// required.
const std::vector<uint8_t> kAsf = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// The near misses pin each limit: one byte of BM, three bytes of the JPEG start, seven of the
// eight PNG bytes, RIFF without WAVE in bytes 8 to 11, and ID3 with a non-zero byte after the
// version or with version 4 all give unknown, while GIF8 alone is enough for GIF and a JPEG fourth
// byte of 0x12 is refused.
INSTANTIATE_TEST_SUITE_P(
    Signatures, CodecSniff,
    ::testing::Values(
        SniffCase{"Bmp", Bytes("BM"), kFormatBmp, kFormatUnknown},
        SniffCase{"BmpOneByte", Bytes("B"), kFormatUnknown, kFormatUnknown},
        SniffCase{"JpegJfif", {0xFF, 0xD8, 0xFF, 0xE0}, kFormatJpeg, kFormatUnknown},
        SniffCase{"JpegExif", {0xFF, 0xD8, 0xFF, 0xE1, 0, 0}, kFormatJpeg, kFormatUnknown},
        SniffCase{"JpegTables", {0xFF, 0xD8, 0xFF, 0xDB}, kFormatJpeg, kFormatUnknown},
        SniffCase{"JpegAdobe", {0xFF, 0xD8, 0xFF, 0xEE}, kFormatJpeg, kFormatUnknown},
        SniffCase{"JpegFrameHeader", {0xFF, 0xD8, 0xFF, 0xC0}, kFormatJpeg, kFormatUnknown},
        SniffCase{"JpegFillByte", {0xFF, 0xD8, 0xFF, 0xFF}, kFormatJpeg, kFormatUnknown},
        SniffCase{"JpegNotAMarker", {0xFF, 0xD8, 0xFF, 0x12}, kFormatUnknown, kFormatUnknown},
        SniffCase{"JpegThreeBytes", {0xFF, 0xD8, 0xFF}, kFormatUnknown, kFormatUnknown},
        SniffCase{"Png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, kFormatPng, kFormatUnknown},
        SniffCase{"PngShort", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, kFormatUnknown, kFormatUnknown},
        SniffCase{"PngWrongByte", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}, kFormatUnknown, kFormatUnknown},
        SniffCase{"Dds", Bytes("DDS "), kFormatDds, kFormatUnknown},
        SniffCase{"Gif87", Bytes("GIF87a"), kFormatGif, kFormatUnknown},
        SniffCase{"Gif8", Bytes("GIF8"), kFormatGif, kFormatUnknown},
        SniffCase{"Wav", Bytes("RIFF", {1, 2, 3, 4, 'W', 'A', 'V', 'E'}), kFormatUnknown, kFormatWav},
        SniffCase{"RiffNotWave", Bytes("RIFF", {1, 2, 3, 4, 'A', 'V', 'I', ' '}), kFormatUnknown, kFormatUnknown},
        SniffCase{"RiffShort", Bytes("RIFF", {1, 2, 3, 4, 'W', 'A', 'V'}), kFormatUnknown, kFormatUnknown},
        SniffCase{"Id3v23", Bytes("ID3", {3, 0, 0, 0, 0}), kFormatUnknown, kFormatMp3},
        SniffCase{"Id3v23WithFlags", Bytes("ID3", {3, 0, 1, 0, 0}), kFormatUnknown, kFormatUnknown},
        SniffCase{"Id3v24", Bytes("ID3", {4, 0, 0, 0, 0}), kFormatUnknown, kFormatUnknown},
        SniffCase{"MpegFrame", {0xFF, 0xFB}, kFormatUnknown, kFormatMp3},
        SniffCase{"Wma", kAsf, kFormatUnknown, kFormatWma},
        SniffCase{"WmaShort", std::vector<uint8_t>(kAsf.begin(), kAsf.end() - 1), kFormatUnknown, kFormatUnknown},
        SniffCase{"Ogg", Bytes("OggS"), kFormatUnknown, kFormatOgg},
        SniffCase{"Kvs", Bytes("KOVS"), kFormatUnknown, kFormatKvs},
        SniffCase{"Empty", {}, kFormatUnknown, kFormatUnknown},
        SniffCase{"Text", Bytes("hello world"), kFormatUnknown, kFormatUnknown}),
    [](const ::testing::TestParamInfo<SniffCase>& p) { return std::string(p.param.name); });

// A null pointer with zero length must give unknown from both sniffers, like the empty case.
TEST(CodecSniffNull, NullBytesAreUnknown) {
  EXPECT_EQ(SniffImage(nullptr, 0), kFormatUnknown);
  EXPECT_EQ(SniffSound(nullptr, 0), kFormatUnknown);
}

}  // namespace
}  // namespace zentrova
