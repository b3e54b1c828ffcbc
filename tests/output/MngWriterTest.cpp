// The MNG writer: the chunk sequence of one and of many frames, what the
// chunks carry, and failures that leave no file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/MngWriter.h"
#include "output/OutputTestSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using outtest::Chunk;
using outtest::ChunkTypes;
using outtest::IdentifyFrames;
using outtest::LoadU32be;
using outtest::MakeFrame;
using outtest::ParseChunks;
using outtest::ReadBytes;
using outtest::TestFrame;
using platform::testing::ScratchFolder;

// One movie frame: its picture, its offset on the canvas, and the delay that ends up in the
// frame's FRAM chunk.
struct MovieFrame {
  TestFrame frame;
  int32_t x, y, delay;
};

// The calls must run in order: Open, then AddFrame for each frame with its index, then Finish. The
// first failure returns false without calling Finish, leaving the unfinished writer to its
// destructor, the path the failure test relies on.
bool WriteMovie(const std::string& path, int32_t canvasWidth, int32_t canvasHeight,
                const std::vector<MovieFrame>& frames) {
  CImage_MNG writer;
  if (!writer.Open(path, MngMovieParams::ForPicture(static_cast<uint32_t>(frames.size()), canvasWidth, canvasHeight))) {
    return false;
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    const MovieFrame& f = frames[i];
    MngFrameParams params;
    params.index = static_cast<int32_t>(i);
    params.pixels = f.frame.pixels.data();
    params.header = &f.frame.header;
    params.width = f.frame.header.bmiHeader.biWidth;
    // Top-down frames carry a negative height, so the absolute value is passed.
    params.height = AbsHeight(f.frame.header.bmiHeader.biHeight);
    params.offsetX = f.x;
    params.offsetY = f.y;
    params.delay = f.delay;
    if (!writer.AddFrame(params)) return false;
  }
  return writer.Finish();
}

// The chunk types one frame should produce: PLTE only for paletted frames, tRNS only when the
// palette carries alpha.
std::vector<std::string> FrameSequence(bool palette, bool transparency) {
  std::vector<std::string> s = {"FRAM", "DEFI", "IHDR"};
  if (palette) s.push_back("PLTE");
  if (transparency) s.push_back("tRNS");
  s.push_back("IDAT");
  s.push_back("IEND");
  return s;
}

// The chunk types with runs of IDAT folded into one.
std::vector<std::string> Folded(const std::vector<Chunk>& chunks) {
  // Image data may be split over several IDAT chunks, so consecutive ones are merged: IHDR IDAT
  // IDAT IEND becomes IHDR IDAT IEND.
  std::vector<std::string> types;
  for (const std::string& t : ChunkTypes(chunks)) {
    if (t == "IDAT" && !types.empty() && types.back() == "IDAT") continue;
    types.push_back(t);
  }
  return types;
}

// The chunks written once before the first frame.
std::vector<std::string> Header() { return {"MHDR", "TERM", "tEXt", "BACK"}; }

TEST(OutputMng, OneFrameMovie) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("one.mng");
  ASSERT_TRUE(WriteMovie(path, 12, 9, {{MakeFrame(24, 12, 9), 0, 0, 100}}));
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  auto chunks = ParseChunks(bytes);
  ASSERT_TRUE(chunks);
  std::vector<std::string> expected = Header();
  for (const std::string& t : FrameSequence(false, false)) expected.push_back(t);
  expected.push_back("MEND");
  EXPECT_EQ(Folded(*chunks), expected);

  const Chunk& mhdr = (*chunks)[0];
  ASSERT_EQ(mhdr.data.size(), 28u);
  EXPECT_EQ(LoadU32be(&mhdr.data[0]), 12u);    // frame width
  EXPECT_EQ(LoadU32be(&mhdr.data[4]), 9u);     // frame height
  EXPECT_EQ(LoadU32be(&mhdr.data[8]), 0u);     // ticks per second: one frame
  EXPECT_EQ(LoadU32be(&mhdr.data[12]), 1u);    // layers
  EXPECT_EQ(LoadU32be(&mhdr.data[16]), 1u);    // frames
  EXPECT_EQ(LoadU32be(&mhdr.data[20]), 100u);  // play time
  EXPECT_EQ(LoadU32be(&mhdr.data[24]), 0x1CFu);
  EXPECT_EQ((*chunks)[1].data[0], 0);  // TERM: show the last frame
  // The keyword and text are separated by a NUL, so the expected string is built with an explicit
  // length of 38; built from the literal alone, it would stop at the NUL.
  const std::string text(reinterpret_cast<const char*>((*chunks)[2].data.data()), (*chunks)[2].data.size());
  EXPECT_EQ(text, std::string("Title\0Created using Zentrova by Ostrel", 38));
  const std::vector<uint8_t>& back = (*chunks)[3].data;
  ASSERT_GE(back.size(), 6u);
  // The first six bytes are three big-endian 16-bit colour values, each 255.
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 6), (std::vector<uint8_t>{0, 255, 0, 255, 0, 255}));

  const outtest::IdentifyResult identified = IdentifyFrames(path);
  // The external identify tool is optional; the chunk checks above already ran.
  if (identified.unavailable) GTEST_SKIP() << "identify cannot be run";
  ASSERT_TRUE(identified.ok) << identified.output;
  EXPECT_EQ(identified.frames, (std::vector<std::pair<int, int>>{{12, 9}})) << identified.output;
}

TEST(OutputMng, TenFrameMovie) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("ten.mng");
  std::vector<MovieFrame> frames;
  // Frame i sits at (i, 2i) with delay 40 + i, so the last frame, at (9, 18) and 8 by 6 in size,
  // ends at 17 by 24, inside the 20 by 26 canvas.
  for (int i = 0; i < 10; ++i) frames.push_back({MakeFrame(32, 8, 6), i, 2 * i, 40 + i});
  ASSERT_TRUE(WriteMovie(path, 20, 26, frames));
  auto chunks = ParseChunks(ReadBytes(path));
  ASSERT_TRUE(chunks);
  std::vector<std::string> expected = Header();
  for (int i = 0; i < 10; ++i) {
    for (const std::string& t : FrameSequence(false, false)) expected.push_back(t);
  }
  expected.push_back("MEND");
  EXPECT_EQ(Folded(*chunks), expected);

  const Chunk& mhdr = (*chunks)[0];
  EXPECT_EQ(LoadU32be(&mhdr.data[0]), 20u);
  EXPECT_EQ(LoadU32be(&mhdr.data[4]), 26u);
  // One thousand ticks per second once there is more than one frame, where the single-frame movie
  // wrote 0.
  EXPECT_EQ(LoadU32be(&mhdr.data[8]), 1000u);
  EXPECT_EQ(LoadU32be(&mhdr.data[16]), 10u);
  const Chunk& term = (*chunks)[1];
  ASSERT_EQ(term.data.size(), 10u);
  EXPECT_EQ(term.data[0], 3);  // repeat the sequence
  EXPECT_EQ(term.data[1], 0);
  EXPECT_EQ(LoadU32be(&term.data[2]), 100u);
  EXPECT_EQ(LoadU32be(&term.data[6]), 0x7FFFFFFFu);

  // Each FRAM carries the frame's delay; each DEFI its place and clipping.
  int frame = 0;
  // The frame counter advances only on DEFI, and each frame's FRAM comes before its DEFI, so the
  // FRAM of frame k is checked with frame == k.
  for (size_t i = 0; i < chunks->size(); ++i) {
    const Chunk& c = (*chunks)[i];
    if (c.type == "FRAM") {
      // mode 3, empty name ended by 0, change delay 2, timeout 0, clipping 2,
      // sync 0, delay, boundary type 0, l r t b.
      ASSERT_GE(c.data.size(), 27u);
      EXPECT_EQ(c.data[0], 3);
      EXPECT_EQ(c.data[1], 0);
      EXPECT_EQ(c.data[2], 2);
      EXPECT_EQ(c.data[3], 0);
      EXPECT_EQ(c.data[4], 2);
      EXPECT_EQ(c.data[5], 0);
      EXPECT_EQ(LoadU32be(&c.data[6]), static_cast<uint32_t>(40 + frame));
      EXPECT_EQ(c.data[10], 0);
      EXPECT_EQ(LoadU32be(&c.data[11]), 0u);
      // Every FRAM clips to the whole canvas: left 0, right 20, top 0, bottom 26.
      EXPECT_EQ(LoadU32be(&c.data[15]), 20u);
      EXPECT_EQ(LoadU32be(&c.data[19]), 0u);
      EXPECT_EQ(LoadU32be(&c.data[23]), 26u);
    } else if (c.type == "DEFI") {
      ASSERT_EQ(c.data.size(), 28u);
      EXPECT_EQ(c.data[0] << 8 | c.data[1], 0);  // object id
      EXPECT_EQ(c.data[2], 0);                   // shown
      EXPECT_EQ(c.data[3], 1);                   // concrete
      // Offset, then clipping of left x, right x + 8, top y, bottom y + 6; frame 3 gives 3, 6, 3,
      // 11, 6, 12.
      EXPECT_EQ(LoadU32be(&c.data[4]), static_cast<uint32_t>(frame));
      EXPECT_EQ(LoadU32be(&c.data[8]), static_cast<uint32_t>(2 * frame));
      EXPECT_EQ(LoadU32be(&c.data[12]), static_cast<uint32_t>(frame));
      EXPECT_EQ(LoadU32be(&c.data[16]), static_cast<uint32_t>(frame + 8));
      EXPECT_EQ(LoadU32be(&c.data[20]), static_cast<uint32_t>(2 * frame));
      EXPECT_EQ(LoadU32be(&c.data[24]), static_cast<uint32_t>(2 * frame + 6));
      ++frame;
    } else if (c.type == "IHDR") {
      // IHDR carries the frame's own 8 by 6 size, not the canvas size.
      EXPECT_EQ(LoadU32be(&c.data[0]), 8u);
      EXPECT_EQ(LoadU32be(&c.data[4]), 6u);
      EXPECT_EQ(c.data[9], 6);  // RGB with alpha
    }
  }
  EXPECT_EQ(frame, 10);

  const outtest::IdentifyResult identified = IdentifyFrames(path);
  if (identified.unavailable) GTEST_SKIP() << "identify cannot be run";
  ASSERT_TRUE(identified.ok) << identified.output;
  EXPECT_EQ(identified.frames.size(), 10u) << identified.output;
}

TEST(OutputMng, PalettedFramesCarryTheirPaletteAndTransparency) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("palette.mng");
  // The 8-bit frame's palette has no alpha, so it gets PLTE only; the 4-bit frame has one entry
  // with alpha and also gets tRNS.
  TestFrame opaque = MakeFrame(8, 6, 4);
  TestFrame alpha = MakeFrame(4, 6, 4);
  alpha.header.bmiColors[2].rgbReserved = 255;
  ASSERT_TRUE(WriteMovie(path, 6, 4, {{opaque, 0, 0, 100}, {alpha, 0, 0, 100}}));
  auto chunks = ParseChunks(ReadBytes(path));
  ASSERT_TRUE(chunks);
  std::vector<std::string> expected = Header();
  for (const std::string& t : FrameSequence(true, false)) expected.push_back(t);
  for (const std::string& t : FrameSequence(true, true)) expected.push_back(t);
  expected.push_back("MEND");
  EXPECT_EQ(Folded(*chunks), expected);
  for (const Chunk& c : *chunks) {
    if (c.type == "tRNS") {
      // Sixteen entries, one for each colour of the 4-bit palette; entry 2 carries the 255 set
      // above and entry 3 is 0.
      ASSERT_EQ(c.data.size(), 16u);
      EXPECT_EQ(c.data[2], 255);
      EXPECT_EQ(c.data[3], 0);
    }
  }
  const outtest::IdentifyResult identified = IdentifyFrames(path);
  if (identified.unavailable) GTEST_SKIP() << "identify cannot be run";
  EXPECT_TRUE(identified.ok) << identified.output;
  EXPECT_EQ(identified.frames.size(), 2u) << identified.output;
}

TEST(OutputMng, FailuresLeaveNoFileBehind) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("movie.mng");
  {
    CImage_MNG writer;
    // Finish and AddFrame are both refused before Open.
    EXPECT_FALSE(writer.Finish());  // nothing opened
    MngFrameParams none;
    EXPECT_FALSE(writer.AddFrame(none));
  }
  {
    CImage_MNG writer;
    ASSERT_TRUE(writer.Open(path, MngMovieParams::ForPicture(2, 4, 4)));
    TestFrame bad = MakeFrame(24, 4, 4);
    // An unsupported bit count makes AddFrame fail, and the failure also ends the movie, so a
    // later Finish fails too.
    bad.header.bmiHeader.biBitCount = 7;
    MngFrameParams params;
    params.pixels = bad.pixels.data();
    params.header = &bad.header;
    EXPECT_FALSE(writer.AddFrame(params));
    EXPECT_FALSE(writer.Finish());  // the failure released the movie
  }
  {
    // Dropped before it was finished.
    CImage_MNG writer;
    ASSERT_TRUE(writer.Open(path, MngMovieParams::ForPicture(1, 4, 4)));
  }
  // Neither the failed movie nor the dropped one left a file at the path.
  EXPECT_FALSE(platform::Exists(path));
  // A target folder that does not exist: libmng cannot open its stream.
  EXPECT_FALSE(WriteMovie(scratch.Path("missing/movie.mng"), 4, 4, {{MakeFrame(24, 4, 4), 0, 0, 100}}));
  std::error_code error;
  // The scratch root is still empty, so no partial or temporary file is left anywhere.
  EXPECT_TRUE(platform::ListDirectory(scratch.root(), error).empty());

  // An existing file survives a failed movie untouched.
  scratch.WriteFile("movie.mng", "old");
  {
    CImage_MNG writer;
    ASSERT_TRUE(writer.Open(path, MngMovieParams::ForPicture(1, 4, 4)));
  }
  // A writer dropped without Finish does not touch a file already at its path.
  EXPECT_EQ(scratch.ReadFile(path), "old");
  // And a successful one replaces it.
  ASSERT_TRUE(WriteMovie(path, 4, 4, {{MakeFrame(24, 4, 4), 0, 0, 100}}));
  EXPECT_NE(scratch.ReadFile(path), "old");
  // Exactly one entry afterwards, the movie itself, with no temporary file left next to it.
  EXPECT_EQ(platform::ListDirectory(scratch.root(), error).size(), 1u);
}

}  // namespace
}  // namespace zentrova
