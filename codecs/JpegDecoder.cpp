// The library reports errors through a callback that may not return. Ours
// copies the message and jumps back (longjmp) into the one library step
// that was running. Each such step is a function whose only state lives in
// the session below (plain C data reached through a pointer), so the jump
// never skips a C++ destructor; the session itself, with the pixel buffer,
// belongs to the caller of the steps, which releases everything on every
// exit.
#include "codecs/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

static_assert(BITS_IN_JSAMPLE == 8, "8-bit samples expected");

namespace zentrova {

namespace {

constexpr const char* kFormat = "JPEG";

// Input is read in pieces of this size.
constexpr uint32_t kReadPiece = 16u << 10;
// A progressive file may hold any number of scans, each a full pass over
// the coefficients; more than this is not a real image.
constexpr int kMaxScans = 1000;
// Working memory the library may take beyond the output rows (the whole
// coefficient image of a progressive file, at most about twice the output).
constexpr long kMaxLibraryMemory = static_cast<long>(2 * limits::kMaxFrameBytes + (16u << 20));

struct JpegSession {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr sourceManager{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};

  // Input: the bytes [position, end) of the data (a window on the source
  // file) are still to be read.
  CAbstractFile* file = nullptr;
  uint64_t position = 0;
  uint64_t end = 0;
  JOCTET buffer[kReadPiece] = {};

  // Output, set by the caller between the header and the pixels.
  uint8_t* pixels = nullptr;
  uint32_t stride = 0;
  bool cmyk = false;
  bool invertedCmyk = false;
  JSAMPARRAY cmykRow = nullptr;

  JpegSession() = default;
  JpegSession(const JpegSession&) = delete;
  JpegSession& operator=(const JpegSession&) = delete;
  ~JpegSession() { jpeg_destroy_decompress(&cinfo); }
};

JpegSession* SessionOf(j_common_ptr cinfo) { return static_cast<JpegSession*>(cinfo->client_data); }
JpegSession* SessionOf(j_decompress_ptr cinfo) { return static_cast<JpegSession*>(cinfo->client_data); }

[[noreturn]] void Abort(JpegSession* s, const char* what) {
  std::snprintf(s->message, sizeof s->message, "%s", what);
  std::longjmp(s->jump, 1);
}

void OnError(j_common_ptr cinfo) {
  JpegSession* s = SessionOf(cinfo);
  (*cinfo->err->format_message)(cinfo, s->message);
  std::longjmp(s->jump, 1);
}

void OnEmitMessage(j_common_ptr, int) {}  // warnings and trace messages are ignored
void OnOutputMessage(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    Abort(SessionOf(cinfo), "too many scans");
  }
}

void OnInitSource(j_decompress_ptr) {}
void OnTermSource(j_decompress_ptr) {}

boolean OnFillInput(j_decompress_ptr cinfo) {
  JpegSession* s = SessionOf(cinfo);
  const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(s->end - s->position, kReadPiece));
  if (want == 0) Abort(s, "data ends before the image does");
  // The non-throwing read: nothing may unwind through the library's C frames.
  if (!TryReadExactAt(*s->file, s->position, s->buffer, want)) Abort(s, "data unreadable");
  s->position += want;
  s->sourceManager.next_input_byte = s->buffer;
  s->sourceManager.bytes_in_buffer = want;
  return TRUE;
}

void OnSkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegSession* s = SessionOf(cinfo);
  const auto skip = static_cast<uint64_t>(count);
  if (skip <= s->sourceManager.bytes_in_buffer) {
    s->sourceManager.next_input_byte += skip;
    s->sourceManager.bytes_in_buffer -= static_cast<size_t>(skip);
    return;
  }
  const uint64_t beyond = skip - s->sourceManager.bytes_in_buffer;
  s->sourceManager.bytes_in_buffer = 0;
  if (beyond > s->end - s->position) Abort(s, "data ends before the image does");
  s->position += beyond;
}

// Library step 1: the markers up to the first scan, and the output colour
// space chosen by the component count.
bool ReadHeaderStep(JpegSession* s) {
  if (setjmp(s->jump) != 0) return false;
  jpeg_create_decompress(&s->cinfo);
  s->cinfo.src = &s->sourceManager;
  s->cinfo.progress = &s->progress;
  s->cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) Abort(s, "no image in the data");
  switch (s->cinfo.num_components) {
    case 1:
    case 3:
      s->cinfo.out_color_space = JCS_EXT_BGR;
      break;
    case 4:
      s->cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      Abort(s, "unsupported number of colour components");
  }
  jpeg_calc_output_dimensions(&s->cinfo);
  return true;
}

// Converts one row of C,M,Y,K samples into B,G,R,A pixels.
void CmykToBgra(const JSAMPLE* in, uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 4) {
    // Keep: the complement of each ink, 255 meaning no ink.
    const uint32_t keepC = inverted ? in[0] : 255u - in[0];
    const uint32_t keepM = inverted ? in[1] : 255u - in[1];
    const uint32_t keepY = inverted ? in[2] : 255u - in[2];
    const uint32_t keepK = inverted ? in[3] : 255u - in[3];
    out[0] = static_cast<uint8_t>((keepY * keepK + 127) / 255);
    out[1] = static_cast<uint8_t>((keepM * keepK + 127) / 255);
    out[2] = static_cast<uint8_t>((keepC * keepK + 127) / 255);
    out[3] = 255;
  }
}

// Library step 2: every row into the output, top row first.
bool DecodeRowsStep(JpegSession* s) {
  if (setjmp(s->jump) != 0) return false;
  jpeg_start_decompress(&s->cinfo);
  if (s->cmyk) {
    s->cmykRow = (*s->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE,
                                               s->cinfo.output_width * 4, 1);
  }
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    uint8_t* row = s->pixels + size_t{s->cinfo.output_scanline} * s->stride;
    JSAMPROW target = s->cmyk ? s->cmykRow[0] : row;
    if (jpeg_read_scanlines(&s->cinfo, &target, 1) != 1) Abort(s, "no rows delivered");
    if (s->cmyk) CmykToBgra(s->cmykRow[0], row, s->cinfo.output_width, s->invertedCmyk);
  }
  jpeg_finish_decompress(&s->cinfo);
  return true;
}

const char* ColourSpaceName(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return "grey";
    case JCS_RGB:
      return "RGB";
    case JCS_YCbCr:
      return "YCbCr";
    case JCS_CMYK:
      return "CMYK";
    case JCS_YCCK:
      return "YCCK";
    default:
      return "unknown";
  }
}

}  // namespace

int DecodeJpeg(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
               int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  pixels = DecodedPixels{};
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kFormat, "a JPEG file holds one frame only");
    return 0;
  }
  if (!limits::RangeFits(start, size, source.GetSize64())) {
    ReportFailureAt(kFormat, 0, "data range beyond the end of the file");
    return 0;
  }
  CRangedFile data(&source, start, size);

  std::unique_ptr<JpegSession> session(new (std::nothrow) JpegSession);
  if (!session) {
    ReportFailure(kFormat, "out of memory");
    return 0;
  }
  JpegSession* s = session.get();
  s->file = &data;
  s->position = 0;
  s->end = size;
  s->cinfo.err = jpeg_std_error(&s->errors);
  s->errors.error_exit = OnError;
  s->errors.emit_message = OnEmitMessage;
  s->errors.output_message = OnOutputMessage;
  s->cinfo.client_data = s;
  s->sourceManager.init_source = OnInitSource;
  s->sourceManager.fill_input_buffer = OnFillInput;
  s->sourceManager.skip_input_data = OnSkipInput;
  s->sourceManager.resync_to_restart = jpeg_resync_to_restart;
  s->sourceManager.term_source = OnTermSource;
  s->progress.progress_monitor = OnProgress;

  if (!ReadHeaderStep(s)) {
    ReportFailureAt(kFormat, s->position, s->message);
    return 0;
  }

  const jpeg_decompress_struct& info = s->cinfo;
  TraceField(kFormat, 0, "width", info.image_width);
  TraceField(kFormat, 0, "height", info.image_height);
  TraceField(kFormat, 0, "components", info.num_components);
  TraceField(kFormat, 0, "colour space", ColourSpaceName(info.jpeg_color_space));
  TraceField(kFormat, 0, "progressive", info.progressive_mode ? 1 : 0);
  TraceField(kFormat, 0, "Adobe marker", info.saw_Adobe_marker ? 1 : 0);

  s->cmyk = info.num_components == 4;
  s->invertedCmyk = s->cmyk && info.saw_Adobe_marker;
  if (info.output_width < 1 || info.output_height < 1 || info.output_width > limits::kMaxDimension ||
      info.output_height > limits::kMaxDimension) {
    ReportFailureAt(kFormat, 0, "image size 0 or beyond the limits");
    return 0;
  }
  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(info.output_width);
  header.bmiHeader.biHeight = -static_cast<int32_t>(info.output_height);
  header.bmiHeader.biBitCount = s->cmyk ? 32 : 24;
  const uint64_t imageBytes = ComputeImageSize(header);
  // width x height x channels, in 64 bits, against the frame limit.
  const auto samples = limits::CheckedMul(uint64_t{info.output_width} * info.output_height, s->cmyk ? 4u : 3u);
  if (!IsValidHeader(header) || !samples || *samples > limits::kMaxFrameBytes) {
    ReportFailureAt(kFormat, 0, "image size beyond the limits");
    return 0;
  }
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer buffer = AllocatePixels(imageBytes);
  if (!buffer) {
    ReportFailure(kFormat, "out of memory for the frame");
    return 0;
  }
  s->pixels = buffer.get();
  s->stride = RowStride(header.bmiHeader.biWidth, header.bmiHeader.biBitCount);
  if (!DecodeRowsStep(s)) {
    ReportFailureAt(kFormat, s->position, s->message);
    return 0;
  }
  pixels.buffer = std::move(buffer);
  return 1;
}

}  // namespace zentrova
