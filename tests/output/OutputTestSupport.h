// Test-side helpers of the writer tests: frames with known pixels, the
// pixels a reader should see in them, readers of the written files (Pillow
// and ImageMagick through RunProcess, and a PNG/MNG chunk walker), and a
// picture source whose frames the test defines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/CodecTable.h"
#include "picture/FrameHeader.h"
#include "picture/GamePic.h"

namespace zentrova::outtest {

struct TestFrame {
  FrameHeader header;
  std::vector<uint8_t> pixels;
};

// A frame of `bits` per pixel (1, 4, 8, 16, 24 or 32), `height` negative
// for top-down. Pixels follow a pattern that differs by row and column;
// paletted frames get 2^bits distinct colours with all fourth bytes 0;
// 32-bit pixels carry varying alpha. With `smooth` the colours change
// slowly across the picture (for lossy round trips).
TestFrame MakeFrame(uint16_t bits, int32_t width, int32_t height, bool smooth = false);

// Runs an encoder on a copy of the frame into a growable memory file.
struct Encoded {
  int result = 0;
  std::vector<uint8_t> bytes;
};
Encoded EncodeFrame(EncoderFn encoder, const TestFrame& frame, const ImageInfoBase* extra = nullptr);

// How a reader turns a frame into red, green, blue, alpha.
struct Expectation {
  enum class Wide16 { Replicate, Shift, Scale } wide16 = Wide16::Replicate;  // (c<<3)|(c>>2), c<<3, c*255/31
  bool paletteAlpha = true;  // palette fourth bytes are alpha when any is non-zero
  bool pixelAlpha = true;    // the fourth byte of 32-bit pixels is alpha
};

// The frame's pixels as R,G,B,A bytes, top row first.
std::vector<uint8_t> ExpectedRgba(const TestFrame& frame, const Expectation& how);

// What Pillow reads from an image file.
struct PillowImage {
  bool unavailable = false;  // no python3 with Pillow: the test is skipped
  bool opened = false;
  std::string error;
  std::string format;  // "PNG", "BMP", "JPEG"
  std::string mode;    // "P", "RGB", "RGBA", "1", ...
  int width = 0;
  int height = 0;
  bool jfif = false;
  bool progressive = false;
  int layers = 0;  // JPEG components
  bool transparency = false;
  std::vector<uint8_t> rgba;  // convert("RGBA"), top row first
};
PillowImage ReadWithPillow(const std::string& path);

// Frame sizes ImageMagick's identify reports, one per frame; nothing when
// identify cannot be run.
struct IdentifyResult {
  bool unavailable = false;
  bool ok = false;
  std::vector<std::pair<int, int>> frames;
  std::string output;
};
IdentifyResult IdentifyFrames(const std::string& path);

// The chunks of a PNG or MNG stream (after the 8-byte signature).
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};
std::optional<std::vector<Chunk>> ParseChunks(const std::vector<uint8_t>& bytes);
std::vector<std::string> ChunkTypes(const std::vector<Chunk>& chunks);
uint32_t LoadU32be(const uint8_t* p);
inline uint16_t LoadU16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LoadU32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> ReadBytes(const std::string& path);

// The largest difference between two byte vectors of equal size, and the
// mean difference.
struct Difference {
  int max = 0;
  double mean = 0;
};
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The frames of a test picture and what a decode reports with them.
struct PictureFrame {
  TestFrame frame;
  int32_t delay = 100;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  bool broken = false;             // the decoder fails on this frame
  std::vector<uint8_t> shpHeader;  // non-empty: the frame carries an SHPInfo of these bytes
};

// Codec-table row the test decoder takes over (one without an encoder).
inline constexpr int32_t kTestFrameFormat = 11;

// The decoder of the serialized test frames (install it with
// ScopedCodecOverride(kTestFrameFormat, DecodeTestFrame)).
int DecodeTestFrame(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                    int32_t frame, uint32_t* frameCount, FrameRecord* record);

// A picture source over pictures defined by the test: each LoadPicture
// serializes the asked frame and decodes it through DecodeBuffer and the
// codec table. With deliverAll, an animation decodes all its frames in one
// call and hands them to the frame sink.
class ExportTestPic : public CGamePic {
 public:
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  bool IsAnimation(uint32_t picture) override { return picture < pictures.size() && pictures[picture].size() > 1; }
  bool DeliversAllFrames(uint32_t) override { return deliverAll; }

  void SetPictures(std::vector<std::vector<PictureFrame>> all);

  std::vector<std::vector<PictureFrame>> pictures;
  bool deliverAll = false;
  int loadCalls = 0;
};

}  // namespace zentrova::outtest
