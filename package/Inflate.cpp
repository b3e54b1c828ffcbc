// zlib streams and raw deflate data through the zlib library's inflater.
//
// The whole source is handed to one inflate call with Z_FINISH; zlib then
// bounds both its reading (avail_in) and its writing (avail_out), so no
// input can make it touch memory outside the two buffers.
#include "package/Inflate.h"

#include <zlib.h>

#include <new>
#include <string>

#include "core/Diagnostics.h"
#include "package/BufferOverlap.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "Inflate";

}  // namespace

int InflateBuffer(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t& dstLength, int windowBits) {
  if (src == nullptr || dst == nullptr || detail::BuffersOverlap(src, srcLength, dst, dstLength)) {
    ReportFailure(kFormat, "null or overlapping source and destination");
    return Z_STREAM_ERROR;
  }
  if (windowBits != kZlibStream && windowBits != kRawDeflate) {
    ReportFailure(kFormat, "window bits must be 0 (zlib stream) or -15 (raw deflate)");
    return Z_STREAM_ERROR;
  }

  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(src);  // zlib's interface is not const-correct; it only reads
  stream.avail_in = srcLength;
  stream.next_out = dst;
  stream.avail_out = dstLength;
  int status = windowBits == kZlibStream ? inflateInit(&stream) : inflateInit2(&stream, kRawDeflate);
  if (status != Z_OK) {
    ReportFailure(kFormat, "cannot initialise the inflater");
    return status;
  }

  status = inflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  const bool inputLeft = stream.avail_in != 0;
  const bool outputFull = stream.avail_out == 0;
  inflateEnd(&stream);

  switch (status) {
    case Z_STREAM_END:
      dstLength = static_cast<uint32_t>(produced);
      return Z_OK;
    case Z_NEED_DICT:
      ReportFailure(kFormat, "stream needs a preset dictionary");
      return Z_DATA_ERROR;
    case Z_DATA_ERROR:
      ReportFailureAt(kFormat, srcLength - stream.avail_in, "corrupt deflate data");
      return Z_DATA_ERROR;
    case Z_BUF_ERROR:
    case Z_OK:
      // With Z_FINISH an unfinished stream stopped because one side ran
      // out. A full destination takes precedence: that stream would have
      // needed more room whatever followed.
      if (outputFull) {
        ReportFailure(kFormat, "stream decodes to more than " + std::to_string(dstLength) + " bytes");
        return Z_BUF_ERROR;
      }
      if (!inputLeft) {
        ReportFailureAt(kFormat, srcLength, "stream ends before its last block");
        return Z_DATA_ERROR;
      }
      ReportFailure(kFormat, "inflate stopped early");
      return Z_DATA_ERROR;
    default:
      ReportFailure(kFormat, "inflate failed with zlib status " + std::to_string(status));
      return status;
  }
}

bool InflateExact(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength, int windowBits) {
  uint32_t produced = dstLength;
  if (InflateBuffer(src, srcLength, dst, produced, windowBits) != Z_OK) return false;
  if (produced != dstLength) {
    ReportFailure(kFormat,
                  "stream decodes to " + std::to_string(produced) + " bytes, expected " + std::to_string(dstLength));
    return false;
  }
  return true;
}

struct InflateStream::State {
  z_stream stream{};
  bool initialised = false;
};

InflateStream::InflateStream(int windowBits)
    : state_(std::make_unique<State>()), output_(std::make_unique_for_overwrite<uint8_t[]>(kOutputPiece)) {
  if (windowBits != kZlibStream && windowBits != kRawDeflate) {
    failed_ = true;
    ReportFailure(kFormat, "window bits must be 0 (zlib stream) or -15 (raw deflate)");
    return;
  }
  const int bits = windowBits == kZlibStream ? MAX_WBITS : kRawDeflate;
  const int status = inflateInit2(&state_->stream, bits);
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  if (status != Z_OK) {
    failed_ = true;
    ReportFailure(kFormat, "cannot initialise the inflater");
    return;
  }
  state_->initialised = true;
}

InflateStream::~InflateStream() {
  if (state_->initialised) inflateEnd(&state_->stream);
}

InflateStream::Status InflateStream::Feed(const uint8_t* input, uint32_t length, const Sink& sink) {
  if (finished_) return Status::End;
  if (failed_) return Status::Corrupt;
  z_stream& stream = state_->stream;
  static const uint8_t kNothing = 0;
  stream.next_in = const_cast<Bytef*>(input != nullptr ? input : &kNothing);  // zlib only reads it
  stream.avail_in = input != nullptr ? length : 0;
  for (;;) {
    stream.next_out = output_.get();
    stream.avail_out = kOutputPiece;
    const uint64_t consumedBefore = stream.total_in;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const uint32_t produced = kOutputPiece - stream.avail_out;
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR) {
      failed_ = true;
      if (status == Z_NEED_DICT) {
        ReportFailure(kFormat, "stream needs a preset dictionary");
      } else {
        ReportFailureAt(kFormat, stream.total_in, "corrupt deflate data");
      }
      return Status::Corrupt;
    }
    if (produced != 0) {
      totalOut_ += produced;
      if (!sink(output_.get(), produced)) {
        failed_ = true;
        return Status::Stopped;
      }
    }
    if (status == Z_STREAM_END) {
      finished_ = true;
      return Status::End;
    }
    // Z_OK or Z_BUF_ERROR: go on while there is input left or the output
    // piece was filled (more may be pending inside zlib).
    if (stream.avail_in == 0 && produced < kOutputPiece) return Status::NeedInput;
    if (produced == 0 && stream.total_in == consumedBefore) return Status::NeedInput;
  }
}

}  // namespace zentrova
