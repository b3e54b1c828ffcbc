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
//   - Embedded JPEG or PNG streams (compression 4 and 5) are decoded by the
//     JPEG and PNG codecs of the codec table, in a header-only decode as in
//     a full one, so such a bitmap is an ordinary frame (24 or 32-bit, or
//     paletted as the PNG decoder delivers it). The stream runs from the
//     pixel offset to the end of the data (or the file size field, when
//     shorter); its size must be the bitmap header's. A stream its codec
//     refuses fails the bitmap, the reason named as the bitmap's at the
//     offset in the bitmap.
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
// entries than the depth allows, dimensions beyond the frame limits, plain
// or bit-field pixel data shorter than the image, and an embedded stream
// that does not decode or whose size differs from the header's. Reads
// beyond the data throw DataError with the offset (the codec table's
// caller, CallDecoder, turns it into the failure).
//
// Layouts, little-endian:
//
// File header (BMP files only), 14 bytes:
//   0 u16 signature ("BM"; 0 and 0xAE08 are accepted as well)
//   2 u32 file size      6 u32 reserved      10 u32 pixel offset
// Info header, 40 bytes (the 52, 56, 64, 108 and 124-byte forms extend it):
//   0 u32 header size    4 i32 width         8 i32 height (< 0: top-down)
//  12 u16 planes        14 u16 bit count    16 u32 compression
//  20 u32 image size    24 i32 x pels/m     28 i32 y pels/m
//  32 u32 colours used  36 u32 colours important
//  40 u32 red mask      44 u32 green mask   48 u32 blue mask   (52+ bytes)
//  52 u32 alpha mask                                           (56+ bytes)
// Core header (OS/2), 12 bytes:
//   0 u32 header size    4 u16 width         6 u16 height
//   8 u16 planes        10 u16 bit count
// A 40-byte header with bit fields is followed by its three masks (four with
// compression 6); then comes the palette: 4-byte B,G,R,x entries, or 3-byte
// B,G,R entries after a core header.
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
