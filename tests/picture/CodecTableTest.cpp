// The codec table, the error table and the extension rule.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "picture/ErrorTable.h"
#include "picture/FormatId.h"

namespace zentrova {
namespace {

// Strictly increasing ids are also unique, and 141 rows running from 0 to 140 mean every id in
// that range has a row. FindCodec must return the address of the row inside the table itself.
TEST(PictureCodecTable, RowsAreSortedUniqueAndCoverEveryPictureId) {
  int32_t count = 0;
  const CodecRow* rows = CodecRows(count);
  ASSERT_EQ(count, 141);
  std::set<int32_t> ids;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      EXPECT_LT(rows[i - 1].formatId, rows[i].formatId);
    }
    // A row has a name exactly when it has a decoder or an encoder.
    EXPECT_EQ(rows[i].name != nullptr, rows[i].decoder != nullptr || rows[i].encoder != nullptr);
    ids.insert(rows[i].formatId);
    EXPECT_EQ(FindCodec(rows[i].formatId), &rows[i]);
  }
  EXPECT_EQ(ids.size(), 141u);
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 140);
}

TEST(PictureCodecTable, NonPictureAndUnknownIdsHaveNoRow) {
  // Negative ids and ids from 141 up are outside the table, so all three lookups return null.
  for (int32_t id : {-1, 141, 145, 150, 151, 152, 1000}) {
    EXPECT_EQ(FindCodec(id), nullptr) << id;
    EXPECT_EQ(FindDecoder(id), nullptr) << id;
    EXPECT_EQ(FindEncoder(id), nullptr) << id;
  }
}

TEST(PictureCodecTable, RecognisedButUnreadableFormatsFailWithAReason) {
  uint8_t bytes[16] = {};
  // These formats have decoders that recognise the data but cannot read it. Each returns 0, sets
  // the frame count to 1, allocates no pixels and leaves a failure reason.
  for (int32_t id : {kFormatMng, kFormatTiff, kFormatAlwaysFails}) {
    DecoderFn decoder = FindDecoder(id);
    ASSERT_NE(decoder, nullptr) << id;
    CReadOnlyMemoryFile source(bytes, sizeof bytes, false);
    DecodedPixels pixels;
    FrameHeader header;
    // Preset to 7 so the check below proves the decoder wrote 1.
    uint32_t frames = 7;
    ClearFailure();
    EXPECT_EQ(decoder(source, 0, sizeof bytes, pixels, header, 0, &frames, nullptr), 0) << id;
    EXPECT_EQ(frames, 1u) << id;
    EXPECT_EQ(pixels.buffer, nullptr);
    EXPECT_FALSE(LastFailure().empty()) << id;
  }
}

// Fake codecs; the tests compare only their addresses.
int FakeDecoder(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t, uint32_t*, FrameRecord*) {
  return 0;
}
int FakeEncoder(CAbstractFile&, uint64_t, uint8_t*, FrameHeader&, const ImageInfoBase*) { return 1; }

TEST(PictureCodecTable, ScopedOverrideReplacesAndRestores) {
  const DecoderFn mngBefore = FindDecoder(kFormatMng);
  {
    ScopedCodecOverride over(kFormatMng, FakeDecoder, FakeEncoder);
    EXPECT_EQ(FindDecoder(kFormatMng), &FakeDecoder);
    EXPECT_EQ(FindEncoder(kFormatMng), &FakeEncoder);
    {
      // A nested override with no encoder argument sets the decoder to null. Leaving the nested
      // scope restores the outer override, not the table entry.
      ScopedCodecOverride nested(kFormatMng, nullptr);
      EXPECT_EQ(FindDecoder(kFormatMng), nullptr);
    }
    EXPECT_EQ(FindDecoder(kFormatMng), &FakeDecoder);
  }
  EXPECT_EQ(FindDecoder(kFormatMng), mngBefore);
  // The table itself has no MNG encoder.
  EXPECT_EQ(FindEncoder(kFormatMng), nullptr);
  {
    // Overriding an id that has no row changes nothing.
    ScopedCodecOverride noRow(kFormatUnknown, FakeDecoder);
    EXPECT_EQ(FindDecoder(kFormatUnknown), nullptr);
  }
}

TEST(PictureErrorTable, MessagesAreTheProgramsOwnTexts) {
  struct Case {
    int32_t code;
    const char* message;
  } cases[] = {
      {1, "无法打开文件，请确认文件格式是否正确"},
      {2, "无效的文件名"},
      {5, "内存不足"},
      {6, "读取数据失败"},
      {7, "零字节空白文件"},
      {8, "图像数据过大（超过20M）"},
      {9, "解压缩失败"},
      {16, "解压缩失败"},
      {17, "无效的图片格式"},
      {19, "缺少调色板"},
      {20, "非图片或者尚不支持的图片格式"},
      {21, "未知的图片格式"},
      {22, "MPG文件"},
      {23, "BINK文件"},
      {31, "文本文件"},
      {33, "没有图片"},
      {35, "缺少调色板"},
      {36, "此格式图片不支持导入"},
      {37, "导入的BMP图片不能压缩"},
      {38, "读取导入图片失败"},
      {40, "色深不匹配"},
      {41, "图像大小不匹配"},
      {42, "图像大小不匹配"},
      {43, "不支持导入需四字节对齐的图像"},
      {44, "未知的错误"},
      {45, "未知的错误"},
      {-1, "未知的错误"},
      {1000, "未知的错误"},
  };
  // Code 0 has no message.
  EXPECT_EQ(ErrorMessage(0), nullptr);
  for (const Case& c : cases) {
    ASSERT_NE(ErrorMessage(c.code), nullptr) << c.code;
    EXPECT_STREQ(ErrorMessage(c.code), c.message) << c.code;
  }
  // Every code from 1 to 44 has a message; 45 and out-of-range codes share the text of 44.
  for (int32_t code = 1; code <= 44; ++code) EXPECT_NE(ErrorMessage(code), nullptr) << code;
}

TEST(PictureErrorTable, MissingDecoderCodeNamesTheKind) {
  // Missing-decoder ids 141 to 150 map in order to codes 22 to 31, so 141 gives 22 and 150 gives
  // 31. Id 151 gives 21, and any other id gives 20.
  for (int32_t id = 141; id <= 150; ++id) EXPECT_EQ(ErrorForMissingDecoder(id), id - 141 + 22) << id;
  EXPECT_EQ(ErrorForMissingDecoder(151), 21);
  for (int32_t id : {-1, 0, 12, 140, 152}) EXPECT_EQ(ErrorForMissingDecoder(id), 20) << id;
}

TEST(PictureFormatId, ExtensionRule) {
  struct Case {
    const char* name;
    int32_t id;
  } cases[] = {
      {"a.bmp", 0},    {"A.BMP", 0},   {"dir/x.Png", 5}, {"x.jpg", 4}, {"C:\\pics\\x.GIF", 3}, {"unit.shp", 18},
      {"x.jpeg", 151}, {"x.tga", 151}, {"bmp", 151},     {"", 151},    {"x.bmp.txt", 151},     {"x.bm", 151},
  };
  // Only the last extension counts, compared without regard to case and after any folder part in
  // either slash style. Anything unrecognised, including a name with no extension, gives 151.
  for (const Case& c : cases) EXPECT_EQ(FormatIdFromExtension(c.name), c.id) << c.name;
}

}  // namespace
}  // namespace zentrova
