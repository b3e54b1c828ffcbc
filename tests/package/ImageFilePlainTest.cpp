// The image-table reader: offsets from the record table, widths and
// heights, longer records of derived formats, and the refusals of tables
// that do not fit their file.
#include "package/ImageFilePlain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;

// The width and height go into the picture's record, and `data` becomes the picture's bytes.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes data;
};

// Writes `value` little-endian over four bytes that must already exist at `at`.
void PutLe32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A table with the pictures' data in reverse order behind the records (so
// relative offsets are not simply ascending), each record padded with
// 0xEE bytes to `stride`.
Bytes BuildTable(const std::vector<Picture>& pictures, uint32_t stride = 16) {
  const size_t count = pictures.size();
  Bytes out(4 + stride * count, 0xEE);
  PutLe32(out, 0, static_cast<uint32_t>(count));
  std::vector<uint32_t> relative(count);
  uint32_t next = 0;
  // The relative offsets count from the end of the records, with the last picture at 0. For
  // `ThreePictures` (8, 9 and 16 bytes), picture 2 gets 0, picture 1 gets 16 and picture 0 gets
  // 25.
  for (size_t i = count; i-- > 0;) {
    relative[i] = next;
    next += static_cast<uint32_t>(pictures[i].data.size());
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t r = 4 + stride * i;
    PutLe32(out, r, relative[i]);
    PutLe32(out, r + 4, static_cast<uint32_t>(pictures[i].data.size()));
    PutLe32(out, r + 8, pictures[i].width);
    PutLe32(out, r + 12, pictures[i].height);
  }
  // The data is appended in the same reverse order that produced the relative offsets.
  for (size_t i = count; i-- > 0;) out.insert(out.end(), pictures[i].data.begin(), pictures[i].data.end());
  return out;
}

std::vector<Picture> ThreePictures() {
  // Three pictures of 8, 9 and 16 bytes, each with different content.
  return {{4, 2, test::PatternBytes(8, 1)}, {3, 3, test::PatternBytes(9, 2)}, {16, 1, test::PatternBytes(16, 3)}};
}

class PaletteTableReader : public CImageFilePlain {
 public:
  // The record stride goes to the base constructor, and `recordStride()` reports it back.
  PaletteTableReader() : CImageFilePlain(528) {}
};

class PackageImageFilePlain : public ::testing::Test {
 protected:
  template <typename Reader = CImageFilePlain>
  bool OpenImage(Reader& reader, Bytes image) {
    fs_.Add("table.bin", std::move(image));
    reader.fileSystem = &fs_;
    ClearFailure();
    return reader.Open("table.bin", FSO_READ);
  }
  test::MemoryFileSystem fs_;
};

TEST_F(PackageImageFilePlain, EntriesComeFromTheRecords) {
  const std::vector<Picture> pictures = ThreePictures();
  CImageFilePlain reader;
  ASSERT_TRUE(OpenImage(reader, BuildTable(pictures)));
  ASSERT_EQ(reader.GetEntryCount(), 3u);
  // The data starts after the 4-byte count and three 16-byte records, at 52. The absolute offsets
  // are 52 plus the relative ones: 77, 68 and 52.
  const uint64_t dataStart = 4 + 16 * 3;
  // Data in reverse order: picture 2 first, then 1, then 0.
  const uint64_t offsets[] = {dataStart + 16 + 9, dataStart + 16, dataStart};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reader.EntryOffset(i), offsets[i]);
    EXPECT_EQ(reader.EntrySize(i), pictures[i].data.size());
    EXPECT_EQ(reader.EntryUnpackedSize(i), pictures[i].data.size());
    // `GetEntryWidth`/`GetEntryHeight` and `EntryWidth`/`EntryHeight` report the same values.
    EXPECT_EQ(reader.GetEntryWidth(i), pictures[i].width);
    EXPECT_EQ(reader.GetEntryHeight(i), pictures[i].height);
    EXPECT_EQ(reader.EntryWidth(i), pictures[i].width);
    EXPECT_EQ(reader.EntryHeight(i), pictures[i].height);
    EXPECT_EQ(reader.EntryName(i), nullptr);
    EXPECT_FALSE(reader.EntryCompressed(i));
    EntryData entry = ReadEntryToMemory(reader, i);
    ASSERT_TRUE(entry);
    EXPECT_EQ(Bytes(entry.data.get(), entry.data.get() + entry.length), pictures[i].data);
  }
  // Out of range, and after `Close`, the width and height are 0.
  EXPECT_EQ(reader.EntryWidth(3), 0u);
  EXPECT_EQ(reader.EntryHeight(3), 0u);
  // Pictures have no names, so a lookup by index text fails.
  EXPECT_EQ(reader.FindEntry("0"), kNoEntry);
  reader.Close();
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  EXPECT_EQ(reader.EntryWidth(0), 0u);
}

TEST_F(PackageImageFilePlain, ACountOfZeroOpensWithNoPictures) {
  CImageFilePlain reader;
  // A four-byte count of zero is the smallest table that opens.
  ASSERT_TRUE(OpenImage(reader, Bytes{0, 0, 0, 0}));
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.GetEntryCount(), 0u);
}

TEST_F(PackageImageFilePlain, LongerRecordsOfADerivedFormat) {
  const std::vector<Picture> pictures = ThreePictures();
  PaletteTableReader reader;
  EXPECT_EQ(reader.recordStride(), 528u);
  ASSERT_TRUE(OpenImage(reader, BuildTable(pictures, 528)));
  ASSERT_EQ(reader.GetEntryCount(), 3u);
  // With 528-byte records, the data starts at 4 + 1584 = 1588, and picture 2 is stored first.
  EXPECT_EQ(reader.EntryOffset(2), 4u + 528u * 3u);
  EXPECT_EQ(reader.GetEntryWidth(1), 3u);
  EXPECT_EQ(reader.GetEntryHeight(2), 1u);
  EntryData entry = ReadEntryToMemory(reader, 0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(Bytes(entry.data.get(), entry.data.get() + entry.length), pictures[0].data);
}

TEST_F(PackageImageFilePlain, RecordsReadInSeveralPieces) {
  // More records than one 64 KiB piece holds (4,096 of 16 bytes).
  std::vector<Picture> pictures;
  // Each picture holds two bytes, the first being the low byte of its index.
  for (uint32_t i = 0; i < 5000; ++i) pictures.push_back({i, i + 1, {static_cast<uint8_t>(i), 0x77}});
  CImageFilePlain reader;
  ASSERT_TRUE(OpenImage(reader, BuildTable(pictures)));
  ASSERT_EQ(reader.GetEntryCount(), 5000u);
  // Indices 4095 and 4096 lie on either side of the first piece boundary.
  for (uint32_t i : {0u, 4095u, 4096u, 4999u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reader.GetEntryWidth(i), i);
    EXPECT_EQ(reader.GetEntryHeight(i), i + 1);
    EntryData entry = ReadEntryToMemory(reader, i);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry.data[0], static_cast<uint8_t>(i));
  }
}

// Each refusal names the "image table" format, the offset its detail refers to and a message. A
// refusal of the count itself is reported at offset 0, and a refusal of a record at that record's
// position.
TEST_F(PackageImageFilePlain, RefusesTablesThatDoNotFitTheFile) {
  auto withCount = [](uint32_t count, size_t extra) {
    Bytes b(4 + extra, 0);
    PutLe32(b, 0, count);
    return b;
  };
  auto pictureBeyondTheEnd = [] {
    Bytes b = BuildTable(ThreePictures());
    PutLe32(b, 4 + 4, 9);  // picture 0 (stored last): 9 bytes, one more than the file has
    return b;
  };
  auto offsetBeyondTheEnd = [] {
    Bytes b = BuildTable(ThreePictures());
    PutLe32(b, 4 + 32, 0xFFFFFFFF);  // picture 2's relative offset
    return b;
  };
  struct Case {
    const char* what;
    Bytes image;
    uint64_t offset;      // of the failure detail
    const char* message;  // part of it
  } cases[] = {
      {"empty file", {}, 0, "shorter than its picture count"},
      {"three bytes", {1, 0, 0}, 0, "shorter than its picture count"},
      {"absurd count in a tiny file", withCount(0x7FFFFFFF, 16), 0, "2147483647 records of 16 bytes do not fit"},
      {"count below the entry limit in a tiny file", withCount(0x3FFFFF, 16), 0, "do not fit"},
      {"one record short", withCount(2, 31), 0, "2 records of 16 bytes do not fit"},
      {"picture beyond the end", pictureBeyondTheEnd(), 4, "picture 0 lies beyond the end of the file"},
      {"offset beyond the end", offsetBeyondTheEnd(), 36, "picture 2 lies beyond the end of the file"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CImageFilePlain reader;
    EXPECT_FALSE(OpenImage(reader, std::move(c.image)));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetEntryCount(), 0u);
    // The failure is read after the open has returned false.
    EXPECT_EQ(LastFailure().format, "image table");
    EXPECT_EQ(LastFailure().offset, c.offset);
    EXPECT_NE(LastFailure().what.find(c.message), std::string::npos) << LastFailure().what;
  }
}

TEST_F(PackageImageFilePlain, RecordsOfADerivedFormatMustFitWhole) {
  // Two 528-byte records need 1,056 bytes after the count; 1,055 are there.
  Bytes image(4 + 1055, 0);
  PutLe32(image, 0, 2);
  PaletteTableReader reader;
  EXPECT_FALSE(OpenImage(reader, std::move(image)));
  EXPECT_NE(LastFailure().what.find("2 records of 528 bytes do not fit"), std::string::npos);
}

// Picture 1 gets a size of zero and an offset far past the end, yet the table opens. The
// end-of-file check does not reject an empty picture, and reading it fails while picture 2 stays
// readable.
TEST_F(PackageImageFilePlain, AnEmptyPictureIsKeptWhateverItsOffset) {
  Bytes image = BuildTable(ThreePictures());
  PutLe32(image, 4 + 16, 0xFFFFFFF0);  // picture 1: wild offset
  PutLe32(image, 4 + 16 + 4, 0);       // and no bytes
  CImageFilePlain reader;
  ASSERT_TRUE(OpenImage(reader, std::move(image)));
  EXPECT_TRUE(reader.IsEntryEmpty(1));
  EXPECT_FALSE(ReadEntryToMemory(reader, 1));
  EXPECT_TRUE(ReadEntryToMemory(reader, 2));
}

TEST_F(PackageImageFilePlain, ReopeningStartsFromTheNewTable) {
  CImageFilePlain reader;
  ASSERT_TRUE(OpenImage(reader, BuildTable(ThreePictures())));
  // A single 7 × 5 picture of 35 bytes.
  fs_.Add("one.bin", BuildTable({{7, 5, Bytes(35, 1)}}));
  ASSERT_TRUE(reader.Open("one.bin", FSO_READ));
  ASSERT_EQ(reader.GetEntryCount(), 1u);
  EXPECT_EQ(reader.GetEntryWidth(0), 7u);
  // A failed open leaves the reader closed.
  fs_.Add("bad.bin", {9, 0, 0, 0});
  EXPECT_FALSE(reader.Open("bad.bin", FSO_READ));
  EXPECT_EQ(reader.GetEntryCount(), 0u);
}

}  // namespace
}  // namespace zentrova
