// HERODISK, the disk image of the Soft-World game "武林群侠传" (type id
// 89): a directory of pictures whose data lie in chains of 256-byte
// sectors. All integers little-endian.
//
//   offset 8,388,608   directory: 524,288 records of 8 bytes (4 MiB)
//                        u32 offset of the entry's first sector
//                        u32 size: the entry's data bytes
//                      a record with offset 0 or size below 16 is no
//                      entry; records beyond the end of the file are empty
//   any offset p       a sector: bytes p to p + 251 are data, p + 252 a u32
//                      offset of the next sector
//
// An entry's data are gathered along its chain, 252 bytes a sector, until
// `size` bytes are read. The first 16 are a head (ZGPic_Hero.h).
//
// Checks: every sector of a chain lies wholly inside the file, none is
// visited twice (a chain that loops is refused), and a chain takes at most
// ceil(size / 252) sectors, no more than the file holds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "file/AbstractFile.h"

namespace zentrova {

inline constexpr uint64_t kHeroDirectoryAt = 8388608;
inline constexpr uint64_t kHeroDirectoryBytes = 4194304;
inline constexpr uint32_t kHeroRecordBytes = 8;
inline constexpr uint32_t kHeroSectorBytes = 256;
inline constexpr uint32_t kHeroSectorData = 252;
inline constexpr uint32_t kHeroHeadBytes = 16;

struct HeroEntry {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The entries of a run of directory records (whole records only), in
// record order.
std::vector<HeroEntry> ParseHeroDirectory(std::span<const uint8_t> records);
// The directory of the disk image: the records that lie inside the file.
std::vector<HeroEntry> ReadHeroDirectory(CAbstractFile& file);

// Gathers out.size() data bytes of the chain that starts at the sector at
// `first`, after skipping `skip` data bytes (less than one sector's data).
// DataError, with the offset, for a sector outside the file, a loop, or a
// chain longer than the file can hold.
void ReadHeroChain(CAbstractFile& file, uint32_t first, uint32_t skip, std::span<uint8_t> out);

}  // namespace zentrova
