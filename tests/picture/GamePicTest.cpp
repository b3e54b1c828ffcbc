// CGamePic: lifecycle, opening, and the per-frame queries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/FileSystem.h"
#include "picture/GamePic.h"
#include "picture/PictureTestSupport.h"
#include "platform/NativeFile.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::AsText;
using test::EncodeTestImage;
using test::TestImage;
using test::TestPic;

// A plain reader that logs the access it was asked for and can refuse
// write access, the way a write-protected file does.
class LoggingReader : public CFileBase {
 public:
  // The log is not owned; the test's vector must outlive the reader.
  LoggingReader(std::vector<uint32_t>* log, bool refuseWrite) : log_(log), refuseWrite_(refuseWrite) {}
  bool Open(const char* path, uint32_t flags) override {
    // Every request is logged, refused ones included, so a read-write attempt followed by a
    // read-only fallback shows up as two entries.
    log_->push_back(flags);
    // Any access other than plain read counts as a write request.
    if (refuseWrite_ && (flags & FSO_ACCESS_MASK) != FSO_READ) {
      Close();
      return false;
    }
    return CFileBase::Open(path, flags);
  }

 private:
  std::vector<uint32_t>* log_;
  bool refuseWrite_;
};

TEST(PictureGamePic, ConstructedState) {
  TestPic pic;
  EXPECT_EQ(pic.errorCode, kPicUnknownError);
  EXPECT_STREQ(pic.GetErrorText(), "未知的错误");
  EXPECT_EQ(pic.pictureCount, 0u);
  EXPECT_EQ(pic.frameCount, 0u);
  EXPECT_EQ(pic.currentPicture, -1);
  EXPECT_EQ(pic.currentFrame, -1);
  EXPECT_EQ(pic.currentEntry, -1);
  // header points at the object's own bitmapInfo, so the two are read through each other.
  EXPECT_EQ(pic.header, &pic.bitmapInfo);
  // 40 is the size of a BITMAPINFOHEADER.
  EXPECT_EQ(pic.bitmapInfo.bmiHeader.biSize, 40u);
  EXPECT_EQ(pic.bitmapInfo.bmiHeader.biPlanes, 1);
  EXPECT_EQ(pic.frameRecord.delay, 100);
  EXPECT_TRUE(pic.frameRecord.importable);
  EXPECT_FALSE(pic.writable);
  // Before any decode nobody has frames to answer for.
  FrameHeader out;
  // With no current picture or frame, queries have nothing to report.
  EXPECT_EQ(pic.GetBitmapInfo(0, 0, out), 0);
  EXPECT_EQ(pic.GetFrameCount(0), 1u);
}

TEST(PictureGamePic, OpenFileRejectsPathsWithoutAFileName) {
  // "name.bmp" is refused as well: the test expects a separator followed by a non-empty name.
  for (const char* path : {"", "name.bmp", "folder/", "C:\\games\\", "/"}) {
    TestPic pic;
    EXPECT_EQ(pic.OpenFile(path), 0) << path;
    EXPECT_EQ(pic.errorCode, kPicBadFileName) << path;
    EXPECT_STREQ(pic.GetErrorText(), "无效的文件名") << path;
    // Even a refusal must leave a detail message, not just the code.
    EXPECT_FALSE(pic.errorDetail.empty());
  }
  TestPic pic;
  EXPECT_EQ(pic.OpenFile(nullptr), 0);
  EXPECT_EQ(pic.errorCode, kPicBadFileName);
}

TEST(PictureGamePic, OpenFileOfAMissingFileFailsWithCode1) {
  ScratchFolder scratch;
  TestPic pic;
  EXPECT_EQ(pic.OpenFile(scratch.Path("missing.raw").c_str()), 0);
  EXPECT_EQ(pic.errorCode, kPicCannotOpen);
  EXPECT_STREQ(pic.GetErrorText(), "无法打开文件，请确认文件格式是否正确");
  // Init after a failed open fails too, and the picture count stays 0.
  EXPECT_EQ(pic.Init(nullptr), 0);
  EXPECT_EQ(pic.pictureCount, 0u);
}

TEST(PictureGamePic, OpenFileWithoutAReaderFailsWithCode5) {
  struct NoReader : TestPic {
    // Leaving CreateReader empty means no reader exists after it runs, which the test expects to
    // be reported as out of memory.
    void CreateReader() override {}
  } pic;
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("a.raw", "x");
  EXPECT_EQ(pic.OpenFile(path.c_str()), 0);
  EXPECT_EQ(pic.errorCode, kPicOutOfMemory);
}

TEST(PictureGamePic, OpenFileSplitsAtTheLastSeparatorOfEitherKind) {
  ScratchFolder scratch;
  scratch.WriteFile("sub/pic.raw", AsText(EncodeTestImage(TestImage{})));
  // A forward slash followed later by a backslash. The split must happen at the backslash, so the
  // folder keeps both separators and its trailing one.
  const std::string mixed = scratch.root() + "/sub\\pic.raw";
  TestPic pic;
  ASSERT_EQ(pic.OpenFile(mixed.c_str()), 1);
  EXPECT_EQ(pic.folder, scratch.root() + "/sub\\");
  EXPECT_EQ(pic.fileName, "pic.raw");
  EXPECT_EQ(pic.errorCode, kPicOk);
  EXPECT_FALSE(pic.writable);  // this source does not write frames back
  ASSERT_EQ(pic.Init(nullptr), 1);
  EXPECT_EQ(pic.GetPictureCount(), 1u);
  EXPECT_EQ(pic.Close(), 1);
  // Close resets the error code to its constructed value and closes the reader.
  EXPECT_EQ(pic.errorCode, kPicUnknownError);
  EXPECT_FALSE(pic.reader->IsOpen());
}

TEST(PictureGamePic, ImportingSourceOpensReadWriteAndForgetsPendingImports) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("pic.raw", AsText(EncodeTestImage(TestImage{})));
  std::vector<uint32_t> flags;
  TestPic pic;
  pic.supportsImport = true;
  pic.makeReader = [&] { return std::make_unique<LoggingReader>(&flags, false); };
  // Queued before opening, so the test can see whether the open clears it.
  pic.pendingImports.push_back(ImportEntry{});
  ASSERT_EQ(pic.OpenFile(path.c_str()), 1);
  // A source that can import asks for read-write access once, and that open succeeds.
  EXPECT_EQ(flags, (std::vector<uint32_t>{FSO_READWRITE}));
  EXPECT_TRUE(pic.writable);
  EXPECT_TRUE(pic.CanImport(0, 0));
  EXPECT_TRUE(pic.pendingImports.empty());

  // A source that cannot import opens read-only and keeps its list alone.
  flags.clear();
  TestPic viewer;
  viewer.makeReader = [&] { return std::make_unique<LoggingReader>(&flags, false); };
  viewer.pendingImports.push_back(ImportEntry{});
  ASSERT_EQ(viewer.OpenFile(path.c_str()), 1);
  EXPECT_EQ(flags, (std::vector<uint32_t>{FSO_READ}));
  EXPECT_FALSE(viewer.writable);
  EXPECT_FALSE(viewer.CanImport(0, 0));
  EXPECT_EQ(viewer.pendingImports.size(), 1u);
}

TEST(PictureGamePic, FileRefusingWriteAccessOpensReadOnlyWithoutImports) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("pic.raw", AsText(EncodeTestImage(TestImage{})));
  std::vector<uint32_t> flags;
  TestPic pic;
  pic.supportsImport = true;
  pic.makeReader = [&] { return std::make_unique<LoggingReader>(&flags, true); };
  ASSERT_EQ(pic.OpenFile(path.c_str()), 1);
  // The refused read-write attempt is followed by a read-only one, and the open still counts as a
  // success with kPicOk.
  EXPECT_EQ(flags, (std::vector<uint32_t>{FSO_READWRITE, FSO_READ}));
  EXPECT_EQ(pic.errorCode, kPicOk);
  EXPECT_FALSE(pic.writable);
  EXPECT_FALSE(pic.CanImport(0, 0));
}

TEST(PictureGamePic, WriteProtectedFileOnDiskOpensReadOnly) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("pic.raw", AsText(EncodeTestImage(TestImage{})));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::error_code error;
  // Probes the file directly: if a read-write open still succeeds, this user ignores file
  // permissions and the check cannot be made here.
  if (platform::NativeFile::Open(path, platform::Access::ReadWrite, platform::Disposition::OpenExisting, error)) {
    GTEST_SKIP() << "permissions are not enforced for this user (the simulated case above covers it)";
  }
  TestPic pic;
  pic.supportsImport = true;
  ASSERT_EQ(pic.OpenFile(path.c_str()), 1);
  EXPECT_FALSE(pic.writable);
  EXPECT_FALSE(pic.CanImport(0, 0));
}

class PictureGamePicDecoded : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's override makes this id decode with the test decoder.
    pic.formatId = kFormatShp;
    TestImage multi;
    multi.frames = 20;
    test::TestEntry first{"first.raw", EncodeTestImage(multi)};
    TestImage wide;
    wide.bitCount = 24;
    test::TestEntry second{"second.raw", EncodeTestImage(wide)};
    // An entry with an empty name, used to show that an empty name still counts as a name.
    test::TestEntry nameless{"", EncodeTestImage(TestImage{})};
    ASSERT_NE(test::OpenTestPackage(pic, {first, second, nameless}), nullptr);
    ASSERT_EQ(pic.GetPictureCount(), 3u);
  }

  ScopedCodecOverride codec{kFormatShp, test::DecodeTestImage};
  TestPic pic;
};

TEST_F(PictureGamePicDecoded, FrameCountIsKnownOnlyAfterADecode) {
  // Before any decode only the default count of 1 is known.
  EXPECT_EQ(pic.GetFrameCount(0), 1u);
  ASSERT_NE(pic.LoadPicture(0, 3), nullptr);
  EXPECT_EQ(pic.GetFrameCount(0), 20u);
  EXPECT_EQ(pic.GetFrameCount(1), 1u);
  EXPECT_EQ(pic.GetFrameCount(0xFFFFFFFF), 1u);
  ASSERT_NE(pic.LoadPicture(1, 0), nullptr);
  // Loading picture 1 replaces the current picture, so picture 0 falls back to 1 as well.
  EXPECT_EQ(pic.GetFrameCount(0), 1u);
  EXPECT_EQ(pic.GetFrameCount(1), 1u);
}

TEST_F(PictureGamePicDecoded, QueriesAnswerOnlyForTheCurrentFrame) {
  ASSERT_NE(pic.LoadPicture(0, 2), nullptr);
  struct Pair {
    uint32_t picture;
    int32_t frame;
  } others[] = {{0, 0}, {0, 3}, {1, 2}, {0, -1}, {0xFFFFFFFF, 2}};
  for (const Pair& p : others) {
    FrameHeader out;
    // The 0xAB fill makes any write into out detectable by the memcmp below.
    std::memset(static_cast<void*>(&out), 0xAB, sizeof out);
    FrameHeader untouched = out;
    int32_t width = -7;
    int32_t height = -7;
    EXPECT_EQ(pic.GetBitmapInfo(p.picture, p.frame, out), 0);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    EXPECT_EQ(pic.GetFrameWidth(p.picture, p.frame, width), 0);
    EXPECT_EQ(pic.GetFrameHeight(p.picture, p.frame, height), 0);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
  }
  int32_t width = 0;
  int32_t height = 0;
  EXPECT_EQ(pic.GetFrameWidth(0, 2, width), 1);
  EXPECT_EQ(pic.GetFrameHeight(0, 2, height), 1);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 3);
}

TEST_F(PictureGamePicDecoded, BitmapInfoCopiesThePaletteUpToEightBitsOnly) {
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
  FrameHeader out;
  std::memset(static_cast<void*>(&out), 0xAB, sizeof out);
  ASSERT_EQ(pic.GetBitmapInfo(0, 0, out), 1);
  EXPECT_EQ(std::memcmp(&out, &pic.bitmapInfo, sizeof out), 0);  // all 1,064 bytes

  // Picture 1 is the 24-bit entry, so only the 40-byte header is copied and the colour table is
  // left alone.
  ASSERT_NE(pic.LoadPicture(1, 0), nullptr);
  std::memset(static_cast<void*>(&out), 0xAB, sizeof out);
  ASSERT_EQ(pic.GetBitmapInfo(1, 0, out), 1);
  EXPECT_EQ(std::memcmp(&out.bmiHeader, &pic.bitmapInfo.bmiHeader, 40), 0);
  for (const RGBQUAD& q : out.bmiColors) {
    ASSERT_EQ(q.rgbBlue, 0xAB);  // only the 40-byte header was written
    ASSERT_EQ(q.rgbReserved, 0xAB);
  }

  // A bit-field frame keeps its three masks, and nothing past them.
  pic.bitmapInfo.bmiHeader.biCompression = BI_BITFIELDS;
  pic.bitmapInfo.SetMasks(0xFF0000, 0xFF00, 0xFF);
  std::memset(static_cast<void*>(&out), 0xAB, sizeof out);
  ASSERT_EQ(pic.GetBitmapInfo(1, 0, out), 1);
  EXPECT_EQ(out.Mask(0), 0xFF0000u);
  EXPECT_EQ(out.Mask(2), 0xFFu);
  EXPECT_EQ(out.bmiColors[3].rgbBlue, 0xAB);
}

TEST_F(PictureGamePicDecoded, PictureNamesComeFromTheReader) {
  std::string name = "unchanged";
  // The frame argument does not affect the name.
  EXPECT_EQ(pic.GetPictureName(1, 5, name), 1);
  EXPECT_EQ(name, "second.raw");
  EXPECT_EQ(pic.GetPictureName(2, 0, name), 1);
  EXPECT_EQ(name, "");
  name = "unchanged";
  // Index 3 is past the three entries, so the call fails and name stays as it was.
  EXPECT_EQ(pic.GetPictureName(3, 0, name), 0);
  // The names only hold while pictures are the reader's entries.
  pic.pictureCount = 2;
  EXPECT_EQ(pic.GetPictureName(0, 0, name), 0);
  EXPECT_EQ(name, "unchanged");
  TestPic empty;
  // A pic with no reader has no names to give.
  EXPECT_EQ(empty.GetPictureName(0, 0, name), 0);
}

TEST_F(PictureGamePicDecoded, FrameDataLiesInTheReadersEntry) {
  CGamePic& base = pic;
  // The base rule, without the test source's own frame offsets.
  EXPECT_EQ(base.CGamePic::GetFrameDataOffset(1, 0), pic.reader->EntryOffset(1));
  EXPECT_EQ(base.CGamePic::GetFrameDataSize(1, 0), pic.reader->EntrySize(1));
  // An index beyond the entries gives 0 for both offset and size.
  EXPECT_EQ(base.CGamePic::GetFrameDataOffset(3, 0), 0u);
  EXPECT_EQ(base.CGamePic::GetFrameDataSize(3, 0), 0u);
  EXPECT_EQ(pic.GetReader(), pic.reader.get());
}

TEST_F(PictureGamePicDecoded, LoadPictureAltTakesTheSamePath) {
  PixelBuffer pixels = pic.LoadPictureAlt(0, 1);
  ASSERT_NE(pixels, nullptr);
  // The alternate loader also records the frame it decoded as current.
  EXPECT_EQ(pic.currentFrame, 1);
  EXPECT_EQ(pixels[0], 64);  // first byte of frame 1
}

TEST(PictureGamePic, BeginPictureResetsThePerPictureRecordOnly) {
  TestPic pic;
  static const RGBQUAD palette[256] = {};
  pic.frameRecord.delay = 5;
  pic.frameRecord.offsetX = 3;
  pic.frameRecord.canvasWidth = 9;
  pic.frameRecord.extra = std::make_shared<ImageInfoBase>();
  pic.frameRecord.importable = false;
  pic.frameRecord.headerOnly = true;
  // headerOnly and externalPalette are the only fields set here that BeginPicture is expected to
  // leave as they are.
  pic.frameRecord.externalPalette = palette;
  pic.frameCount = 7;
  pic.BeginPicture(4, 2, 9);
  EXPECT_EQ(pic.currentPicture, 4);
  EXPECT_EQ(pic.currentFrame, 2);
  EXPECT_EQ(pic.currentEntry, 9);
  // frameCount drops back to the default of 1 until a decode reports a real count.
  EXPECT_EQ(pic.frameCount, 1u);
  EXPECT_EQ(pic.frameRecord.delay, 100);
  EXPECT_EQ(pic.frameRecord.offsetX, 0);
  EXPECT_EQ(pic.frameRecord.canvasWidth, 0);
  EXPECT_EQ(pic.frameRecord.extra, nullptr);
  EXPECT_TRUE(pic.frameRecord.importable);
  EXPECT_TRUE(pic.frameRecord.headerOnly);
  EXPECT_EQ(pic.frameRecord.externalPalette, palette);
}

TEST(PictureGamePic, SetFrameSizeKeepsDepthAndPalette) {
  TestPic pic;
  pic.bitmapInfo.bmiHeader.biBitCount = 8;
  pic.bitmapInfo.bmiHeader.biCompression = BI_RLE8;
  pic.bitmapInfo.bmiHeader.biClrUsed = 3;
  pic.bitmapInfo.bmiColors[7].rgbRed = 99;
  // Bit depth and palette survive, while compression and colours-used are reset. The image size is
  // 13 bytes padded to 16 per row, times 5 rows, which gives 80.
  pic.SetFrameSize(13, -5);
  const BITMAPINFOHEADER& h = pic.bitmapInfo.bmiHeader;
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biWidth, 13);
  EXPECT_EQ(h.biHeight, -5);
  EXPECT_EQ(h.biSizeImage, 16u * 5);
  EXPECT_EQ(pic.bitmapInfo.bmiColors[7].rgbRed, 99);
  EXPECT_EQ(pic.frameRecord.canvasWidth, 13);
  EXPECT_EQ(pic.frameRecord.canvasHeight, 5);
  EXPECT_EQ(pic.errorCode, kPicOk);

  // A frame placed on a canvas does not define the canvas.
  TestPic placed;
  // A vertical offset marks the frame as placed on a larger canvas, so the canvas is left at 0.
  placed.frameRecord.offsetY = 4;
  placed.SetFrameSize(8, 8);
  EXPECT_EQ(placed.frameRecord.canvasWidth, 0);
  // Nor does a canvas already set change.
  TestPic preset;
  preset.frameRecord.canvasWidth = 100;
  preset.SetFrameSize(8, 8);
  EXPECT_EQ(preset.frameRecord.canvasWidth, 100);
  // Only the unset canvas height is filled in.
  EXPECT_EQ(preset.frameRecord.canvasHeight, 8);
}

TEST(PictureGamePic, PictureStateRestoresTheCurrentFrame) {
  TestPic pic;
  pic.BeginPicture(2, 1, 5);
  pic.frameCount = 4;
  pic.bitmapInfo.bmiHeader.biWidth = 33;
  pic.bitmapInfo.bmiColors[1].rgbGreen = 7;
  pic.frameRecord.delay = 40;
  pic.frameRecord.extra = std::make_shared<ImageInfoBase>();
  // Sets the code to kPicOk, so the restore can be told apart from the kPicBadData set below.
  pic.Fail(kPicOk);
  const PictureState saved = PictureState::Save(pic);

  pic.BeginPicture(9, 9, 9);
  pic.frameCount = 1;
  // Clears the header so the width and colour checks can only pass if the restore brings them
  // back.
  ResetHeader(pic.bitmapInfo);
  pic.Fail(kPicBadData);
  saved.Restore(pic);

  EXPECT_EQ(pic.currentPicture, 2);
  EXPECT_EQ(pic.currentFrame, 1);
  EXPECT_EQ(pic.currentEntry, 5);
  EXPECT_EQ(pic.frameCount, 4u);
  EXPECT_EQ(pic.errorCode, kPicOk);
  EXPECT_EQ(pic.bitmapInfo.bmiHeader.biWidth, 33);
  EXPECT_EQ(pic.bitmapInfo.bmiColors[1].rgbGreen, 7);
  EXPECT_EQ(pic.frameRecord.delay, 40);
  // The restored record holds the same object as the saved state.
  EXPECT_EQ(pic.frameRecord.extra, saved.record.extra);  // shared, not copied
}

TEST(PictureGamePic, BaseAnswersOfTheVirtualInterface) {
  TestPic pic;
  CGamePic& base = pic;
  ImportEntry entry;
  RGBQUAD palette[256];
  EXPECT_EQ(base.LoadPalette(0), 1);
  EXPECT_FALSE(base.GetExternalPalette(0, palette));
  EXPECT_FALSE(base.CGamePic::SupportsImport());
  // Equal depths are compatible; 8 and 24 are not.
  EXPECT_TRUE(base.IsDepthCompatible(8, 8, entry));
  EXPECT_FALSE(base.IsDepthCompatible(8, 24, entry));
  EXPECT_TRUE(base.RequiresSameSize(0, 0));
  EXPECT_FALSE(base.CGamePic::AcceptsAnyRowWidth(0, 0));
  EXPECT_FALSE(base.CGamePic::ImportsRawFile(entry));
  EXPECT_TRUE(base.CompleteImportEntry(entry, pic.bitmapInfo));
  EXPECT_FALSE(base.CGamePic::CommitImports());
  EXPECT_FALSE(base.IsAnimation(0));
  EXPECT_FALSE(base.DeliversAllFrames(0));
  EXPECT_EQ(base.CGamePic::GetFrameDataOffset(0, 0), 0u);  // no reader yet
  EXPECT_EQ(base.CGamePic::GetFrameDataSize(0, 0), 0u);
  pic.supportsImport = true;
  EXPECT_FALSE(pic.CanImport(0, 0));  // not opened for writing
  pic.writable = true;
  EXPECT_TRUE(pic.CanImport(0, 0));
}

}  // namespace
}  // namespace zentrova
