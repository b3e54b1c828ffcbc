// CPic_Format: one file (or each entry of a simple package) shown with one
// fixed decoder, straight from the file (flag 0) or through memory (flag 1).
#include <gtest/gtest.h>
#include <ostream>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormat.h"
#include "codecs/PicFormatTestSupport.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using test::MagicCodecs;
using test::MagicImage;
using test::MagicLog;
using test::MemoryFileSystem;
using test::TestEntry;
using test::TestImage;

// Lets a test case hold a plain function pointer that builds a fresh source of the given
// CPic_Format instance on every run.
template <typename Source>
std::unique_ptr<CGamePic> Make() {
  return std::make_unique<Source>();
}

// Only width, height, bit count and frame count are set. A negative height, as in Image(5, -3), is
// passed on unchanged, so a test can check the signed biHeight against a positive canvas height.
TestImage Image(int32_t width, int32_t height, uint16_t bits = 24, uint16_t frames = 1) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.bitCount = bits;
  image.frames = frames;
  return image;
}

// Opens `bytes` as the file "/game/<name>" through an in-memory file system.
class PicFormatFixture {
 public:
  // The reader is created and pointed at the memory files before OpenFile, which is the order the
  // helper's contract requires. Returns true only if both OpenFile and Init return nonzero.
  bool Open(CGamePic& pic, const std::string& name, std::vector<uint8_t> bytes) {
    files.Add("/game/" + name, std::move(bytes));
    test::UseMemoryFiles(pic, files);
    return pic.OpenFile(("/game/" + name).c_str()) != 0 && pic.Init(nullptr) != 0;
  }
  MemoryFileSystem files;
};

// ---------------------------------------------------------------------------
// The standard instances: each decodes with its own row, by its read path.

struct InstanceCase {
  const char* name;
  std::unique_ptr<CGamePic> (*make)();
  // formatId is the codec row the instance must call. readsWholeEntry is true for the template
  // flag 1, where the decoder gets a memory file.
  int32_t formatId;
  bool readsWholeEntry;
};

void PrintTo(const InstanceCase& c, std::ostream* os) { *os << c.name; }

class CodecPicFormatInstance : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(CodecPicFormatInstance, DecodesWithItsRowAndReadPath) {
  const InstanceCase& c = GetParam();
  // Must outlive the decode: the rows get their previous decoders back when it is destroyed.
  // Constructing it also clears MagicLog, so calls == 1 counts only this test's decode.
  MagicCodecs codecs{0, 1, 2, 3, 4, 5, 8, 9};
  std::unique_ptr<CGamePic> pic = c.make();
  PicFormatFixture fixture;
  const std::vector<uint8_t> bytes = MagicImage(c.formatId, Image(5, -3));
  ASSERT_TRUE(fixture.Open(*pic, "picture.dat", bytes));
  EXPECT_EQ(pic->GetPictureCount(), 1u);

  PixelBuffer pixels = pic->LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
  EXPECT_EQ(pic->errorCode, kPicOk);
  EXPECT_EQ(MagicLog().calls, 1);
  EXPECT_EQ(MagicLog().formatId, c.formatId);
  EXPECT_EQ(MagicLog().fromMemory, c.readsWholeEntry);
  // The single entry is the whole file, so the size handed over includes the 8-byte signature that
  // the magic decoder strips itself.
  EXPECT_EQ(MagicLog().size, bytes.size());
  EXPECT_EQ(pic->bitmapInfo.bmiHeader.biWidth, 5);
  // biHeight keeps the sign the image gave (-3), while canvasHeight below holds its magnitude, 3.
  EXPECT_EQ(pic->bitmapInfo.bmiHeader.biHeight, -3);
  EXPECT_EQ(pic->currentPicture, 0);
  EXPECT_EQ(pic->currentEntry, 0);
  EXPECT_EQ(pic->frameRecord.canvasWidth, 5);
  EXPECT_EQ(pic->frameRecord.canvasHeight, 3);
  EXPECT_EQ(pic->GetFrameCount(0), 1u);

  // Checks that FormatId and ReadsWholeEntry report the instance's template arguments, which are
  // the same values the case expects from the log.
  auto* format = dynamic_cast<CPic_FormatBase*>(pic.get());
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->FormatId(), c.formatId);
  EXPECT_EQ(format->ReadsWholeEntry(), c.readsWholeEntry);
}

// The template arguments are the codec row, the read flag (0 from the file, 1 through memory) and
// the reader type. The expected values in each case repeat the first two.
INSTANTIATE_TEST_SUITE_P(
    Standard, CodecPicFormatInstance,
    ::testing::Values(InstanceCase{"Bmp", Make<CPic_Format<0, 0, CFileBase>>, 0, false},
                      InstanceCase{"Pcx", Make<CPic_Format<1, 0, CFileBase>>, 1, false},
                      InstanceCase{"Tga", Make<CPic_Format<2, 0, CFileBase>>, 2, false},
                      InstanceCase{"GifThroughMemory", Make<CPic_Format<3, 1, CFileBase>>, 3, true},
                      InstanceCase{"Jpeg", Make<CPic_Format<4, 0, CFileBase>>, 4, false},
                      InstanceCase{"Png", Make<CPic_Format<5, 0, CFileBase>>, 5, false},
                      InstanceCase{"Ppm", Make<CPic_Format<8, 0, CFileBase>>, 8, false},
                      InstanceCase{"Dds", Make<CPic_Format<9, 0, CFileBase>>, 9, false},
                      InstanceCase{"BmpThroughMemory", Make<CPic_Format<0, 1, CFileBase>>, 0, true}),
    [](const ::testing::TestParamInfo<InstanceCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Failures

TEST(CodecPicFormat, ContentOfAnotherFormatFailsWithCode20) {
  // x.jpg holding a PNG: the JPEG row is tried and refuses it.
  MagicCodecs codecs{4, 5};
  // The source is fixed to row 4 but the bytes carry row 5's signature. Row 4's decoder compares
  // the prefix, refuses it, and the source turns that refusal into kPicUnsupported.
  CPic_Format<4, 0, CFileBase> pic;
  PicFormatFixture fixture;
  ASSERT_TRUE(fixture.Open(pic, "x.jpg", MagicImage(5, Image(2, 2))));
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
  EXPECT_STREQ(pic.GetErrorText(), "非图片或者尚不支持的图片格式");
  // Only row 4 was tried; the source does no detection and never falls back to row 5, although a
  // decoder is installed there.
  EXPECT_EQ(MagicLog().formatId, 4);
  EXPECT_EQ(pic.errorDetail.what, "signature of another format");
}

TEST(CodecPicFormat, FormatsWithoutADecoderReportTheirKind) {
  struct Case {
    const char* name;
    std::unique_ptr<CGamePic> (*make)();
    int32_t expected;
  };
  const Case cases[] = {
      {"row without a decoder", Make<CPic_Format<0, 0, CFileBase>>, kPicUnsupported},
      {"row without a decoder, through memory", Make<CPic_Format<0, 1, CFileBase>>, kPicUnsupported},
      {"Bink video", Make<CPic_Format<kFormatBink, 0, CFileBase>>, kPicMpeg + 1},
      {"unknown", Make<CPic_Format<kFormatUnknown, 0, CFileBase>>, kPicUnknownFormat},
  };
  // Installs nothing but clears the log. Remove(0) then leaves row 0 empty for the whole loop, so
  // both row-0 instances find no decoder.
  MagicCodecs codecs{};
  codecs.Remove(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CGamePic> pic = c.make();
    PicFormatFixture fixture;
    // The same bytes serve every case. The expected code depends on the instance's format id, not
    // on the content.
    ASSERT_TRUE(fixture.Open(*pic, "a.bmp", MagicImage(0)));
    EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(pic->errorCode, c.expected);
  }
}

// No decoders are installed for rows 6 and 7, and both instances still fail with kPicUnsupported.
// GetFrameCount still answers 1.
TEST(CodecPicFormat, MngAndTiffAlwaysFailWithCode20) {
  const std::unique_ptr<CGamePic> sources[] = {Make<CPic_Format<6, 0, CFileBase>>(),
                                               Make<CPic_Format<7, 0, CFileBase>>()};
  for (const auto& pic : sources) {
    PicFormatFixture fixture;
    ASSERT_TRUE(fixture.Open(*pic, "movie.mng", MagicImage(6)));
    EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(pic->errorCode, kPicUnsupported);
    EXPECT_EQ(pic->GetFrameCount(0), 1u);
  }
}

// Both read paths are checked. The entry still counts as a picture, but the empty-entry code is
// set before any decoder runs, as calls == 0 after the loop shows for both sources together.
TEST(CodecPicFormat, EmptyFileIsNeverDecoded) {
  MagicCodecs codecs{0};
  const std::unique_ptr<CGamePic> sources[] = {Make<CPic_Format<0, 0, CFileBase>>(),
                                               Make<CPic_Format<0, 1, CFileBase>>()};
  for (const auto& pic : sources) {
    PicFormatFixture fixture;
    ASSERT_TRUE(fixture.Open(*pic, "empty.bmp", {}));
    EXPECT_EQ(pic->GetPictureCount(), 1u);
    EXPECT_EQ(pic->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(pic->errorCode, kPicEmptyEntry);
  }
  EXPECT_EQ(MagicLog().calls, 0);
}

// An index past the picture count returns null without calling the decoder. It also leaves
// currentPicture and errorCode exactly as the previous good load set them.
TEST(CodecPicFormat, PictureBeyondTheCountGivesNothingAndKeepsTheCurrentFrame) {
  MagicCodecs codecs{0};
  CPic_Format<0, 0, CFileBase> pic;
  PicFormatFixture fixture;
  ASSERT_TRUE(fixture.Open(pic, "a.bmp", MagicImage(0)));
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.LoadPicture(1, 0), nullptr);
  EXPECT_EQ(pic.currentPicture, 0);
  EXPECT_EQ(pic.errorCode, kPicOk);
  EXPECT_EQ(MagicLog().calls, 1);
}

// Needs no codecs, since nothing is ever opened and no decoder is reached.
TEST(CodecPicFormat, UnopenedSourceHasNoPictures) {
  CPic_Format<0, 0, CFileBase> pic;
  EXPECT_EQ(pic.Init(nullptr), 0);  // nothing opened: errorCode is still 44
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Frames and the external palette

TEST(CodecPicFormat, MultiFrameFileReportsItsFramesAndDecodesEachOne) {
  MagicCodecs codecs{3};
  CPic_Format<3, 1, CFileBase> pic;
  PicFormatFixture fixture;
  // Image(4, 2, 8, 3): an 8-bit picture with three frames, decoded through memory.
  ASSERT_TRUE(fixture.Open(pic, "anim.gif", MagicImage(3, Image(4, 2, 8, 3))));
  // Frame 2 is loaded directly, without frame 0 first; the frame count of 3 comes from this one
  // decoder call.
  PixelBuffer frame2 = pic.LoadPicture(0, 2);
  ASSERT_NE(frame2, nullptr) << pic.errorDetail.ToString();
  EXPECT_EQ(pic.GetFrameCount(0), 3u);
  EXPECT_EQ(pic.currentFrame, 2);
  EXPECT_EQ(frame2[0], 2 * 64);  // the test image's frame pattern
  // Frame 3 is one past the last frame (0..2). Unlike an out-of-range picture index, it reaches
  // the decoder and sets kPicUnsupported.
  EXPECT_EQ(pic.LoadPicture(0, 3), nullptr);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
}

class PalettedSource : public CPic_Format<0, 0, CFileBase> {
 public:
  // Records which picture was asked for. When hasPalette is set it writes entry 7 and returns
  // true, which tells the source to pass the palette on.
  bool GetExternalPalette(uint32_t picture, RGBQUAD* palette256) override {
    askedFor = static_cast<int32_t>(picture);
    if (!hasPalette) return false;
    palette256[7] = RGBQUAD{1, 2, 3, 0};
    return true;
  }
  bool hasPalette = true;
  int32_t askedFor = -1;
};

// The decoder sees a palette pointer only when the override returns true.
// frameRecord.externalPalette is null again after LoadPicture, so the palette is lent for the one
// call only.
TEST(CodecPicFormat, ExternalPaletteIsLentToTheDecoderForTheCall) {
  MagicCodecs codecs{0};
  for (bool hasPalette : {true, false}) {
    SCOPED_TRACE(hasPalette ? "with palette" : "without palette");
    PalettedSource pic;
    pic.hasPalette = hasPalette;
    PicFormatFixture fixture;
    ASSERT_TRUE(fixture.Open(pic, "a.bmp", MagicImage(0)));
    ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
    EXPECT_EQ(pic.askedFor, 0);
    EXPECT_EQ(MagicLog().palette != nullptr, hasPalette);
    EXPECT_EQ(pic.frameRecord.externalPalette, nullptr);
  }
}

// ---------------------------------------------------------------------------
// A family reader: the source creates it, and the flag decides whether its
// packed entries are unpacked before decoding.

constexpr int32_t kGameFormat = 99;

TEST(CodecPicFormat, FamilyReaderIsCreatedAndItsEntriesArePictures) {
  MagicCodecs codecs{kGameFormat};
  platform::testing::ScratchFolder scratch;
  // Three entries stored plainly, compressed, and with cipher mode 1. They are written to a real
  // scratch file, because the package reader here is not given memory files.
  const std::vector<TestEntry> entries = {
      {"plain.img", MagicImage(kGameFormat, Image(3, 2))},
      {"packed.img", MagicImage(kGameFormat, Image(6, 1)), /*compressed=*/true},
      {"ciphered.img", MagicImage(kGameFormat, Image(2, 5)), /*compressed=*/false, /*cipherMode=*/1},
  };
  const std::vector<uint8_t> image = test::BuildTestPackage(entries);
  const std::string path = scratch.WriteFile("data/sprites.tpk", test::AsText(image));

  // Through memory: every entry decodes, unpacked and deciphered.
  {
    // With flag 1, OpenFile creates the TestPackageReader itself. The logged size equals each
    // entry's original data size, so the decoder got the unpacked, deciphered bytes.
    CPic_Format<kGameFormat, 1, test::TestPackageReader> pic;
    ASSERT_EQ(pic.OpenFile(path.c_str()), 1);
    EXPECT_NE(dynamic_cast<test::TestPackageReader*>(pic.reader.get()), nullptr);
    ASSERT_EQ(pic.Init(nullptr), 1);
    ASSERT_EQ(pic.GetPictureCount(), 3u);
    const int32_t widths[] = {3, 6, 2};
    for (uint32_t p = 0; p < 3; ++p) {
      SCOPED_TRACE(entries[p].name);
      ASSERT_NE(pic.LoadPicture(p, 0), nullptr) << pic.errorDetail.ToString();
      EXPECT_TRUE(MagicLog().fromMemory);
      EXPECT_EQ(MagicLog().size, entries[p].data.size());
      EXPECT_EQ(pic.bitmapInfo.bmiHeader.biWidth, widths[p]);
      std::string name;
      // Names come from the package's own entry table, in the order the entries were built.
      EXPECT_EQ(pic.GetPictureName(p, 0, name), 1);
      EXPECT_EQ(name, entries[p].name);
    }
  }
  // Straight from the file: the plain entry decodes from a window; the
  // packed one hands its stored bytes to the decoder, which refuses them.
  {
    // With flag 0, entry 0 is decoded in place, at the entry's offset in the package. The
    // compressed entry 1 reaches the decoder still packed, its signature does not match, and the
    // load fails.
    CPic_Format<kGameFormat, 0, test::TestPackageReader> pic;
    ASSERT_EQ(pic.OpenFile(path.c_str()), 1);
    ASSERT_EQ(pic.Init(nullptr), 1);
    ASSERT_NE(pic.LoadPicture(0, 0), nullptr) << pic.errorDetail.ToString();
    EXPECT_FALSE(MagicLog().fromMemory);
    EXPECT_EQ(pic.GetFrameDataOffset(0, 0), test::TestEntryOffset(entries, 0));
    EXPECT_EQ(pic.LoadPicture(1, 0), nullptr);
    EXPECT_EQ(pic.errorCode, kPicUnsupported);
  }
}

// The file has no package header, so the reader refuses it at OpenFile, with kPicCannotOpen. Init
// and LoadPicture then fail as they do for an unopened source.
TEST(CodecPicFormat, ReaderThatRefusesTheFileFailsTheOpen) {
  platform::testing::ScratchFolder scratch;
  const std::string path = scratch.WriteFile("not-a-package.tpk", "BM plain bitmap, no package header");
  CPic_Format<kGameFormat, 1, test::TestPackageReader> pic;
  EXPECT_EQ(pic.OpenFile(path.c_str()), 0);
  EXPECT_EQ(pic.errorCode, kPicCannotOpen);
  EXPECT_EQ(pic.Init(nullptr), 0);
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
}

}  // namespace
}  // namespace zentrova
