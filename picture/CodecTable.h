// The codec table: one row per format id (0 to 140), each with a short name
// for failure messages, its decoder and, for a few ids, its encoder.
//
// The picture model looks codecs up through the functions below; the rows
// themselves live in registry/CodecTable.cpp, sorted by id, because they name
// the decoders of every family (a layer above this one). A row whose codec is
// not built yet has no decoder.
#pragma once

#include <cstdint>

#include "picture/CodecTypes.h"

namespace zentrova {

struct CodecRow {
  int32_t formatId;
  const char* name;  // "BMP", "MKF sprite": how failures name the codec
  DecoderFn decoder;
  EncoderFn encoder;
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
