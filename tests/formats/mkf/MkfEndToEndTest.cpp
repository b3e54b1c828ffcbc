// The DOS game end to end: a game folder on disk with an archive of every
// kind (the files the game's scan lists under type 13), opened the way the
// picture factory opens them, decoded, and exported as PNG pictures and an
// MNG movie that are read back and compared with the pictures the folder
// was built from.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file/MemoryFile.h"
#include "formats/mkf/MkfTestSupport.h"
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"
#include "output/Export.h"
#include "output/OutputTestSupport.h"
#include "picture/CodecTable.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"
#include "registry/GameTable.h"

namespace zentrova {
namespace {

using mkftest::Bytes;

// Folder names as a copy from the game's disc might spell them.
const std::map<std::string, std::string> kDiskNames = {
    {"PAT.MKF", "Pat.mkf"},   {"GOP.MKF", "gop.mkf"}, {"MAP.MKF", "MAP.MKF"}, {"F.MKF", "f.MKF"},
    {"BALL.MKF", "BALL.mkf"}, {"FBP.MKF", "FBP.MKF"}, {"RNG.MKF", "rng.mkf"},
};

// A PNG read back through the codec table's own decoder.
struct Image {
  // Set only when the PNG decoder returns 1; header and pixels mean nothing otherwise.
  bool ok = false;
  FrameHeader header;
  Bytes pixels;

  // Byte offset of pixel (x, y) counted from the top row.
  size_t At(uint32_t x, uint32_t y) const {
    // Heights may be negative for top-down rows, so the row count comes from the absolute value.
    const uint32_t height = static_cast<uint32_t>(AbsHeight(header.bmiHeader.biHeight));
    // A positive height stores the bottom row first, so top-counted row y lives at height - 1 - y;
    // with height 200, y = 0 is stored row 199.
    const uint32_t row = header.bmiHeader.biHeight > 0 ? height - 1 - y : y;
    // RowStride accounts for any row padding, and x is scaled by bytes per pixel: 1 for 8-bit, 4
    // for 32-bit.
    return size_t{row} * RowStride(header.bmiHeader.biWidth, header.bmiHeader.biBitCount) +
           size_t{x} * header.bmiHeader.biBitCount / 8;
  }
};

// Returns an Image with ok false when the codec table has no PNG decoder or the decode does not
// return 1.
Image DecodePng(const Bytes& png) {
  Image image;
  CReadOnlyMemoryFile file(png.data(), static_cast<uint32_t>(png.size()), false);
  DecodedPixels pixels;
  uint32_t frames = 0;
  const DecoderFn decoder = FindDecoder(kFormatPng);
  if (decoder == nullptr) return image;
  image.ok = decoder(file, 0, static_cast<uint32_t>(png.size()), pixels, image.header, 0, &frames, nullptr) == 1;
  // Copies ImageSize(header) bytes out, so the Image keeps its pixels after the DecodedPixels
  // buffer goes away.
  if (image.ok) image.pixels.assign(pixels.buffer.get(), pixels.buffer.get() + ImageSize(image.header));
  return image;
}

// An 8-bit picture read back equals the palette indices (top row first)
// shown with the palette.
::testing::AssertionResult ShowsIndices(const Image& image, const Bytes& indices, uint32_t width,
                                        const mkftest::Palette6& palette) {
  if (!image.ok) return ::testing::AssertionFailure() << "the PNG does not decode";
  // The height check uses AbsHeight, so the picture passes in either row order as long as height *
  // width equals the number of indices.
  if (image.header.bmiHeader.biBitCount != 8 || image.header.bmiHeader.biWidth != static_cast<int32_t>(width) ||
      static_cast<size_t>(AbsHeight(image.header.bmiHeader.biHeight)) * width != indices.size()) {
    return ::testing::AssertionFailure() << "unexpected frame " << image.header.bmiHeader.biWidth << " x "
                                         << image.header.bmiHeader.biHeight << " x "
                                         << image.header.bmiHeader.biBitCount;
  }
  // All 256 entries are compared with the colours shown for the 6-bit palette, including entries
  // no pixel uses.
  for (int i = 0; i < 256; ++i) {
    const mkftest::Rgb c = mkftest::ShownColour(palette, i);
    const RGBQUAD& q = image.header.bmiColors[i];
    if (q.rgbRed != c.r || q.rgbGreen != c.g || q.rgbBlue != c.b) {
      return ::testing::AssertionFailure() << "palette entry " << i << " differs";
    }
  }
  // k walks the indices top row first; with width 320, k = 645 is pixel (5, 2). At maps that onto
  // the decoded row order.
  for (size_t k = 0; k < indices.size(); ++k) {
    const uint32_t x = static_cast<uint32_t>(k % width);
    const uint32_t y = static_cast<uint32_t>(k / width);
    if (image.pixels[image.At(x, y)] != indices[k]) {
      return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// The frames of an MNG movie as stand-alone PNG streams (IHDR to IEND of
// each frame behind a PNG signature).
std::vector<Bytes> MovieFrames(const std::vector<outtest::Chunk>& chunks) {
  std::vector<Bytes> frames;
  Bytes png;
  bool inFrame = false;
  for (const outtest::Chunk& chunk : chunks) {
    // Each IHDR opens a new stream with the 8-byte PNG signature; chunks before the first IHDR,
    // such as MHDR, are dropped by inFrame.
    if (chunk.type == "IHDR") {
      png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
      inFrame = true;
    }
    if (!inFrame) continue;
    // Rebuilds the chunk record as a 4-byte big-endian length, the 4-byte type, the data, then the
    // CRC.
    Bytes record(8);
    const auto length = static_cast<uint32_t>(chunk.data.size());
    record[0] = static_cast<uint8_t>(length >> 24);
    record[1] = static_cast<uint8_t>(length >> 16);
    record[2] = static_cast<uint8_t>(length >> 8);
    record[3] = static_cast<uint8_t>(length);
    std::copy(chunk.type.begin(), chunk.type.end(), record.begin() + 4);
    record.insert(record.end(), chunk.data.begin(), chunk.data.end());
    // The PNG CRC covers the type and data but not the length, hence the start 4 bytes in.
    uLong crc = crc32(0, record.data() + 4, static_cast<uInt>(record.size() - 4));
    // The CRC is appended big-endian, high byte first.
    for (int k = 3; k >= 0; --k) record.push_back(static_cast<uint8_t>(crc >> (8 * k)));
    png.insert(png.end(), record.begin(), record.end());
    // IEND completes a frame; chunks between an IEND and the next IHDR are skipped.
    if (chunk.type == "IEND") {
      frames.push_back(png);
      inFrame = false;
    }
  }
  return frames;
}

class MkfEndToEnd : public ::testing::Test {
 protected:
  // Writes each archive of the synthetic game under game/ with the mixed-case spelling from
  // kDiskNames, so the decoder must find its files whatever their case. kDiskNames.at throws for
  // any file name the map lacks.
  void SetUp() override {
    game_ = mkftest::BuildSyntheticGame();
    for (const auto& [name, bytes] : game_.files) {
      scratch_.WriteFile("game/" + kDiskNames.at(name),
                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    scratch_.MakeFolder("out");
  }

  // Opened as the factory opens a scanned file of type 13.
  std::unique_ptr<CGamePic> Open(const std::string& name) {
    // The factory is asked for type 13, and the cast check requires it to produce the MKF class.
    std::unique_ptr<CGamePic> pic = CreatePictureSource(13);
    EXPECT_NE(dynamic_cast<CSoftStarPic_MKF_QEBDOS*>(pic.get()), nullptr);
    // Init runs only after OpenFile returns 1, because of the short-circuit. On either failure a
    // test failure is recorded and nullptr comes back, so callers need their own ASSERT_NE.
    if (!pic || pic->OpenFile(scratch_.Path("game/" + kDiskNames.at(name)).c_str()) != 1 || pic->Init(nullptr) != 1) {
      ADD_FAILURE() << name << " does not open";
      return nullptr;
    }
    return pic;
  }

  // The temporary folder that holds game/ and out/ for the fixture's lifetime.
  platform::testing::ScratchFolder scratch_;
  // The archive bytes together with the source maps, tiles, sprites, animations and palettes that
  // expectations are built from.
  mkftest::SyntheticGame game_;
};

TEST_F(MkfEndToEnd, EveryArchiveKindDecodesFromTheGameFolder) {
  // Menu command 2550 scans the game folder itself for type 13, "*.mkf".
  const GameRow* game = FindGame(2550);
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(game->Scans().size(), 1u);
  EXPECT_EQ(game->Scans()[0].typeId, 13u);
  // An empty sub-folder means the scan looks in the game folder itself.
  EXPECT_STREQ(game->Scans()[0].subFolder, "");
  const ScanTypeRow* scanType = FindScanType(13);
  ASSERT_NE(scanType, nullptr);
  ASSERT_EQ(scanType->Masks().size(), 1u);
  EXPECT_TRUE(platform::EqualsNoCase(scanType->Masks()[0], "*.mkf"));
  EXPECT_STREQ(CreatorClassName(13), "CSoftStarPic_MKF_QEBDOS");

  struct Case {
    const char* name;
    uint32_t pictures;
    uint32_t picture;
    int32_t frame;
    int32_t width;
    int32_t height;
  };
  // Each case gives the picture count, a picture and frame to load, and the expected size. Every
  // height is negative, meaning top-down rows; for example, MAP.MKF gives 2064 by 2056.
  const Case cases[] = {
      {"GOP.MKF", 2, 0, 5, 32, -15},  {"MAP.MKF", 2, 0, 0, 2064, -2056}, {"F.MKF", 2, 1, 1, 17, -140},
      {"BALL.MKF", 2, 1, 0, 129, -3}, {"FBP.MKF", 76, 75, 0, 320, -200}, {"RNG.MKF", 7, 6, 3, 320, -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CGamePic> pic = Open(c.name);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->GetPictureCount(), c.pictures);
    PixelBuffer pixels = pic->LoadPicture(c.picture, c.frame);
    // LoadPicture returns null on failure; the message then carries the source's error text and
    // detail.
    ASSERT_NE(pixels, nullptr) << pic->GetErrorText() << ": " << pic->errorDetail.ToString();
    EXPECT_EQ(pic->header->bmiHeader.biWidth, c.width);
    EXPECT_EQ(pic->header->bmiHeader.biHeight, c.height);
  }
  // The palette archive opens and counts 9 pictures, yet loading picture 0 must yield no pixels.
  std::unique_ptr<CGamePic> palettes = Open("PAT.MKF");
  ASSERT_NE(palettes, nullptr);
  EXPECT_EQ(palettes->GetPictureCount(), 9u);
  EXPECT_EQ(palettes->LoadPicture(0, 0), nullptr);
}

TEST_F(MkfEndToEnd, AMapExportsAsAPalettedPng) {
  std::unique_ptr<CGamePic> pic = Open("MAP.MKF");
  ASSERT_NE(pic, nullptr);
  for (uint32_t m = 0; m < 2; ++m) {  // the DOS form, then YJ_1
    SCOPED_TRACE(m);
    const std::string path = scratch_.Path("out/map" + std::to_string(m) + ".png");
    uint32_t frames = 0;
    // Exports picture m, frame 0, as PNG. frames must come back as 1, since a map has a single
    // frame.
    ASSERT_TRUE(ExportFrame(kFormatPng, path, *pic, m, 0, &frames, false)) << pic->errorDetail.ToString();
    EXPECT_EQ(frames, 1u);
    // The map is compared as 8-bit indices against a rendering of the same map and tile set, 2064
    // pixels wide, shown with palette 0.
    EXPECT_TRUE(ShowsIndices(DecodePng(outtest::ReadBytes(path)),
                             mkftest::ExpectedMap(game_.maps[m], game_.tileSets[m]), 2064, game_.palettes[0]));
  }
}

TEST_F(MkfEndToEnd, AnAnimationExportsAsAnMngMovie) {
  std::unique_ptr<CGamePic> pic = Open("RNG.MKF");
  ASSERT_NE(pic, nullptr);
  const uint32_t picture = 6;  // four frames, palette 4, one empty chunk
  ASSERT_TRUE(pic->IsAnimation(picture));
  const std::string path = scratch_.Path("out/anim.mng");
  ASSERT_TRUE(ExportAnimation(*pic, path, picture)) << pic->errorDetail.ToString();

  const Bytes movie = outtest::ReadBytes(path);
  const auto chunks = outtest::ParseChunks(movie);
  ASSERT_TRUE(chunks);
  ASSERT_FALSE(chunks->empty());
  // MHDR must come first, and its first two big-endian words are the movie's width and height,
  // here 320 by 200.
  ASSERT_EQ(chunks->front().type, "MHDR");
  EXPECT_EQ(outtest::LoadU32be(chunks->front().data.data()), 320u);
  EXPECT_EQ(outtest::LoadU32be(chunks->front().data.data() + 4), 200u);
  const std::vector<Bytes> frames = MovieFrames(*chunks);
  const auto& expected = game_.animations[picture];
  // The movie must hold exactly one PNG stream per source frame. Each frame is then checked
  // against palette 4, the palette MkfPaletteNumber gives animation picture 6.
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(ShowsIndices(DecodePng(frames[f]), expected[f], 320, game_.palettes[4]));
  }
}

TEST_F(MkfEndToEnd, ASpriteSetExportsFrameByFrame) {
  std::unique_ptr<CGamePic> pic = Open("F.MKF");
  ASSERT_NE(pic, nullptr);
  // Picture 0 of a sprite set is not an animation, so each frame is exported as its own PNG.
  EXPECT_FALSE(pic->IsAnimation(0));
  for (uint32_t s = 0; s < game_.spriteSets.size(); ++s) {
    const auto& set = game_.spriteSets[s];
    for (uint32_t f = 0; f < set.size(); ++f) {
      SCOPED_TRACE("set " + std::to_string(s) + " frame " + std::to_string(f));
      const std::string path = scratch_.Path("out/f_" + std::to_string(s) + "_" + std::to_string(f) + ".png");
      uint32_t frames = 0;
      ASSERT_TRUE(ExportFrame(kFormatPng, path, *pic, s, static_cast<int32_t>(f), &frames, false))
          << pic->errorDetail.ToString();
      // The exporter reports the number of frames in the whole set, not just the one written.
      EXPECT_EQ(frames, set.size());
      const Image image = DecodePng(outtest::ReadBytes(path));
      ASSERT_TRUE(image.ok);
      // Sprites come out as 32-bit pixels, so transparency survives as alpha.
      ASSERT_EQ(image.header.bmiHeader.biBitCount, 32);
      ASSERT_EQ(image.header.bmiHeader.biWidth, static_cast<int32_t>(set[f].width));
      const Bytes expected = mkftest::ExpectedSpritePixels(set[f], game_.palettes[0]);
      bool same = true;
      for (uint32_t y = 0; y < set[f].height && same; ++y) {
        for (uint32_t x = 0; x < set[f].width && same; ++x) {
          // Expected pixels are laid out top-down with 4 bytes per pixel and no padding. image.At
          // supplies the matching offset in the decoded rows.
          const size_t want = 4 * (size_t{y} * set[f].width + x);
          same = std::equal(expected.begin() + static_cast<ptrdiff_t>(want),
                            expected.begin() + static_cast<ptrdiff_t>(want + 4),
                            image.pixels.begin() + static_cast<ptrdiff_t>(image.At(x, y)));
          // same stops both loops at the first differing pixel, so each frame reports at most one
          // failure.
          if (!same) ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
        }
      }
    }
  }
}

// The same folder through the command-line program: the game scan lists
// the archives, and their pictures export by item text and type.
TEST_F(MkfEndToEnd, CommandLineScanAndExport) {
  auto run = [](std::vector<std::string> args) {
    // Prepends the command-line program's path. If the process cannot run, the failure is recorded
    // and exit code -1 is returned, so the ASSERT on exitCode also fails.
    args.insert(args.begin(), ZENTROVA_CLI_PATH);
    std::optional<platform::ProcessResult> result = platform::RunProcess(args);
    EXPECT_TRUE(result.has_value());
    return result.value_or(platform::ProcessResult{-1, {}, {}});
  };
  const std::string game = scratch_.Path("game");
  platform::ProcessResult scan = run({"scan", "2550", game});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  for (const auto& [name, disk] : kDiskNames) {
    // Each archive must be listed under its on-disk spelling, followed by two spaces and "[type
    // 13]".
    EXPECT_NE(scan.out.find(disk + "  [type 13]"), std::string::npos) << disk << " in\n" << scan.out;
  }

  const std::string out = scratch_.Path("cli-out");
  platform::ProcessResult movie =
      run({"export", "-g", game, "-t", "13", kDiskNames.at("RNG.MKF"), "--out", out, "-p", "7", "-f", "mng"});
  ASSERT_EQ(movie.exitCode, 0) << movie.err;
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, "7.mng")));

  platform::ProcessResult map =
      run({"export", "-g", game, "-t", "13", kDiskNames.at("MAP.MKF"), "--out", out, "-p", "1"});
  ASSERT_EQ(map.exitCode, 0) << map.err;
  // Single frames are named picture-frame, both counted from 1; the movie above is named by
  // picture alone.
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, "1-1.png")));

  platform::ProcessResult sprites =
      run({"export", "-g", game, "-t", "13", kDiskNames.at("F.MKF"), "--out", out, "-p", "2", "-f", "bmp"});
  ASSERT_EQ(sprites.exitCode, 0) << sprites.err;
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, "2-1.bmp")));
  // The sprite set writes one file per frame, and two frames are checked here.
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(out, "2-2.bmp")));
}

}  // namespace
}  // namespace zentrova
