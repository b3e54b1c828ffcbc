// Command ids of the main window: the menu items, toolbar buttons and
// shortcut keys all name their command by one of these numbers. Game items
// of the "打开" menu use the command ids of the game table instead.
#pragma once

namespace zentrova::app::cmd {

// File
inline constexpr int kCloseGame = 10000;         // "关闭(&C)"
inline constexpr int kChangeGameFolder = 15211;  // "更改游戏路径..."
inline constexpr int kExit = 57665;              // "退出(&X)"
inline constexpr int kOpenFile = 10610;          // "打开文件..." (content detection)
inline constexpr int kOpenFolder = 10611;        // "打开文件夹..." (auto-detecting scan)

// Game-table rows of the "PicFormats" popup.
inline constexpr int kFormatAllDetect = 15053;  // "All(自动探测)", type 12
inline constexpr int kFormatAllByExtension = 15055;

// Browse: pictures
inline constexpr int kFirstPicture = 10001;
inline constexpr int kLastPicture = 10002;
inline constexpr int kNextPicture = 10003;
inline constexpr int kPrevPicture = 10004;
inline constexpr int kNext10Pictures = 10005;
inline constexpr int kNext100Pictures = 10006;
inline constexpr int kPrev10Pictures = 10007;
inline constexpr int kPrev100Pictures = 10008;
inline constexpr int kGotoPicture = 10040;
// Browse: frames
inline constexpr int kFirstFrame = 10020;
inline constexpr int kLastFrame = 10021;
inline constexpr int kNextFrame = 10022;
inline constexpr int kPrevFrame = 10023;
inline constexpr int kNext10Frames = 10024;
inline constexpr int kPrev10Frames = 10025;
inline constexpr int kNext100Frames = 10026;
inline constexpr int kPrev100Frames = 10027;
inline constexpr int kGotoFrame = 10041;

// Search
inline constexpr int kFind = 57636;
inline constexpr int kFindNext = 10045;

// Import
inline constexpr int kImport = 10050;
inline constexpr int kSaveImports = 10051;
inline constexpr int kRestoreImport = 10052;

// Export
inline constexpr int kExportFrame = 10100;
inline constexpr int kExportPicture = 10101;
inline constexpr int kExportAll = 10102;
inline constexpr int kExportAdvanced = 15097;
inline constexpr int kExportMulti = 15145;

// Addon
inline constexpr int kUnpack = 10200;
inline constexpr int kPackageDialog = 10201;
inline constexpr int kUnpackMulti = 15216;
inline constexpr int kJoinImages = 15100;  // no handler: always disabled
inline constexpr int kSplitImage = 15101;  // no handler: always disabled

// View
inline constexpr int kToggleToolbars = 59392;
inline constexpr int kToggleStatusBar = 59393;
inline constexpr int kPropertyWindow = 10500;  // no handler: always disabled
inline constexpr int kZoomIn = 10601;
inline constexpr int kZoomOut = 10602;
inline constexpr int kZoomActual = 10603;
inline constexpr int kZoomFit = 10604;
inline constexpr int kCheckerboard = 10605;

// Options and help
inline constexpr int kShortcutKeys = 15121;
inline constexpr int kOptions = 15209;
inline constexpr int kAbout = 57664;

// The value of grouping items in the file tree and of "no open file".
inline constexpr unsigned kNoType = 319;

}  // namespace zentrova::app::cmd
