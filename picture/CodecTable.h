// The codec table: one row per format id (0 to 140), each with its decoder
// and, for four ids, its encoder. The rows live in CodecTable.cpp, sorted by
// id; a row whose codec is not built yet has no decoder.
//
// Format ids 141 to 150 name non-picture kinds (video, sound, text) and 151
// means unknown; they have no rows.
#pragma once

#include <cstdint>

#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CAbstractFile;

inline constexpr int32_t kFormatBmp = 0;
inline constexpr int32_t kFormatPcx = 1;
inline constexpr int32_t kFormatTga = 2;
inline constexpr int32_t kFormatGif = 3;
inline constexpr int32_t kFormatJpeg = 4;
inline constexpr int32_t kFormatPng = 5;
inline constexpr int32_t kFormatMng = 6;
inline constexpr int32_t kFormatTiff = 7;
inline constexpr int32_t kFormatPpm = 8;
inline constexpr int32_t kFormatDds = 9;
inline constexpr int32_t kFormatDib = 10;
inline constexpr int32_t kFormatShp = 18;
inline constexpr int32_t kFormatAlwaysFails = 20;
inline constexpr int32_t kFormatMpeg = 141;
inline constexpr int32_t kFormatBink = 142;
inline constexpr int32_t kFormatAnimation = 143;
inline constexpr int32_t kFormatWav = 144;
inline constexpr int32_t kFormatMp3 = 145;
inline constexpr int32_t kFormatWma = 146;
inline constexpr int32_t kFormatOgg = 147;
inline constexpr int32_t kFormatKvs = 148;
inline constexpr int32_t kFormatMusic = 149;
inline constexpr int32_t kFormatText = 150;
inline constexpr int32_t kFormatUnknown = 151;
inline constexpr int32_t kCodecTableRows = 141;

// Where a decoder leaves its pixels: a new buffer (result 1), or, for a
// decoder working on a memory source, in place inside the source's memory
// starting at inPlaceStart (result kDecodedInPlace).
struct DecodedPixels {
  PixelBuffer buffer;
  uint64_t inPlaceStart = 0;
};
inline constexpr int kDecodedInPlace = 2;

// decoder(source, start, size, pixels out, header out, frame, frame count
// out or null, frame record or null) -> 0 failure, 1 new buffer,
// kDecodedInPlace pixels inside the memory source.
// Rules: set *frameCount to 1 first (multi-frame formats set the real
// count); fail for frame != 0 in a one-frame format; reset and fill the
// header (biSizeImage through ComputeImageSize); with record->headerOnly
// return 1 once the header is complete; leave no buffer behind on failure.
using DecoderFn = int (*)(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                          FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record);

// encoder(output, start position, pixels, header, extra or null) -> non-zero
// on success. May change the header's bit count and the pixels' byte order.
using EncoderFn = int (*)(CAbstractFile& output, uint64_t start, uint8_t* pixels, FrameHeader& header,
                          const ImageInfoBase* extra);

struct CodecRow {
  int32_t formatId;
  DecoderFn decoder;
  EncoderFn encoder;
  uint32_t reserved;  // always 0
};

// The row of a format id, or null when the table has none.
const CodecRow* FindCodec(int32_t formatId);
DecoderFn FindDecoder(int32_t formatId);
EncoderFn FindEncoder(int32_t formatId);
// All rows, sorted by format id (for listings and tests).
const CodecRow* CodecRows(int32_t& count);

// Test seam, for tests only: while alive, replaces the decoder and encoder
// of one format id (a row of the table) and puts the previous ones back when
// it goes. An id without a row is left alone. Not thread-safe: a test uses
// it on the thread that decodes.
class ScopedCodecOverride {
 public:
  ScopedCodecOverride(int32_t formatId, DecoderFn decoder, EncoderFn encoder = nullptr);
  ~ScopedCodecOverride();
  ScopedCodecOverride(const ScopedCodecOverride&) = delete;
  ScopedCodecOverride& operator=(const ScopedCodecOverride&) = delete;

 private:
  CodecRow* row_;
  DecoderFn savedDecoder_ = nullptr;
  EncoderFn savedEncoder_ = nullptr;
};

}  // namespace zentrova
