// Netpbm grey maps and pixel maps (format 8): binary "P5" (grey) and "P6"
// (colour), and their plain-text forms "P2" and "P3", with any maximum
// value from 1 to 65535.
//
// The header follows the usual netpbm rules: the magic, then width, height
// and maximum as decimal numbers separated by white space, with comments
// from "#" to the end of the line wherever white space may stand (also
// right after the magic). A binary picture's header ends with a single
// white-space byte after the maximum, then come exactly width x height
// samples per channel, one byte each for a maximum below 256, else two
// bytes big-endian. A plain picture's samples are decimal numbers
// separated by white space and comments; after the last one only white
// space and comments may follow.
//
// Samples are scaled to 8 bits as v x 255 / maximum, rounded to nearest
// (halves up); a sample above the maximum counts as the maximum. Grey
// pictures become 8-bit frames with the grey ramp palette, colour ones
// 24-bit B,G,R frames, both bottom-up.
//
// Failures (result 0, the reason recorded): any other magic (the bitmaps
// "P1" and "P4" among them), a maximum of 0 or above 65535, zero or
// oversized dimensions, a header longer than 4 KiB, binary pixel data that
// is shorter or longer than the image, and plain pixel data with too few
// samples, a malformed sample or anything but white space after the last.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

int DecodePpm(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record);

}  // namespace zentrova
