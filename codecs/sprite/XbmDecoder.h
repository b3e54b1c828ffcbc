// xbm sprites (format 50): 16-bit colours, plain or run-coded, with an
// optional alpha plane; or a group of such sprites, one per frame.
// Little-endian.
//
// xbm header, 64 bytes (other offsets are not read):
//   offset  size  field
//    0      4     "xbm" followed by a zero byte
//   20      4     width W (u32)
//   24      4     height H (u32)
//   28      4     flags: bits 0-15 0x1010 or 0x0F10; bits 16-31 0 (colours
//                 stored plainly) or 1 (colours run-coded)
//   32      4     key colour: 0xF81F or 0x7C1F
//   36      4     alpha flags: low byte non-zero: an alpha plane is present;
//                 top byte non-zero: it is run-coded
//   40      4     size of the run-coded alpha plane (u32)
//   64      ...   the alpha plane (W x H bytes plain, the size at 40
//                 run-coded, nothing when absent), then the colour data to
//                 the end of the data
//
// Colours are 5-6-5 (Expand565) when bits 8-15 of the flags are 0x10 and
// the key colour is 0xF81F, 5-5-5 (Expand555) otherwise.
//   Plain colours: H rows of W u16.
//   Run-coded colours: H u32 (not used), then the rows. A row alternates
//   transparent and coloured runs, starting with a transparent one; each
//   is a u16 length n in bytes (two per pixel): n / 2 transparent pixels,
//   or n / 2 pixels (rounded down) each a following u16 colour. The row
//   ends when the lengths add up to at least 2 x W.
//   Plain alpha: H rows of W bytes.
//   Run-coded alpha: H u32 (not used), then the rows. A row alternates skip
//   and literal runs, starting with a skip run; each is a u16 pixel count
//   n, a literal run followed by n alpha bytes. A skip run leaves the
//   alpha of its pixels as it is. The row ends when the counts add up to
//   at least W.
//
// xbm group: "xbmgroup" at 0, the member count (u32) at 16, a u32 not used
// at 20, the member offsets (u32 each, from the group's start) at 24. Each
// member is an xbm sprite running to the end of the group's data; member k
// is frame k.
//
// The frame is W x H, 32-bit top-down (B,G,R,A; transparent pixels 0).
// Colours have alpha 255 until the alpha plane sets it; a plain alpha
// plane sets every pixel's alpha, transparent ones included. Runs that
// pass the end of a row are cut at W. Plain colour data or a plain alpha
// plane shorter than W x H, a run or row that passes the end of its data,
// a member table or member offset outside the group, or a member count
// whose table does not fit the group fails the decode.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodeXbm(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
