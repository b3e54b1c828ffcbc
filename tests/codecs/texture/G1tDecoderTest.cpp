// G1T decoder tests: the size byte, the plain formats (format 0 swapped,
// 1 as stored), the "TNOF" offset quirk, S3TC textures compared with an
// independent decoder (a DDS written by ImageMagick, its blocks moved into
// a G1T, decoded here and by Pillow from the DDS), and damaged sets that
// must fail with a reason.
#include "codecs/texture/G1tDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/ByteReader.h"
#include "platform/ScratchFolder.h"
#include "support/ImageFixtures.h"
#include "support/TextureWriters.h"

namespace zentrova {
namespace {

using test::DecodeBytes;
using test::DecodeResult;
using test::G1tTexture;
using test::WriteG1t;
using Bytes = std::vector<uint8_t>;

// The i >> 7 term adds one every 128 bytes, so unlike i * 13 alone the sequence does not repeat
// every 256 bytes.
Bytes Pattern(size_t n, uint32_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 13 + seed * 7 + (i >> 7));
  return out;
}

// The size byte's low four bits give log2 of the width and its high four log2 of the height. For
// example, 0x78 gives 256 x 128, which is 131,072 bytes at 4 per pixel.
G1tTexture Plain(uint8_t format, uint8_t sizeByte, uint32_t seed = 1) {
  const size_t pixels = (size_t{1} << (sizeByte & 0xF)) * (size_t{1} << (sizeByte >> 4));
  return G1tTexture{0x10, format, sizeByte, Pattern(pixels * 4, seed)};
}

// Every case must fail in both a full and a header-only decode, with no pixels and a reason.
void ExpectFails(const Bytes& bytes, const std::string& why, int32_t frame = 0) {
  for (const bool headerOnly : {false, true}) {
    const DecodeResult d = DecodeBytes(DecodeG1t, bytes, headerOnly, frame);
    EXPECT_EQ(d.result, 0) << why << (headerOnly ? " (header only)" : "");
    EXPECT_EQ(d.pixels, nullptr) << why;
    EXPECT_FALSE(d.failure.empty()) << why;
  }
}

TEST(CodecG1t, SizeByteGivesWidthFromTheLowAndHeightFromTheHighBits) {
  const G1tTexture texture = Plain(1, 0x78);
  const DecodeResult d = DecodeBytes(DecodeG1t, WriteG1t({texture}));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.header.bmiHeader.biWidth, 256);
  EXPECT_EQ(d.header.bmiHeader.biHeight, -128);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 32);
  // Format 1 is B,G,R,A as stored.
  EXPECT_EQ(Bytes(d.pixels.get(), d.pixels.get() + texture.data.size()), texture.data);
}

TEST(CodecG1t, FormatZeroSwapsTheFirstAndThirdByteOfEveryPixel) {
  // 0x21 gives width 2 and height 4, 8 pixels. The first pixel is set by hand so the swap is plain
  // to see.
  G1tTexture texture = Plain(0, 0x21);  // 2 x 4
  texture.data[0] = 10;
  texture.data[1] = 20;
  texture.data[2] = 30;
  texture.data[3] = 40;
  const DecodeResult d = DecodeBytes(DecodeG1t, WriteG1t({texture}));
  ASSERT_EQ(d.result, 1) << d.failure.ToString();
  EXPECT_EQ(d.pixels[0], 30);  // blue
  EXPECT_EQ(d.pixels[1], 20);  // green
  EXPECT_EQ(d.pixels[2], 10);  // red
  EXPECT_EQ(d.pixels[3], 40);  // alpha
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t* stored = &texture.data[4 * i];
    const uint8_t* shown = d.pixels.get() + 4 * i;
    EXPECT_TRUE(shown[0] == stored[2] && shown[1] == stored[1] && shown[2] == stored[0] && shown[3] == stored[3]) << i;
  }
}

TEST(CodecG1t, EveryTextureIsAFrameAndTnofSetsStartFourBytesLater) {
  // 4 x 4, 8 x 2 and 1 x 8, mixing formats, so frame order and the swap are checked per texture.
  const std::vector<G1tTexture> textures = {Plain(1, 0x22, 1), Plain(0, 0x13, 2), Plain(1, 0x30, 3)};
  for (const bool tnof : {false, true}) {
    SCOPED_TRACE(tnof ? "TNOF" : "plain");
    const Bytes file = WriteG1t(textures, tnof);
    for (int32_t frame = 0; frame < 3; ++frame) {
      const DecodeResult d = DecodeBytes(DecodeG1t, file, false, frame);
      ASSERT_EQ(d.result, 1) << frame << ": " << d.failure.ToString();
      EXPECT_EQ(d.frameCount, 3u);
      const G1tTexture& t = textures[static_cast<size_t>(frame)];
      EXPECT_EQ(d.header.bmiHeader.biWidth, 1 << (t.sizeByte & 0xF)) << frame;
      EXPECT_EQ(d.header.bmiHeader.biHeight, -(1 << (t.sizeByte >> 4))) << frame;
      // Shown byte 4 is the first byte of pixel 1; in format 0 it comes from stored byte 6, that
      // pixel's third.
      EXPECT_EQ(d.pixels[4], t.data[t.format == 0 ? 6 : 4]) << frame;
    }
    // Three textures give three frames, so frame 3 fails.
    ExpectFails(file, "frame 3 of 3", 3);
  }
  // Read without the quirk, a TNOF set's texture starts 4 bytes early, at
  // the table entry itself (0): a 1 x 1 texture of format 0.
  Bytes file = WriteG1t({textures[0]}, true);
  std::copy_n("0600", 4, file.begin() + 4);
  const DecodeResult early = DecodeBytes(DecodeG1t, file);
  ASSERT_EQ(early.result, 1) << early.failure.ToString();
  EXPECT_EQ(early.header.bmiHeader.biWidth, 1);
  EXPECT_EQ(early.header.bmiHeader.biHeight, -1);
}

TEST(CodecG1t, CompressedTexturesNeedMultiplesOfFour) {
  // Size bytes 0x11, 0x12 and 0x20 give 2 x 2, 4 x 2 and 1 x 4, each with a side that is not a
  // multiple of 4. 0x22 below is 4 x 4, one 8-byte DXT1 block, and decodes.
  ExpectFails(WriteG1t({G1tTexture{0x10, 6, 0x11, Bytes(8, 0)}}), "DXT1 of 2 x 2");
  ExpectFails(WriteG1t({G1tTexture{0x10, 8, 0x12, Bytes(16, 0)}}), "DXT5 of 4 x 2");
  ExpectFails(WriteG1t({G1tTexture{0x10, 7, 0x20, Bytes(16, 0)}}), "DXT3 of 1 x 4");
  const DecodeResult d = DecodeBytes(DecodeG1t, WriteG1t({G1tTexture{0x10, 6, 0x22, Bytes(8, 0xAB)}}));
  EXPECT_EQ(d.result, 1) << d.failure.ToString();
}

TEST(CodecG1t, DxtBlocksDecodeAsPillowDecodesTheSameBlocksInADds) {
  // Skipped rather than failed where either tool is missing.
  if (!test::HaveImageMagick()) GTEST_SKIP() << test::kNoImageMagick;
  if (!test::HavePillow()) GTEST_SKIP() << test::kNoPillow;
  platform::testing::ScratchFolder scratch;
  for (const char* compression : {"dxt1", "dxt3", "dxt5"}) {
    SCOPED_TRACE(compression);
    const std::string dds = scratch.Path(std::string(compression) + ".dds");
    std::string error;
    // 32 x 16 with a translucent gradient over fractal noise.
    if (!test::RunConvert({"-size", "32x16", "plasma:fractal", "-seed", "7", "-alpha", "set", "-channel", "A", "-fx",
                           "0.2 + 0.8 * i / w", "+channel", "-define", std::string("dds:compression=") + compression,
                           "-define", "dds:mipmaps=0", dds},
                          &error)) {
      GTEST_SKIP() << "ImageMagick cannot write DDS here: " << error;
    }
    // The writer may choose another block kind than asked for (some
    // versions write DXT5 for dxt3): the G1T format follows the DDS code.
    const Bytes ddsBytes = test::ReadBytes(dds);
    // The DDS header is 128 bytes, with height at 12 and width at 16. The four-character block
    // code at 84 picks the G1T format.
    ASSERT_GE(ddsBytes.size(), 128u);
    ASSERT_EQ(LoadU32le(ddsBytes, 12), 16u);
    ASSERT_EQ(LoadU32le(ddsBytes, 16), 32u);
    const std::string code(ddsBytes.begin() + 84, ddsBytes.begin() + 88);
    const uint8_t format = code == "DXT1" ? 6 : code == "DXT3" ? 7 : code == "DXT5" ? 8 : 0;
    ASSERT_NE(format, 0) << code;
    if (std::string_view(compression) != "dxt3") {
      EXPECT_EQ(code, std::string_view(compression) == "dxt1" ? "DXT1" : "DXT5");
    }
    // DXT1 takes half a byte per pixel, 32 * 16 / 2 = 256 bytes; DXT3 and DXT5 take one byte per
    // pixel, 512.
    const size_t blockBytes = format == 6 ? 32 * 16 / 2 : 32 * 16;
    ASSERT_GE(ddsBytes.size(), 128 + blockBytes);
    const Bytes blocks(ddsBytes.begin() + 128, ddsBytes.begin() + 128 + static_cast<ptrdiff_t>(blockBytes));

    // Size byte 0x45 gives width 2^5 = 32 and height 2^4 = 16, matching the DDS.
    const DecodeResult d = DecodeBytes(DecodeG1t, WriteG1t({G1tTexture{0x10, format, 0x45, blocks}}));
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    const auto reference = test::ReadWithPillow(dds, &error);
    ASSERT_TRUE(reference) << error;
    // Pillow truncates the interpolated colours, the decoder rounds them.
    const test::RgbaImage ours = test::FrameToRgba(d);
    ASSERT_EQ(ours.width, 32);
    ASSERT_EQ(ours.height, 16);
    ASSERT_EQ(reference->rgba.size(), ours.rgba.size());
    // Largest difference over every channel of every pixel; the gap between truncating and
    // rounding allows at most 1.
    int worst = 0;
    for (size_t i = 0; i < ours.rgba.size(); ++i) worst = std::max(worst, std::abs(ours.rgba[i] - reference->rgba[i]));
    EXPECT_LE(worst, 1);
  }
}

TEST(CodecG1t, DamagedSetsFailWithAReason) {
  // A 4 x 4 and a 2 x 2 texture. Frame 1 must decode, so damage later in the file is the only
  // reason for failure.
  const Bytes good = WriteG1t({Plain(1, 0x22), Plain(1, 0x11)});
  ASSERT_EQ(DecodeBytes(DecodeG1t, good, false, 1).result, 1);
  auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes damaged = good;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<ptrdiff_t>(offset));
    return damaged;
  };
  // The first texture's header follows the two 4-byte table entries. Its first byte, its format at
  // +1 and its size byte at +2 are damaged below.
  const size_t texture = test::kG1tTableOffset + 8;
  ExpectFails(with(0, {'G', 'T', '1', 'H'}), "signature");
  ExpectFails(Bytes(good.begin(), good.begin() + 19), "header cut short");
  // The table offset is at 12 and the texture count at 16.
  ExpectFails(with(12, {0xFF, 0xFF, 0xFF, 0xFF}), "table offset beyond the data");
  ExpectFails(with(16, {0, 0, 0, 0}), "no textures");
  // 0x3FFFFFFF entries of 4 bytes are far more than the file holds.
  ExpectFails(with(16, {0xFF, 0xFF, 0xFF, 0x3F}), "a table larger than the data");
  ExpectFails(with(test::kG1tTableOffset, {0xFF, 0xFF, 0xFF, 0xFF}), "texture offset beyond the data");
  ExpectFails(with(texture, {0x11}), "low bits of the first byte");
  ExpectFails(with(texture + 1, {2}), "unknown format 2");
  ExpectFails(with(texture + 1, {9}), "unknown format 9");
  // 0x33 is 8 x 8, which needs 256 bytes where the data is 64.
  ExpectFails(with(texture + 2, {0x33}), "an 8 x 8 texture with 4 x 4 of data");
  // 2^15 x 2^15 x 4 bytes is beyond a frame: refused, never allocated,
  // whatever the data (DXT1 of the same size too).
  ExpectFails(with(texture + 2, {0xFF}), "32,768 x 32,768");
  ExpectFails(WriteG1t({G1tTexture{0x10, 6, 0xFF, Bytes(64, 0)}}), "32,768 x 32,768 DXT1");
  // 16,384 x 16,384 at 4 bytes per pixel is 1 GiB, also refused.
  ExpectFails(WriteG1t({G1tTexture{0x10, 1, 0xEE, Bytes(64, 0)}}), "16,384 x 16,384");
  // Dropping the file's last byte shortens only the second texture, so frame 1 is the one decoded.
  ExpectFails(Bytes(good.begin(), good.end() - 1), "last texture one byte short", 1);
}

}  // namespace
}  // namespace zentrova
