// ExportFrame and ExportAnimation over a picture source whose frames the
// test defines: what is written, what is refused, and that the source's
// current frame survives every export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "output/Export.h"
#include "output/OutputTestSupport.h"
#include "picture/CodecTable.h"
#include "picture/ShpInfo.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using outtest::ExportTestPic;
using outtest::MakeFrame;
using outtest::PictureFrame;
using outtest::ReadWithPillow;
using platform::testing::ScratchFolder;

// Picture 0 is the animation and picture 1 the single frame; tests read pic.pictures to build
// expectations and pic.loadCalls to count decodes.
class OutputExport : public ::testing::Test {
 protected:
  // Frames of picture 0: six 24-bit frames of different sizes; picture 1:
  // one 8-bit frame.
  void SetUp() override {
    // Frame i is (4 + i) x (3 + i), at offset (-i, 2 i) on a 40 x 30 canvas with delay 50 + i;
    // frame 2, for example, is 6 x 5.
    std::vector<PictureFrame> six;
    for (int i = 0; i < 6; ++i) {
      PictureFrame f;
      f.frame = MakeFrame(24, 4 + i, 3 + i);
      f.offsetX = -i;
      f.offsetY = 2 * i;
      f.canvasWidth = 40;
      f.canvasHeight = 30;
      f.delay = 50 + i;
      six.push_back(f);
    }
    PictureFrame single;
    single.frame = MakeFrame(8, 5, 5);
    pic.SetPictures({six, {single}});
  }

  // Sorted names in the scratch root, so any file an export leaves behind shows up.
  std::vector<std::string> Listing() const {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& e : platform::ListDirectory(scratch.root(), error)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Frames of outtest::kTestFrameFormat decode through outtest::DecodeTestFrame for the fixture's
  // tests.
  ScopedCodecOverride decoder{outtest::kTestFrameFormat, outtest::DecodeTestFrame};
  ScratchFolder scratch;
  ExportTestPic pic;
};

// Everything ExportFrame and ExportAnimation promise to leave as it was.
struct Snapshot {
  FrameHeader header;
  int32_t delay, offsetX, offsetY, canvasWidth, canvasHeight;
  // Compared as a pointer: the very same object, not an equal copy.
  const ImageInfoBase* extra;
  uint32_t frameCount;
  int32_t picture, frame, entry, errorCode;

  static Snapshot Of(const CGamePic& p) {
    return {*p.header,
            p.frameRecord.delay,
            p.frameRecord.offsetX,
            p.frameRecord.offsetY,
            p.frameRecord.canvasWidth,
            p.frameRecord.canvasHeight,
            p.frameRecord.extra.get(),
            p.frameCount,
            p.currentPicture,
            p.currentFrame,
            p.currentEntry,
            p.errorCode};
  }
  void ExpectSame(const CGamePic& p) const {
    const Snapshot now = Of(p);
    // The header is compared byte for byte, palette included.
    EXPECT_EQ(std::memcmp(&header, &now.header, sizeof header), 0);
    EXPECT_EQ(delay, now.delay);
    EXPECT_EQ(offsetX, now.offsetX);
    EXPECT_EQ(offsetY, now.offsetY);
    EXPECT_EQ(canvasWidth, now.canvasWidth);
    EXPECT_EQ(canvasHeight, now.canvasHeight);
    EXPECT_EQ(extra, now.extra);
    EXPECT_EQ(frameCount, now.frameCount);
    EXPECT_EQ(picture, now.picture);
    EXPECT_EQ(frame, now.frame);
    EXPECT_EQ(entry, now.entry);
    EXPECT_EQ(errorCode, now.errorCode);
    // After an export no frame delivery is left on or armed and no sink is set.
    EXPECT_FALSE(p.frameRecord.deliverFrames);
    EXPECT_FALSE(p.frameRecord.deliverFramesArmed);
    EXPECT_EQ(p.frameRecord.frameSink, nullptr);
  }
};

TEST_F(OutputExport, ExportingAFrameLeavesTheCurrentFrameAsItWas) {
  ASSERT_TRUE(pic.LoadPicture(0, 5));
  const Snapshot before = Snapshot::Of(pic);
  const std::string path = scratch.Path("frame2.png");
  uint32_t frames = 99;
  // Frame 2 is exported while frame 5 is current; frames reports all 6 of picture 0.
  ASSERT_TRUE(ExportFrame(kFormatPng, path, pic, 0, 2, &frames, false));
  EXPECT_EQ(frames, 6u);
  before.ExpectSame(pic);

  const outtest::PillowImage image = ReadWithPillow(path);
  if (image.unavailable) GTEST_SKIP() << image.error;
  ASSERT_TRUE(image.opened) << image.error;
  // 6 x 5 is frame 2's size from SetUp.
  EXPECT_EQ(image.width, 6);
  EXPECT_EQ(image.height, 5);
  EXPECT_EQ(image.rgba, outtest::ExpectedRgba(pic.pictures[0][2].frame, outtest::Expectation{}));
}

TEST_F(OutputExport, EachEncoderRowWritesItsFormat) {
  struct Case {
    int32_t formatId;
    const char* name;
    const char* magic;
    size_t magicLength;
  } cases[] = {{kFormatBmp, "a.bmp", "BM", 2},
               {kFormatPng, "a.png", "\x89PNG", 4},
               {kFormatJpeg, "a.jpg", "\xFF\xD8", 2},
               {kFormatShp, "a.shp", "TLHS", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ExportFrame(c.formatId, scratch.Path(c.name), pic, 0, 1, nullptr, false));
    const std::string bytes = scratch.ReadFile(scratch.Path(c.name));
    ASSERT_GE(bytes.size(), c.magicLength);
    EXPECT_EQ(bytes.substr(0, c.magicLength), std::string(c.magic, c.magicLength));
  }
  // With the info flag off no .info.txt is written beside these four.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.bmp", "a.jpg", "a.png", "a.shp"}));
}

TEST_F(OutputExport, RefusedExportsCreateNothing) {
  struct Case {
    const char* name;
    int32_t formatId;
    uint32_t picture;
  } cases[] = {
      {"unknown format", kFormatUnknown, 0},
      {"GIF has no encoder", kFormatGif, 0},
      {"no codec row", 200, 0},
      {"picture out of range", kFormatPng, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t frames = 99;
    EXPECT_FALSE(ExportFrame(c.formatId, scratch.Path("x.out"), pic, c.picture, 0, &frames, true));
    // A refusal still sets the frame count to 0.
    EXPECT_EQ(frames, 0u);
  }
  // No decode was tried and, despite the info flag, no file of any kind was made.
  EXPECT_EQ(pic.loadCalls, 0);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(OutputExport, AFailedExportLeavesNoFileAndKeepsAnOldOne) {
  // Frame 3 fails to decode.
  pic.pictures[0][3].broken = true;
  ASSERT_TRUE(pic.LoadPicture(0, 1));
  const Snapshot before = Snapshot::Of(pic);

  // The decode fails.
  uint32_t frames = 99;
  EXPECT_FALSE(ExportFrame(kFormatBmp, scratch.Path("broken.bmp"), pic, 0, 3, &frames, true));
  EXPECT_EQ(frames, 1u);  // what the failed decode left known
  before.ExpectSame(pic);
  // The encoder refuses: JPG takes no 1-bit frames.
  pic.pictures[1][0].frame = MakeFrame(1, 9, 3);
  EXPECT_FALSE(ExportFrame(kFormatJpeg, scratch.Path("onebit.jpg"), pic, 1, 0, nullptr, true));
  before.ExpectSame(pic);
  EXPECT_TRUE(Listing().empty());

  // A file of that name survives a failed export unchanged and is replaced
  // by a successful one.
  const std::string path = scratch.WriteFile("keep.jpg", "old contents");
  EXPECT_FALSE(ExportFrame(kFormatJpeg, path, pic, 1, 0, nullptr, false));
  EXPECT_EQ(scratch.ReadFile(path), "old contents");
  // The BMP is written although the path ends in .jpg: the format id, not the extension, picks the
  // encoder.
  EXPECT_TRUE(ExportFrame(kFormatBmp, path, pic, 1, 0, nullptr, false));
  EXPECT_EQ(scratch.ReadFile(path).substr(0, 2), "BM");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"keep.jpg"}));

  // A folder that does not exist.
  EXPECT_FALSE(ExportFrame(kFormatBmp, scratch.Path("missing/x.bmp"), pic, 0, 0, nullptr, false));
}

TEST_F(OutputExport, InfoFileNamedAfterTheOutput) {
  pic.pictures[0][4].offsetX = -12;
  pic.pictures[0][4].offsetY = 30;
  pic.pictures[0][4].canvasWidth = 64;
  pic.pictures[0][4].canvasHeight = 48;
  // The info file is the output path plus .info.txt: a fixed header line ending in CRLF, then
  // offset x, offset y, canvas width and canvas height.
  ASSERT_TRUE(ExportFrame(kFormatBmp, scratch.Path("x.bmp"), pic, 0, 4, nullptr, true));
  EXPECT_EQ(scratch.ReadFile(scratch.Path("x.bmp.info.txt")),
            "//x轴偏移、y轴偏移、图像/动画宽、图像/动画高\r\n-12,30,64,48");
  // Replaced by the next export with the flag, left alone without it.
  ASSERT_TRUE(ExportFrame(kFormatBmp, scratch.Path("x.bmp"), pic, 0, 0, nullptr, true));
  EXPECT_EQ(scratch.ReadFile(scratch.Path("x.bmp.info.txt")),
            "//x轴偏移、y轴偏移、图像/动画宽、图像/动画高\r\n0,0,40,30");
  // Without the flag y.png gets no info file, and x.bmp.info.txt keeps frame 0's values.
  ASSERT_TRUE(ExportFrame(kFormatPng, scratch.Path("y.png"), pic, 0, 0, nullptr, false));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"x.bmp", "x.bmp.info.txt", "y.png"}));
  // A canvas the decoder leaves unset defaults to the frame's size.
  ASSERT_TRUE(ExportFrame(kFormatPng, scratch.Path("z.png"), pic, 1, 0, nullptr, true));
  EXPECT_EQ(scratch.ReadFile(scratch.Path("z.png.info.txt")),
            "//x轴偏移、y轴偏移、图像/动画宽、图像/动画高\r\n0,0,5,5");
  EXPECT_EQ(InfoFilePath("a.png"), "a.png.info.txt");
}

TEST_F(OutputExport, ShpExportKeepsTheWordsOfTheFrameItWasReadWith) {
  PictureFrame f;
  f.frame = MakeFrame(16, 4, 3);
  // 80 bytes of SHP header in the frame, its first nine 32-bit words set.
  f.shpHeader.assign(80, 0);
  const uint32_t words[9] = {CImage_Odin_SHP::kMagic, 7, 4, 0, 0x1234, 4, 3, static_cast<uint32_t>(-5), 9};
  for (int i = 0; i < 9; ++i) std::memcpy(&f.shpHeader[4 * i], &words[i], 4);
  pic.pictures[1][0] = f;
  ASSERT_TRUE(ExportFrame(kFormatShp, scratch.Path("s.shp"), pic, 1, 0, nullptr, false));
  const std::string bytes = scratch.ReadFile(scratch.Path("s.shp"));
  ASSERT_GE(bytes.size(), 36u);
  // The file's first 36 bytes are those nine words unchanged, values such as 0x1234 and -5
  // included.
  EXPECT_EQ(std::memcmp(bytes.data(), words, 36), 0);
}

TEST_F(OutputExport, AnimationFrameByFrame) {
  ASSERT_TRUE(pic.LoadPicture(1, 0));
  const Snapshot before = Snapshot::Of(pic);
  const std::string path = scratch.Path("anim.mng");
  // Picture 0 is exported while picture 1 is current.
  ASSERT_TRUE(ExportAnimation(pic, path, 0));
  before.ExpectSame(pic);
  // One call from the LoadPicture above and one per frame of picture 0.
  EXPECT_EQ(pic.loadCalls, 1 + 6);

  auto chunks = outtest::ParseChunks(outtest::ReadBytes(path));
  ASSERT_TRUE(chunks);
  const auto types = outtest::ChunkTypes(*chunks);
  EXPECT_EQ(std::count(types.begin(), types.end(), "FRAM"), 6);
  EXPECT_EQ(outtest::LoadU32be(&(*chunks)[0].data[0]), 40u);  // the decoder's canvas
  EXPECT_EQ(outtest::LoadU32be(&(*chunks)[0].data[4]), 30u);
  // The first chunk's word at 16 is 6, matching the six frames.
  EXPECT_EQ(outtest::LoadU32be(&(*chunks)[0].data[16]), 6u);

  const outtest::IdentifyResult identified = outtest::IdentifyFrames(path);
  // Without identify the rest is skipped.
  if (identified.unavailable) GTEST_SKIP() << "identify cannot be run";
  ASSERT_TRUE(identified.ok) << identified.output;
  EXPECT_EQ(identified.frames.size(), 6u) << identified.output;
}

TEST_F(OutputExport, AnimationDeliveredInOnePass) {
  // deliverAll makes one LoadPicture deliver every frame of the picture.
  pic.deliverAll = true;
  ASSERT_TRUE(pic.LoadPicture(1, 0));
  const Snapshot before = Snapshot::Of(pic);
  const std::string path = scratch.Path("anim.mng");
  ASSERT_TRUE(ExportAnimation(pic, path, 0));
  before.ExpectSame(pic);
  // One call before the export and one for the whole animation.
  EXPECT_EQ(pic.loadCalls, 1 + 1);
  auto chunks = outtest::ParseChunks(outtest::ReadBytes(path));
  ASSERT_TRUE(chunks);
  const auto types = outtest::ChunkTypes(*chunks);
  // Six IHDR chunks, one per frame, and MEND last.
  EXPECT_EQ(std::count(types.begin(), types.end(), "IHDR"), 6);
  EXPECT_EQ(types.back(), "MEND");
}

TEST_F(OutputExport, AnimationFailuresWriteNothing) {
  // Not an animation.
  EXPECT_FALSE(ExportAnimation(pic, scratch.Path("single.mng"), 1));
  EXPECT_FALSE(ExportAnimation(pic, scratch.Path("none.mng"), 5));
  // A frame that fails to decode, frame by frame and in one pass.
  pic.pictures[0][4].broken = true;
  ASSERT_TRUE(pic.LoadPicture(1, 0));
  const Snapshot before = Snapshot::Of(pic);
  // Frame 4 fails to decode, and the state of current picture 1 is put back.
  EXPECT_FALSE(ExportAnimation(pic, scratch.Path("broken.mng"), 0));
  before.ExpectSame(pic);
  pic.deliverAll = true;
  EXPECT_FALSE(ExportAnimation(pic, scratch.Path("broken.mng"), 0));
  before.ExpectSame(pic);
  // A frame the writer refuses: run-length rows are no PNG rows.
  pic.deliverAll = false;
  pic.pictures[0][4].broken = false;
  outtest::TestFrame& rle = pic.pictures[0][4].frame;
  // An 8-bit RLE8 frame whose stored run-length bytes the writer refuses.
  rle = MakeFrame(8, 4, 4);
  rle.header.bmiHeader.biCompression = BI_RLE8;
  rle.header.bmiHeader.biSizeImage = static_cast<uint32_t>(rle.pixels.size());
  EXPECT_FALSE(ExportAnimation(pic, scratch.Path("bad.mng"), 0));
  // No failed animation leaves a file, not even a partial one.
  EXPECT_TRUE(Listing().empty());
}

TEST(OutputExportFormats, TableOfTheFiveFormats) {
  struct Row {
    const char* label;
    int32_t formatId;
    const char* extension;
    uint32_t filterId;
    const char* filter;
  } rows[] = {
      {"0-BMP格式", 0, "bmp", 224, "位图文件(*.bmp)|*.bmp|"},
      {"1-PNG格式", 5, "png", 225, "PNG文件(*.png)|*.png|"},
      {"2-MNG格式", 5, "mng", 226, "MNG文件(*.mng)|*.mng|"},
      {"3-JPG格式", 4, "jpg", 227, "JPG文件(*.jpg)|*.jpg|"},
      {"4-三国群英传SHP格式", 18, "shp", 229, "三国群英传SHP文件(*.shp)|*.shp|"},
  };
  // Rows are looked up by index 0 to kExportFormatCount - 1; -1 and 5 give nullptr.
  for (int i = 0; i < kExportFormatCount; ++i) {
    const ExportFormat* f = GetExportFormat(i);
    ASSERT_TRUE(f != nullptr);
    EXPECT_STREQ(f->label, rows[i].label);
    // PNG and MNG share format id 5; their extensions and filters tell them apart.
    EXPECT_EQ(f->formatId, rows[i].formatId);
    EXPECT_STREQ(f->extension, rows[i].extension);
    EXPECT_EQ(f->filterStringId, rows[i].filterId);
    EXPECT_STREQ(f->filter, rows[i].filter);
    // Every single-frame format has its encoder in the codec table.
    EXPECT_NE(FindEncoder(f->formatId), nullptr) << f->extension;
  }
  EXPECT_EQ(GetExportFormat(-1), nullptr);
  EXPECT_EQ(GetExportFormat(5), nullptr);
}

}  // namespace
}  // namespace zentrova
