// The SHP writer (format id 18): the single-frame sprite of the Odin games
// (header layout in picture/ShpInfo.h), body kind 0, RGB565 pixels.
#pragma once

#include <cstdint>

#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CAbstractFile;

// Encoder of the codec table. Writes, from `start`:
//   the 36-byte header: magic; word A, pixel kind and word B copied from
//     the SHPInfo the frame was read with (else 0, 2 and 0xFFFF), body kind
//     0, width, |height|, and the x and y offsets of the SHPInfo when its
//     width and height equal this frame's (else 0);
//   a row table (u32 per row, top row first, offsets from the header's
//     first byte) and the rows, top row first. A row is runs of (u16 start
//     column, u16 count n, n RGB565 pixels) ended by the u16 0xFFFF.
// Opaque frames (16 and 24 bits, and 8 bits whose palette has no non-zero
// fourth byte) write each row as one full-width run. 32-bit frames and
// 8-bit frames with palette alpha write only the visible pixels (alpha or
// palette fourth byte non-zero); a fully transparent row is the end mark
// alone.
// 16-bit pixels are read as 5-5-5 whatever the bit fields say. Refused
// before anything is written: 1- and 4-bit frames, compressed rows, and a
// width of 65,535 or more (the run fields are 16 bits and 0xFFFF ends a
// row). Returns 1 on success, 0 on failure.
int EncodeShp(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase* extra);

}  // namespace zentrova
