// Messages of the picture error codes, shown in the status bar and in the
// import warning box. The texts are the program's own and stay exactly as
// they are.
#include "picture/ErrorTable.h"

#include "picture/CodecTable.h"

namespace zentrova {

namespace {

// Shared by code 44 and by every code outside 0 to 44 that ErrorMessage is given.
constexpr const char* kUnknownError = "未知的错误";
// One text for all eight unpack codes, 9 to 16.
constexpr const char* kUnpackFailed = "解压缩失败";

// Index = code, 0 to 44.
constexpr const char* kMessages[] = {
    nullptr,                                 // 0
    "无法打开文件，请确认文件格式是否正确",  // 1
    "无效的文件名",                          // 2
    "文件名太长",                            // 3
    "找不到支持文件",                        // 4
    "内存不足",                              // 5
    "读取数据失败",                          // 6
    "零字节空白文件",                        // 7
    "图像数据过大（超过20M）",               // 8
    kUnpackFailed,                           // 9
    kUnpackFailed,                           // 10
    kUnpackFailed,                           // 11
    kUnpackFailed,                           // 12
    kUnpackFailed,                           // 13
    kUnpackFailed,                           // 14
    kUnpackFailed,                           // 15
    kUnpackFailed,                           // 16
    "无效的图片格式",                        // 17
    "无效的图片标识",                        // 18
    "缺少调色板",                            // 19
    "非图片或者尚不支持的图片格式",          // 20
    "未知的图片格式",                        // 21
    "MPG文件",                               // 22
    "BINK文件",                              // 23
    "动画文件",                              // 24
    "WAV文件",                               // 25
    "MP3文件",                               // 26
    "WMA文件",                               // 27
    "OGG文件",                               // 28
    "KVS文件",                               // 29
    "音乐文件",                              // 30
    "文本文件",                              // 31
    "这不是图片",                            // 32
    "没有图片",                              // 33
    "这是调色板",                            // 34
    "缺少调色板",                            // 35
    "此格式图片不支持导入",                  // 36
    "导入的BMP图片不能压缩",                 // 37
    "读取导入图片失败",                      // 38
    "导入图片不能含有多帧",                  // 39
    "色深不匹配",                            // 40
    "图像大小不匹配",                        // 41
    "图像大小不匹配",                        // 42
    "不支持导入需四字节对齐的图像",          // 43
    kUnknownError,                           // 44
};

// Ties the table's length to the enum: a code added without a message, or a message without a
// code, stops the build, and this is what lets ErrorMessage index after its range check alone.
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == kPicUnknownError + 1);

}  // namespace

// Code 0 returns the table's null entry, so callers must not print the result for success; a
// negative code or one above 44 gets kUnknownError.
const char* ErrorMessage(int32_t code) {
  if (code < 0 || code > kPicUnknownError) return kUnknownError;
  return kMessages[code];
}

// The ten non-picture ids map by offset. For example, 145 (MP3) gives 22 + (145 - 141) = 26. This
// holds only while ids 141 to 150 and codes 22 to 31 keep the same order and count. Any
// codec-table row, or any other id, gives 20.
int32_t ErrorForMissingDecoder(int32_t formatId) {
  if (formatId >= kFormatMpeg && formatId <= kFormatText) return kPicMpeg + (formatId - kFormatMpeg);
  if (formatId == kFormatUnknown) return kPicUnknownFormat;
  return kPicUnsupported;
}

}  // namespace zentrova
