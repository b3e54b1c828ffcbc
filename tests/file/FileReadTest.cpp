// Reading exact byte counts at an offset: whole ranges arrive whatever the
// position was before, ranges past the end fail with their offset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/ByteReader.h"
#include "file/FileRead.h"
#include "file/MemoryFile.h"

namespace zentrova {
namespace {

// The file owns the array (true) and frees it; byte i holds i.
std::unique_ptr<CMemoryFile> Numbers(uint32_t size) {
  auto* block = new uint8_t[size];
  for (uint32_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i);
  return std::make_unique<CMemoryFile>(block, size, true);
}

TEST(FileRead, ReadsAtTheOffsetWhateverThePosition) {
  auto file = Numbers(64);
  // The position is moved to 50 first to show that ReadBytesAt ignores it.
  ASSERT_TRUE(file->SeekBegin64(50));
  const std::vector<uint8_t> bytes = ReadBytesAt(*file, 10, 4);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{10, 11, 12, 13}));
  uint8_t last = 0;
  ReadExactAt(*file, 63, &last, 1);
  EXPECT_EQ(last, 63);
  // An empty read at the end offset, 64, is allowed and returns nothing.
  EXPECT_TRUE(ReadBytesAt(*file, 64, 0).empty());
}

TEST(FileRead, RangesPastTheEndFailBeforeAllocating) {
  auto file = Numbers(64);
  struct Case {
    uint64_t offset, count;
  };
  // Offset 65 fails even with a count of 0, because the start lies past the end. A count of 2^60
  // must fail before any buffer is made, and UINT64_MAX plus 2 must not wrap.
  for (const Case& c : {Case{60, 5}, Case{65, 0}, Case{0, uint64_t{1} << 60}, Case{UINT64_MAX, 2}}) {
    SCOPED_TRACE(c.offset);
    try {
      (void)ReadBytesAt(*file, c.offset, c.count);
      ADD_FAILURE() << "no DataError";
    } catch (const DataError& e) {
      EXPECT_EQ(e.offset(), c.offset);
    }
  }
  uint8_t bytes[8] = {};
  // TryReadExactAt reports the same ranges as false instead of throwing.
  EXPECT_FALSE(TryReadExactAt(*file, 60, bytes, 5));
  EXPECT_FALSE(TryReadExactAt(*file, 65, bytes, 0));
  EXPECT_TRUE(TryReadExactAt(*file, 56, bytes, 8));
  EXPECT_EQ(bytes[7], 63);
}

}  // namespace
}  // namespace zentrova
