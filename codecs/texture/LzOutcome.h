// The result of the LZ stream decoders of the texture codecs (PDT and G00):
// buffer to buffer, no file I/O. A stream is refused, with the reason and
// the offset of the item in the stream, when an item is cut off by the end
// of the stream, a copy reaches before the start of the output (unless
// the stream's own rule says what such a copy gives) or has a distance of
// 0, or an item would pass the end of the output. A stream that ends
// before the output is full is not refused: the rest of the output is left
// as it was.
#pragma once

#include <cstdint>

namespace zentrova {

struct LzOutcome {
  uint64_t written = 0;           // output bytes produced
  const char* failure = nullptr;  // why the stream was refused, or none
  uint64_t offset = 0;            // offset in the stream of the refused item

  bool ok() const { return failure == nullptr; }
};

}  // namespace zentrova
