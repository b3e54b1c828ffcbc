// The import machinery: checking an image against a frame, the pending
// list, and writing imports into the game file.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "picture/GamePic.h"
#include "picture/PictureTestSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::AsBytes;
using test::AsText;
using test::EncodeTestImage;
using test::TestImage;
using test::TestPic;

// compression defaults to 0. Tests pass BI_RLE8 where they need a compressed image.
TestImage Image(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.bitCount = bits;
  image.compression = compression;
  return image;
}

// Only width, height, bit count and compression are set; every other field keeps its default.
FrameHeader HeaderOf(const TestImage& image) {
  FrameHeader h;
  h.bmiHeader.biWidth = image.width;
  h.bmiHeader.biHeight = image.height;
  h.bmiHeader.biBitCount = image.bitCount;
  h.bmiHeader.biCompression = image.compression;
  return h;
}

TEST(PictureImport, CheckImportRulesInOrder) {
  struct Case {
    const char* name;
    int32_t frameWidth;
    int32_t frameHeight;
    uint16_t frameBits;
    TestImage image;
    bool importable;
    bool writable;
    bool anyRowWidth;
    // The codes are checked in a fixed order, and the first failing rule decides. Compression
    // comes first, then importable/writable, then depth, width, height and row width.
    int32_t code;  // 0: accepted
  } cases[] = {
      {"same size and depth", 4, 3, 8, Image(4, 3, 8), true, true, false, 0},
      {"top-down image over bottom-up frame", 4, 3, 8, Image(4, -3, 8), true, true, false, 0},
      {"bottom-up image over top-down frame", 4, -3, 8, Image(4, 3, 8), true, true, false, 0},
      {"run-length compressed", 4, 3, 8, Image(4, 3, 8, BI_RLE8), true, true, false, 37},
      {"compression decides first", 4, 3, 8, Image(4, 3, 24, BI_RLE8), false, true, false, 37},
      {"frame not importable", 4, 3, 8, Image(4, 3, 8), false, true, false, 36},
      {"file opened read-only", 4, 3, 8, Image(4, 3, 8), true, false, false, 36},
      {"24-bit over 8-bit", 4, 3, 8, Image(4, 3, 24), true, true, false, 40},
      {"one pixel wider", 4, 3, 8, Image(5, 3, 8), true, true, false, 41},
      {"one pixel higher", 4, 3, 8, Image(4, 4, 8), true, true, false, 42},
      {"13 wide at 8 bits", 13, 2, 8, Image(13, 2, 8), true, true, false, 43},
      {"13 wide at 8 bits, any row width", 13, 2, 8, Image(13, 2, 8), true, true, true, 0},
      {"13 wide at 24 bits", 13, 2, 24, Image(13, 2, 24), true, true, false, 43},
      {"13 wide at 32 bits", 13, 2, 32, Image(13, 2, 32), true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPic pic;
    pic.supportsImport = true;
    pic.writable = c.writable;
    pic.anyRowWidth = c.anyRowWidth;
    pic.BeginPicture(0, 0, 0);
    pic.bitmapInfo.bmiHeader.biWidth = c.frameWidth;
    pic.bitmapInfo.bmiHeader.biHeight = c.frameHeight;
    pic.bitmapInfo.bmiHeader.biBitCount = c.frameBits;
    pic.frameRecord.importable = c.importable;
    // Sets the code to kPicOk, because the constructed code is an error. Without this, accepted
    // cases could not expect 0.
    pic.Fail(kPicOk);
    ImportEntry entry;
    EXPECT_EQ(pic.CheckImport(HeaderOf(c.image), entry), c.code == 0);
    EXPECT_EQ(pic.errorCode, c.code);
    if (c.code != 0) {
      EXPECT_FALSE(pic.errorDetail.empty());
    }
  }
}

// A game file of two 4 x 3 8-bit top-down frames in the test format, opened
// for writing by a source that imports; frame 0 is current.
class PictureImportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Together with the 2 frames, this makes a file of the header followed by two 12-byte frames.
    // frameBytes below matches 4 x 3 at 8 bits.
    TestImage game = Image(4, -3, 8);
    game.frames = 2;
    original = EncodeTestImage(game);
    gamePath = scratch.WriteFile("game.dat", AsText(original));
    pic.supportsImport = true;
    pic.formatId = kFormatShp;
    pic.frameBytes = 12;
    ASSERT_EQ(pic.OpenFile(gamePath.c_str()), 1);
    ASSERT_TRUE(pic.writable);
    ASSERT_EQ(pic.Init(nullptr), 1);
    // Frame 0 becomes current, and that is the only frame AddImport accepts until another is
    // loaded.
    ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
  }

  std::string WriteImage(const std::string& name, const TestImage& image) {
    return scratch.WriteFile(name, AsText(EncodeTestImage(image)));
  }
  std::vector<uint8_t> GameBytes() const { return AsBytes(scratch.ReadFile(gamePath)); }
  // Each first byte b gives one 4-byte row b, b+1, b+2, b+3; for example, {0xA0} gives A0 A1 A2
  // A3.
  static std::vector<uint8_t> Rows(std::initializer_list<uint8_t> firstBytes) {
    std::vector<uint8_t> rows;
    for (uint8_t b : firstBytes) {
      for (uint8_t k = 0; k < 4; ++k) rows.push_back(static_cast<uint8_t>(b + k));
    }
    return rows;
  }

  ScratchFolder scratch;
  ScopedCodecOverride gameCodec{kFormatShp, test::DecodeTestImage};
  // Registering the test decoder under the BMP id lets .bmp files written by WriteImage decode.
  ScopedCodecOverride imageCodec{kFormatBmp, test::DecodeTestImage};
  TestPic pic;
  std::vector<uint8_t> original;
  std::string gamePath;
};

TEST_F(PictureImportFile, ImportingTwiceKeepsOneEntryWithTheSecondPath) {
  const std::string first = WriteImage("first.bmp", Image(4, 3, 8));
  // The upper-case extension is still recognised, as the expected formatId shows.
  const std::string second = WriteImage("SECOND.BMP", Image(4, -3, 8));
  // The second import for the same picture and frame replaces the path of the first rather than
  // adding a second entry.
  ASSERT_TRUE(pic.AddImport(first.c_str(), 0, 0)) << pic.errorDetail.ToString();
  ASSERT_TRUE(pic.AddImport(second.c_str(), 0, 0)) << pic.errorDetail.ToString();
  ASSERT_EQ(pic.pendingImports.size(), 1u);
  const ImportEntry& entry = pic.pendingImports.front();
  EXPECT_EQ(entry.path, second);
  EXPECT_EQ(entry.picture, 0);
  EXPECT_EQ(entry.frame, 0);
  EXPECT_EQ(entry.formatId, kFormatBmp);
  EXPECT_EQ(entry.size, 12);
  EXPECT_EQ(entry.storedSize, 12);
  EXPECT_EQ(pic.errorCode, kPicOk);
  EXPECT_TRUE(pic.HasPendingImport(0, 0));
  EXPECT_FALSE(pic.HasPendingImport(0, 1));
  // The frame itself is untouched until the imports are applied.
  EXPECT_EQ(GameBytes(), original);
}

TEST_F(PictureImportFile, AddImportRefusals) {
  const std::string good = WriteImage("good.bmp", Image(4, 3, 8));
  const std::string tga = WriteImage("good.tga", Image(4, 3, 8));
  const std::string wide = WriteImage("wide.bmp", Image(8, 3, 8));
  const std::string junk = scratch.WriteFile("junk.bmp", "not an image");
  struct Case {
    const char* name;
    std::string path;
    uint32_t picture;
    int32_t frame;
    // A refusal for a frame that is not current leaves the error code untouched; the other
    // refusals set one.
    int32_t code;  // -1: refused with the code left as it was
  } cases[] = {
      {"another frame", good, 0, 1, -1},
      {"another picture", good, 1, 0, -1},
      {"unknown extension", tga, 0, 0, kPicUnsupported},
      {"missing file", scratch.Path("missing.bmp"), 0, 0, kPicImportReadFailed},
      {"undecodable file", junk, 0, 0, kPicImportReadFailed},
      {"wrong size", wide, 0, 0, kPicImportWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pic.Fail(kPicOk);
    EXPECT_FALSE(pic.AddImport(c.path.c_str(), static_cast<int32_t>(c.picture), c.frame));
    EXPECT_EQ(pic.errorCode, c.code == -1 ? kPicOk : c.code);
    EXPECT_TRUE(pic.pendingImports.empty());
  }
  // Once the file is no longer writable, even a good image is refused.
  pic.writable = false;
  EXPECT_FALSE(pic.AddImport(good.c_str(), 0, 0));
  EXPECT_TRUE(pic.pendingImports.empty());
}

struct TestInfo : ImageInfoBase {
  // Clone copies the derived object, which lets the test confirm the copy below keeps its value.
  std::unique_ptr<ImageInfoBase> Clone() const override { return std::make_unique<TestInfo>(*this); }
  int value = 0;
};

TEST_F(PictureImportFile, ImportKeepsACopyOfTheFramesExtraInformation) {
  auto info = std::make_shared<TestInfo>();
  info->value = 42;
  pic.frameRecord.extra = info;
  const std::string path = WriteImage("a.bmp", Image(4, 3, 8));
  ASSERT_TRUE(pic.AddImport(path.c_str(), 0, 0));
  const auto* copy = dynamic_cast<const TestInfo*>(pic.pendingImports.front().extra.get());
  ASSERT_NE(copy, nullptr);
  // A separate object with the same value shows the pending entry holds a copy, not a share of the
  // frame's information.
  EXPECT_NE(copy, info.get());
  EXPECT_EQ(copy->value, 42);
  pic.RemoveImport(0, 0);
  EXPECT_FALSE(pic.HasPendingImport(0, 0));
  // Removing an entry that is not pending does nothing.
  pic.RemoveImport(0, 0);  // absent: nothing happens
}

TEST_F(PictureImportFile, EightBitFramesReceiveTopDownRowsWhicheverWayTheImageIsStored) {
  // Rows from top to bottom: A0.., B0.., C0...
  TestImage topDown = Image(4, -3, 8);
  topDown.pixels = Rows({0xA0, 0xB0, 0xC0});
  TestImage bottomUp = Image(4, 3, 8);
  bottomUp.pixels = Rows({0xC0, 0xB0, 0xA0});
  for (const TestImage& image : {topDown, bottomUp}) {
    SCOPED_TRACE(image.height < 0 ? "top-down image" : "bottom-up image");
    // The same path is rewritten on each pass. Each pass applies its import and empties the list
    // before the next.
    const std::string path = WriteImage("import.bmp", image);
    ASSERT_TRUE(pic.AddImport(path.c_str(), 0, 0)) << pic.errorDetail.ToString();
    ASSERT_TRUE(pic.ApplyImports()) << pic.errorDetail.ToString();
    EXPECT_TRUE(pic.pendingImports.empty());
    EXPECT_EQ(pic.errorCode, kPicOk);
    std::vector<uint8_t> expected = original;
    const std::vector<uint8_t> rows = Rows({0xA0, 0xB0, 0xC0});
    // Either way the frame receives top-down rows A0.., B0.., C0.. right after the header.
    std::copy(rows.begin(), rows.end(), expected.begin() + test::kTestImageHeader);
    EXPECT_EQ(GameBytes(), expected);
  }
}

TEST_F(PictureImportFile, ImageThatCanNoLongerBeReadStaysPending) {
  TestImage plain = Image(4, 3, 8);
  plain.pixels.assign(12, 0xEE);
  const std::string first = WriteImage("first.bmp", plain);
  ASSERT_TRUE(pic.AddImport(first.c_str(), 0, 0));
  // Makes frame 1 current so a second import can be added for it.
  ASSERT_NE(pic.LoadPicture(0, 1), nullptr);
  const std::string second = WriteImage("second.bmp", Image(4, 3, 8));
  ASSERT_TRUE(pic.AddImport(second.c_str(), 0, 1));
  // Moved away, so that it comes back unchanged (length and modification
  // time) below.
  std::error_code error;
  ASSERT_TRUE(platform::RenameReplace(second, second + ".away", error));

  EXPECT_FALSE(pic.ApplyImports());
  EXPECT_EQ(pic.errorCode, kPicImportReadFailed);
  EXPECT_STREQ(pic.GetErrorText(), "读取导入图片失败");
  // The first entry was written and left the list; the second waits.
  ASSERT_EQ(pic.pendingImports.size(), 1u);
  EXPECT_EQ(pic.pendingImports.front().frame, 1);
  const std::vector<uint8_t> game = GameBytes();
  // Bytes 16 to 27 hold frame 0, now the first image's pixels. Frame 1 beyond them is left as it
  // was.
  EXPECT_EQ(std::vector<uint8_t>(game.begin() + 16, game.begin() + 28), plain.pixels);
  EXPECT_EQ(std::vector<uint8_t>(game.begin() + 28, game.end()),
            std::vector<uint8_t>(original.begin() + 28, original.end()));

  // Once the file is back, the save completes.
  ASSERT_TRUE(platform::RenameReplace(second + ".away", second, error));
  EXPECT_TRUE(pic.ApplyImports());
  EXPECT_TRUE(pic.pendingImports.empty());
}

TEST_F(PictureImportFile, ApplyImportsGuards) {
  // An empty list counts as success.
  EXPECT_TRUE(pic.ApplyImports());  // nothing pending
  const std::string path = WriteImage("a.bmp", Image(4, 3, 8));
  ASSERT_TRUE(pic.AddImport(path.c_str(), 0, 0));

  // When committing fails, the pending entry stays.
  pic.commitImports = false;
  EXPECT_FALSE(pic.ApplyImports());
  EXPECT_EQ(pic.pendingImports.size(), 1u);
  pic.commitImports = true;

  pic.supportsImport = false;
  // Once the source no longer imports, nothing is written and the entry stays pending.
  EXPECT_FALSE(pic.ApplyImports());
  EXPECT_EQ(pic.pendingImports.size(), 1u);
  EXPECT_EQ(GameBytes(), original);
}

TEST_F(PictureImportFile, WriteImportNeverReadsPastTheImagesPixels) {
  // The frame's stored data is 12 bytes; an image of two rows holds 8.
  FrameHeader small;
  small.bmiHeader.biWidth = 4;
  small.bmiHeader.biHeight = 2;
  small.bmiHeader.biBitCount = 8;
  std::vector<uint8_t> pixels(8, 0xEE);
  ImportEntry entry;
  // 8 bytes cannot fill the 12-byte frame, so the write is refused and the file is left unchanged.
  EXPECT_FALSE(pic.WriteImport(pixels.data(), small, entry));
  EXPECT_NE(pic.errorCode, kPicOk);
  EXPECT_EQ(GameBytes(), original);

  small.bmiHeader.biHeight = -3;
  pixels.assign(12, 0xEE);
  // At 4 x 3 the image holds exactly 12 bytes, so the write goes through into bytes 16 to 27.
  ASSERT_TRUE(pic.WriteImport(pixels.data(), small, entry));
  const std::vector<uint8_t> game = GameBytes();
  EXPECT_EQ(std::vector<uint8_t>(game.begin() + 16, game.begin() + 28), pixels);
}

TEST_F(PictureImportFile, LoadImportImageDecodesBottomUpOrReadsRawBytes) {
  TestImage topDown = Image(4, -3, 8);
  topDown.pixels = Rows({0xA0, 0xB0, 0xC0});
  ImportEntry entry;
  entry.path = WriteImage("img.bmp", topDown);
  PixelBuffer pixels;
  FrameHeader header;
  ASSERT_TRUE(pic.LoadImportImage(entry, pixels, header, false));
  // Decoding always yields a bottom-up result, so the height turns positive and the rows come out
  // reversed.
  EXPECT_EQ(header.bmiHeader.biHeight, 3);
  EXPECT_EQ(std::vector<uint8_t>(pixels.get(), pixels.get() + 12), Rows({0xC0, 0xB0, 0xA0}));

  // A source that writes image files byte for byte reads them whole, unless
  // asked to decode.
  pic.rawImport = true;
  const std::vector<uint8_t> file = EncodeTestImage(topDown);
  ASSERT_TRUE(pic.LoadImportImage(entry, pixels, header, false));
  // In raw mode the whole file is read as is, with biSizeImage giving its byte count.
  EXPECT_EQ(header.bmiHeader.biSizeImage, file.size());
  EXPECT_EQ(std::vector<uint8_t>(pixels.get(), pixels.get() + file.size()), file);
  ASSERT_TRUE(pic.LoadImportImage(entry, pixels, header, true));
  EXPECT_EQ(header.bmiHeader.biHeight, 3);

  entry.path = scratch.Path("gone.bmp");
  EXPECT_FALSE(pic.LoadImportImage(entry, pixels, header, false));
  // On failure the pixel buffer is reset to null and the import read error is set.
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(pic.errorCode, kPicImportReadFailed);
}

}  // namespace
}  // namespace zentrova
