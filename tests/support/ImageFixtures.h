// Image fixtures for decoder tests: pictures written at run time by Pillow
// or ImageMagick, decoded pixels read back by the same tools, and the
// frame-to-RGBA conversion that puts both in one form for comparison.
//
// The tools run through platform::RunProcess with argument vectors (never a
// shell). A test that needs a missing tool skips itself:
//   if (!HavePillow()) GTEST_SKIP() << kNoPillow;
//
// Typical use:
//   ScratchFolder scratch;
//   const std::string path = scratch.Path("a.tga");
//   ASSERT_TRUE(WritePatternWithPillow(path, "RGB", 7, 5, R"({"compression": "tga_rle"})"));
//   DecodeResult decoded = DecodeBytes(DecodeTga, ReadBytes(path));
//   EXPECT_TRUE(SamePixels(*ReadWithPillow(path), FrameToRgba(decoded), Compare::Rgb));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Diagnostics.h"
#include "picture/CodecTable.h"

namespace zentrova::test {

inline constexpr const char* kNoPillow = "Python 3 with Pillow is not installed";
inline constexpr const char* kNoImageMagick = "ImageMagick (convert) is not installed";

// Whether the tools run (each checked once per test run).
bool HavePillow();
bool HaveImageMagick();

// Runs a Python program with Pillow available; `args` become sys.argv[1:].
// Its standard output, or nothing when it fails (then `error`, when given,
// holds its standard error).
std::optional<std::string> RunPillowScript(std::string_view script, const std::vector<std::string>& args,
                                           std::string* error = nullptr);

// Runs ImageMagick's `convert` with the arguments; false (and `error`) on
// failure.
bool RunConvert(const std::vector<std::string>& args, std::string* error = nullptr);

// Writes a deterministic test pattern of `mode` ("1", "L", "LA", "P", "RGB"
// or "RGBA") and size with Pillow; the file format comes from the extension of
// `path`, and `saveOptions` is a JSON object of keyword arguments for
// Pillow's save(), e.g. R"({"compression": "tga_rle", "orientation": 1})".
// The left third of every row is one colour (runs for run-length coders);
// the rest varies from pixel to pixel. "P" pictures use 256 distinct
// colours.
bool WritePatternWithPillow(const std::string& path, std::string_view mode, int width, int height,
                            std::string_view saveOptions = "{}", std::string* error = nullptr);

// A picture as 8-bit R,G,B,A, rows from top to bottom.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::string mode;           // what the reader saw: Pillow's mode, "frame" for FrameToRgba
  std::vector<uint8_t> rgba;  // width x height x 4 bytes

  const uint8_t* Pixel(int32_t x, int32_t y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// The pixels of an image file as Pillow or ImageMagick decode them.
std::optional<RgbaImage> ReadWithPillow(const std::string& path, std::string* error = nullptr);
std::optional<RgbaImage> ReadWithImageMagick(const std::string& path, std::string* error = nullptr);

// A decoded frame (compression 0, any depth) as RGBA: palette entries looked
// up (alpha from their fourth byte), 16-bit pixels expanded from 5-5-5,
// 32-bit B,G,R,A reordered, bottom-up rows turned over.
RgbaImage FrameToRgba(const FrameHeader& header, const uint8_t* pixels);

// One call of a decoder over bytes in memory (a read-only memory file),
// through CallDecoder as the picture model calls decoders: exceptions become
// failures named after the decoder's codec row, whose reason lands in
// `failure`.
struct DecodeResult {
  int result = 0;
  FrameHeader header;
  PixelBuffer pixels;
  uint32_t frameCount = 0;
  FailureDetail failure;  // the decoder's recorded reason when result is 0
  FrameRecord record;     // as the decoder left it (offsets, canvas, importable)
};
DecodeResult DecodeBytes(DecoderFn decoder, std::span<const uint8_t> bytes, bool headerOnly = false, int32_t frame = 0);
RgbaImage FrameToRgba(const DecodeResult& decoded);

// The format id of the codec row that holds `decoder`, or kFormatUnknown.
int32_t FormatIdOf(DecoderFn decoder);

// What SamePixels compares: colour only, or colour and alpha. With
// `topBits` below 8 only the highest bits of each channel count (for
// 16-bit frames, whose expansion to 8 bits differs between readers).
enum class Compare { Rgb, Rgba };
::testing::AssertionResult SamePixels(const RgbaImage& expected, const RgbaImage& actual, Compare what,
                                      int topBits = 8);

// Appends bytes to a buffer (out of line: GCC 12 misreports the bounds of
// vector range inserts into freshly sized vectors).
void AppendBytes(std::vector<uint8_t>& out, std::span<const uint8_t> more);

// The bytes of a file, or empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace zentrova::test
