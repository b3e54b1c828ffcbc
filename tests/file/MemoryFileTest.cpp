/*
 * Tests the two memory files: CReadOnlyMemoryFile over a fixed block, and CMemoryFile, which can
 * grow its block only when it owns it. A shared table of seeks checks that both behave alike while
 * they stay inside the size. Later groups check growth by the capacity rule, shrinking, the 64-bit
 * adapters limited to the 32-bit range, and handing blocks in and out with SwapBuffers, Adopt and
 * Release. Blocks are filled 1, 2, 3 and on, so a value read at a low offset is that offset plus
 * one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "file/MemoryFile.h"

namespace zentrova {
namespace {

std::unique_ptr<uint8_t[]> Block(uint32_t size) {
  auto block = std::make_unique<uint8_t[]>(size);
  // Byte i holds i + 1, so a value wraps to 0 after offset 254; the tests read only lower offsets.
  for (uint32_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i + 1);
  return block;
}

// An owning CMemoryFile of `size` bytes (1, 2, 3, ...), capacity = size.
std::unique_ptr<CMemoryFile> OwningFile(uint32_t size) {
  // The file takes the released array and owns it (true).
  return std::make_unique<CMemoryFile>(Block(size).release(), size, true);
}

// ---------------------------------------------------------------------------
// Seeks that never grow the file behave alike on both memory files.

struct SeekCase {
  const char* what;
  uint32_t start;
  int which;  // 0 begin, 1 current, 2 end
  int32_t distance;
  bool ok;
  uint32_t position;  // expected after (unchanged when the seek fails)
};

// Each case starts at 4 in a 10-byte file. SeekEnd distances count back from the end, so 10 lands
// at 0, while 11 or -1 would leave the file and fail.
const SeekCase kSeekCases[] = {
    {"current back past the start", 4, 1, -5, false, 4},
    {"current back to the start", 4, 1, -4, true, 0},
    {"current forward to the end", 4, 1, 6, true, 10},
    {"end by the whole size", 4, 2, 10, true, 0},
    {"end beyond the start", 4, 2, 11, false, 4},
    {"end by zero", 4, 2, 0, true, 10},
    {"end by a negative distance", 4, 2, -1, false, 4},
    {"begin negative", 4, 0, -1, false, 4},
    {"begin to the end", 4, 0, 10, true, 10},
};

bool DoSeek(CAbstractFile& file, int which, int32_t distance) {
  switch (which) {
    case 0:
      return file.SeekBegin32(distance);
    case 1:
      return file.SeekCurrent32(distance);
    default:
      return file.SeekEnd32(distance);
  }
}

TEST(FileMemory, ReadOnlySeeksOnTenBytes) {
  for (const SeekCase& c : kSeekCases) {
    SCOPED_TRACE(c.what);
    auto block = Block(10);
    // false: the file only borrows block, which outlives it within each pass of the loop.
    CReadOnlyMemoryFile file(block.get(), 10, false);
    ASSERT_TRUE(file.SeekBegin32(static_cast<int32_t>(c.start)));
    EXPECT_EQ(DoSeek(file, c.which, c.distance), c.ok);
    EXPECT_EQ(file.GetPosition32(), c.position);
    EXPECT_EQ(file.GetSize32(), 10u);
  }
}

TEST(FileMemory, GrowableSeeksWithinTheSizeMatchReadOnly) {
  for (const SeekCase& c : kSeekCases) {
    SCOPED_TRACE(c.what);
    auto file = OwningFile(10);
    ASSERT_TRUE(file->SeekBegin32(static_cast<int32_t>(c.start)));
    EXPECT_EQ(DoSeek(*file, c.which, c.distance), c.ok);
    EXPECT_EQ(file->GetPosition32(), c.position);
    EXPECT_EQ(file->GetSize32(), 10u);
  }
}

TEST(FileMemory, ReadOnlyReadClampsAndWriteChangesNothing) {
  auto block = Block(10);
  CReadOnlyMemoryFile file(block.get(), 10, false);
  ASSERT_TRUE(file.SeekBegin32(7));
  uint8_t out[8] = {};
  // From 7 only 3 bytes remain, holding 8, 9 and 10. A second read at the end returns 0.
  EXPECT_EQ(file.Read(out, 8), 3u);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[2], 10);
  EXPECT_EQ(file.GetPosition32(), 10u);
  EXPECT_EQ(file.Read(out, 8), 0u);

  ASSERT_TRUE(file.SeekBegin32(0));
  const uint8_t junk[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(file.Write(junk, 4), 0u);
  EXPECT_EQ(file.GetPosition32(), 0u);
  EXPECT_EQ(block[0], 1);
  // A read-only file can neither shrink nor grow.
  EXPECT_FALSE(file.SetSize32(5));
  EXPECT_FALSE(file.SetSize32(20));
  EXPECT_EQ(file.GetSize32(), 10u);
}

TEST(FileMemory, ReadOnlyOwningFileFreesItsBlock) {
  // Leak checkers catch a missing free; the block must stay readable until then.
  CReadOnlyMemoryFile file(Block(16), 16);
  EXPECT_EQ(file.GetBuffer()[15], 16);
}

// ---------------------------------------------------------------------------
// Growth

TEST(FileMemory, SeekBeginBeyondTheSizeGrowsAnOwningFile) {
  auto file = OwningFile(10);
  // On an owning file, seeking beyond the size sets the size to the target.
  EXPECT_TRUE(file->SeekBegin32(15));
  EXPECT_EQ(file->GetSize32(), 15u);
  EXPECT_EQ(file->GetPosition32(), 15u);
  // The old bytes survive the reallocation.
  EXPECT_EQ(file->GetBuffer()[9], 10);
}

TEST(FileMemory, ANonOwningFileCannotGrow) {
  auto block = Block(10);
  CMemoryFile file(block.get(), 10, false);
  ASSERT_TRUE(file.SeekBegin32(8));
  // Growth needs an owned block, so every move past 10 fails and leaves the position at 8.
  EXPECT_FALSE(file.SeekBegin32(15));
  EXPECT_FALSE(file.SeekCurrent32(3));
  EXPECT_FALSE(file.SetSize32(11));
  const uint8_t bytes[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  EXPECT_EQ(file.Write(bytes, 4), 0u);  // would pass the end: nothing written
  EXPECT_EQ(block[8], 9);
  EXPECT_EQ(file.GetPosition32(), 8u);
  EXPECT_EQ(file.GetSize32(), 10u);
  // Within the block it writes in place.
  EXPECT_EQ(file.Write(bytes, 2), 2u);
  EXPECT_EQ(block[8], 0xA0);
  EXPECT_EQ(block[9], 0xA1);
  // Shrinking needs no growth.
  EXPECT_TRUE(file.SetSize32(4));
  EXPECT_EQ(file.GetPosition32(), 4u);
  // A non-owning file has no block of its own to hand out.
  EXPECT_EQ(file.Release(), nullptr);
}

TEST(FileMemory, CapacityGrowsByHalfOrToTheNeed) {
  struct Case {
    uint32_t capacity, needed, expected;
  } cases[] = {
      {100, 120, 150},
      {100, 200, 200},
      {100, 150, 150},
      {0, 1, 1},
      {1, 2, 2},
      {0x80000000u, 0x80000001u, 0xC0000000u},
      // capacity + capacity / 2 overflows: 0, raised to the need.
      {0xB0000000u, 0xB0000001u, 0xB0000001u},
      {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    // The result is the larger of capacity + capacity / 2 and the need: 100 needing 120 gives 150,
    // and 100 needing 200 gives 200. From 0x80000000 the half step gives 0xC0000000, which still
    // fits.
    EXPECT_EQ(CMemoryFile::GrowthCapacity(c.capacity, c.needed), c.expected);
  }
}

TEST(FileMemory, GrowingAllocatesByTheRule) {
  auto file = OwningFile(100);
  ASSERT_TRUE(file->SetSize32(120));
  // 120 exceeds the capacity of 100, so the block is reallocated at GrowthCapacity(100, 120),
  // which is 150.
  EXPECT_EQ(file->capacity(), 150u);
  EXPECT_EQ(file->GetSize32(), 120u);
  // Within the capacity only the size changes.
  ASSERT_TRUE(file->SetSize32(150));
  EXPECT_EQ(file->capacity(), 150u);

  auto other = OwningFile(100);
  ASSERT_TRUE(other->SetSize32(200));
  EXPECT_EQ(other->capacity(), 200u);
  // Growing copies the old bytes: offset 99 still holds 100.
  EXPECT_EQ(other->GetBuffer()[99], 100);
}

TEST(FileMemory, ByteByByteWritesGrowGeometrically) {
  CMemoryFile file;
  EXPECT_EQ(file.GetSize32(), 0u);
  EXPECT_EQ(file.capacity(), 0u);
  // A default-constructed file owns an empty block with a capacity of 0.
  EXPECT_TRUE(file.ownsData());
  int reallocations = 0;
  uint32_t capacity = 0;
  for (uint32_t i = 0; i < 100000; ++i) {
    uint8_t b = static_cast<uint8_t>(i);
    ASSERT_EQ(file.Write(&b, 1), 1u);
    if (file.capacity() != capacity) {
      ++reallocations;
      capacity = file.capacity();
    }
  }
  EXPECT_EQ(file.GetSize32(), 100000u);
  // With half-step growth the capacity passes 100,000 in far fewer than 40 reallocations; growing
  // by one byte at a time would fail this check.
  EXPECT_LT(reallocations, 40);
  EXPECT_EQ(file.GetBuffer()[99999], static_cast<uint8_t>(99999));
}

TEST(FileMemory, WritePastTheEndGrowsFromThePosition) {
  auto file = OwningFile(10);
  ASSERT_TRUE(file->SeekBegin32(8));
  const uint8_t bytes[5] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
  EXPECT_EQ(file->Write(bytes, 5), 5u);
  // Writing 5 bytes at 8 in a 10-byte file needs 13 bytes, so the size becomes 13 and the bytes
  // before 8 stay.
  EXPECT_EQ(file->GetSize32(), 13u);
  EXPECT_EQ(file->GetPosition32(), 13u);
  EXPECT_EQ(file->GetBuffer()[7], 8);
  EXPECT_EQ(file->GetBuffer()[12], 0xB4);
}

TEST(FileMemory, SeekCurrentForwardPastTheEndGrows) {
  auto file = OwningFile(10);
  ASSERT_TRUE(file->SeekBegin32(6));
  // 6 + 9 = 15 lies past the end, so the file grows to 15, as it does with SeekBegin.
  EXPECT_TRUE(file->SeekCurrent32(9));
  EXPECT_EQ(file->GetPosition32(), 15u);
  EXPECT_EQ(file->GetSize32(), 15u);
}

TEST(FileMemory, ShrinkKeepsCapacityAndClampsThePosition) {
  auto file = OwningFile(10);
  ASSERT_TRUE(file->SeekBegin32(8));
  // Shrinking keeps the block at a capacity of 10 and pulls the position from 8 back to 3.
  EXPECT_TRUE(file->SetSize32(3));
  EXPECT_EQ(file->GetSize32(), 3u);
  EXPECT_EQ(file->GetPosition32(), 3u);
  EXPECT_EQ(file->capacity(), 10u);
  // Growing again inside the capacity keeps the block (bytes not cleared).
  ASSERT_TRUE(file->SetSize32(10));
  EXPECT_EQ(file->capacity(), 10u);
  // Growing back does not move the position away from 3.
  EXPECT_EQ(file->GetPosition32(), 3u);
}

// ---------------------------------------------------------------------------
// 64-bit adapters of the 32-bit memory files

TEST(FileMemory, SixtyFourBitSeeksStayInThirtyTwoBitRange) {
  auto file = OwningFile(10);
  // 2^31 is beyond the int32 range, so the 64-bit seeks refuse it rather than cut it down; -(2^31)
  // - 1 is refused for the same reason.
  EXPECT_FALSE(file->SeekBegin64(int64_t{1} << 31));
  EXPECT_FALSE(file->SeekBegin64(-1));
  EXPECT_FALSE(file->SeekEnd64(int64_t{1} << 31));
  EXPECT_FALSE(file->SeekCurrent64(int64_t{1} << 31));
  EXPECT_FALSE(file->SeekCurrent64(-(int64_t{1} << 31) - 1));
  EXPECT_EQ(file->GetSize64(), 10u);
  EXPECT_TRUE(file->SeekBegin64(4));
  EXPECT_TRUE(file->SeekCurrent64(-4));
  EXPECT_EQ(file->GetPosition64(), 0u);
  EXPECT_TRUE(file->SeekEnd64(3));
  EXPECT_EQ(file->GetPosition64(), 7u);
  // 2^32 does not fit a 32-bit size, so the size stays at 10.
  EXPECT_FALSE(file->SetSize64(uint64_t{1} << 32));
  EXPECT_EQ(file->GetSize64(), 10u);
  EXPECT_TRUE(file->SetSize64(4));
  EXPECT_EQ(file->GetSize64(), 4u);
}

// ---------------------------------------------------------------------------
// Buffer hand-over

TEST(FileMemory, SwapBuffersExchangesEverythingButOwnership) {
  auto a = OwningFile(10);
  CMemoryFile b;
  ASSERT_TRUE(a->SeekBegin32(3));
  uint8_t* aData = a->GetBuffer();
  // The buffer, size, position and capacity move to b, and a is left empty. ownsData stays true on
  // both sides.
  a->SwapBuffers(b);
  EXPECT_EQ(b.GetBuffer(), aData);
  EXPECT_EQ(b.GetSize32(), 10u);
  EXPECT_EQ(b.GetPosition32(), 3u);
  EXPECT_EQ(b.capacity(), 10u);
  EXPECT_EQ(a->GetSize32(), 0u);
  EXPECT_EQ(a->GetBuffer(), nullptr);
  EXPECT_TRUE(a->ownsData());
  EXPECT_TRUE(b.ownsData());
}

TEST(FileMemory, AdoptReplacesTheContentsWithoutCopying) {
  auto file = OwningFile(50);
  ASSERT_TRUE(file->SeekBegin32(20));
  auto block = Block(7);
  uint8_t* raw = block.get();
  // Adopt takes the block without copying it. The size and capacity become 7, and the position
  // goes back to 0.
  EXPECT_TRUE(file->Adopt(std::move(block), 7));
  EXPECT_EQ(file->GetBuffer(), raw);
  EXPECT_EQ(file->GetSize32(), 7u);
  EXPECT_EQ(file->capacity(), 7u);
  EXPECT_EQ(file->GetPosition32(), 0u);
  // Still growable after the hand-over.
  const uint8_t more[3] = {9, 9, 9};
  ASSERT_TRUE(file->SeekEnd32(0));
  EXPECT_EQ(file->Write(more, 3), 3u);
  EXPECT_EQ(file->GetSize32(), 10u);
}

TEST(FileMemory, AdoptIsRefusedByANonOwningFile) {
  auto mine = Block(4);
  CMemoryFile file(mine.get(), 4, false);
  // A non-owning file refuses Adopt and keeps its borrowed block and size.
  EXPECT_FALSE(file.Adopt(Block(8), 8));
  EXPECT_EQ(file.GetBuffer(), mine.get());
  EXPECT_EQ(file.GetSize32(), 4u);
}

TEST(FileMemory, ReleaseHandsOutTheBlockAndEmptiesTheFile) {
  CMemoryFile file;
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_EQ(file.Write(bytes, 3), 3u);
  // Release gives the block to the caller and resets the size, position and capacity to zero.
  std::unique_ptr<uint8_t[]> block = file.Release();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[2], 3);
  EXPECT_EQ(file.GetSize32(), 0u);
  EXPECT_EQ(file.GetPosition32(), 0u);
  EXPECT_EQ(file.capacity(), 0u);
  EXPECT_EQ(file.GetBuffer(), nullptr);
  // The emptied file is usable again.
  EXPECT_EQ(file.Write(bytes, 3), 3u);
}

}  // namespace
}  // namespace zentrova
