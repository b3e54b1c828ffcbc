// zlib streams and raw deflate data, buffer to buffer (the zlib library's
// inflater). No file I/O; nothing persists between calls.
#pragma once

#include <cstdint>

namespace zentrova {

// Window bits: 0 for a stream with the zlib header, -15 for raw deflate.
// Any other value is refused (-2).
inline constexpr int kZlibStream = 0;
inline constexpr int kRawDeflate = -15;

// Inflates the whole source into dst (capacity dstLength on input). On a
// complete stream stores the bytes produced in dstLength and returns 0 (Z_OK);
// bytes after the end of the stream are ignored. Returns -3 (Z_DATA_ERROR)
// when the stream needs a dictionary, is corrupt, or the input ends before
// the stream does, and zlib's own status otherwise (-5, Z_BUF_ERROR, when the
// destination is too small, -4 when memory runs out). Fails (-2) for null,
// identical or overlapping buffers. Nothing is ever written past
// dst + dstLength; dstLength is changed only on success.
int InflateBuffer(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t& dstLength, int windowBits);

// True when InflateBuffer succeeds and produced exactly dstLength bytes: a
// stream that ends early or asks for more output fails.
bool InflateExact(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength, int windowBits);

}  // namespace zentrova
