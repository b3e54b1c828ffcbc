// Raw pictures over a support table: rows at the stride, sizes from the
// table for any picture, and the records that do not fit the file.
#include "formats/common/RawPic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "file/MemoryFile.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

// The base with nothing of its own but the table.
class TestRawPic8 : public CRawPic8 {
 public:
  int Init(CAbstractFile* supportFile) override {
    if (errorCode != kPicOk || !ReadRecordTable(supportFile)) return 0;
    header->bmiHeader.biBitCount = 8;
    return 1;
  }
};

struct Fixture {
  zt::MemoryFileSystem files;
  TestRawPic8 pic;
  int init = 0;

  Fixture(const Bytes& data, const Bytes& table, bool withTable = true) {
    files.Add("/game/pics.dat", data);
    pic.CreateReader();
    pic.reader->fileSystem = &files;
    EXPECT_EQ(pic.OpenFile("/game/pics.dat"), 1);
    CReadOnlyMemoryFile support(table.data(), static_cast<uint32_t>(table.size()), false);
    init = pic.Init(withTable ? &support : nullptr);
  }
};

const Bytes kData = zt::RandomBytes(1000, 3);

TEST(RawPic, PicturesAreTheTableRecordsAtTheFrameStride) {
  // A trailing partial record is not a picture.
  Bytes table = testkit::WriteRawPicTable({{10, 5, 3}, {100, 8, 2}, {0, 1, 1}});
  table.insert(table.end(), {1, 2, 3});
  Fixture f(kData, table);
  ASSERT_EQ(f.init, 1);
  ASSERT_EQ(f.pic.GetPictureCount(), 3u);
  int32_t width = 0;
  int32_t height = 0;
  // The sizes come from the table, for any picture.
  ASSERT_EQ(f.pic.GetFrameWidth(1, 0, width), 1);
  ASSERT_EQ(f.pic.GetFrameHeight(1, 0, height), 1);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, -2);
  EXPECT_EQ(f.pic.GetFrameWidth(1, 1, width), 0);
  EXPECT_EQ(f.pic.GetFrameWidth(3, 0, width), 0);
  EXPECT_EQ(f.pic.GetFrameDataOffset(1, 0), 100u);
  EXPECT_EQ(f.pic.GetFrameDataSize(1, 0), 16u);

  PixelBuffer pixels = f.pic.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << f.pic.errorDetail.ToString();
  EXPECT_EQ(f.pic.header->bmiHeader.biWidth, 5);
  EXPECT_EQ(f.pic.header->bmiHeader.biHeight, -3);
  EXPECT_EQ(f.pic.header->bmiHeader.biBitCount, 8);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels[8 * y + x], kData[10 + 5 * y + x]) << x << ", " << y;
    for (int x = 5; x < 8; ++x) EXPECT_EQ(pixels[8 * y + x], 0) << "padding";
  }
  pixels = f.pic.LoadPicture(1, 0);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(pixels.get(), pixels.get() + 16), Bytes(kData.begin() + 100, kData.begin() + 116));
  EXPECT_EQ(f.pic.LoadPicture(1, 1), nullptr);
  EXPECT_EQ(f.pic.LoadPicture(3, 0), nullptr);
}

TEST(RawPic, RecordsThatDoNotFitTheFileFailWith17) {
  const std::vector<testkit::RawPicRecordSpec> records = {
      {0, 0, 5},           // no width
      {0, 0x80000000, 5},  // a width that is not positive
      {0, 5, 0},           // no height
      {996, 5, 1},         // runs one byte past the end
      {0xFFFFFFFF, 1, 1},  // starts past the end
      {0, 0x10001, 1},     // wider than a frame may be
      {0, 1, 0xFFFFFFFF},  // taller than a frame may be
      {0, 1000, 1000},     // a million bytes from a 1,000-byte file
      {1000, 1, 1},        // starts at the end
  };
  Fixture f(kData, testkit::WriteRawPicTable(records));
  ASSERT_EQ(f.init, 1);
  for (uint32_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.pic.LoadPicture(i, 0), nullptr);
    EXPECT_EQ(f.pic.errorCode, kPicBadData);
    EXPECT_FALSE(f.pic.errorDetail.empty());
  }
}

TEST(RawPic, WithoutATableNothingOpens) {
  Fixture f(kData, {}, false);
  EXPECT_EQ(f.init, 0);
  EXPECT_EQ(f.pic.errorCode, kPicNoSupportFile);
  Fixture empty(kData, {});
  EXPECT_EQ(empty.init, 1);
  EXPECT_EQ(empty.pic.GetPictureCount(), 0u);
}

}  // namespace
}  // namespace zentrova
