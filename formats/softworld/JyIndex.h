// The index files beside the pictures of "金庸群侠传" (type ids 87, 88).
// All integers little-endian u32.
//
// GRP index (type 87): beside "x.grp" the file "x.idx" (the ending ".grp"
// compared without regard to case; any other name is its own index). It
// is a list of end offsets into the ".grp" file: picture i occupies bytes
// E[i - 1] up to E[i] (E[-1] = 0); a remainder of 1 to 3 bytes is ignored.
// For "mmap.grp" only 3,731 ends (14,924 bytes) are used: an index of
// 34,924 bytes holds them at offset 0, one of 357,948,503 bytes at offset
// 357,913,579; any other length is refused.
//
// MAP index (type 88): beside "SMPnnn" / "WMPnnn" the file named with every
// "MP" replaced by "DX" (SMP001 -> SDX001). Its length is a non-zero
// multiple of 4; of its L / 4 values the first L / 4 - 1 are end offsets
// into the map file (the last one is not read). Starting from a previous
// end of 0, each end that differs from the previous one makes a picture
// from the previous end to it; an equal end makes none.
//
// Checks: an end of 0 in a GRP index is refused (17); so are, in both
// indexes, ends that decrease or lie beyond the picture file (17), and
// more ends than a file may have pictures (17).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

inline constexpr uint32_t kJyEndBytes = 4;
inline constexpr uint32_t kMmapEnds = 3731;
inline constexpr uint64_t kMmapIndexShort = 34924;
inline constexpr uint64_t kMmapIndexLong = 357948503;
inline constexpr uint64_t kMmapIndexLongEndsAt = 357913579;

struct JyEntry {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// A refused index: the error code (4 or 17), why, and where in the index.
struct JyIndexFault {
  int32_t code = 0;
  std::string what;
  uint64_t offset = 0;
};

// "x.idx" for "x.grp" (any letter case), else the name itself.
std::string GrpIndexName(std::string_view grpName);
// The name with every "mp" (any letter case) replaced by "DX"; nothing when
// the name holds none.
std::optional<std::string> MapIndexName(std::string_view mapName);
// Where the 3,731 ends of the "mmap.grp" index lie, for an index of this
// length; nothing for any other length.
std::optional<uint64_t> MmapEndsOffset(uint64_t indexLength);

// The GRP pictures of the ends (u32 each, `endsAt` their offset in the
// index, for the fault); `fileSize` is the ".grp" file's size.
bool BuildGrpEntries(std::span<const uint8_t> ends, uint64_t endsAt, uint64_t fileSize, std::vector<JyEntry>& out,
                     JyIndexFault& fault);
// The MAP pictures of the ends (the values before the index's last one).
bool BuildMapEntries(std::span<const uint8_t> ends, uint64_t fileSize, std::vector<JyEntry>& out, JyIndexFault& fault);

}  // namespace zentrova
