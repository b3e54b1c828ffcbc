#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "file/MemoryFile.h"
#include "file/RangedFile.h"

namespace zentrova {
namespace {

// A 1,000-byte parent whose byte i is (i & 0xFF); windows are cut from it.
class FileRanged : public ::testing::Test {
 protected:
  FileRanged() : bytes_(1000) {
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(i);
  }
  std::vector<uint8_t> bytes_;
  CReadOnlyMemoryFile parent_{bytes_.data(), 1000, false};
};

TEST_F(FileRanged, ConstructionLeavesTheParentAlone) {
  ASSERT_TRUE(parent_.SeekBegin32(17));
  CRangedFile window(&parent_, 300, 100);
  EXPECT_EQ(parent_.GetPosition32(), 17u);
  EXPECT_EQ(window.GetPosition64(), 0u);
  EXPECT_EQ(window.GetSize64(), 100u);
  EXPECT_EQ(window.GetSize32(), 100u);
  EXPECT_EQ(window.base(), 300u);
  EXPECT_FALSE(window.ownsParent);
}

TEST_F(FileRanged, ReadClampsToTheLength) {
  CRangedFile window(&parent_, 300, 100);
  std::vector<uint8_t> out(500);
  EXPECT_EQ(window.Read(out.data(), 500), 100u);
  EXPECT_EQ(out[0], static_cast<uint8_t>(300));
  EXPECT_EQ(out[99], static_cast<uint8_t>(399));
  EXPECT_EQ(window.GetPosition64(), 100u);
  EXPECT_EQ(window.Read(out.data(), 500), 0u);
  EXPECT_EQ(parent_.GetPosition32(), 400u);
}

TEST_F(FileRanged, ReadStopsWhereTheParentEnds) {
  // The window claims more than the parent holds: reads end with the parent.
  CRangedFile window(&parent_, 950, 100);
  std::vector<uint8_t> out(100);
  EXPECT_EQ(window.Read(out.data(), 100), 50u);
  EXPECT_EQ(window.GetPosition64(), 50u);
}

TEST_F(FileRanged, SeeksStayInsideTheWindow) {
  struct Case {
    const char* what;
    int which;  // 0 begin, 1 current, 2 end
    int64_t distance;
    bool ok;
    uint64_t position;  // expected window position after (start at 40)
  } cases[] = {
      {"begin to the length", 0, 100, true, 100},
      {"begin past the length", 0, 101, false, 40},
      {"begin negative", 0, -1, false, 40},
      {"current to the end", 1, 60, true, 100},
      {"current past the end", 1, 61, false, 40},
      {"current back to the start", 1, -40, true, 0},
      {"current back past the start", 1, -41, false, 40},
      {"current by the smallest distance", 1, INT64_MIN, false, 40},
      {"end by zero", 2, 0, true, 100},
      {"end by the length", 2, 100, true, 0},
      {"end past the start", 2, 101, false, 40},
      {"end negative", 2, -1, false, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CRangedFile window(&parent_, 300, 100);
    ASSERT_TRUE(window.SeekBegin64(40));
    bool ok = c.which == 0   ? window.SeekBegin64(c.distance)
              : c.which == 1 ? window.SeekCurrent64(c.distance)
                             : window.SeekEnd64(c.distance);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(window.GetPosition64(), c.position);
    // The next read starts at the window's position.
    uint8_t b = 0;
    EXPECT_EQ(window.Read(&b, 1), c.position < 100 ? 1u : 0u);
    if (c.position < 100) {
      EXPECT_EQ(b, static_cast<uint8_t>(300 + c.position));
    }
  }
}

TEST_F(FileRanged, ThirtyTwoBitSeeksGoThroughTheSixtyFourBitOnes) {
  CRangedFile window(&parent_, 300, 100);
  EXPECT_TRUE(window.SeekEnd32(10));
  EXPECT_EQ(window.GetPosition32(), 90u);
  EXPECT_TRUE(window.SeekCurrent32(-90));
  EXPECT_EQ(window.GetPosition32(), 0u);
  EXPECT_FALSE(window.SeekBegin32(-1));
}

TEST_F(FileRanged, ReadsArePositional) {
  CRangedFile window(&parent_, 300, 100);
  uint8_t b = 0;
  ASSERT_EQ(window.Read(&b, 1), 1u);
  EXPECT_EQ(b, static_cast<uint8_t>(300));
  // Somebody else moves the parent: the window still reads its own bytes.
  ASSERT_TRUE(parent_.SeekBegin32(10));
  EXPECT_EQ(window.Read(&b, 1), 1u);
  EXPECT_EQ(b, static_cast<uint8_t>(301));
  EXPECT_EQ(window.GetPosition64(), 2u);
  // A seek of the window moves only the window.
  ASSERT_TRUE(parent_.SeekBegin32(20));
  ASSERT_TRUE(window.SeekBegin64(5));
  EXPECT_EQ(parent_.GetPosition32(), 20u);
  EXPECT_EQ(window.Read(&b, 1), 1u);
  EXPECT_EQ(b, static_cast<uint8_t>(305));
}

TEST_F(FileRanged, InterleavedReadsOfTwoWindowsOverOneParent) {
  // Two entries of one package read in turn, as a decoder does when it
  // reads a sibling entry in the middle of its own: each window keeps its
  // place, and the owner's own reads in between disturb neither.
  CRangedFile first(&parent_, 100, 300);
  CRangedFile second(&parent_, 600, 250);
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
  uint8_t piece[7];
  for (int round = 0; round < 60; ++round) {
    uint32_t got = first.Read(piece, 7);
    a.insert(a.end(), piece, piece + got);
    got = second.Read(piece, 5);
    b.insert(b.end(), piece, piece + got);
    uint8_t stray = 0;
    ASSERT_TRUE(parent_.SeekBegin32(static_cast<int32_t>(round * 13)));
    ASSERT_EQ(parent_.Read(&stray, 1), 1u);
  }
  ASSERT_EQ(a.size(), 300u);
  ASSERT_EQ(b.size(), 250u);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], static_cast<uint8_t>(100 + i)) << i;
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], static_cast<uint8_t>(600 + i)) << i;
}

TEST_F(FileRanged, InterleavedWritesLandInTheirOwnWindows) {
  CMemoryFile memory;
  ASSERT_TRUE(memory.SetSize32(40));
  std::fill_n(memory.GetBuffer(), 40, uint8_t{0});
  CRangedFile first(&memory, 4, 10);
  CRangedFile second(&memory, 20, 10);
  const uint8_t one[2] = {1, 1};
  const uint8_t two[3] = {2, 2, 2};
  for (int i = 0; i < 3; ++i) {
    first.Write(one, 2);
    second.Write(two, 3);
  }
  std::vector<uint8_t> expected(40, 0);
  std::fill_n(expected.begin() + 4, 6, uint8_t{1});
  std::fill_n(expected.begin() + 20, 9, uint8_t{2});
  EXPECT_EQ(std::vector<uint8_t>(memory.GetBuffer(), memory.GetBuffer() + 40), expected);
}

TEST_F(FileRanged, AWindowThatTheParentCannotReachReadsNothing) {
  // A read-only parent refuses a seek past its end: the read gives 0 and
  // the window stays where it was.
  CRangedFile window(&parent_, 1200, 50);
  uint8_t b = 0;
  EXPECT_EQ(window.Read(&b, 1), 0u);
  EXPECT_EQ(window.GetPosition64(), 0u);
  EXPECT_TRUE(window.SeekBegin64(10));
  EXPECT_EQ(window.Read(&b, 1), 0u);
  EXPECT_EQ(window.GetPosition64(), 10u);
}

TEST_F(FileRanged, WritesGoToTheParentAndClampToTheLength) {
  CMemoryFile memory;
  ASSERT_TRUE(memory.SetSize32(20));
  CRangedFile window(&memory, 5, 10);
  std::vector<uint8_t> data(16, 0xCC);
  EXPECT_EQ(window.Write(data.data(), 16), 10u);
  EXPECT_EQ(window.GetPosition64(), 10u);
  EXPECT_EQ(memory.GetBuffer()[5], 0xCC);
  EXPECT_EQ(memory.GetBuffer()[14], 0xCC);
  EXPECT_EQ(memory.GetSize32(), 20u);
  EXPECT_FALSE(window.SetSize64(5));
  EXPECT_FALSE(window.SetSize32(5));
  EXPECT_EQ(window.GetSize64(), 10u);
}

TEST_F(FileRanged, AnOwnedParentIsDestroyedWithTheWindow) {
  auto* memory = new CMemoryFile;
  ASSERT_TRUE(memory->SetSize32(8));
  {
    CRangedFile window(memory, 0, 8);
    window.ownsParent = true;
  }
  // No leak under the sanitizers is the check.
  SUCCEED();
}

TEST_F(FileRanged, AWindowBeyondFourGibibytesDoesNotClampReads) {
  // Remaining length >= 2^32: the count is not clamped (and the parent ends
  // the read).
  CRangedFile window(&parent_, 0, uint64_t{1} << 33);
  std::vector<uint8_t> out(2000);
  EXPECT_EQ(window.Read(out.data(), 2000), 1000u);
  EXPECT_EQ(window.GetSize32(), 0u);  // low 32 bits of 2^33
  EXPECT_EQ(window.GetSize64(), uint64_t{1} << 33);
}

}  // namespace
}  // namespace zentrova
