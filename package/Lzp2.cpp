// LZP2 decoding straight into the output: matches copy from the bytes
// already written, with no separate window.
#include "package/Lzp2.h"

#include <cstring>
#include <span>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "package/BufferOverlap.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "LZP2";
constexpr uint8_t kMagic[4] = {'L', 'Z', 'P', '2'};
constexpr uint32_t kConstant = 0x3F8147AE;
// 0x3F from the control byte and 255 from the next byte give the longest run: 63 * 256 + 255 + 4 =
// 16,387.
constexpr uint32_t kMaxRunLength = 0x3F * 256 + 255 + 4;  // 16,387
// A run step takes three source bytes: the control byte, the length byte and the fill byte.
constexpr uint32_t kRunStepBytes = 3;

bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kFormat, offset, what);
  return false;
}

// Decodes the body; the header was checked and destinationLength is the
// unpacked size.
bool DecodeBody(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength) {
  // in starts past the header; the loop can end without failing only at a control byte of 0.
  uint32_t in = kLzp2HeaderSize;
  uint32_t out = 0;
  for (;;) {
    if (in == sourceLength) return Fail(in, "data end before the terminating control byte");
    // The control byte's offset, used in every failure report of this step.
    const uint32_t step = in;
    const uint32_t c = source[in++];
    if (c == 0) break;
    const uint32_t left = sourceLength - in;
    // Never wraps: every step adds at most room to out.
    const uint32_t room = destinationLength - out;
    // Bit 7 is tested first, so 0x80 to 0xFF are all matches whatever bit 6 holds; c = 0x9A with
    // next byte 5 gives length 3 + 3 = 6 and distance 2 * 256 + 5 + 1 = 518.
    if (c & 0x80) {
      if (left < 1) return Fail(step, "match cut off by the end of the data");
      const uint32_t length = ((c >> 3) & 0x0F) + 3;
      const uint32_t distance = (c & 7) * 256 + source[in++] + 1;
      // Distance is at least 1 and at most out, so the copy's source lies inside the output
      // already written.
      if (distance > out) return Fail(step, "match reaches back before the start of the output");
      if (length > room) return Fail(step, "match runs past the unpacked size");
      uint8_t* to = destination + out;
      const uint8_t* from = to - distance;
      // Byte by byte so an overlapping copy works: with distance 1 and length 6 each byte copies
      // the one just written, repeating the last output byte six times.
      for (uint32_t k = 0; k < length; ++k) to[k] = from[k];
      out += length;
    } else if (c & 0x40) {
      if (left < 2) return Fail(step, "run cut off by the end of the data");
      // c = 0x41 with operands 0x02 and 0xAB gives 1 * 256 + 2 + 4 = 262 bytes of 0xAB.
      const uint32_t length = (c & 0x3F) * 256 + source[in] + 4;
      if (length > room) return Fail(step, "run runs past the unpacked size");
      std::memset(destination + out, source[in + 1], length);
      in += 2;
      out += length;
    } else {
      // Here c runs from 1 to 63, the number of literal bytes copied straight from the source.
      if (left < c) return Fail(step, "literals cut off by the end of the data");
      if (c > room) return Fail(step, "literals run past the unpacked size");
      std::memcpy(destination + out, source + in, c);
      in += c;
      out += c;
    }
  }
  // in - 1 is the offset of the terminating 0.
  if (out != destinationLength) {
    return Fail(in - 1,
                "data end after " + std::to_string(out) + " of " + std::to_string(destinationLength) + " bytes");
  }
  return true;
}

bool CheckSource(const uint8_t* source, uint32_t sourceLength, uint32_t& unpacked) {
  if (source == nullptr) {
    ReportFailure(kFormat, "null source");
    return false;
  }
  // A null source was already reported apart, so a failure here means a short header or a wrong
  // magic or constant.
  std::optional<uint32_t> size = Lzp2UnpackedSize(source, sourceLength);
  if (!size) {
    ReportFailureAt(kFormat, 0, "not LZP2 data (magic or constant wrong, or shorter than 16 bytes)");
    return false;
  }
  unpacked = *size;
  return true;
}

bool CheckDestination(const uint8_t* source, uint32_t sourceLength, const uint8_t* destination,
                      uint32_t destinationLength, uint32_t unpacked) {
  if (detail::BuffersOverlap(source, sourceLength, destination, destinationLength)) {
    ReportFailure(kFormat, "source and destination overlap");
    return false;
  }
  // Requiring equality lets the body's room test bound every write by the destination.
  if (destinationLength != unpacked) {
    ReportFailure(kFormat, "destination holds " + std::to_string(destinationLength) + " bytes, the data unpack to " +
                               std::to_string(unpacked));
    return false;
  }
  return true;
}

}  // namespace

std::optional<uint32_t> Lzp2UnpackedSize(const uint8_t* source, uint32_t sourceLength) {
  if (source == nullptr || sourceLength < kLzp2HeaderSize) return std::nullopt;
  const std::span<const uint8_t> header(source, kLzp2HeaderSize);
  // The word at offset 12 is never read.
  if (std::memcmp(source, kMagic, sizeof kMagic) != 0 || LoadU32le(header, 4) != kConstant) return std::nullopt;
  return LoadU32le(header, 8);
}

bool Lzp2Decode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength) {
  uint32_t unpacked = 0;
  // The header is checked before the destination, so bad data is reported even when the
  // destination is null.
  if (!CheckSource(source, sourceLength, unpacked)) return false;
  if (destination == nullptr) {
    ReportFailure(kFormat, "null destination");
    return false;
  }
  if (!CheckDestination(source, sourceLength, destination, destinationLength, unpacked)) return false;
  return DecodeBody(source, sourceLength, destination, destinationLength);
}

bool Lzp2Decode(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
                uint32_t& destinationLength, uint64_t maxUnpacked) {
  // An existing buffer goes to the plain form: destinationLength must already equal the header
  // size, and maxUnpacked is not applied.
  if (destination != nullptr) return Lzp2Decode(source, sourceLength, destination.get(), destinationLength);

  uint32_t unpacked = 0;
  if (!CheckSource(source, sourceLength, unpacked)) return false;
  TraceField(kFormat, 8, "unpacked size", unpacked);
  if (unpacked > maxUnpacked) {
    return Fail(8, "unpacked size " + std::to_string(unpacked) + " above the limit of " + std::to_string(maxUnpacked));
  }
  // Runs give the most output per source byte; the terminating 0 takes one.
  const uint64_t body = sourceLength - kLzp2HeaderSize;
  // CheckSource guarantees sourceLength is at least 16, so body does not wrap; for sourceLength 22
  // the body is 6 bytes, two run steps, so at most 32,774 bytes.
  const uint64_t mostOutput = body / kRunStepBytes * kMaxRunLength;
  if (unpacked > mostOutput) {
    return Fail(8, "unpacked size " + std::to_string(unpacked) + " more than " + std::to_string(body) +
                       " bytes of data can produce");
  }
  // A zero size allocates one byte so the buffer is non-null; DecodeBody then accepts only an
  // immediate 0 control byte.
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(unpacked == 0 ? 1 : unpacked);
  if (!DecodeBody(source, sourceLength, buffer.get(), unpacked)) return false;
  // The arguments change only after a successful decode.
  destination = std::move(buffer);
  destinationLength = unpacked;
  return true;
}

}  // namespace zentrova
