// Frame lists of the second online game's PAK entries (layout in
// KingSoftFrameList.h).
#include "formats/kingsoft/KingSoftFrameList.h"

#include <algorithm>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "formats/kingsoft/Nrv2b.h"

namespace zentrova {

namespace {

// Name under which frame-list failures and traced fields are reported.
constexpr const char* kName = "KingSoft frame list";
// The head holds the frame count and the table position.
constexpr uint32_t kHeadBytes = 8;
constexpr uint32_t kRecordBytes = 12;
// Bits 0-26 of a frame's packed field; bit 27 is not part of the size.
constexpr uint32_t kPackedSizeMask = 0x07FFFFFF;

bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

}  // namespace

bool UnpackFrameList(std::span<const uint8_t> source, std::span<uint8_t> destination, uint32_t& written) {
  written = 0;
  try {
    if (source.size() < kHeadBytes) return Fail(0, "entry shorter than its frame list head");
    const uint32_t frames = LoadU32le(source, 0);
    const uint32_t tableAt = LoadU32le(source, 4);
    TraceField(kName, 0, "frames", frames);
    TraceField(kName, 4, "table position", tableAt);
    // The table position counts from the end of the 8-byte head. The position and the table's size
    // are both taken in 64 bits so neither can wrap, and the check below then keeps every record
    // read inside the entry.
    const uint64_t table = uint64_t{kHeadBytes} + tableAt;
    const uint64_t tableBytes = uint64_t{kRecordBytes} * frames;
    if (table > source.size() || tableBytes > source.size() - table) {
      return Fail(4, "table of " + std::to_string(frames) + " frames at " + std::to_string(table) +
                         " does not fit in the entry's " + std::to_string(source.size()) + " bytes");
    }

    uint64_t to = 0;
    for (uint32_t i = 0; i < frames; ++i) {
      const uint64_t record = table + uint64_t{kRecordBytes} * i;
      const uint32_t position = LoadU32le(source, record);
      const uint32_t length = LoadU32le(source, record + 4);
      const uint32_t field = LoadU32le(source, record + 8);
      // Example: a field of 0x20000010 is method 2 with a packed size of 16 bytes.
      const uint32_t method = field >> 28;
      // A stored frame takes its unpacked length of source bytes, and its packed-size bits are not
      // used.
      const uint32_t take = method == kFrameListMethodStored ? length : field & kPackedSizeMask;
      if (method != kFrameListMethodStored && method != kFrameListMethodNrv2b) {
        return Fail(record + 8, "frame " + std::to_string(i) + " has method " + std::to_string(method));
      }
      // Frame positions count from the start of the entry, not from the table. Comparing against
      // the bytes that remain avoids overflow of position plus take.
      if (position > source.size() || take > source.size() - position) {
        return Fail(record, "frame " + std::to_string(i) + " runs past the end of the entry");
      }
      // The running total never exceeds the destination's size, so this subtraction cannot wrap; a
      // zero-length frame always passes.
      if (length > destination.size() - to) {
        return Fail(record + 4,
                    "frames add up to more than the unpacked size of " + std::to_string(destination.size()) + " bytes");
      }
      uint8_t* const target = destination.data() + to;
      if (method == kFrameListMethodStored) {
        std::copy_n(source.begin() + position, length, target);
      } else if (!Nrv2bDecompress(source.data() + position, take, target, length)) {
        return Fail(position, "frame " + std::to_string(i) + " does not unpack");
      }
      to += length;
    }
    written = static_cast<uint32_t>(to);
    return true;
  } catch (const DataError& error) {
    return Fail(error.offset(), error.what());
  }
}

}  // namespace zentrova
