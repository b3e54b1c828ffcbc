// ASF and SPR sprites as animations of a picture source: every frame is
// exported into one MNG movie on the sprite's canvas, SPR frames at their
// positions (a frame at x = -10 lies 10 pixels left of the canvas origin),
// and each frame also exports as a PNG of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "output/Export.h"
#include "output/OutputTestSupport.h"
#include "package/PackageFilePicSpe.h"
#include "platform/ScratchFolder.h"
#include "support/KingSoftSpriteWriters.h"

namespace zentrova {
namespace {

using outtest::Chunk;
using outtest::LoadU32be;
using platform::testing::ScratchFolder;
using testkit::KingSoftFrame;

// A loose sprite file as the KingSoft package sources show their entries:
// the format from the first bytes, ASF and SPR pictures animations.
class SpriteFilePic : public CPackageFilePicSpeDerived<CFileBase> {
 public:
  // Checks the first four bytes for the SPR signature (its fourth byte is zero) and then the ASF
  // one. Reads shorter than four bytes and all other signatures go to the base class's detection.
  int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t size) override {
    if (count >= 4 && std::memcmp(bytes, "SPR\0", 4) == 0) return kFormatSpr;
    if (count >= 4 && std::memcmp(bytes, "ASF ", 4) == 0) return kFormatAsf;
    return CPackageFilePicSpe::DetectFormat(entry, bytes, count, size);
  }
  // A picture is an animation only when its recorded format is SPR or ASF. An index past
  // `formatIds` gives false rather than reading out of range.
  bool IsAnimation(uint32_t picture) override {
    return picture < formatIds.size() && (formatIds[picture] == kFormatSpr || formatIds[picture] == kFormatAsf);
  }
};

// Holds what one MNG file holds, one vector entry per matching chunk in file order. Each FRAM
// chunk adds a delay, each DEFI chunk a placement and each IHDR chunk the size of an embedded
// frame image.
struct Movie {
  uint32_t width = 0, height = 0, frames = 0;
  std::vector<int32_t> delays;
  std::vector<std::pair<int32_t, int32_t>> positions;  // DEFI x, y
  std::vector<std::pair<uint32_t, uint32_t>> sizes;    // IHDR width, height
};

// Returns an all-zero Movie when the file fails to parse or does not begin with MHDR, so the tests
// fail on the values instead of reading past a bad file. MHDR gives the canvas width and height
// and, at offset 16, the frame count.
Movie ReadMovie(const std::string& path) {
  Movie movie;
  const auto chunks = outtest::ParseChunks(outtest::ReadBytes(path));
  if (!chunks || chunks->empty() || (*chunks)[0].type != "MHDR") return movie;
  movie.width = LoadU32be(&(*chunks)[0].data[0]);
  movie.height = LoadU32be(&(*chunks)[0].data[4]);
  movie.frames = LoadU32be(&(*chunks)[0].data[16]);
  for (const Chunk& c : *chunks) {
    // The delay is the four bytes from offset 6. FRAM chunks too short to hold them add nothing,
    // so `delays` can be shorter than the frame count.
    if (c.type == "FRAM" && c.data.size() >= 10) movie.delays.push_back(static_cast<int32_t>(LoadU32be(&c.data[6])));
    if (c.type == "DEFI" && c.data.size() >= 12) {
      // The big-endian words are cast to signed, so a stored 0xFFFFFFF6 reads back as x = -10.
      movie.positions.emplace_back(static_cast<int32_t>(LoadU32be(&c.data[4])),
                                   static_cast<int32_t>(LoadU32be(&c.data[8])));
    }
    if (c.type == "IHDR" && c.data.size() >= 8) movie.sizes.emplace_back(LoadU32be(&c.data[0]), LoadU32be(&c.data[4]));
  }
  return movie;
}

class KingSoftSpriteAnimation : public ::testing::Test {
 protected:
  // Writes the bytes to the scratch folder under `name` and opens that path. Both OpenFile and
  // Init must return nonzero for the source to count as open.
  bool Open(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = scratch.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return pic.OpenFile(path.c_str()) != 0 && pic.Init(nullptr) != 0;
  }

  // Declared before `pic`, so `pic` is destroyed first.
  ScratchFolder scratch;
  SpriteFilePic pic;
};

// Three frames of different sizes are placed around a 40 x 30 canvas, one 10 pixels left of it and
// one 3 pixels above it.
TEST_F(KingSoftSpriteAnimation, SprFramesLieAtTheirPositionsOnTheCanvas) {
  const auto palette = testkit::PatternKingSoftPalette(16);
  std::vector<KingSoftFrame> frames;
  const int16_t xs[] = {-10, 0, 25};
  const int16_t ys[] = {4, -3, 12};
  for (uint32_t i = 0; i < 3; ++i) {
    // Frame i is 8 + i wide and 6 + 2i tall: 8 x 6, 9 x 8 and 10 x 10.
    KingSoftFrame frame = testkit::PatternKingSoftFrame(8 + i, 6 + 2 * i, i, 16);
    frame.x = xs[i];
    frame.y = ys[i];
    frames.push_back(frame);
  }
  ASSERT_TRUE(Open("walk.spr", testkit::WriteSpr(40, 30, palette, frames)));
  ASSERT_TRUE(pic.LoadPicture(0, 0));
  EXPECT_EQ(pic.GetFrameCount(0), 3u);
  ASSERT_TRUE(pic.IsAnimation(0));

  const std::string path = scratch.Path("walk.mng");
  ASSERT_TRUE(ExportAnimation(pic, path, 0)) << LastFailure().ToString();
  const Movie movie = ReadMovie(path);
  EXPECT_EQ(movie.width, 40u);
  EXPECT_EQ(movie.height, 30u);
  EXPECT_EQ(movie.frames, 3u);
  ASSERT_EQ(movie.positions.size(), 3u);
  ASSERT_EQ(movie.sizes.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    // `int32_t{xs[i]}` widens the int16_t so that the pair has the same type as
    // `Movie::positions`.
    EXPECT_EQ(movie.positions[i], std::make_pair(int32_t{xs[i]}, int32_t{ys[i]})) << i;
    // Because i is unsigned, this pair is pair<uint32_t, uint32_t>, matching `Movie::sizes`.
    EXPECT_EQ(movie.sizes[i], std::make_pair(8 + i, 6 + 2 * i)) << i;
  }
  // The layout has no frame delays: each frame shows for the default time.
  EXPECT_EQ(movie.delays, (std::vector<int32_t>{100, 100, 100}));

  // Frames are numbered from 0 here, but the files are named walk-1 to walk-3.
  for (int32_t f = 0; f < 3; ++f) {
    const std::string png = scratch.Path("walk-" + std::to_string(f + 1) + ".png");
    ASSERT_TRUE(ExportFrame(kFormatPng, png, pic, 0, f, nullptr, false)) << LastFailure().ToString();
    const outtest::PillowImage image = outtest::ReadWithPillow(png);
    // Without Pillow the image checks are skipped, though the export itself has already been
    // asserted.
    if (image.unavailable) continue;
    ASSERT_TRUE(image.opened) << image.error;
    // The PNG has the frame's own size, not the 40 x 30 canvas.
    EXPECT_EQ(image.width, 8 + f);
    EXPECT_EQ(image.height, 6 + 2 * f);
    EXPECT_EQ(image.mode, "RGBA");
  }
}

// All five frames are exactly the 12 x 9 canvas, so every frame should sit at the origin with the
// canvas size.
TEST_F(KingSoftSpriteAnimation, AsfFramesFillTheirCanvas) {
  const auto palette = testkit::PatternKingSoftPalette(16);
  std::vector<KingSoftFrame> frames;
  for (uint32_t i = 0; i < 5; ++i) frames.push_back(testkit::PatternKingSoftFrame(12, 9, i, 16));
  ASSERT_TRUE(Open("spin.asf", testkit::WriteAsf(12, 9, palette, frames)));
  ASSERT_TRUE(pic.LoadPicture(0, 2));
  EXPECT_EQ(pic.GetFrameCount(0), 5u);
  EXPECT_EQ(pic.frameRecord.canvasWidth, 12);
  EXPECT_EQ(pic.frameRecord.canvasHeight, 9);

  const std::string path = scratch.Path("spin.mng");
  ASSERT_TRUE(ExportAnimation(pic, path, 0)) << LastFailure().ToString();
  const Movie movie = ReadMovie(path);
  EXPECT_EQ(movie.width, 12u);
  EXPECT_EQ(movie.height, 9u);
  EXPECT_EQ(movie.frames, 5u);
  // ASF frames carry no positions, so each DEFI is at 0, 0.
  EXPECT_EQ(movie.positions, (std::vector<std::pair<int32_t, int32_t>>(5, {0, 0})));
  EXPECT_EQ(movie.sizes, (std::vector<std::pair<uint32_t, uint32_t>>(5, {12u, 9u})));

  const outtest::IdentifyResult identified = outtest::IdentifyFrames(path);
  // The MNG checks above have already run when the external identify tool cannot be started.
  if (identified.unavailable) GTEST_SKIP() << "identify cannot be run";
  ASSERT_TRUE(identified.ok) << identified.output;
  EXPECT_EQ(identified.frames.size(), 5u) << identified.output;
}

}  // namespace
}  // namespace zentrova
