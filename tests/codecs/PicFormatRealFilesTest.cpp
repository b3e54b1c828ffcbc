// The single-file sources end to end: real image files, written by Pillow
// into a scratch folder, opened by type id through the creator table and
// decoded by the codec table's own decoders. A case whose decoder is not in
// the table yet, or whose tool is missing, is skipped.
#include <gtest/gtest.h>
#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"

namespace zentrova {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Writes a 4 x 3 picture (rows of 24-bit pixels need no padding, which the
// DDS rules ask for) in each Pillow format into the folder given: a.bmp,
// a.pcx, ... named by the format's usual ending, and x.jpg holding a PNG.
constexpr const char* kWriteImages = R"(
import os, sys
from PIL import Image
folder = sys.argv[1]
im = Image.new('RGB', (4, 3), (200, 40, 10))
im.putpixel((0, 0), (0, 0, 255))
for name, fmt in [('a.bmp', 'BMP'), ('a.pcx', 'PCX'), ('a.tga', 'TGA'), ('a.jpg', 'JPEG'), ('a.png', 'PNG'),
                  ('a.ppm', 'PPM'), ('a.dds', 'DDS'), ('a.tif', 'TIFF'), ('x.jpg', 'PNG')]:
    im.save(os.path.join(folder, name), fmt)
im.convert('P').save(os.path.join(folder, 'a.gif'), 'GIF')
)";

struct RealFileCase {
  const char* name;
  int32_t typeId;
  const char* fileName;  // one of the files written above, or "exif.jpg"
  int32_t decoderId;     // the codec row that must exist for the case to run
  int32_t expectedError;
};

void PrintTo(const RealFileCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<RealFileCase>& param) { return param.param.name; }

class CodecPicFormatRealFile : public ::testing::TestWithParam<RealFileCase> {
 protected:
  // The images are written once for all cases.
  static void SetUpTestSuite() {
    if (!platform::IsRegularFile(kPython)) {
      skipReason_ = new std::string(std::string(kPython) + " (with Pillow) is not installed");
      return;
    }
    scratch_ = new platform::testing::ScratchFolder();
    const auto run = platform::RunProcess({kPython, "-c", kWriteImages, scratch_->root()});
    if (!run || run->exitCode != 0) {
      skipReason_ = new std::string("Pillow could not write the images: " + (run ? run->err : std::string()));
      return;
    }
    // The same JPEG with the Exif marker FF E1 in place of the JFIF FF E0.
    std::string jpeg = scratch_->ReadFile(scratch_->Path("a.jpg"));
    if (jpeg.size() > 4 && static_cast<uint8_t>(jpeg[3]) == 0xE0) {
      jpeg[3] = static_cast<char>(0xE1);
      scratch_->WriteFile("exif.jpg", jpeg);
    }
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
    delete skipReason_;
    skipReason_ = nullptr;
  }

  static platform::testing::ScratchFolder* scratch_;
  static std::string* skipReason_;
};

platform::testing::ScratchFolder* CodecPicFormatRealFile::scratch_ = nullptr;
std::string* CodecPicFormatRealFile::skipReason_ = nullptr;

TEST_P(CodecPicFormatRealFile, OpensByTypeAndDecodes) {
  const RealFileCase& c = GetParam();
  if (FindDecoder(c.decoderId) == nullptr) GTEST_SKIP() << "no decoder registered for format " << c.decoderId;
  if (skipReason_ != nullptr) GTEST_SKIP() << *skipReason_;
  const std::string path = scratch_->Path(c.fileName);
  ASSERT_TRUE(platform::IsRegularFile(path)) << path;

  std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
  ASSERT_NE(pic, nullptr);
  ASSERT_EQ(pic->OpenFile(path.c_str()), 1);
  ASSERT_EQ(pic->Init(nullptr), 1);
  ASSERT_EQ(pic->GetPictureCount(), 1u);
  PixelBuffer pixels = pic->LoadPicture(0, 0);
  if (c.expectedError != kPicOk) {
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(pic->errorCode, c.expectedError);
    return;
  }
  ASSERT_NE(pixels, nullptr) << pic->GetErrorText() << ": " << pic->errorDetail.ToString();
  EXPECT_EQ(pic->errorCode, kPicOk);
  FrameHeader header;
  ASSERT_EQ(pic->GetBitmapInfo(0, 0, header), 1);
  EXPECT_EQ(header.bmiHeader.biWidth, 4);
  EXPECT_EQ(AbsHeight(header.bmiHeader.biHeight), 3);
  EXPECT_TRUE(IsValidHeader(header));
}

INSTANTIATE_TEST_SUITE_P(ByType, CodecPicFormatRealFile,
                         ::testing::Values(RealFileCase{"Bmp", 0, "a.bmp", kFormatBmp, kPicOk},
                                           RealFileCase{"Pcx", 1, "a.pcx", kFormatPcx, kPicOk},
                                           RealFileCase{"Tga", 2, "a.tga", kFormatTga, kPicOk},
                                           RealFileCase{"Jpeg", 3, "a.jpg", kFormatJpeg, kPicOk},
                                           RealFileCase{"ExifJpeg", 3, "exif.jpg", kFormatJpeg, kPicOk},
                                           RealFileCase{"Gif", 4, "a.gif", kFormatGif, kPicOk},
                                           RealFileCase{"Png", 5, "a.png", kFormatPng, kPicOk},
                                           RealFileCase{"Ppm", 8, "a.ppm", kFormatPpm, kPicOk},
                                           RealFileCase{"Dds", 9, "a.dds", kFormatDds, kPicOk},
                                           RealFileCase{"TgaAsType75", 75, "a.tga", kFormatTga, kPicOk},
                                           RealFileCase{"BmpAsType215", 215, "a.bmp", kFormatBmp, kPicOk},
                                           // A PNG named .jpg: the JPEG source fails on it.
                                           RealFileCase{"PngNamedJpgAsJpeg", 3, "x.jpg", kFormatJpeg, kPicUnsupported},
                                           RealFileCase{"TiffFails", 7, "a.tif", kFormatTiff, kPicUnsupported}),
                         CaseName);

// Type 12 decides by content, whatever the name says.
INSTANTIATE_TEST_SUITE_P(DetectedByContent, CodecPicFormatRealFile,
                         ::testing::Values(RealFileCase{"Bmp", 12, "a.bmp", kFormatBmp, kPicOk},
                                           RealFileCase{"Jpeg", 12, "a.jpg", kFormatJpeg, kPicOk},
                                           RealFileCase{"ExifJpeg", 12, "exif.jpg", kFormatJpeg, kPicOk},
                                           RealFileCase{"Gif", 12, "a.gif", kFormatGif, kPicOk},
                                           RealFileCase{"Png", 12, "a.png", kFormatPng, kPicOk},
                                           RealFileCase{"PngNamedJpg", 12, "x.jpg", kFormatPng, kPicOk},
                                           RealFileCase{"Dds", 12, "a.dds", kFormatDds, kPicOk},
                                           // No signature for the detector: not recognised.
                                           RealFileCase{"PcxIsNotRecognised", 12, "a.pcx", kFormatPcx,
                                                        kPicUnsupported}),
                         CaseName);

}  // namespace
}  // namespace zentrova
