// The picture source of the DOS game's MKF archives over in-memory files:
// every archive kind against the pictures it was built from, palettes,
// frame counts, and the error codes of damaged or missing files.
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "formats/mkf/MkfTestSupport.h"
#include "formats/mkf/QebRuntime.h"
#include "platform/ScratchFolder.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using mkftest::Bytes;
using mkftest::IndexImage;
using mkftest::Packing;

// The source reads its archive, palettes and tiles through `files`.
void UseFiles(CGamePic& pic, CFileSystem& files) {
  // CreateReader must run before its reader gets the file system. The source keeps a pointer to
  // `files`, so the file system has to outlive the source.
  pic.CreateReader();
  pic.reader->fileSystem = &files;
}

const mkftest::SyntheticGame& Game() {
  // The game is built once, on first use, and shared by every test. Tests copy its files into
  // their own file system, so replacing a file never changes this copy.
  static const mkftest::SyntheticGame game = mkftest::BuildSyntheticGame();
  return game;
}

Bytes PixelsOf(const PixelBuffer& pixels, const FrameHeader& header) {
  // Reads ImageSize(header) bytes, so the header must be the one filled in by the load that
  // produced `pixels`.
  return Bytes(pixels.get(), pixels.get() + ImageSize(header));
}

// The header's palette is the 6-bit palette times 4, fourth bytes 0.
::testing::AssertionResult HasPalette(const CGamePic& pic, const mkftest::Palette6& palette) {
  // Stops at the first entry whose red, green, blue or fourth byte differs from ShownColour, and
  // names that entry in the failure.
  for (int i = 0; i < 256; ++i) {
    const mkftest::Rgb c = mkftest::ShownColour(palette, i);
    const RGBQUAD& q = pic.header->bmiColors[i];
    if (q.rgbRed != c.r || q.rgbGreen != c.g || q.rgbBlue != c.b || q.rgbReserved != 0) {
      return ::testing::AssertionFailure() << "palette entry " << i << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// Each test gets a fresh in-memory file system that holds every file of the synthetic game under
// /game/, so Put changes only that test's copy.
class MkfSource : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, bytes] : Game().files) files_.Add("/game/" + name, bytes);
  }

  // A source over /game/<name>, opened and initialised (null on failure).
  std::unique_ptr<CSoftStarPic_MKF_QEBDOS> Open(const std::string& name) {
    auto pic = std::make_unique<CSoftStarPic_MKF_QEBDOS>();
    UseFiles(*pic, files_);
    // Init runs only after OpenFile returned 1. Either failure gives null, which the tests stop on
    // with ASSERT_NE.
    if (pic->OpenFile(("/game/" + name).c_str()) != 1 || pic->Init(nullptr) != 1) return nullptr;
    return pic;
  }

  // Replaces one file of the game.
  void Put(const std::string& name, Bytes bytes) { files_.Add("/game/" + name, std::move(bytes)); }

  test::MemoryFileSystem files_;
};

// Each sub-file of F.MKF is a set of sprites. The picture count equals the number of sets, a
// sprite's index is its frame, and each sprite decodes to 32-bit top-down pixels in palette 0.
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
    // Tile sets load like sprite sets. Picture 1, frame 3 is checked against the fourth tile of
    // tile set 1.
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
    // BALL.MKF entries are stored unpacked, one sprite each, so every picture has a single frame
    // and frame 1 gives null.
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
    // Full screens come back as 8-bit, 320 x 200 top-down images with a palette chosen per
    // picture. Pictures 3 and 4 use palette 2, picture 75 uses palette 10, and the others checked
    // here use palette 0.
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
      // 64000 = 320 x 200, one index byte per pixel.
      expected.resize(64000, 0);
      EXPECT_TRUE(PixelsOf(pixels, *pic->header) == expected);
    }
  }
}

TEST_F(MkfSource, AnimationFramesBuildOnEachOther) {
  const auto& game = Game();
  // Frames are loaded in order 0, 1, 2 and so on. Each must equal the complete image stored for
  // that frame, not just what changed since the one before.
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
      // Animations 3 and 6 use palettes 3 and 4; every other animation uses palette 0.
      const uint32_t palette = a == 3 ? 3 : a == 6 ? 4 : 0;
      EXPECT_TRUE(HasPalette(*pic, game.palettes[palette]));
    }
    EXPECT_EQ(pic->LoadPicture(a, static_cast<int32_t>(frames.size())), nullptr);
  }
  // 7 is one past the last animation.
  EXPECT_FALSE(pic->IsAnimation(7));
}

TEST_F(MkfSource, MapsAreDrawnFromTheTilesOfTheSameEntry) {
  const auto& game = Game();
  // Map entry m is drawn with the tiles of GOP.MKF entry m, so ExpectedMap pairs maps[m] with
  // tileSets[m]. The result is an 8-bit, 2064 x 2056 top-down image in palette 0.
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
  // The 9 sub-files still count as pictures, but loading picture 0 gives null with kPicNotPicture.
  EXPECT_EQ(pic->GetPictureCount(), 9u);
  EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicNotPicture);
}

TEST_F(MkfSource, ArchivesThatDoNotOpen) {
  // With a six-byte F.MKF, OpenFile returns 0 and sets kPicCannotOpen; Init after that failed open
  // returns 0 as well.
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
  const char* file;           // the archive opened
  // Picture and frame passed to LoadPicture.
  uint32_t picture;
  int32_t frame;
  const char* replaced;       // the file replaced (null: none)
  Bytes replacement;          // its new contents (empty with a name: the file is removed)
  // The errorCode that LoadPicture must leave.
  int32_t code;
};

// Wraps the given sub-files, in order, into one MKF archive.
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
  // A 3 x 3 sprite used to build the sprite sets whose tables are damaged below.
  const Bytes spriteA = mkftest::EncodeRleSprite(mkftest::PatternImage(3, 3, 1));
  Bytes bigTable = mkftest::BuildSpriteSet({spriteA});
  bigTable[0] = 0xFF;  // the table now claims 255 words
  Bytes reversed = mkftest::BuildSpriteSet({spriteA, spriteA});
  reversed[2] = 0x01;  // sprite 1 now starts (byte 2) before sprite 0 (byte 6)
  Bytes animation = mkftest::BuildAnimation({Bytes(64000, 9)}, Packing::kDos);
  // Three copies of a one-frame, DOS-packed animation entry, each damaged in one place as noted.
  Bytes bigChunkTable = animation;
  bigChunkTable[1] = 0x7F;  // d[0] far beyond the entry
  Bytes reversedChunk = animation;
  StoreU32le(reversedChunk.data() + 4, 3);  // d[1] before d[0]
  Bytes badChunk = animation;
  badChunk[8] ^= 0x01;  // the chunk's size field
  // Only one tile set follows the empty sub-file 0, so MAP.MKF picture 1 finds no tile entry of
  // its own.
  Bytes gopOne = SetFile({{}, mkftest::BuildSpriteSet({mkftest::EncodeRleSprite(game.tileSets[0][0])})});
  // Each tile sub-file is only two bytes long, so its table cannot fit inside it.
  Bytes gopBroken = SetFile({{}, {0xFF, 0x7F}, {0xFF, 0x7F}});

  // The cases cover the palette file, the tile archive, packed entries, sprite tables and
  // animation chunks. A named file with an empty replacement is removed.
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
      {"single sprite of width 0", "BALL.MKF", 0, 0, "BALL.MKF", SetFile({{1, 2, 3, 4, 0, 0, 1, 0}}),
       kPicUnsupported},
      {"chunk table beyond its entry", "RNG.MKF", 0, 0, "RNG.MKF", SetFile({bigChunkTable}), kPicBadData},
      {"reversed chunk", "RNG.MKF", 0, 0, "RNG.MKF", SetFile({reversedChunk}), kPicBadData},
      {"chunk that does not unpack", "RNG.MKF", 0, 0, "RNG.MKF", SetFile({badChunk}), kPicUnpackFailed},
  };
}

TEST_F(MkfSource, DamagedAndMissingFilesGiveTheirCodes) {
  // Each case builds its own file system from the game's files and swaps or drops one, so cases
  // never affect each other or the fixture's files_.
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
    // Open and Init must still succeed, so the fault surfaces only when the picture is loaded. The
    // load must give null, the case's code and a non-empty errorDetail.
    ASSERT_EQ(pic.OpenFile((std::string("/game/") + c.file).c_str()), 1);
    ASSERT_EQ(pic.Init(nullptr), 1);
    EXPECT_EQ(pic.LoadPicture(c.picture, c.frame), nullptr);
    EXPECT_EQ(pic.errorCode, c.code) << pic.errorDetail.ToString();
    EXPECT_FALSE(pic.errorDetail.empty());
  }
}

TEST_F(MkfSource, WithoutTheRuntimeLibraryOnlyYj1EntriesDecode) {
  platform::testing::ScratchFolder scratch;
  // Points the QEB runtime library at a path in a scratch folder where no library was placed, for
  // this test's scope only.
  ScopedQebLibraryPath missing(scratch.Path("libQEB.so"));
  auto pic = Open("F.MKF");  // entry 0 in the DOS form, entry 1 in YJ_1
  ASSERT_NE(pic, nullptr);
  // Entry 0 is in the DOS form, which needs the runtime library. It fails with kPicUnpackFailed
  // and an errorDetail that names the runtime library.
  EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic->errorCode, kPicUnpackFailed);
  EXPECT_NE(pic->errorDetail.what.find("runtime library"), std::string::npos) << pic->errorDetail.ToString();
  // The YJ_1 entry decodes without the library, and the successful load sets errorCode back to
  // kPicOk.
  EXPECT_NE(pic->LoadPicture(1, 0), nullptr) << pic->errorDetail.ToString();
  EXPECT_EQ(pic->errorCode, kPicOk);
}

}  // namespace
}  // namespace zentrova
