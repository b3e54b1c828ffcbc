// The two export operations every export command rests on: one frame into
// one image file (with an optional info file next to it), and all frames
// of one picture into one MNG movie. Also the table of export formats the
// user chooses from.
#pragma once

#include <cstdint>
#include <string>

#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CGamePic;

// One of the five export formats (setting OutputType, index 0 to 4).
struct ExportFormat {
  const char* label;        // text in the options list
  int32_t formatId;         // codec-table row whose encoder writes a single frame
  const char* extension;    // without the dot
  uint32_t filterStringId;  // save-dialog filter string
  const char* filter;       // that string: description|pattern|
};

inline constexpr int kExportFormatCount = 5;
inline constexpr int kExportBmp = 0;
inline constexpr int kExportPng = 1;
inline constexpr int kExportMng = 2;  // single frames are written as PNG
inline constexpr int kExportJpg = 3;
inline constexpr int kExportShp = 4;

// The format of an index, or null outside 0 to 4.
const ExportFormat* GetExportFormat(int index);

// Strings of the export commands.
inline constexpr const char* kGifFilter = "GIF文件(*.gif)|*.gif|";    // string 228, unused by exports
inline constexpr const char* kAllFilesFilter = "所有文件(*.*)|*.*|";  // string 230, unused by exports
inline constexpr const char* kMngFormatNote = "注：mng导出格式仅适用于带alpha通道的图片";
inline constexpr const char* kExportCaption = "导出";      // string 214
inline constexpr const char* kExportFailed = "导出失败!";  // string 217

// Writes frame `frame` of picture `picture` with the encoder of `formatId`
// into a file at `outputPath`, replacing an existing one.
//  - Fails without creating anything when the picture index is not below
//    the picture count, the format id is 151 (unknown) or its codec row has
//    no encoder.
//  - The file is created with DefaultFileSystem().OpenFile(FSO_CREATE |
//    FSO_WRITE) as a new sibling of the target and renamed over it once the
//    frame is written, so a failed export leaves no file of its own and
//    never destroys an existing file of that name; the staged file of a
//    failed export is deleted again.
//  - *frameCount (when given) receives the picture's frame count as known
//    after the decode, or 0 when the call fails before decoding.
//  - With writeInfo, after a successful write the info file
//    (InfoFilePath) is written; its own failure is ignored.
//  - The source's current frame (header, frame record, frame count,
//    current picture/frame/entry, error code) is the same afterwards.
bool ExportFrame(int32_t formatId, const std::string& outputPath, CGamePic& pic, uint32_t picture, int32_t frame,
                 uint32_t* frameCount, bool writeInfo);

// Decodes the frame and encodes it with the encoder of `formatId` into
// memory, the way ExportFrame does before it writes the file: true when
// ExportFrame would write it (the file itself aside). `header` (when
// given) receives the decoded frame's header, *frameCount (when given) the
// picture's frame count as known after the decode. A failure's reason is
// recorded (ReportFailure). The source's current frame is the same
// afterwards.
bool CheckFrameExport(int32_t formatId, CGamePic& pic, uint32_t picture, int32_t frame, FrameHeader* header,
                      uint32_t* frameCount);

// Writes every frame of an animated picture into one MNG movie at
// `outputPath`. Fails for a picture index out of range, a picture that is
// not an animation, or any frame that cannot be decoded or added (then no
// file is left behind). Sources that decode all frames in one pass deliver
// them through the frame sink of the frame record. The source's current
// frame is the same afterwards.
bool ExportAnimation(CGamePic& pic, const std::string& outputPath, uint32_t picture);

// The info file of an output file: its path with ".info.txt" appended
// (a.png -> a.png.info.txt).
std::string InfoFilePath(const std::string& outputPath);
// Its text: the comment line, CR LF, then "offsetX,offsetY,canvasWidth,
// canvasHeight" without a line end. UTF-8, the system's text encoding here.
std::string InfoFileText(const FrameRecord& record);
// Creates or replaces the info file; false when it cannot be written.
bool WriteInfoFile(const std::string& outputPath, const FrameRecord& record);

}  // namespace zentrova
