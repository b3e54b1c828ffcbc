// libjpeg reports errors through the error manager's error_exit, which
// must not return: ours jumps back to the frame that called setjmp. Only
// plain data lives in that frame; the conversion row (an object with a
// destructor) is made by the caller before and released after, and the
// block holding the compressed stream is freed by the caller whatever
// happened.
#include "output/JpegEncoder.h"

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <cstddef>
#include <cstdio>

#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "output/EncoderSupport.h"

namespace zentrova {

namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;  // first, so that a j_common_ptr's err leads here
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  errors->message[0] = '\0';
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings and trace messages go nowhere (libjpeg would print them).
void OnJpegMessage(j_common_ptr) {}

struct JpegJob {
  const uint8_t* pixels;
  const FrameHeader* header;
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  uint16_t bitCount;
  uint8_t* convertedRow;  // 3 x width bytes for 8- and 16-bit frames
  // The compressed stream, grown with realloc by the destination below;
  // the pointer always names the live block, which the caller frees.
  unsigned char* buffer;
  size_t capacity;
  size_t size;
  size_t limit;  // the stream may not grow beyond this
};

// A memory destination that keeps its block in the job, so that whatever
// happens the caller holds the one block to free. (libjpeg's own memory
// destination publishes its block only when compression finishes.)
struct JpegDestination {
  jpeg_destination_mgr base;  // first, so that cinfo->dest leads here
  JpegJob* job;
};

constexpr size_t kFirstBlock = size_t{64} * 1024;

void OnDestinationInit(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  JpegJob* job = dest->job;
  job->buffer = static_cast<unsigned char*>(std::malloc(kFirstBlock));
  if (job->buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  job->capacity = kFirstBlock;
  dest->base.next_output_byte = job->buffer;
  dest->base.free_in_buffer = job->capacity;
}

// Called when the block is full (all of it holds stream bytes).
boolean OnDestinationFull(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  JpegJob* job = dest->job;
  const size_t used = job->capacity;
  if (used >= job->limit) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
  const size_t grown = used > job->limit - used ? job->limit : 2 * used;
  auto* bigger = static_cast<unsigned char*>(std::realloc(job->buffer, grown));
  if (bigger == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 3);
  job->buffer = bigger;
  job->capacity = grown;
  dest->base.next_output_byte = bigger + used;
  dest->base.free_in_buffer = grown - used;
  return TRUE;
}

void OnDestinationTerm(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  dest->job->size = dest->job->capacity - dest->base.free_in_buffer;
}

void ConvertRow(const JpegJob& job, const uint8_t* source, uint8_t* target) {
  if (job.bitCount == 8) {
    for (uint32_t x = 0; x < job.width; ++x) {
      const RGBQUAD& q = job.header->bmiColors[source[x]];
      target[3 * x + 0] = q.rgbBlue;
      target[3 * x + 1] = q.rgbGreen;
      target[3 * x + 2] = q.rgbRed;
    }
    return;
  }
  for (uint32_t x = 0; x < job.width; ++x) {
    const uint32_t v = uint32_t(source[2 * size_t{x}]) | uint32_t(source[2 * size_t{x} + 1]) << 8;
    target[3 * x + 0] = static_cast<uint8_t>((v & 0x1F) << 3);
    target[3 * x + 1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
    target[3 * x + 2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
  }
}

// All libjpeg calls, in the frame that owns the jump buffer.
bool RunJpegCompress(JpegJob* job, JpegErrorManager* errors, JpegDestination* destination) {
  jpeg_compress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors->base);
  errors->base.error_exit = OnJpegError;
  errors->base.output_message = OnJpegMessage;
  if (setjmp(errors->jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  destination->job = job;
  destination->base.init_destination = OnDestinationInit;
  destination->base.empty_output_buffer = OnDestinationFull;
  destination->base.term_destination = OnDestinationTerm;
  cinfo.dest = &destination->base;

  cinfo.image_width = job->width;
  cinfo.image_height = job->height;
  // 32-bit rows are read as blue, green, red and an ignored fourth byte;
  // everything else arrives as blue, green, red.
  if (job->bitCount == 32) {
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
  } else {
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
  }
  // Defaults: YCbCr with a JFIF marker, baseline, quality 75.
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  for (uint32_t top = 0; top < job->height; ++top) {
    const uint8_t* row = RowFromTop(job->pixels, *job->header, job->stride, top);
    if (job->convertedRow != nullptr) {
      ConvertRow(*job, row, job->convertedRow);
      row = job->convertedRow;
    }
    // libjpeg only reads the rows it is given.
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

int EncodeJpeg(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header, const ImageInfoBase*) {
  if (!CheckEncoderInput(pixels, header, "JPG")) return 0;
  const BITMAPINFOHEADER& h = header.bmiHeader;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) {
    ReportFailure("JPG", "only plain rows can be written");
    return 0;
  }
  if (h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) {
    ReportFailure("JPG", "only 8, 16, 24 and 32 bits per pixel can be written");
    return 0;
  }

  JpegJob job{};
  job.pixels = pixels;
  job.header = &header;
  job.width = static_cast<uint32_t>(h.biWidth);
  job.height = static_cast<uint32_t>(AbsHeight(h.biHeight));
  job.stride = RowStride(h.biWidth, h.biBitCount);
  job.bitCount = h.biBitCount;

  std::unique_ptr<uint8_t[]> convertedRow;
  if (h.biBitCount == 8 || h.biBitCount == 16) {
    convertedRow.reset(new (std::nothrow) uint8_t[uint64_t{job.width} * 3]);
    if (!convertedRow) {
      ReportFailure("JPG", "out of memory");
      return 0;
    }
    job.convertedRow = convertedRow.get();
  }

  // The stream of an image this size stays far below its raw size; the
  // limit only stops a runaway, with room for the markers of tiny images.
  job.limit = static_cast<size_t>(uint64_t{job.width} * job.height * 3 + uint64_t{64} * 1024);

  JpegErrorManager errors{};
  JpegDestination destination{};
  const bool compressed = RunJpegCompress(&job, &errors, &destination);
  bool written = false;
  if (!compressed) {
    ReportFailure("JPG", errors.message[0] != '\0' ? errors.message : "libjpeg error");
  } else if (!SeekStart32(output, start) || !WriteAll(output, job.buffer, job.size)) {
    ReportFailure("JPG", "writing the file failed");
  } else {
    written = true;
  }
  std::free(job.buffer);
  return written ? 1 : 0;
}

}  // namespace zentrova
