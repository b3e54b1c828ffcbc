// LZO1X decompression through the LZO library's bounds-checked decoder.
#include "package/Lzo1x.h"

#include <lzo1x.h>

#include <string>

#include "core/Diagnostics.h"
#include "package/BufferOverlap.h"

namespace zentrova {

namespace {

// Format name given with every failure report in this file.
constexpr const char* kFormat = "LZO1X";

bool Fail(const std::string& what) {
  ReportFailure(kFormat, what);
  return false;
}

// The function-local static runs lzo_init once, on the first call, and keeps its result; a failed
// initialisation is never retried.
bool LibraryReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// Formats a count pair, for example 90 and 100 as "90 of 100 bytes".
std::string Of(lzo_uint done, uint32_t expected) {
  return std::to_string(done) + " of " + std::to_string(expected) + " bytes";
}

}  // namespace

bool Lzo1xDecompress(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                     LzoInput input) {
  if (source == nullptr || destination == nullptr) return Fail("null buffer");
  if (detail::BuffersOverlap(source, sourceLength, destination, destinationLength)) {
    return Fail("source and destination overlap");
  }
  if (!LibraryReady()) return Fail("the LZO library did not initialise");

  // The safe decoder checks every read against the source end and every
  // write against out_len, and never writes past it.
  lzo_uint produced = destinationLength;
  // produced enters as the destination capacity and comes back as the number of bytes written; it
  // is read below only on the statuses that break out of the switch.
  const int status = lzo1x_decompress_safe(source, sourceLength, destination, &produced, nullptr);
  switch (status) {
    case LZO_E_OK:
      break;
    // The end marker came before the source end; with TrailingBytes that is accepted, and the
    // output still faces the exact-length check below.
    case LZO_E_INPUT_NOT_CONSUMED:
      if (input == LzoInput::TrailingBytes) break;
      return Fail("bytes follow the end of the stream");
    case LZO_E_INPUT_OVERRUN:
    case LZO_E_EOF_NOT_FOUND:
      return Fail("stream cut off: it needs more than the " + std::to_string(sourceLength) + " source bytes");
    case LZO_E_OUTPUT_OVERRUN:
      return Fail("stream unpacks to more than the " + std::to_string(destinationLength) + " bytes expected");
    case LZO_E_LOOKBEHIND_OVERRUN:
      return Fail("match reaches back before the start of the output");
    default:
      return Fail("corrupt stream (status " + std::to_string(status) + ")");
  }
  // A stream may end cleanly yet short: 90 bytes into a 100-byte destination fails here with
  // "stream ends after 90 of 100 bytes".
  if (produced != destinationLength) return Fail("stream ends after " + Of(produced, destinationLength));
  return true;
}

std::unique_ptr<uint8_t[]> Lzo1xUnpack(const uint8_t* source, uint32_t sourceLength, uint32_t unpackedSize,
                                       LzoInput input, uint64_t maxUnpacked) {
  if (source == nullptr) {
    Fail("null buffer");
    return nullptr;
  }
  if (unpackedSize > maxUnpacked) {
    Fail("unpacked size " + std::to_string(unpackedSize) + " above the limit of " + std::to_string(maxUnpacked));
    return nullptr;
  }
  // Checked before allocating: a 10-byte source can give at most 10 * 256 + 256 = 2816 bytes, so
  // an unpackedSize of 3000 is refused.
  if (unpackedSize > Lzo1xMaxUnpacked(sourceLength)) {
    Fail("unpacked size " + std::to_string(unpackedSize) + " beyond what " + std::to_string(sourceLength) +
         " source bytes can give");
    return nullptr;
  }
  // Not cleared: a successful decode writes every byte.
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(unpackedSize == 0 ? 1 : unpackedSize);
  // A zero size still allocates one byte so the pointer is non-null and passes the null check,
  // while destinationLength 0 lets nothing be written.
  if (!Lzo1xDecompress(source, sourceLength, buffer.get(), unpackedSize, input)) return nullptr;
  return buffer;
}

}  // namespace zentrova
