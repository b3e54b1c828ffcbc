// The MKF archive reader: the offset table, empty sub-files, the tables it
// refuses, and damaged sub-files that fail on their own.
#include "formats/mkf/SoftStarFile_MKF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "formats/mkf/MkfTestSupport.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using mkftest::Bytes;

// Each word becomes four little-endian bytes, followed by `tail` bytes 0xA0, 0xA1 and so on, so
// every byte of sub-file data shows where it came from. Words({12, 12, 20}, 8) is a 12-byte table,
// then A0 to A7, making a 20-byte file.
Bytes Words(std::initializer_list<uint32_t> words, size_t tail) {
  Bytes out;
  for (uint32_t w : words) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
  }
  for (size_t k = 0; k < tail; ++k) out.push_back(static_cast<uint8_t>(0xA0 + k));
  return out;
}

struct ArchiveCase {
  const char* label;
  Bytes file;
  bool opens;
  // The number of table offsets minus one, empty sub-files included.
  uint32_t subFiles;
  // Only the non-empty sub-files appear here, in order.
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // offset, size
};

// Each case is opened from an in-memory file. A refused table must leave the reader closed with no
// entries. An opened one counts every sub-file but lists only the non-empty ones. {12, 12, 20} has
// an empty sub-file 0, so entry 0 is offset 12, size 8. {20, 20, 22, 22, 25} yields sub-files 1
// (20 to 22) and 3 (22 to 25).
TEST(MkfArchive, ListsTheNonEmptySubFiles) {
  const ArchiveCase cases[] = {
      {"empty sub-file 0: entry 0 is sub-file 1", Words({12, 12, 20}, 8), true, 2, {{12, 8}}},
      {"three sub-files", Words({16, 17, 19, 24}, 8), true, 3, {{16, 1}, {17, 2}, {19, 5}}},
      {"empties between", Words({20, 20, 22, 22, 25}, 5), true, 4, {{20, 2}, {22, 3}}},
      {"no sub-files", Words({4}, 0), true, 0, {}},
      {"only empty sub-files", Words({12, 12, 12}, 0), true, 2, {}},
      {"table size 6", Words({6, 6}, 0), false, 0, {}},
      {"table size 0", Words({0, 8}, 0), false, 0, {}},
      {"last offset is not the file size", Words({12, 12, 19}, 8), false, 0, {}},
      {"last offset beyond the file", Words({8, 100}, 0), false, 0, {}},
      {"table larger than the file", Words({400}, 0), false, 0, {}},
      {"shorter than one offset", {0x04, 0x00}, false, 0, {}},
      {"empty file", {}, false, 0, {}},
  };
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.label);
    test::MemoryFileSystem files;
    files.Add("X.MKF", c.file);
    CSoftStarFile_MKF reader;
    reader.fileSystem = &files;
    ASSERT_EQ(reader.Open("X.MKF", FSO_READ), c.opens);
    if (!c.opens) {
      EXPECT_FALSE(reader.IsOpen());
      EXPECT_EQ(reader.GetEntryCount(), 0u);
      continue;
    }
    EXPECT_EQ(reader.subFileCount, c.subFiles);
    ASSERT_EQ(reader.GetEntryCount(), c.entries.size());
    for (uint32_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(reader.EntryOffset(i), c.entries[i].first) << i;
      EXPECT_EQ(reader.EntrySize(i), c.entries[i].second) << i;
      EXPECT_FALSE(reader.EntryCompressed(i));
      EXPECT_EQ(reader.EntryName(i), nullptr);
      // Entries are read as stored, so the bytes must equal the file's bytes at the entry offset.
      EntryData data = ReadEntryToMemory(reader, i);
      ASSERT_TRUE(data);
      EXPECT_TRUE(std::equal(data.data.get(), data.data.get() + data.length, c.file.begin() + c.entries[i].first));
    }
  }
}

// A decreasing offset pair damages its own sub-file only: that entry keeps
// its number and fails to read, with the reason; the others read as usual.
TEST(MkfArchive, DamagedSubFilesFailOnTheirOwn) {
  struct Case {
    const char* label;
    Bytes file;
    uint32_t subFiles;
    // A size of 0 marks a damaged entry; sound entries here are never empty.
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // offset, size (0: damaged)
    std::vector<const char*> faults;                     // per entry ("" when sound)
  };
  // In the first case, sub-file 1 runs from 20 back to 18. It keeps entry number 1 with size 0,
  // and sub-file 2 still reads from 18, overlapping it. In the third case the empty sub-file 0 is
  // no entry, so entry 1 is sub-file 2, and the fault names the sub-file number.
  const Case cases[] = {
      {"offsets decrease",
       Words({16, 20, 18, 24}, 8),
       3,
       {{16, 4}, {20, 0}, {18, 6}},
       {"", "sub-file 1 (offsets 20 to 18): its offsets decrease", ""}},
      {"a sub-file ends beyond the file",
       Words({16, 100, 17, 24}, 8),
       3,
       {{16, 0}, {100, 0}, {17, 7}},
       {"sub-file 0 (offsets 16 to 100): it ends beyond the 24-byte file",
        "sub-file 1 (offsets 100 to 17): its offsets decrease", ""}},
      {"an empty sub-file before the damaged one",
       Words({20, 20, 22, 21, 25}, 5),
       4,
       {{20, 2}, {22, 0}, {21, 4}},
       {"", "sub-file 2 (offsets 22 to 21): its offsets decrease", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::MemoryFileSystem files;
    files.Add("X.MKF", c.file);
    CSoftStarFile_MKF reader;
    reader.fileSystem = &files;
    ASSERT_TRUE(reader.Open("X.MKF", FSO_READ));
    EXPECT_EQ(reader.subFileCount, c.subFiles);
    ASSERT_EQ(reader.GetEntryCount(), c.entries.size());
    for (uint32_t i = 0; i < c.entries.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(reader.EntryOffset(i), c.entries[i].first);
      EXPECT_EQ(reader.EntrySize(i), c.entries[i].second);
      EXPECT_EQ(reader.EntryFault(i), c.faults[i]);
      const bool damaged = c.entries[i].second == 0;
      EXPECT_EQ(reader.EntryExcluded(i), damaged);
      EntryData data = ReadEntryToMemory(reader, i);
      ASSERT_EQ(static_cast<bool>(data), !damaged);
      if (!damaged) {
        EXPECT_TRUE(std::equal(data.data.get(), data.data.get() + data.length, c.file.begin() + c.entries[i].first));
      }
    }
    // A number one past the last entry gives an empty fault rather than an error.
    EXPECT_EQ(reader.EntryFault(static_cast<uint32_t>(c.entries.size())), "");
  }
}

// B.MKF's table begins with offset 6, which the first test refuses. A failed reopen must still
// clear A's three sub-files and two entries.
TEST(MkfArchive, ReopeningForgetsTheEarlierArchive) {
  test::MemoryFileSystem files;
  files.Add("A.MKF", mkftest::BuildMkf({{1, 2}, {}, {3}}));
  files.Add("B.MKF", Words({6}, 2));
  CSoftStarFile_MKF reader;
  reader.fileSystem = &files;
  ASSERT_TRUE(reader.Open("A.MKF", FSO_READ));
  EXPECT_EQ(reader.GetEntryCount(), 2u);
  EXPECT_EQ(reader.subFileCount, 3u);
  EXPECT_FALSE(reader.Open("B.MKF", FSO_READ));
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  EXPECT_EQ(reader.subFileCount, 0u);
}

}  // namespace
}  // namespace zentrova
