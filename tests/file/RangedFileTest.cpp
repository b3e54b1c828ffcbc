#include <gtest/gtest.h>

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

TEST_F(FileRanged, ConstructionSeeksTheParentToTheBase) {
  CRangedFile window(&parent_, 300, 100);
  EXPECT_EQ(parent_.GetPosition32(), 300u);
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
    bool ok = c.which == 0 ? window.SeekBegin64(c.distance)
              : c.which == 1 ? window.SeekCurrent64(c.distance)
                             : window.SeekEnd64(c.distance);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(window.GetPosition64(), c.position);
    // The parent follows the window.
    EXPECT_EQ(parent_.GetPosition64(), 300 + c.position);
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

TEST_F(FileRanged, ReadsDoNotSeekTheParent) {
  CRangedFile window(&parent_, 300, 100);
  // Somebody else moves the parent: the window now reads from there.
  ASSERT_TRUE(parent_.SeekBegin32(10));
  uint8_t b = 0;
  EXPECT_EQ(window.Read(&b, 1), 1u);
  EXPECT_EQ(b, 10);
  // A seek of the window puts the parent back in place.
  ASSERT_TRUE(window.SeekBegin64(5));
  EXPECT_EQ(window.Read(&b, 1), 1u);
  EXPECT_EQ(b, static_cast<uint8_t>(305));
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
