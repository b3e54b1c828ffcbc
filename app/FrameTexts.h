// The texts that describe the shown frame: the window title and the frame
// line of the status bar.
#pragma once

#include <QString>
#include <cstdint>

#include "picture/FrameHeader.h"

namespace zentrova::app {

// "Zentrova:%s%s%d/%d" for pictures of fewer than two frames, else
// "Zentrova:%s%s%d(%d/%d)/%d": the name, a comma only when the name is not
// empty, the 1-based picture (and frame, frame count) and the picture count.
QString FrameTitle(const QString& name, uint32_t picture, uint32_t frame, uint32_t frameCount, uint32_t pictureCount);

// "%d * %d * %d BPP, loaded in %.3lfs": width, |height|, bits per pixel and
// the decode time in seconds with three decimals.
QString FrameStatusText(const BITMAPINFOHEADER& header, double seconds);

}  // namespace zentrova::app
