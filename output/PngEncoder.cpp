// libpng reports errors by a long jump back to the frame that called
// setjmp. Only plain data may live in that frame and in the callbacks the
// jump crosses: every object with a destructor (the conversion row) is made
// by the caller before and released after.
#include "output/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "output/EncoderSupport.h"

namespace zentrova {

namespace {

struct PngJob {
  CAbstractFile* output;
  const uint8_t* pixels;
  const FrameHeader* header;
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  int bitDepth;
  int colourType;
  uint8_t* convertedRow;  // 3 x width bytes for 16-bit frames, else null
  char message[200];      // libpng's error text
  // libpng hands over each chunk in small pieces; they are gathered here
  // and written in pieces of kWriteBuffer bytes.
  uint8_t* buffer;
  size_t buffered;
};

constexpr size_t kWriteBuffer = 256u << 10;

bool FlushBuffer(PngJob& job) {
  const bool ok = job.buffered == 0 || WriteAll(*job.output, job.buffer, job.buffered);
  job.buffered = 0;
  return ok;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job != nullptr) {
    std::strncpy(job->message, message != nullptr ? message : "libpng error", sizeof job->message - 1);
    job->message[sizeof job->message - 1] = '\0';
  }
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->buffered + length > kWriteBuffer && !FlushBuffer(*job)) png_error(png, "writing the file failed");
  if (length >= kWriteBuffer) {
    if (!WriteAll(*job->output, data, length)) png_error(png, "writing the file failed");
    return;
  }
  std::memcpy(job->buffer + job->buffered, data, length);
  job->buffered += length;
}

void OnPngFlush(png_structp) {}

// One 5-5-5 component widened to 8 bits, its top bits repeated below.
uint8_t Widen5(uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); }

void Convert555Row(const uint8_t* source, uint8_t* target, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t v = uint32_t(source[2 * size_t{x}]) | uint32_t(source[2 * size_t{x} + 1]) << 8;
    target[3 * x + 0] = Widen5(v & 0x1F);
    target[3 * x + 1] = Widen5((v >> 5) & 0x1F);
    target[3 * x + 2] = Widen5((v >> 10) & 0x1F);
  }
}

// All libpng calls, in the frame that owns the jump buffer. Returns false
// when libpng reported an error (job->message says which).
bool RunPngWrite(PngJob* job, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;

  png_set_write_fn(png, job, OnPngWrite, OnPngFlush);
  png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
  png_set_IHDR(png, info, job->width, job->height, job->bitDepth, job->colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

  if (job->colourType == PNG_COLOR_TYPE_PALETTE) {
    const int entries = 1 << job->bitDepth;
    png_color palette[256];
    png_byte alpha[256];
    for (int i = 0; i < entries; ++i) {
      const RGBQUAD& q = job->header->bmiColors[i];
      palette[i] = png_color{q.rgbRed, q.rgbGreen, q.rgbBlue};
      alpha[i] = q.rgbReserved;
    }
    png_set_PLTE(png, info, palette, entries);
    if (PaletteHasAlpha(*job->header, static_cast<uint32_t>(entries))) {
      png_set_tRNS(png, info, alpha, entries, nullptr);
    }
  }

  png_write_info(png, info);
  // Rows of 16-bit frames arrive converted to blue, green, red; 24- and
  // 32-bit rows are blue, green, red (, alpha) already.
  if (job->colourType != PNG_COLOR_TYPE_PALETTE) png_set_bgr(png);

  for (uint32_t top = 0; top < job->height; ++top) {
    const uint8_t* row = RowFromTop(job->pixels, *job->header, job->stride, top);
    if (job->convertedRow != nullptr) {
      Convert555Row(row, job->convertedRow, job->width);
      row = job->convertedRow;
    }
    // libpng copies the row before transforming it; it never writes here.
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool WritePng(CAbstractFile& output, uint64_t start, const uint8_t* pixels, const FrameHeader& header) {
  if (!CheckEncoderInput(pixels, header, "PNG")) return false;
  const BITMAPINFOHEADER& h = header.bmiHeader;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) {
    ReportFailure("PNG", "only plain rows can be written");
    return false;
  }

  PngJob job{};
  job.output = &output;
  job.pixels = pixels;
  job.header = &header;
  job.width = static_cast<uint32_t>(h.biWidth);
  job.height = static_cast<uint32_t>(AbsHeight(h.biHeight));
  job.stride = RowStride(h.biWidth, h.biBitCount);
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
      job.bitDepth = h.biBitCount;
      job.colourType = PNG_COLOR_TYPE_PALETTE;
      break;
    case 16:
    case 24:
      job.bitDepth = 8;
      job.colourType = PNG_COLOR_TYPE_RGB;
      break;
    case 32:
      job.bitDepth = 8;
      job.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    default:
      ReportFailure("PNG", "unsupported bit count");
      return false;
  }

  std::unique_ptr<uint8_t[]> convertedRow;
  if (h.biBitCount == 16) {
    convertedRow.reset(new (std::nothrow) uint8_t[uint64_t{job.width} * 3]);
    if (!convertedRow) {
      ReportFailure("PNG", "out of memory");
      return false;
    }
    job.convertedRow = convertedRow.get();
  }

  if (!SeekStart32(output, start)) {
    ReportFailure("PNG", "cannot seek to the start position");
    return false;
  }

  // The version string of the headers we were built with; libpng refuses
  // a library of another series.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  if (png == nullptr) {
    ReportFailure("PNG", "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    ReportFailure("PNG", "libpng could not start");
    return false;
  }
  const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kWriteBuffer]);
  if (!buffer) {
    png_destroy_write_struct(&png, &info);
    ReportFailure("PNG", "no memory for the write buffer");
    return false;
  }
  job.buffer = buffer.get();
  bool ok = RunPngWrite(&job, png, info);
  if (ok && !FlushBuffer(job)) {
    ok = false;
    std::strncpy(job.message, "writing the file failed", sizeof job.message - 1);
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    ReportFailure("PNG", job.message);
    return false;
  }
  return true;
}

int EncodePng(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase*) {
  return WritePng(output, start, pixels, header) ? 1 : 0;
}

}  // namespace zentrova
