// The picture source of the DOS game's MKF archives over in-memory files:
// every archive kind against the pictures it was built from, palettes,
// frame counts, the error codes of damaged or missing files, and long
// animations delivered frame after frame.
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "formats/mkf/MkfDeltaProgram.h"
#include "formats/mkf/MkfTestSupport.h"
#include "formats/mkf/QebRuntime.h"
#include "output/BatchPictureExport.h"
#include "output/Export.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using mkftest::Bytes;
using mkftest::IndexImage;
using mkftest::Packing;

// The source reads its archive, palettes and tiles through `files`.
void UseFiles(CGamePic& pic, CFileSystem& files) {
  pic.CreateReader();
  pic.reader->fileSystem = &files;
}

const mkftest::SyntheticGame& Game() {
  static const mkftest::SyntheticGame game = mkftest::BuildSyntheticGame();
  return game;
}

Bytes PixelsOf(const PixelBuffer& pixels, const FrameHeader& header) {
  return Bytes(pixels.get(), pixels.get() + ImageSize(header));
}

// The header's palette is the 6-bit palette times 4, fourth bytes 0.
::testing::AssertionResult HasPalette(const CGamePic& pic, const mkftest::Palette6& palette) {
  for (int i = 0; i < 256; ++i) {
    const mkftest::Rgb c = mkftest::ShownColour(palette, i);
    const RGBQUAD& q = pic.header->bmiColors[i];
    if (q.rgbRed != c.r || q.rgbGreen != c.g || q.rgbBlue != c.b || q.rgbReserved != 0) {
      return ::testing::AssertionFailure() << "palette entry " << i << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

class MkfSource : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, bytes] : Game().files) files_.Add("/game/" + name, bytes);
  }

  // A source over /game/<name>, opened and initialised (null on failure).
  std::unique_ptr<CSoftStarPic_MKF_QEBDOS> Open(const std::string& name) {
    auto pic = std::make_unique<CSoftStarPic_MKF_QEBDOS>();
    UseFiles(*pic, files_);
    if (pic->OpenFile(("/game/" + name).c_str()) != 1 || pic->Init(nullptr) != 1) return nullptr;
    return pic;
  }

  // Replaces one file of the game.
  void Put(const std::string& name, Bytes bytes) { files_.Add("/game/" + name, std::move(bytes)); }

  test::MemoryFileSystem files_;
};

TEST_F(MkfSource, SpriteSetsShowEachSpriteAsAFrame) {
  const auto& game = Game();
  auto pic = Open("F.MKF");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->fileKind, kMkfSpriteSets);
  EXPECT_TRUE(pic->packedEntries);
  ASSERT_EQ(pic->GetPictureCount(), game.spriteSets.size());
  for (uint32_t s = 0; s < game.spriteSets.size(); ++s) {
    const auto& set = game.spriteSets[s];
    for (uint32_t f = 0; f < set.size(); ++f) {
      SCOPED_TRACE("set " + std::to_string(s) + " frame " + std::to_string(f));
      PixelBuffer pixels = pic->LoadPicture(s, static_cast<int32_t>(f));
      ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
      EXPECT_EQ(pic->errorCode, kPicOk);
      EXPECT_EQ(pic->GetFrameCount(s), set.size());
      EXPECT_EQ(pic->header->bmiHeader.biBitCount, 32);
      EXPECT_EQ(pic->header->bmiHeader.biWidth, static_cast<int32_t>(set[f].width));
      EXPECT_EQ(pic->header->bmiHeader.biHeight, -static_cast<int32_t>(set[f].height));
      EXPECT_TRUE(PixelsOf(pixels, *pic->header) == mkftest::ExpectedSpritePixels(set[f], game.palettes[0]));
    }
    // A frame beyond the set: nothing, and no new code.
    EXPECT_EQ(pic->LoadPicture(s, static_cast<int32_t>(set.size())), nullptr);
    EXPECT_EQ(pic->errorCode, kPicOk);
    EXPECT_EQ(pic->LoadPicture(s, -1), nullptr);
  }
  EXPECT_FALSE(pic->IsAnimation(0));
  EXPECT_EQ(pic->LoadPicture(2, 0), nullptr);
}

TEST_F(MkfSource, TilesSingleSpritesAndFullScreens) {
  const auto& game = Game();
  {
    auto pic = Open("GOP.MKF");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->fileKind, kMkfTiles);
    ASSERT_EQ(pic->GetPictureCount(), 2u);  // the empty sub-file 0 is no entry
    PixelBuffer pixels = pic->LoadPicture(1, 3);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(pic->GetFrameCount(1), game.tileSets[1].size());
    EXPECT_TRUE(PixelsOf(pixels, *pic->header) == mkftest::ExpectedSpritePixels(game.tileSets[1][3], game.palettes[0]));
  }
  {
    auto pic = Open("BALL.MKF");
    ASSERT_NE(pic, nullptr);
    EXPECT_FALSE(pic->packedEntries);
    for (uint32_t k = 0; k < game.singles.size(); ++k) {
      PixelBuffer pixels = pic->LoadPicture(k, 0);
      ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
      EXPECT_EQ(pic->GetFrameCount(k), 1u);
      EXPECT_TRUE(PixelsOf(pixels, *pic->header) == mkftest::ExpectedSpritePixels(game.singles[k], game.palettes[0]));
    }
    EXPECT_EQ(pic->LoadPicture(0, 1), nullptr);
  }
  {
    auto pic = Open("FBP.MKF");
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(pic->GetPictureCount(), 76u);
    struct Case {
      uint32_t picture;
      uint32_t palette;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 2}, Case{4, 2}, Case{5, 0}, Case{75, 10}}) {
      SCOPED_TRACE(c.picture);
      PixelBuffer pixels = pic->LoadPicture(c.picture, 0);
      ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
      EXPECT_EQ(pic->header->bmiHeader.biBitCount, 8);
      EXPECT_EQ(pic->header->bmiHeader.biWidth, 320);
      EXPECT_EQ(pic->header->bmiHeader.biHeight, -200);
      EXPECT_TRUE(HasPalette(*pic, game.palettes[c.palette]));
      // Short screens are padded with index 0.
      Bytes expected = game.screens[c.picture];
      expected.resize(64000, 0);
      EXPECT_TRUE(PixelsOf(pixels, *pic->header) == expected);
    }
  }
}

TEST_F(MkfSource, AnimationFramesBuildOnEachOther) {
  const auto& game = Game();
  auto pic = Open("RNG.MKF");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->fileKind, kMkfAnimation);
  EXPECT_FALSE(pic->packedEntries);
  ASSERT_EQ(pic->GetPictureCount(), 7u);
  for (uint32_t a = 0; a < 7; ++a) {
    EXPECT_TRUE(pic->IsAnimation(a));
    const auto& frames = game.animations[a];
    for (uint32_t f = 0; f < frames.size(); ++f) {
      SCOPED_TRACE("animation " + std::to_string(a) + " frame " + std::to_string(f));
      PixelBuffer pixels = pic->LoadPicture(a, static_cast<int32_t>(f));
      ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
      EXPECT_EQ(pic->GetFrameCount(a), frames.size());
      EXPECT_EQ(pic->header->bmiHeader.biBitCount, 8);
      EXPECT_EQ(pic->header->bmiHeader.biHeight, -200);
      EXPECT_TRUE(PixelsOf(pixels, *pic->header) == frames[f]);
      const uint32_t palette = a == 3 ? 3 : a == 6 ? 4 : 0;
      EXPECT_TRUE(HasPalette(*pic, game.palettes[palette]));
    }
    EXPECT_EQ(pic->LoadPicture(a, static_cast<int32_t>(frames.size())), nullptr);
  }
  EXPECT_FALSE(pic->IsAnimation(7));
}

TEST_F(MkfSource, MapsAreDrawnFromTheTilesOfTheSameEntry) {
  const auto& game = Game();
  auto pic = Open("MAP.MKF");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->fileKind, kMkfMap);
  ASSERT_EQ(pic->GetPictureCount(), 2u);
  for (uint32_t m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    PixelBuffer pixels = pic->LoadPicture(m, 0);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(pic->header->bmiHeader.biWidth, 2064);
    EXPECT_EQ(pic->header->bmiHeader.biHeight, -2056);
    EXPECT_EQ(pic->header->bmiHeader.biBitCount, 8);
    EXPECT_TRUE(HasPalette(*pic, game.palettes[0]));
    EXPECT_TRUE(PixelsOf(pixels, *pic->header) == mkftest::ExpectedMap(game.maps[m], game.tileSets[m]));
  }
}

TEST_F(MkfSource, AnArchiveOfNoPicturesShowsNothing) {
  auto pic = Open("PAT.MKF");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->fileKind, kMkfNothing);
  EXPECT_EQ(pic->GetPictureCount(), 9u);
  EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicNotPicture);
}

TEST_F(MkfSource, ArchivesThatDoNotOpen) {
  Put("F.MKF", {6, 0, 0, 0, 6, 0});
  auto pic = std::make_unique<CSoftStarPic_MKF_QEBDOS>();
  UseFiles(*pic, files_);
  EXPECT_EQ(pic->OpenFile("/game/F.MKF"), 0);
  EXPECT_EQ(pic->errorCode, kPicCannotOpen);
  EXPECT_EQ(pic->Init(nullptr), 0);
}

// Damaged or missing files: the code each one gives.
struct FaultCase {
  const char* label;
  const char* file;  // the archive opened
  uint32_t picture;
  int32_t frame;
  const char* replaced;  // the file replaced (null: none)
  Bytes replacement;     // its new contents (empty with a name: the file is removed)
  int32_t code;
};

Bytes SetFile(std::vector<Bytes> subFiles) { return mkftest::BuildMkf(subFiles); }

std::vector<FaultCase> FaultCases() {
  const auto& game = Game();
  const Bytes badSizeDos = [] {
    Bytes b = mkftest::Pack(Bytes(64000, 1), Packing::kDos);
    b[0] ^= 1;  // the stream no longer decodes to its size field
    return b;
  }();
  const Bytes badYj1 = [] {
    Bytes b = mkftest::Pack(Bytes(64000, 1), Packing::kYj1);
    b[20] ^= 0x01;  // the first block's length no longer matches its codes
    return b;
  }();
  Bytes huge(8, 0);
  StoreU32le(huge.data(), 0x01400001);  // 20 MiB + 1
  const Bytes spriteA = mkftest::EncodeRleSprite(mkftest::PatternImage(3, 3, 1));
  Bytes bigTable = mkftest::BuildSpriteSet({spriteA});
  bigTable[0] = 0xFF;  // the table now claims 255 words
  Bytes reversed = mkftest::BuildSpriteSet({spriteA, spriteA});
  reversed[2] = 0x01;  // sprite 1 now starts (byte 2) before sprite 0 (byte 6)
  Bytes animation = mkftest::BuildAnimation({Bytes(64000, 9)}, Packing::kDos);
  Bytes bigChunkTable = animation;
  bigChunkTable[1] = 0x7F;  // d[0] far beyond the entry
  Bytes reversedChunk = animation;
  StoreU32le(reversedChunk.data() + 4, 3);  // d[1] before d[0]
  Bytes badChunk = animation;
  badChunk[8] ^= 0x01;  // the chunk's size field
  Bytes gopOne = SetFile({{}, mkftest::BuildSpriteSet({mkftest::EncodeRleSprite(game.tileSets[0][0])})});
  Bytes gopBroken = SetFile({{}, {0xFF, 0x7F}, {0xFF, 0x7F}});

  return {
      {"no palette file", "F.MKF", 0, 0, "PAT.MKF", {}, kPicPaletteFailed},
      {"palette file too short for palette 10", "FBP.MKF", 75, 0, "PAT.MKF",
       mkftest::BuildPaletteFile(std::vector<mkftest::Palette6>(game.palettes.begin(), game.palettes.begin() + 10)),
       kPicPaletteFailed},
      {"no tile archive", "MAP.MKF", 0, 0, "GOP.MKF", {}, kPicNoSupportFile},
      {"tile archive without the entry", "MAP.MKF", 1, 0, "GOP.MKF", gopOne, kPicNoSupportFile},
      {"tile archive that does not open", "MAP.MKF", 0, 0, "GOP.MKF", {1, 2, 3, 4, 5}, kPicNoSupportFile},
      {"tile table beyond its entry", "MAP.MKF", 0, 0, "GOP.MKF", gopBroken, kPicBadData},
      {"packed entry that decodes short", "FBP.MKF", 0, 0, "FBP.MKF", SetFile({badSizeDos}), kPicUnpackFailed},
      {"damaged YJ_1 entry", "FBP.MKF", 0, 0, "FBP.MKF", SetFile({badYj1}), kPicUnpackFailed},
      {"packed entry declaring more than 20 MiB", "FBP.MKF", 0, 0, "FBP.MKF", SetFile({huge}), kPicUnpackFailed},
      {"sprite table beyond its entry", "F.MKF", 0, 0, "F.MKF", SetFile({mkftest::Pack(bigTable, Packing::kYj1)}),
       kPicBadData},
      {"empty sprite range", "F.MKF", 0, 0, "F.MKF", SetFile({mkftest::Pack(reversed, Packing::kDos)}), kPicBadData},
      {"single-sprite entry without a sprite", "BALL.MKF", 0, 0, "BALL.MKF", SetFile({{1, 2, 3, 4}}), kPicBadData},
      {"single sprite of width 0", "BALL.MKF", 0, 0, "BALL.MKF", SetFile({{1, 2, 3, 4, 0, 0, 1, 0}}), kPicUnsupported},
      {"chunk table beyond its entry", "RNG.MKF", 0, 0, "RNG.MKF", SetFile({bigChunkTable}), kPicBadData},
      {"reversed chunk", "RNG.MKF", 0, 0, "RNG.MKF", SetFile({reversedChunk}), kPicBadData},
      {"chunk that does not unpack", "RNG.MKF", 0, 0, "RNG.MKF", SetFile({badChunk}), kPicUnpackFailed},
  };
}

TEST_F(MkfSource, DamagedAndMissingFilesGiveTheirCodes) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.label);
    test::MemoryFileSystem files;
    for (const auto& [name, bytes] : Game().files) {
      if (c.replaced != nullptr && name == c.replaced) {
        if (!c.replacement.empty()) files.Add("/game/" + name, c.replacement);
      } else {
        files.Add("/game/" + name, bytes);
      }
    }
    CSoftStarPic_MKF_QEBDOS pic;
    UseFiles(pic, files);
    ASSERT_EQ(pic.OpenFile((std::string("/game/") + c.file).c_str()), 1);
    ASSERT_EQ(pic.Init(nullptr), 1);
    EXPECT_EQ(pic.LoadPicture(c.picture, c.frame), nullptr);
    EXPECT_EQ(pic.errorCode, c.code) << pic.errorDetail.ToString();
    EXPECT_FALSE(pic.errorDetail.empty());
  }
}

TEST_F(MkfSource, WithoutTheRuntimeLibraryOnlyYj1EntriesDecode) {
  platform::testing::ScratchFolder scratch;
  ScopedQebLibraryPath missing(scratch.Path("libQEB.so"));
  auto pic = Open("F.MKF");  // entry 0 in the DOS form, entry 1 in YJ_1
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicUnpackFailed);
  EXPECT_NE(pic->errorDetail.what.find("runtime library"), std::string::npos) << pic->errorDetail.ToString();
  EXPECT_NE(pic->LoadPicture(1, 0), nullptr) << pic->errorDetail.ToString();
  EXPECT_EQ(pic->errorCode, kPicOk);
}

// A library with only the documented `unpak` export decodes the entries in
// the DOS form as well.
TEST_F(MkfSource, ALibraryWithOnlyTheTwoArgumentExportDecodesDosEntries) {
  ScopedQebLibraryPath onlyUnpak(ZENTROVA_QEB_UNPAK_ONLY_LIBRARY);
  const auto& game = Game();
  auto pic = Open("F.MKF");  // entry 0 in the DOS form, entry 1 in YJ_1
  ASSERT_NE(pic, nullptr);
  for (uint32_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    PixelBuffer pixels = pic->LoadPicture(s, 0);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    EXPECT_TRUE(PixelsOf(pixels, *pic->header) ==
                mkftest::ExpectedSpritePixels(game.spriteSets[s][0], game.palettes[0]));
  }
  EXPECT_FALSE(QebRuntimeBounded());
}

// A decreasing offset pair in the archive damages that entry only: it fails
// with the reason, the entries around it show.
TEST_F(MkfSource, ADamagedSubFileFailsOnItsOwn) {
  const auto& game = Game();
  ASSERT_GE(game.singles.size(), 2u);
  auto single = [&](size_t k) {
    Bytes sub(4, 0);  // the four skipped bytes
    const Bytes sprite = mkftest::EncodeRleSprite(game.singles[k]);
    sub.insert(sub.end(), sprite.begin(), sprite.end());
    return sub;
  };
  const Bytes first = single(0);
  const Bytes third = single(1);
  // Sub-file 0 runs over sub-file 2's bytes (a sprite ignores what follows
  // its last pixel), sub-file 1 runs backwards, sub-file 2 is as built.
  const uint32_t table = 16;
  const auto end = static_cast<uint32_t>(table + first.size() + third.size());
  const auto thirdAt = static_cast<uint32_t>(table + first.size());
  const uint32_t offsets[] = {table, end, thirdAt, end};
  Bytes archive(table);
  for (uint32_t i = 0; i < 4; ++i) StoreU32le(archive.data() + 4 * i, offsets[i]);
  archive.insert(archive.end(), first.begin(), first.end());
  archive.insert(archive.end(), third.begin(), third.end());
  Put("BALL.MKF", archive);

  auto pic = Open("BALL.MKF");
  ASSERT_NE(pic, nullptr);
  ASSERT_EQ(pic->GetPictureCount(), 3u);
  struct Shown {
    uint32_t picture;
    size_t single;
  };
  for (const Shown& shown : {Shown{0, 0}, Shown{2, 1}}) {
    SCOPED_TRACE(shown.picture);
    PixelBuffer pixels = pic->LoadPicture(shown.picture, 0);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    EXPECT_TRUE(PixelsOf(pixels, *pic->header) ==
                mkftest::ExpectedSpritePixels(game.singles[shown.single], game.palettes[0]));
  }
  EXPECT_EQ(pic->LoadPicture(1, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicReadFailed);
  EXPECT_NE(pic->errorDetail.what.find("sub-file 1"), std::string::npos) << pic->errorDetail.ToString();
  EXPECT_NE(pic->errorDetail.what.find("offsets decrease"), std::string::npos) << pic->errorDetail.ToString();
}

// ---------------------------------------------------------------------------
// Long animations.

constexpr uint32_t kLongFrames = 2000;

// Frame k's program fills 1 to 5 words somewhere with a value of its own;
// every tenth frame has an empty chunk and repeats the frame before.
struct LongAnimation {
  Bytes entry;
  uint32_t programs = 0;  // non-empty chunks

  static bool Repeats(uint32_t k) { return k % 10 == 9; }
  static uint32_t Word(uint32_t k) { return (k * 7919u) % (kMkfScreenBytes / 2 - 8); }
  static uint32_t Words(uint32_t k) { return 1 + k % 5; }
  static uint16_t Value(uint32_t k) { return static_cast<uint16_t>(k * 2654435761u >> 16); }

  // The canvas after frame k, given the canvas after frame k - 1: what the
  // program is written to do, worked out on its own.
  static void Step(uint32_t k, Bytes& canvas) {
    if (Repeats(k)) return;
    for (uint32_t w = 0; w < Words(k); ++w) {
      canvas[2 * (Word(k) + w)] = static_cast<uint8_t>(Value(k));
      canvas[2 * (Word(k) + w) + 1] = static_cast<uint8_t>(Value(k) >> 8);
    }
  }
};

LongAnimation BuildLongAnimation() {
  LongAnimation animation;
  std::vector<Bytes> chunks;
  for (uint32_t k = 0; k < kLongFrames; ++k) {
    if (LongAnimation::Repeats(k)) {
      chunks.emplace_back();
      continue;
    }
    Bytes program;
    const uint32_t word = LongAnimation::Word(k);
    if (word != 0) {
      program.insert(program.end(), {0x04, static_cast<uint8_t>(word - 1), static_cast<uint8_t>((word - 1) >> 8)});
    }
    const uint32_t n = LongAnimation::Words(k) - 1;
    const uint16_t v = LongAnimation::Value(k);
    program.insert(program.end(), {0x12, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(v),
                                   static_cast<uint8_t>(v >> 8), 0x00});
    chunks.push_back(mkftest::Pack(program, k % 2 == 0 ? Packing::kDos : Packing::kYj1));
    ++animation.programs;
  }
  animation.entry = mkftest::BuildChunkEntry(chunks);
  return animation;
}

const LongAnimation& Long() {
  static const LongAnimation animation = BuildLongAnimation();
  return animation;
}

// Frames asked for in order cost one program each; every one equals the
// frame rebuilt from scratch and the frame the program describes.
TEST_F(MkfSource, FramesInOrderAreBuiltFromThePreviousOne) {
  Put("RNG.MKF", mkftest::BuildMkf({Long().entry}));
  auto pic = Open("RNG.MKF");
  ASSERT_NE(pic, nullptr);

  Bytes expected(kMkfScreenBytes, 0);
  std::map<uint32_t, Bytes> kept;
  const std::vector<uint32_t> samples = {0, 1, 9, 10, 11, 999, 1998, 1999};
  uint32_t programs = 0;
  for (uint32_t k = 0; k < kLongFrames; ++k) {
    PixelBuffer pixels = pic->LoadPicture(0, static_cast<int32_t>(k));
    ASSERT_NE(pixels, nullptr) << k << ": " << pic->errorDetail.ToString();
    ASSERT_EQ(pic->GetFrameCount(0), kLongFrames);
    LongAnimation::Step(k, expected);
    if (!LongAnimation::Repeats(k)) ++programs;
    const Bytes frame = PixelsOf(pixels, *pic->header);
    ASSERT_TRUE(frame == expected) << "frame " << k;
    // One program per frame, never a replay.
    ASSERT_EQ(pic->deltaProgramsApplied, programs) << "frame " << k;
    if (std::find(samples.begin(), samples.end(), k) != samples.end()) kept[k] = frame;
  }
  EXPECT_EQ(programs, Long().programs);

  // Rebuilt from scratch by a source that has delivered nothing before.
  for (uint32_t k : samples) {
    SCOPED_TRACE(k);
    auto fresh = Open("RNG.MKF");
    ASSERT_NE(fresh, nullptr);
    PixelBuffer pixels = fresh->LoadPicture(0, static_cast<int32_t>(k));
    ASSERT_NE(pixels, nullptr) << fresh->errorDetail.ToString();
    EXPECT_TRUE(PixelsOf(pixels, *fresh->header) == kept[k]);
    uint64_t replayed = 0;
    for (uint32_t j = 0; j <= k; ++j) replayed += LongAnimation::Repeats(j) ? 0 : 1;
    EXPECT_EQ(fresh->deltaProgramsApplied, replayed);
  }

  // A frame before the last one delivered is rebuilt from frame 0 (ten
  // programs for frame 10), the next ones go on from it; the same frame
  // again costs nothing.
  const uint64_t before = pic->deltaProgramsApplied;
  PixelBuffer again = pic->LoadPicture(0, 10);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(PixelsOf(again, *pic->header) == kept[10]);
  EXPECT_EQ(pic->deltaProgramsApplied, before + 10);
  again = pic->LoadPicture(0, 11);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(PixelsOf(again, *pic->header) == kept[11]);
  again = pic->LoadPicture(0, 11);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(PixelsOf(again, *pic->header) == kept[11]);
  EXPECT_EQ(pic->deltaProgramsApplied, before + 11);

  // Another picture, then this one again: rebuilt from frame 0.
  Put("RNG.MKF", mkftest::BuildMkf({Long().entry, Long().entry}));
  auto two = Open("RNG.MKF");
  ASSERT_NE(two, nullptr);
  ASSERT_NE(two->LoadPicture(0, 11), nullptr);
  ASSERT_NE(two->LoadPicture(1, 11), nullptr);
  again = two->LoadPicture(0, 11);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(PixelsOf(again, *two->header) == kept[11]);
  EXPECT_EQ(two->deltaProgramsApplied, 3u * 11u);
}

// The whole animation exported frame by frame: linear in the frames.
TEST_F(MkfSource, ALongAnimationExportsInLinearTime) {
  Put("RNG.MKF", mkftest::BuildMkf({Long().entry}));
  auto pic = Open("RNG.MKF");
  ASSERT_NE(pic, nullptr);
  platform::testing::ScratchFolder scratch;
  BatchExportSettings settings{scratch.MakeFolder("out"), {}, kExportPng, false};
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> failed{0};
  settings.onFile = [&](const std::string&, bool ok) { (ok ? written : failed).fetch_add(1); };
  const std::atomic<bool> cancel{false};
  uint32_t lastFrame = 0;
  const BatchPictureOutcome outcome =
      ExportBatchPicture(pic.get(), settings, {}, {}, 0, cancel, [&](uint32_t frame) { lastFrame = frame; });
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(written.load(), kLongFrames);
  EXPECT_EQ(failed.load(), 0u);
  EXPECT_EQ(lastFrame, kLongFrames);
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(settings.outputFolder, "1-2000.png")));
  // Every program applied once: no frame replayed the ones before it.
  EXPECT_EQ(pic->deltaProgramsApplied, Long().programs);
}

// One damaged byte in the chunk table: the picture has one frame, which
// fails with the reason, instead of thousands of frames that all fail.
TEST_F(MkfSource, ADamagedChunkTableClaimsNoFramesItCannotShow) {
  Bytes entry = Long().entry;
  // The second byte of d[0] as large as the entry allows: the table claims
  // thousands of frames more than it has, and chunk 0 runs backwards.
  ASSERT_GT(entry.size(), 0x4000u);
  entry[1] = static_cast<uint8_t>(std::min<size_t>(0xFF, entry.size() / 256 - 1));
  ASSERT_GT(LoadU32le(entry, 0) / 4, 2 * kLongFrames);
  Put("RNG.MKF", mkftest::BuildMkf({entry}));
  auto pic = Open("RNG.MKF");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicBadData);
  EXPECT_EQ(pic->GetFrameCount(0), 1u);
  EXPECT_NE(pic->errorDetail.what.find("chunk 0"), std::string::npos) << pic->errorDetail.ToString();

  platform::testing::ScratchFolder scratch;
  BatchExportSettings settings{scratch.MakeFolder("out"), {}, kExportPng, false};
  uint32_t files = 0;
  settings.onFile = [&](const std::string&, bool ok) {
    EXPECT_FALSE(ok);
    ++files;
  };
  const std::atomic<bool> cancel{false};
  ExportBatchPicture(pic.get(), settings, {}, {}, 0, cancel, [](uint32_t) {});
  EXPECT_EQ(files, 1u);

  // Damage further on costs the frames from there: frames 0 to 998 show.
  Bytes later = Long().entry;
  later[4 * 1000 + 3] = 0x7F;  // d[1000] far beyond the entry
  Put("RNG.MKF", mkftest::BuildMkf({later}));
  auto cut = Open("RNG.MKF");
  ASSERT_NE(cut, nullptr);
  EXPECT_NE(cut->LoadPicture(0, 998), nullptr) << cut->errorDetail.ToString();
  EXPECT_EQ(cut->GetFrameCount(0), 1000u);
  EXPECT_EQ(cut->LoadPicture(0, 999), nullptr);
  EXPECT_EQ(cut->errorCode, kPicBadData);
}

}  // namespace
}  // namespace zentrova
