// Test-side helpers of the picture tests: a tiny image format with its
// encoder and decoders, and a picture source over it.
//
// The test image format (all little-endian):
//   offset 0   i32 width
//          4   i32 height (negative: top row first)
//          8   u16 bits per pixel
//         10   u16 frame count
//         12   u32 compression (copied into the frame header)
//         16   frame count x image size bytes of rows, each padded to 4
//              bytes; paletted frames get a grey palette (entry i = i).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "picture/GamePic.h"
#include "support/TestPackages.h"

namespace zentrova::test {

inline constexpr uint32_t kTestImageHeader = 16;

struct TestImage {
  int32_t width = 4;
  int32_t height = 3;
  uint16_t bitCount = 8;
  uint16_t frames = 1;
  uint32_t compression = 0;
  // Row bytes of all frames; empty: filled with a pattern (byte k of frame f
  // is f * 64 + k, wrapped).
  std::vector<uint8_t> pixels;

  uint64_t ImageBytes() const;
};

std::vector<uint8_t> EncodeTestImage(const TestImage& image);

// The decoder of the test format, with the decoder contract: new buffer,
// header-only on request, frame count, failure reasons recorded.
int DecodeTestImage(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                    int32_t frame, uint32_t* frameCount, FrameRecord* record);
// The same, leaving the pixels in place when the source is a memory file.
int DecodeTestImageInPlace(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                           FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record);

// A picture source over a file of test images (through any reader): picture
// i is entry i, decoded from the file (DecodeEntry) or through memory
// (DecodeEntryData). A frame's stored pixels are its rows inside the entry.
class TestPic : public CGamePic {
 public:
  void CreateReader() override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  bool SupportsImport() override { return supportsImport; }
  bool AcceptsAnyRowWidth(uint32_t, int32_t) override { return anyRowWidth; }
  bool ImportsRawFile(const ImportEntry&) override { return rawImport; }
  bool CommitImports() override { return commitImports && CGamePic::CommitImports(); }
  uint64_t GetFrameDataOffset(uint32_t picture, int32_t frame) override;
  uint32_t GetFrameDataSize(uint32_t picture, int32_t frame) override;

  int32_t formatId = kFormatShp;
  bool fromMemory = false;
  bool supportsImport = false;
  bool anyRowWidth = false;
  bool rawImport = false;
  bool commitImports = true;
  // Makes the reader; null leaves the base behaviour (a plain CFileBase).
  std::function<std::unique_ptr<CFileBase>()> makeReader;
  // Image size of one frame, for GetFrameDataOffset/Size (set by the test).
  uint32_t frameBytes = 0;
};

// Gives the source an in-memory TPK1 package of these entries as its open
// file and runs Init; the reader, or null when the package did not open.
TestPackageReader* OpenTestPackage(TestPic& pic, const std::vector<TestEntry>& entries);

// Byte views for the scratch folder's text-based file helpers.
inline std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::vector<uint8_t> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace zentrova::test
