/*
 * Three decoders that never produce pixels: each goes through Refuse, which sets the frame count
 * to 1 when a pointer is given, records the format and reason with ReportFailure, and returns 0.
 * The source, range, pixel buffer, header, frame index and record are all ignored.
 */
#include "picture/FailingDecoders.h"

#include "core/Diagnostics.h"

namespace zentrova {

namespace {

// A null frameCount is allowed and left alone; the 0 returned is the decoder failure result.
int Refuse(uint32_t* frameCount, const char* format, const char* what) {
  if (frameCount != nullptr) *frameCount = 1;
  ReportFailure(format, what);
  return 0;
}

}  // namespace

int DecodeMngUnsupported(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t,
                         uint32_t* frameCount, FrameRecord*) {
  return Refuse(frameCount, "MNG", "MNG movies are not decoded");
}

int DecodeTiffUnsupported(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t,
                          uint32_t* frameCount, FrameRecord*) {
  return Refuse(frameCount, "TIFF", "TIFF images are not decoded");
}

int DecodeAlwaysFails(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t, uint32_t* frameCount,
                      FrameRecord*) {
  return Refuse(frameCount, "format 20", "this format is not decoded");
}

}  // namespace zentrova
