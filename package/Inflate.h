// zlib streams and raw deflate data, buffer to buffer (the zlib library's
// inflater). No file I/O; nothing persists between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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

// Inflates a stream that arrives in pieces and hands its output on in
// pieces of at most kOutputPiece bytes, so that memory stays bounded
// whatever the stream's length.
class InflateStream {
 public:
  static constexpr uint32_t kOutputPiece = 1u << 20;

  enum class Status : uint8_t {
    NeedInput,  // all input taken, the stream goes on
    End,        // the stream is complete (input after its end is ignored)
    Corrupt,    // damaged data or a preset dictionary (failure reported)
    Stopped,    // the sink returned false
  };
  // Takes each piece of output; false stops the inflation.
  using Sink = std::function<bool(const uint8_t* data, uint32_t length)>;

  // windowBits as for InflateBuffer. Throws std::bad_alloc when zlib cannot
  // get its memory.
  explicit InflateStream(int windowBits);
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Feeds the next piece of input (a zero-length piece is fine). Once End,
  // Corrupt or Stopped has been returned the stream takes nothing more.
  Status Feed(const uint8_t* input, uint32_t length, const Sink& sink);
  uint64_t totalOut() const { return totalOut_; }
  bool finished() const { return finished_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<uint8_t[]> output_;
  uint64_t totalOut_ = 0;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace zentrova
