// The rebuild of packed "SPR" entries (layouts in KingSoftSprEntry.h).
#include "formats/kingsoft/KingSoftSprEntry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "formats/kingsoft/Nrv2b.h"

namespace zentrova {

namespace {

// Name under which rebuild failures and traced fields are reported.
constexpr const char* kName = "KingSoft SPR entry";
// Offsets inside the 32-byte SPR header of the u16 frame count, colour count and colour depth.
constexpr uint32_t kFrameCountAt = 12;
constexpr uint32_t kColourCountAt = 14;
constexpr uint32_t kDepthAt = 22;
// At this depth the header has no palette, so the colour count is taken as 0.
constexpr uint32_t kDirectColourDepth = 16;
constexpr uint32_t kFrameRecordBytes = 8;

bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

}  // namespace

bool RebuildSprEntry(std::span<const uint8_t> source, std::span<uint8_t> destination, bool framesPacked,
                     uint32_t& written) {
  written = 0;
  try {
    if (source.size() < kSprHeaderBytes) return Fail(0, "entry shorter than the sprite header");
    // Four bytes are compared, so the signature includes the zero byte after "SPR".
    if (std::memcmp(source.data(), "SPR", 4) != 0) return Fail(0, "no \"SPR\" signature");
    const uint32_t frames = LoadU16le(source, kFrameCountAt);
    const uint32_t depth = LoadU16le(source, kDepthAt);
    const uint32_t colours = depth == kDirectColourDepth ? 0 : LoadU16le(source, kColourCountAt);
    TraceField(kName, kFrameCountAt, "frames", frames);
    TraceField(kName, kColourCountAt, "colours", colours);
    TraceField(kName, kDepthAt, "colour depth", depth);

    // Header and table sizes are below 2^20, so none of the sums here can
    // overflow; the frame lengths are summed in 64 bits.
    const uint64_t headerBytes = kSprHeaderBytes + uint64_t{3} * colours;
    const uint64_t tableBytes = uint64_t{kFrameRecordBytes} * frames;
    const uint64_t dataStart = headerBytes + tableBytes;
    // The source must hold the header, the palette and the whole frame table before any record is
    // read.
    if (dataStart > source.size()) {
      return Fail(headerBytes, "palette and frame table of " + std::to_string(frames) +
                                   " frames do not fit in the entry's " + std::to_string(source.size()) + " bytes");
    }
    // The rebuilt file keeps the same header, palette and table sizes, so the destination needs
    // room for them too.
    if (dataStart > destination.size()) {
      return Fail(headerBytes, "palette and frame table do not fit in the unpacked size of " +
                                   std::to_string(destination.size()) + " bytes");
    }
    // Only the header and palette are copied here; the table slots are written frame by frame
    // below.
    std::copy_n(source.begin(), headerBytes, destination.begin());

    uint64_t from = dataStart;  // in the source
    uint64_t to = 0;            // from the first frame's data in the destination
    // Room left for frame data after the rebuilt table; dataStart is at most the destination's
    // size at this point.
    const uint64_t room = destination.size() - dataStart;
    for (uint32_t i = 0; i < frames; ++i) {
      const uint64_t record = headerBytes + uint64_t{kFrameRecordBytes} * i;
      // Both sizes are read as signed; a negative unpacked size marks a stored frame.
      const auto packedSize = static_cast<int32_t>(LoadU32le(source, record));
      const auto unpackedSize = static_cast<int32_t>(LoadU32le(source, record + 4));
      if (packedSize < 0) return Fail(record, "frame " + std::to_string(i) + " has a negative packed size");
      // Example: p = 100 and u = -100 give a stored frame of 100 bytes; p = 60 and u = 200 in a
      // packed entry give an NRV2B stream of 60 bytes that must produce 200.
      const bool stored = unpackedSize < 0 || !framesPacked;
      // The magnitude is formed in 64 bits so that the most negative i32 does not overflow.
      const uint64_t length = unpackedSize < 0 ? -int64_t{unpackedSize} : int64_t{unpackedSize};
      const uint64_t take = stored ? length : static_cast<uint64_t>(packedSize);
      // Comparing against what remains avoids overflow of from plus take.
      if (from > source.size() || take > source.size() - from) {
        return Fail(from, "frame " + std::to_string(i) + " runs past the end of the entry");
      }
      // Both parts are checked so that the subtraction never wraps.
      if (to > room || length > room - to) {
        return Fail(record, "frame " + std::to_string(i) + " of " + std::to_string(length) + " bytes at offset " +
                                std::to_string(to) + " runs past the unpacked size of " +
                                std::to_string(destination.size()) + " bytes");
      }
      // The rebuilt record sits at the same offset as the stored one, which lies before dataStart
      // and so inside the destination.
      uint8_t* const slot = destination.data() + record;
      // The offset is the running total of earlier lengths; lengths 200, 50 and 10 give offsets 0,
      // 200 and 250.
      StoreU32le(slot, static_cast<uint32_t>(to));
      StoreU32le(slot + 4, static_cast<uint32_t>(length));
      uint8_t* const target = destination.data() + dataStart + to;
      if (stored) {
        std::copy_n(source.begin() + static_cast<ptrdiff_t>(from), length, target);
      } else if (!Nrv2bDecompress(source.data() + from, static_cast<uint32_t>(take), target,
                                  static_cast<uint32_t>(length))) {
        return Fail(from, "frame " + std::to_string(i) + " does not unpack");
      }
      to += length;
      // The source cursor always advances by the packed size p, stored frames included, because in
      // the stored layout each frame starts after the previous frame's p bytes.
      from += static_cast<uint64_t>(packedSize);
    }
    // With no frames the result is just the header, the palette and an empty table, dataStart
    // bytes in all.
    written = static_cast<uint32_t>(dataStart + to);
    return true;
  } catch (const DataError& error) {
    return Fail(error.offset(), error.what());
  }
}

}  // namespace zentrova
