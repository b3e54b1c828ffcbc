// The index files of the JY pictures (layout in JyIndex.h).
#include "formats/softworld/JyIndex.h"

#include "core/ByteReader.h"
#include "core/Limits.h"
#include "picture/ErrorTable.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

// Stores the fault and returns false, so callers can return the call's result directly.
bool Refuse(JyIndexFault& fault, int32_t code, uint64_t offset, std::string what) {
  fault = JyIndexFault{code, std::move(what), offset};
  return false;
}

// Ends may repeat but never decrease, and none may pass the end of the picture file; i and at only
// go into the message.
bool CheckEnd(uint32_t end, uint32_t previous, uint64_t fileSize, size_t i, uint64_t at, JyIndexFault& fault) {
  if (end < previous) {
    return Refuse(fault, kPicBadData, at,
                  "end " + std::to_string(i) + " (" + std::to_string(end) + ") lies before the end before it (" +
                      std::to_string(previous) + ")");
  }
  if (end > fileSize) {
    return Refuse(fault, kPicBadData, at,
                  "end " + std::to_string(i) + " (" + std::to_string(end) + ") lies beyond the " +
                      std::to_string(fileSize) + "-byte picture file");
  }
  return true;
}

}  // namespace

std::string GrpIndexName(std::string_view grpName) {
  // Without a .grp ending (in any case) the name is its own index; otherwise the last four
  // characters become .idx and the rest keeps its case.
  if (!platform::EndsWithNoCase(grpName, ".grp")) return std::string(grpName);
  return std::string(grpName.substr(0, grpName.size() - 4)) + ".idx";
}

std::optional<std::string> MapIndexName(std::string_view mapName) {
  std::string name(mapName);
  bool replaced = false;
  // Scans adjacent characters, so SMP001 becomes SDX001; after a replacement, i steps past the
  // replaced second character.
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if ((name[i] == 'M' || name[i] == 'm') && (name[i + 1] == 'P' || name[i + 1] == 'p')) {
      name[i] = 'D';
      name[i + 1] = 'X';
      replaced = true;
      ++i;
    }
  }
  if (!replaced) return std::nullopt;
  return name;
}

std::optional<uint64_t> MmapEndsOffset(uint64_t indexLength) {
  if (indexLength == kMmapIndexShort) return 0;
  if (indexLength == kMmapIndexLong) return kMmapIndexLongEndsAt;
  return std::nullopt;
}

bool BuildGrpEntries(std::span<const uint8_t> ends, uint64_t endsAt, uint64_t fileSize, std::vector<JyEntry>& out,
                     JyIndexFault& fault) {
  out.clear();
  const size_t count = ends.size() / kJyEndBytes;
  // The count is checked before reserving, so an oversized index is refused before memory is set
  // aside for it.
  if (count > limits::kMaxEntries) {
    return Refuse(fault, kPicBadData, endsAt, "index of " + std::to_string(count) + " ends: more than a file may hold");
  }
  out.reserve(count);
  uint32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    // The fault position is the end's offset within the index, not within the span.
    const uint64_t at = endsAt + uint64_t{kJyEndBytes} * i;
    const uint32_t end = LoadU32le(ends, kJyEndBytes * i);
    // Entries follow on from 0: ends 100 and 250 make {0, 100} and {100, 150}; equal ends pass
    // CheckEnd and give an empty entry.
    if (end == 0) return Refuse(fault, kPicBadData, at, "end " + std::to_string(i) + " is 0");
    if (!CheckEnd(end, previous, fileSize, i, at, fault)) return false;
    out.push_back(JyEntry{previous, end - previous});
    previous = end;
  }
  return true;
}

bool BuildMapEntries(std::span<const uint8_t> ends, uint64_t fileSize, std::vector<JyEntry>& out, JyIndexFault& fault) {
  out.clear();
  const size_t count = ends.size() / kJyEndBytes;
  if (count > limits::kMaxEntries) {
    return Refuse(fault, kPicBadData, 0, "index of " + std::to_string(count) + " ends: more than a file may hold");
  }
  uint32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    // The ends are taken to start at index offset 0, so a fault lies at 4 x i.
    const uint64_t at = uint64_t{kJyEndBytes} * i;
    const uint32_t end = LoadU32le(ends, kJyEndBytes * i);
    // Repeated ends, leading zeros included, make no picture: ends 0, 40, 40, 90 give {0, 40} and
    // {40, 50}, so there may be fewer entries than ends.
    if (end == previous) continue;
    if (!CheckEnd(end, previous, fileSize, i, at, fault)) return false;
    out.push_back(JyEntry{previous, end - previous});
    previous = end;
  }
  return true;
}

}  // namespace zentrova
