// libpng reports errors through a callback that may not return; ours
// copies the message and jumps back (longjmp) into the one library step
// that was running. Each step is a function whose only state lives in the
// session below, reached through a pointer, so the jump never skips a C++
// destructor; the session, the row table and the pixel buffer belong to
// the caller of the steps, which releases them on every exit.
#include "codecs/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/RangedFile.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "PNG";

// Memory libpng may take for one ancillary chunk (text, profiles), and the
// number of such chunks it keeps.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxCachedChunks = 1000;

struct PngSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};

  // Input: the bytes [position, end) of the data (a window on the source
  // file) are still to be read.
  CAbstractFile* file = nullptr;
  uint64_t position = 0;
  uint64_t end = 0;

  // The image as stored.
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
  bool hasTransparency = false;
  png_color palette[256] = {};
  int paletteEntries = 0;
  png_byte paletteAlpha[256] = {};
  int alphaEntries = 0;

  // The image as delivered, after the transformations.
  int channels = 0;
  int deliveredDepth = 0;
  size_t rowBytes = 0;

  // Output rows, set by the caller before the pixels are read.
  png_bytepp rows = nullptr;

  PngSession() = default;
  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;
  ~PngSession() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

PngSession* SessionOf(png_structp png) { return static_cast<PngSession*>(png_get_error_ptr(png)); }

void OnError(png_structp png, png_const_charp message) {
  PngSession* s = SessionOf(png);
  std::snprintf(s->message, sizeof s->message, "%s", message != nullptr ? message : "libpng error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // warnings are ignored

void OnRead(png_structp png, png_bytep out, size_t count) {
  auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
  if (count > s->end - s->position) png_error(png, "data ends before the image does");
  // The non-throwing read: nothing may unwind through libpng's C frames.
  if (!TryReadExactAt(*s->file, s->position, out, count)) png_error(png, "data unreadable");
  s->position += count;
}

// Library step 1: the chunks up to the image data, the transformations,
// and the shape of the delivered rows.
bool ReadHeaderStep(PngSession* s) {
  if (setjmp(png_jmpbuf(s->png)) != 0) return false;
  png_set_read_fn(s->png, s, OnRead);
  png_set_sig_bytes(s->png, 8);
  png_set_user_limits(s->png, static_cast<png_uint_32>(limits::kMaxDimension),
                      static_cast<png_uint_32>(limits::kMaxDimension));
  png_set_chunk_malloc_max(s->png, kMaxChunkBytes);
  png_set_chunk_cache_max(s->png, kMaxCachedChunks);
  png_read_info(s->png, s->info);

  png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colourType, &s->interlace, nullptr, nullptr);
  s->hasTransparency = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(s->png, s->info, &palette, &entries) != 0 && palette != nullptr) {
    s->paletteEntries = std::clamp(entries, 0, 256);
    std::memcpy(s->palette, palette, sizeof(png_color) * static_cast<size_t>(s->paletteEntries));
  }
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  if (s->hasTransparency && png_get_tRNS(s->png, s->info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr &&
      s->colourType == PNG_COLOR_TYPE_PALETTE) {
    s->alphaEntries = std::clamp(alphaCount, 0, 256);
    std::memcpy(s->paletteAlpha, alpha, static_cast<size_t>(s->alphaEntries));
  }

  const bool palettised = s->colourType == PNG_COLOR_TYPE_PALETTE;
  const bool grey = (s->colourType & PNG_COLOR_MASK_COLOR) == 0;
  const bool keepsPalette = palettised && (s->bitDepth == 1 || s->bitDepth == 8);
  // tRNS becomes an alpha channel (small depths become 8 bits on the way),
  // except for the palette images that keep their palette.
  if (s->hasTransparency && !keepsPalette) png_set_expand(s->png);
  png_set_bgr(s->png);
  if (s->bitDepth == 16) png_set_strip_16(s->png);
  // Grey with alpha, whether stored or made from tRNS, becomes B,G,R,A.
  if (grey && ((s->colourType & PNG_COLOR_MASK_ALPHA) != 0 || s->hasTransparency)) png_set_gray_to_rgb(s->png);
  if (grey && s->bitDepth == 2) png_set_expand_gray_1_2_4_to_8(s->png);
  if (palettised && (s->bitDepth == 2 || s->bitDepth == 4)) png_set_palette_to_rgb(s->png);
  png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);

  s->channels = png_get_channels(s->png, s->info);
  s->deliveredDepth = png_get_bit_depth(s->png, s->info);
  s->rowBytes = png_get_rowbytes(s->png, s->info);
  return true;
}

// Library step 2: every row (all passes of an interlaced image), then the
// chunks after the image data up to IEND.
bool ReadRowsStep(PngSession* s) {
  if (setjmp(png_jmpbuf(s->png)) != 0) return false;
  png_read_image(s->png, s->rows);
  png_read_end(s->png, nullptr);
  return true;
}

void SetPalette(FrameHeader& header, const PngSession& s) {
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < s.paletteEntries; ++i) {
      const png_color& c = s.palette[i];
      uint8_t alpha = 0;
      if (s.hasTransparency) alpha = i < s.alphaEntries ? s.paletteAlpha[i] : 255;
      header.bmiColors[i] = RGBQUAD{c.blue, c.green, c.red, alpha};
    }
    return;
  }
  // Grey ramp over the delivered depth.
  const uint32_t entries = 1u << s.deliveredDepth;
  for (uint32_t i = 0; i < entries; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (entries - 1));
    header.bmiColors[i] = RGBQUAD{v, v, v, 0};
  }
}

}  // namespace

const char* PngLibraryVersion() { return PNG_LIBPNG_VER_STRING; }

int DecodePng(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
              int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  pixels = DecodedPixels{};
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0) {
    ReportFailure(kFormat, "a PNG file holds one frame only");
    return 0;
  }
  if (!limits::RangeFits(start, size, source.GetSize64())) {
    ReportFailureAt(kFormat, 0, "data range beyond the end of the file");
    return 0;
  }
  CRangedFile data(&source, start, size);
  png_byte signature[8] = {};
  ReadExactAt(data, 0, signature, sizeof signature);
  if (png_sig_cmp(signature, 0, sizeof signature) != 0) {
    ReportFailureAt(kFormat, 0, "not a PNG signature");
    return 0;
  }

  std::unique_ptr<PngSession> session(new (std::nothrow) PngSession);
  if (!session) {
    ReportFailure(kFormat, "out of memory");
    return 0;
  }
  PngSession* s = session.get();
  s->file = &data;
  s->position = sizeof signature;
  s->end = size;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, OnError, OnWarning);
  if (s->png != nullptr) s->info = png_create_info_struct(s->png);
  if (s->png == nullptr || s->info == nullptr) {
    ReportFailure(kFormat, "libpng could not be set up");
    return 0;
  }

  if (!ReadHeaderStep(s)) {
    ReportFailureAt(kFormat, s->position, s->message);
    return 0;
  }
  TraceField(kFormat, 16, "width", s->width);
  TraceField(kFormat, 20, "height", s->height);
  TraceField(kFormat, 24, "bit depth", s->bitDepth);
  TraceField(kFormat, 25, "colour type", s->colourType);
  TraceField(kFormat, 28, "interlace", s->interlace);
  TraceField(kFormat, 0, "tRNS", s->hasTransparency ? 1 : 0);

  if (s->width < 1 || s->height < 1 || s->width > limits::kMaxDimension || s->height > limits::kMaxDimension) {
    ReportFailureAt(kFormat, 16, "image size 0 or beyond the limits");
    return 0;
  }
  ResetHeader(header);
  header.bmiHeader.biWidth = static_cast<int32_t>(s->width);
  header.bmiHeader.biHeight = static_cast<int32_t>(s->height);
  header.bmiHeader.biBitCount = static_cast<uint16_t>(s->channels * s->deliveredDepth);
  const uint64_t imageBytes = ComputeImageSize(header);
  const uint32_t stride = RowStride(header.bmiHeader.biWidth, header.bmiHeader.biBitCount);
  if (!IsValidHeader(header) || s->rowBytes > stride) {
    ReportFailureAt(kFormat, 16, "unsupported delivered depth or image size beyond the limits");
    return 0;
  }
  if (header.bmiHeader.biBitCount <= 8) SetPalette(header, *s);
  if (record != nullptr && record->headerOnly) return 1;

  PixelBuffer buffer = AllocatePixels(imageBytes);
  if (!buffer) {
    ReportFailure(kFormat, "out of memory for the frame");
    return 0;
  }
  std::vector<png_bytep> rows(s->height);
  for (png_uint_32 y = 0; y < s->height; ++y) rows[y] = buffer.get() + size_t{s->height - 1 - y} * stride;
  s->rows = rows.data();
  if (!ReadRowsStep(s)) {
    ReportFailureAt(kFormat, s->position, s->message);
    return 0;
  }
  pixels.buffer = std::move(buffer);
  return 1;
}

}  // namespace zentrova
