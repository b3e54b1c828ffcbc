// Windows bitmaps: BMP files (format 0) and bitmaps without the 14-byte file
// header (format 10, the info header and palette come first).
//
// Every bitmap comes out as a plain frame (compression 0) that the rest of
// the program can draw, export and import over:
//   - 1, 4, 8, 24 and 32-bit rows are handed on as stored, bottom-up or
//     top-down as the height says; palettes keep their fourth bytes.
//   - Run-length data (RLE8, RLE4) is expanded to plain 8 and 4-bit rows;
//     pixels the stream never writes stay index 0, and nothing is ever
//     written outside the frame.
//   - Bit-field pixels: 16-bit 5-5-5 stays 16-bit; 5-6-5 becomes 5-5-5 (the
//     lowest green bit is dropped); any other masks become 32-bit B,G,R,A,
//     each component scaled to 8 bits, alpha 255 when there is no alpha mask.
//   - A 32-bit frame whose alpha bytes are all 0 is made opaque (alpha 255):
//     such files were written by programs that kept the fourth byte unused,
//     and every viewer shows them opaque.
//   - Info headers: the 40-byte form, the 52/56-byte forms with masks, the
//     108 and 124-byte forms (version 4 and 5), the 64-byte OS/2 2.x form
//     (without its own compressions), and the 12-byte OS/2 core form with
//     3-byte palette entries. All become the 40-byte frame header.
//   - Embedded JPEG or PNG streams (compression 4 and 5) are handed on as
//     the frame's compressed data, as the frame model allows.
//
// BMP files: the signature must be 0, "BM" or 0xAE08; the pixel offset at
// byte 10 must not pass 14 + the info header + 1,024 palette bytes (1,078
// for the 40-byte header). Palette entries are read from after the info
// header up to the pixel offset; entries the offset cuts off stay 0.
// Headerless bitmaps: the pixels follow the header, masks and palette.
//
// Failures (result 0, no buffer, the reason recorded with ReportFailureAt):
// a wrong signature, a truncated header, an unknown header size, planes
// other than 1, a depth or compression that does not fit, more palette
// entries than the depth allows, dimensions beyond the frame limits, and
// plain or bit-field pixel data shorter than the image.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

// Format 0: a BMP file with its 14-byte file header.
int DecodeBmp(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

// Format 10: a bitmap without file header.
int DecodeDib(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
