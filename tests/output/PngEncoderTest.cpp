// The PNG writer: depths, top row first, the palette and its transparency.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/MemoryFile.h"
#include "output/OutputTestSupport.h"
#include "output/PngEncoder.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using outtest::Chunk;
using outtest::EncodeFrame;
using outtest::Expectation;
using outtest::ExpectedRgba;
using outtest::LoadU32be;
using outtest::MakeFrame;
using outtest::ParseChunks;
using outtest::ReadWithPillow;
using outtest::TestFrame;
using platform::testing::ScratchFolder;

// Returns a view of exactly bytes.size() bytes, so zero bytes inside the PNG stream are kept when
// ScratchFolder::WriteFile writes it out.
std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Returns the first chunk of the given type, or nullptr when there is none; a test that expects
// the chunk must check for nullptr before reading its data.
const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const Chunk& c : chunks) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

TEST(OutputPng, EveryDepthReadsBackExactlyTopRowFirst) {
  ScratchFolder scratch;
  struct Case {
    uint16_t bits;
    uint8_t bitDepth;
    uint8_t colourType;
  } cases[] = {{1, 1, 3}, {4, 4, 3}, {8, 8, 3}, {16, 8, 2}, {24, 8, 2}, {32, 8, 6}};
  for (const Case& c : cases) {
    // The same pixels are written bottom-up (6) and top-down (-6); IHDR must report a height of 6
    // in both cases, and Pillow must see the top row first either way.
    for (int32_t height : {6, -6}) {
      SCOPED_TRACE("bits " + std::to_string(c.bits) + " height " + std::to_string(height));
      const TestFrame frame = MakeFrame(c.bits, 9, height);
      const outtest::Encoded out = EncodeFrame(EncodePng, frame);
      ASSERT_EQ(out.result, 1);
      auto chunks = ParseChunks(out.bytes);
      ASSERT_TRUE(chunks);
      const Chunk* ihdr = Find(*chunks, "IHDR");
      ASSERT_TRUE(ihdr != nullptr);
      // IHDR holds width and height as big-endian 32-bit words at bytes 0 and 4, then bit depth at
      // byte 8, colour type at 9 and interlace method at 12.
      EXPECT_EQ(LoadU32be(&ihdr->data[0]), 9u);
      EXPECT_EQ(LoadU32be(&ihdr->data[4]), 6u);
      EXPECT_EQ(ihdr->data[8], c.bitDepth);
      EXPECT_EQ(ihdr->data[9], c.colourType);
      EXPECT_EQ(ihdr->data[12], 0);  // no interlacing
      const Chunk* plte = Find(*chunks, "PLTE");
      if (c.bits <= 8) {
        ASSERT_TRUE(plte != nullptr);
        // PLTE holds three bytes per entry for all 2^bits entries, so an 8-bit frame gives 3 << 8
        // = 768 bytes and a 1-bit frame gives 6.
        EXPECT_EQ(plte->data.size(), 3u << c.bits);
      } else {
        EXPECT_EQ(plte, nullptr);
      }
      EXPECT_EQ(Find(*chunks, "tRNS"), nullptr);  // no palette alpha in these frames

      const outtest::PillowImage image = ReadWithPillow(scratch.WriteFile("frame.png", Text(out.bytes)));
      // GTEST_SKIP ends the whole test, not just this case, when python3 with Pillow cannot be
      // run.
      if (image.unavailable) GTEST_SKIP() << image.error;
      ASSERT_TRUE(image.opened) << image.error;
      EXPECT_EQ(image.format, "PNG");
      EXPECT_EQ(image.width, 9);
      EXPECT_EQ(image.height, 6);
      // The default Expectation replicates 16-bit channels as (c<<3)|(c>>2) and reads palette and
      // 32-bit fourth bytes as alpha.
      EXPECT_EQ(image.rgba, ExpectedRgba(frame, Expectation{}));
    }
  }
}

TEST(OutputPng, TransparencyFollowsThePaletteFourthBytes) {
  ScratchFolder scratch;
  struct Case {
    const char* name;
    uint16_t bits;
    int alphaEntry;  // entry given a non-zero fourth byte, or -1
    bool hasTrns;
  } cases[] = {
      {"8-bit, no fourth byte set", 8, -1, false},
      {"8-bit, one entry", 8, 1, true},
      {"4-bit, one entry", 4, 3, true},
      {"1-bit, one entry", 1, 0, true},
      // Only the 2^bits entries the PNG palette takes count.
      {"4-bit, entry beyond the 16", 4, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame frame = MakeFrame(c.bits, 8, 4);
    // Only the chosen entry gets fourth byte 200; every other entry keeps 0. In the last case,
    // entry 20 lies outside the 16 entries a 4-bit PNG palette holds, so no tRNS is written.
    if (c.alphaEntry >= 0) frame.header.bmiColors[c.alphaEntry].rgbReserved = 200;
    const outtest::Encoded out = EncodeFrame(EncodePng, frame);
    ASSERT_EQ(out.result, 1);
    auto chunks = ParseChunks(out.bytes);
    ASSERT_TRUE(chunks);
    const Chunk* trns = Find(*chunks, "tRNS");
    if (!c.hasTrns) {
      EXPECT_EQ(trns, nullptr);
      continue;
    }
    ASSERT_TRUE(trns != nullptr);
    // The fourth byte of every palette entry, 0 (transparent) included.
    ASSERT_EQ(trns->data.size(), 1u << c.bits);
    for (size_t i = 0; i < trns->data.size(); ++i) {
      EXPECT_EQ(trns->data[i], static_cast<int>(i) == c.alphaEntry ? 200 : 0) << i;
    }
    const outtest::PillowImage image = ReadWithPillow(scratch.WriteFile("alpha.png", Text(out.bytes)));
    if (image.unavailable) GTEST_SKIP() << image.error;
    ASSERT_TRUE(image.opened) << image.error;
    // Pillow must report the tRNS as transparency, and its RGBA conversion must match
    // ExpectedRgba, which uses fourth bytes as alpha once any of them is non-zero.
    EXPECT_TRUE(image.transparency);
    EXPECT_EQ(image.rgba, ExpectedRgba(frame, Expectation{}));
  }
}

// The same 555 pixels are encoded once plain and once with 565 masks under BI_BITFIELDS; identical
// output means the writer ignores the masks.
TEST(OutputPng, SixteenBitFramesAreReadAs555WhateverTheBitFields) {
  const TestFrame plain = MakeFrame(16, 5, 3);
  TestFrame fields = plain;
  fields.header.bmiHeader.biCompression = BI_BITFIELDS;
  fields.header.SetMasks(0xF800, 0x07E0, 0x001F);
  const outtest::Encoded a = EncodeFrame(EncodePng, plain);
  const outtest::Encoded b = EncodeFrame(EncodePng, fields);
  ASSERT_EQ(a.result, 1);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(a.bytes, b.bytes);
}

// Each spoil function breaks one precondition of an otherwise valid 8-bit 4x4 frame. The writer
// must return 0 and leave the memory file empty, so each refusal happens before any byte is
// written.
TEST(OutputPng, RefusesFramesItCannotWrite) {
  struct Case {
    const char* name;
    void (*spoil)(TestFrame&);
  } cases[] = {
      {"no pixels", [](TestFrame& f) { f.pixels.clear(); }},
      {"invalid header", [](TestFrame& f) { f.header.bmiHeader.biPlanes = 2; }},
      {"run-length rows",
       [](TestFrame& f) {
         f.header.bmiHeader.biCompression = BI_RLE8;
         // biSizeImage is set to the real pixel byte count, so only the compression is wrong and
         // the refusal cannot come from the size check.
         f.header.bmiHeader.biSizeImage = static_cast<uint32_t>(f.pixels.size());
       }},
      {"image size disagreeing with the rows", [](TestFrame& f) { f.header.bmiHeader.biSizeImage = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame frame = MakeFrame(8, 4, 4);
    c.spoil(frame);
    const outtest::Encoded out = EncodeFrame(EncodePng, frame);
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.bytes.empty());
  }
}

TEST(OutputPng, AFailingWriteIsAFailureNotACrash) {
  // A memory file over a fixed block cannot grow: libpng's write fails
  // part-way and reports it through its error routine.
  TestFrame frame = MakeFrame(24, 64, 64);
  std::vector<uint8_t> block(100);
  CMemoryFile file(block.data(), static_cast<uint32_t>(block.size()), false);
  // A return of 0 shows that libpng's error routine is turned into a failed result for the caller.
  EXPECT_EQ(EncodePng(file, 0, frame.pixels.data(), frame.header, nullptr), 0);
}

}  // namespace
}  // namespace zentrova
