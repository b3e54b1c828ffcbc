// The array container of the reader templates: a count read from a file is
// bounded by the bytes the file has left before anything is allocated.
#include "package/FileTemplates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

// A block kind that counts its constructions: an array that was never
// allocated constructed none.
struct CountedBlock {
  // Each case resets this counter before allocating. A refused count must leave it at zero, which
  // proves that the check runs before any element is constructed.
  static inline uint64_t constructed = 0;
  CountedBlock() { ++constructed; }
  uint32_t size = 0;
  uint32_t offset = 0;
  // These members let the block kind serve as the element type of `CountedReader`'s
  // `CFilePlainBase` list.
  uint64_t Offset() const { return offset; }
  uint32_t StoredSize() const { return size; }
  uint32_t UnpackedSize() const { return size; }
  const char* Name() const { return nullptr; }
};

// `Allocate(count, recordSize, bytesLeft)` accepts a count only when count × recordSize fits in
// `bytesLeft`. For example, 6 × 16 = 96 fits in 96 bytes, but 7 × 16 = 112 does not. A product
// that would pass 64 bits is refused rather than wrapped. A count of 2^32 is refused even with
// 1-byte records and no shortage of bytes. A zero record size is refused, but zero records in zero
// bytes are accepted.
TEST(PackageFileTemplates, ArrayCountMustFitTheBytesLeft) {
  struct Case {
    const char* what;
    uint64_t count;
    uint64_t recordSize;
    uint64_t bytesLeft;
    bool ok;
  } cases[] = {
      {"exact fit", 6, 16, 96, true},
      {"one record too many", 7, 16, 96, false},
      {"absurd count in a tiny file", 0x7FFFFFFF, 16, 100, false},
      {"count just below the entry limit in a tiny file", limits::kMaxEntries, 16, 100, false},
      {"product beyond 64 bits", UINT64_MAX / 2, 16, UINT64_MAX, false},
      {"count beyond 32 bits, 1-byte records", uint64_t{1} << 32, 1, UINT64_MAX, false},
      {"zero record size", 5, 0, 100, false},
      {"no records", 0, 16, 0, true},
      {"large record in a file that holds it", 3, 528, 1584, true},
      {"large record in a file one byte short", 3, 528, 1583, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileBase_Array<CountedBlock> blocks;
    CountedBlock::constructed = 0;
    EXPECT_EQ(blocks.Allocate(c.count, c.recordSize, c.bytesLeft), c.ok);
    // On success, both the size and the number of constructions equal the count.
    if (c.ok) {
      EXPECT_EQ(blocks.size(), c.count);
      EXPECT_EQ(CountedBlock::constructed, c.count);
    } else {
      EXPECT_TRUE(blocks.empty());
      EXPECT_EQ(CountedBlock::constructed, 0u);
    }
  }
}

// A refused count must not clear or resize an array that already holds elements, so index 2 keeps
// its value 7.
TEST(PackageFileTemplates, ARefusedCountLeavesTheArrayAsItWas) {
  CFileBase_Array<CountedBlock> blocks;
  ASSERT_TRUE(blocks.Allocate(3, 8, 24));
  blocks[2].size = 7;
  EXPECT_FALSE(blocks.Allocate(0x7FFFFFFF, 8, 24));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[2].size, 7u);
}

// A reader whose directory is a u32 count at offset 8 followed by 8-byte
// records; it sizes its list through AllocateBlocks.
class CountedReader : public CFilePlainBase<CFileBase_Array<CountedBlock>> {
 public:
  // The count is read as little-endian. The third argument of `AllocateBlocks` is the offset where
  // the records start. For a 36-byte file, 24 bytes remain after offset 12, so four 8-byte records
  // (32 bytes) are refused.
  bool Open(const char* path, uint32_t flags) override {
    if (!OpenPackageFile(path, flags)) return false;
    uint8_t head[4];
    if (!file->SeekBegin64(8) || !file->ReadExact(head, 4)) return Fail();
    const uint32_t count =
        uint32_t{head[0]} | uint32_t{head[1]} << 8 | uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24;
    if (!AllocateBlocks(count, 8, 12)) return Fail();
    return true;
  }

 private:
  // Closing on every failure path means that a refused open leaves the reader closed with no
  // entries.
  bool Fail() {
    Close();
    return false;
  }
};

// Eight zero bytes, the count at offset 8, then `records` zeroed 8-byte records. The stated count
// and the records actually present can differ on purpose.
std::vector<uint8_t> CountedImage(uint32_t count, size_t records) {
  std::vector<uint8_t> image(12 + 8 * records, 0);
  for (int i = 0; i < 4; ++i) image[8 + i] = static_cast<uint8_t>(count >> (8 * i));
  return image;
}

TEST(PackageFileTemplates, AllocateBlocksBoundsTheCountByTheOpenFile) {
  test::MemoryFileSystem fs;
  fs.Add("absurd.bin", CountedImage(0x7FFFFFFF, 1));
  fs.Add("below-limit.bin", CountedImage(static_cast<uint32_t>(limits::kMaxEntries), 1));
  fs.Add("short.bin", CountedImage(4, 3));
  fs.Add("fits.bin", CountedImage(4, 4));
  CountedReader reader;
  reader.fileSystem = &fs;
  // None of these three files holds its stated count, so each open fails before any block is
  // constructed.
  for (const char* name : {"absurd.bin", "below-limit.bin", "short.bin"}) {
    SCOPED_TRACE(name);
    CountedBlock::constructed = 0;
    EXPECT_FALSE(reader.Open(name, FSO_READ));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetEntryCount(), 0u);
    EXPECT_EQ(CountedBlock::constructed, 0u);
  }
  CountedBlock::constructed = 0;
  ASSERT_TRUE(reader.Open("fits.bin", FSO_READ));
  EXPECT_EQ(reader.GetEntryCount(), 4u);
  EXPECT_EQ(CountedBlock::constructed, 4u);
}

}  // namespace
}  // namespace zentrova
