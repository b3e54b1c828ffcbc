// Format ids: every id the codec table, the content detection and the
// picture sources speak of is named here, once.
//
// Ids 0 to 140 are rows of the codec table (registry/CodecTable.cpp); ids
// 141 to 150 name non-picture kinds (video, sound, text) and 151 means
// unknown; they have no rows.
//
// Also here: the extension rule, which format id an image file that the
// user imports is read with.
#pragma once

#include <cstdint>
#include <string_view>

namespace zentrova {

inline constexpr int32_t kFormatBmp = 0;
inline constexpr int32_t kFormatPcx = 1;
inline constexpr int32_t kFormatTga = 2;
inline constexpr int32_t kFormatGif = 3;
inline constexpr int32_t kFormatJpeg = 4;
inline constexpr int32_t kFormatPng = 5;
inline constexpr int32_t kFormatMng = 6;
inline constexpr int32_t kFormatTiff = 7;
inline constexpr int32_t kFormatPpm = 8;
inline constexpr int32_t kFormatDds = 9;
inline constexpr int32_t kFormatDib = 10;
inline constexpr int32_t kFormatMkfSprite = 11;  // RLE sprite of the DOS game's MKF archives
inline constexpr int32_t kFormatSgp = 14;        // SGP sprite, run-coded 5-6-5 rows
inline constexpr int32_t kFormatShp = 18;        // SHP sprite of the Odin games
inline constexpr int32_t kFormatEwsp = 19;       // EWSP container of SHP frames
inline constexpr int32_t kFormatAlwaysFails = 20;
inline constexpr int32_t kFormatAnimatedSprite = 22;
inline constexpr int32_t kFormatSaf = 30;  // SAF tiled sprite
inline constexpr int32_t kFormatSf2 = 31;  // SF2 tiled sprite, optionally zlib-packed
inline constexpr int32_t kFormatXbm = 50;  // xbm sprite or a group of them
inline constexpr int32_t kFormatMpc = 51;  // KingSoft MPC sprite
inline constexpr int32_t kFormatAsf = 52;  // KingSoft ASF sprite
inline constexpr int32_t kFormatShd = 53;  // KingSoft SHD shadow mask
inline constexpr int32_t kFormatSpr = 54;  // KingSoft SPR sprite
inline constexpr int32_t kFormatWft = 72;  // WFT texture set
inline constexpr int32_t kFormatG1t = 76;  // G1T texture set
inline constexpr int32_t kFormatPdt = 91;  // PDT picture, versions 10 and 11
inline constexpr int32_t kFormatG00 = 92;  // G00 picture, types 0 and 2
inline constexpr int32_t kFormatAnimatedSheet = 117;
inline constexpr int32_t kFormatMpeg = 141;
inline constexpr int32_t kFormatBink = 142;
inline constexpr int32_t kFormatAnimation = 143;
inline constexpr int32_t kFormatWav = 144;
inline constexpr int32_t kFormatMp3 = 145;
inline constexpr int32_t kFormatWma = 146;
inline constexpr int32_t kFormatOgg = 147;
inline constexpr int32_t kFormatKvs = 148;
inline constexpr int32_t kFormatMusic = 149;
inline constexpr int32_t kFormatText = 150;
inline constexpr int32_t kFormatUnknown = 151;

// Rows of the codec table: ids 0 to kCodecTableRows - 1.
inline constexpr int32_t kCodecTableRows = 141;

// Format id from the end of a file name, ignoring letter case: ".bmp" 0,
// ".png" 5, ".jpg" 4, ".gif" 3, ".shp" 18; any other name 151 (unknown,
// so the import is refused).
int32_t FormatIdFromExtension(std::string_view fileName);

}  // namespace zentrova
