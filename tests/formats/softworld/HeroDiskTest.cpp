// HERODISK directory records and sector chains: gathering, skipping the
// head, and the chains refused (outside the file, looping, too long).
#include "formats/softworld/HeroDisk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "support/SoftWorldWriters.h"

namespace zentrova {
namespace {

using testkit::Bytes;

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t k = 0; k < size; ++k) out[k] = static_cast<uint8_t>(seed + k * 13 + k / 251);
  return out;
}

Bytes Gather(const Bytes& sectors, uint32_t first, uint32_t skip, size_t count) {
  CReadOnlyMemoryFile file(sectors.data(), static_cast<uint32_t>(sectors.size()), false);
  Bytes out(count);
  ReadHeroChain(file, first, skip, out);
  return out;
}

std::string ChainError(const Bytes& sectors, uint32_t first, size_t count) {
  try {
    Gather(sectors, first, 0, count);
  } catch (const DataError& error) {
    return error.what();
  }
  return "";
}

TEST(HeroDisk, DirectoryRecordsWithOffsetZeroOrSizeBelowSixteenAreNoEntries) {
  const Bytes records = testkit::U32List({0, 100, 256, 16, 512, 15, 768, 0xFFFFFFFF, 1024});
  const std::vector<HeroEntry> entries = ParseHeroDirectory(records);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].offset, 256u);
  EXPECT_EQ(entries[0].size, 16u);
  EXPECT_EQ(entries[1].offset, 768u);
  EXPECT_EQ(entries[1].size, 0xFFFFFFFFu);
}

TEST(HeroDisk, RecordsBeyondTheEndOfTheFileAreEmpty) {
  testkit::HeroDiskWriter disk;
  disk.AddEntry(Pattern(40, 1));
  disk.AddEntry(Pattern(40, 2));
  Bytes image = disk.Image();
  CReadOnlyMemoryFile whole(image.data(), static_cast<uint32_t>(image.size()), false);
  EXPECT_EQ(ReadHeroDirectory(whole).size(), 2u);
  // The file ends inside the second record.
  CReadOnlyMemoryFile cut(image.data(), static_cast<uint32_t>(image.size() - 3), false);
  EXPECT_EQ(ReadHeroDirectory(cut).size(), 1u);
  CReadOnlyMemoryFile before(image.data(), static_cast<uint32_t>(kHeroDirectoryAt), false);
  EXPECT_TRUE(ReadHeroDirectory(before).empty());
}

TEST(HeroDisk, ChainsAreGatheredTwoHundredFiftyTwoBytesASector) {
  testkit::HeroDiskWriter disk;
  const Bytes data = Pattern(700, 5);
  const uint32_t forward = disk.AddChain(data);
  const uint32_t backward = disk.AddChain(data, true);
  EXPECT_EQ(Gather(disk.Sectors(), forward, 0, 700), data);
  EXPECT_EQ(Gather(disk.Sectors(), backward, 0, 700), data);
  EXPECT_EQ(Gather(disk.Sectors(), backward, 16, 684), Bytes(data.begin() + 16, data.end()));
}

TEST(HeroDisk, AChainThatLoopsEnds) {
  testkit::HeroDiskWriter disk;
  const uint32_t first = disk.AddChain(Pattern(600, 7));  // three sectors
  disk.SetNext(first + 256, first);                       // the second leads back to the first
  Bytes sectors = disk.Sectors();
  sectors.resize(sectors.size() + 256 * 8, 0);  // room enough for the sectors the size asks for
  EXPECT_NE(ChainError(sectors, first, 2000).find("loops back to the sector at 256"), std::string::npos);
  // A sector that points at itself.
  disk.SetNext(first, first);
  EXPECT_NE(ChainError(disk.Sectors(), first, 300).find("loops"), std::string::npos);
}

TEST(HeroDisk, ChainsThatLeaveTheFileOrOutgrowItAreRefused) {
  testkit::HeroDiskWriter disk;
  const uint32_t first = disk.AddChain(Pattern(300, 9));
  disk.SetNext(first, 0x7FFFFF00);
  EXPECT_NE(ChainError(disk.Sectors(), first, 300).find("lies beyond"), std::string::npos);
  // 0xFFFFFFFF bytes need more sectors than the file holds: refused before
  // anything is read.
  try {
    CReadOnlyMemoryFile file(disk.Sectors().data(), static_cast<uint32_t>(disk.Sectors().size()), false);
    Bytes one(1);
    ReadHeroChain(file, first, 251, one);
    Bytes none;
    ReadHeroChain(file, 0x7FFFFF00, 0, none);
  } catch (const DataError& error) {
    ADD_FAILURE() << error.what();
  }
  EXPECT_NE(ChainError(disk.Sectors(), first, 3 * 252 + 1).find("needs 4 sectors; the file holds 3"),
            std::string::npos);
  // The first sector must lie wholly inside the file.
  EXPECT_NE(ChainError(disk.Sectors(), static_cast<uint32_t>(disk.Sectors().size() - 100), 10).find("lies beyond"),
            std::string::npos);
}

}  // namespace
}  // namespace zentrova
