// Turns a decoded frame (frame header plus pixel buffer, see
// picture/FrameHeader.h) into a QImage for the view.
#pragma once

#include <QImage>

#include "picture/FrameHeader.h"

namespace zentrova::app {

// The frame as a 32-bit image, top row first. With `keepAlpha` false the
// image is opaque (QImage::Format_RGB32): the fourth byte of 32-bit pixels
// and palette entries plays no part. With `keepAlpha` true frames with
// alpha (HasAlpha) keep it (QImage::Format_ARGB32). Handles compression 0
// at 1, 4, 8, 16 (5-5-5), 24 and 32 bits and bit fields at 16 and 32 bits;
// any other frame, or a header that breaks the layout rules, gives a null
// image.
QImage FrameToImage(const FrameHeader& header, const uint8_t* pixels, bool keepAlpha);

}  // namespace zentrova::app
