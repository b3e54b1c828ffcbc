// Fuzz target for the decoders of BMP files (format 0) and headerless
// bitmaps (format 10): the same input goes to both.
// Each decoder runs header-only and in full over a memory file of exactly
// the input; a successful full decode must give a valid plain frame (no
// run-length, bit-field or embedded JPEG/PNG pixels), and a buffer at least
// as large as the header promises.
#include <cstddef>
#include <cstdint>

#include "codecs/BmpDecoder.h"
#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "picture/DecoderCall.h"

using namespace zentrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  // Through CallDecoder, as the picture model calls them: a decoder may
  // throw DataError or bad_alloc, which it turns into a failure.
  struct Row {
    DecoderFn decoder;
    int32_t formatId;
  };
  const Row rows[] = {{DecodeBmp, kFormatBmp}, {DecodeDib, kFormatDib}};
  for (const Row& row : rows) {
    for (bool headerOnly : {true, false}) {
      CReadOnlyMemoryFile file(data, static_cast<uint32_t>(size), false);
      FrameHeader header;
      DecodedPixels pixels;
      FrameRecord record;
      record.headerOnly = headerOnly;
      uint32_t frameCount = 0;
      FailureDetail detail;
      const int result = CallDecoder(row.decoder, row.formatId, file, 0, static_cast<uint32_t>(size), pixels, header, 0,
                                     &frameCount, &record, detail);
      if (frameCount != 1) __builtin_trap();
      if (result == 0) {
        if (pixels.buffer || detail.empty()) __builtin_trap();
        continue;
      }
      if (result != 1 || !IsValidHeader(header)) __builtin_trap();
      if (headerOnly) continue;
      // Run-length, bit-field and embedded JPEG or PNG pixels never leave
      // the decoder: every bitmap becomes a plain frame.
      if (!pixels.buffer || header.bmiHeader.biCompression != BI_RGB) __builtin_trap();
      // The last byte of the image must lie inside the buffer (the address
      // sanitizer knows the buffer's real size).
      const uint64_t bytes = ImageSize(header);
      volatile uint8_t last = bytes != 0 ? pixels.buffer[bytes - 1] : 0;
      (void)last;
    }
  }
  return 0;
}
