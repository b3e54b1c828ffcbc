// The Eagle package reader: entries from the end table, and the tables it
// refuses.
#include "formats/softworld/ZGFile_Eagle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "core/Diagnostics.h"
#include "support/SoftWorldWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using testkit::Bytes;

void PutU32At(Bytes& bytes, size_t at, uint32_t v) {
  // Writes v little-endian, low byte first, over four existing bytes. The caller must leave room
  // for all four.
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Registers the bytes under a fixed path and points the reader at the in-memory files. The last
// failure is cleared, so LastFailure afterwards reflects only this Open.
bool OpenBytes(CZGFile_Eagle& reader, test::MemoryFileSystem& files, const Bytes& bytes) {
  files.Add("/game/EAGLE.WP", bytes);
  reader.fileSystem = &files;
  ClearFailure();
  return reader.Open("/game/EAGLE.WP", FSO_READ);
}

TEST(ZGFile_Eagle, EndsTenAndThirtyGiveTheTwoEntriesAfterTheHead) {
  const Bytes package = testkit::WriteEaglePackage({Bytes(10, 1), Bytes(20, 2)});
  // The layout is a 16-byte head, 10 + 20 data bytes, two 4-byte ends, and a 2-byte count.
  ASSERT_EQ(package.size(), 16u + 30 + 8 + 2);
  test::MemoryFileSystem files;
  CZGFile_Eagle reader;
  ASSERT_TRUE(OpenBytes(reader, files, package)) << LastFailure().ToString();
  ASSERT_EQ(reader.GetEntryCount(), 2u);
  // Entries start right after the 16-byte head. Entry 1 begins where entry 0's end, 10, places it:
  // 16 + 10 = 26.
  EXPECT_EQ(reader.GetEntryOffset(0), 16u);
  EXPECT_EQ(reader.GetEntrySize(0), 10u);
  EXPECT_EQ(reader.GetEntryOffset(1), 26u);
  EXPECT_EQ(reader.GetEntrySize(1), 20u);
  EXPECT_EQ(reader.GetEntryName(0), nullptr);
}

TEST(ZGFile_Eagle, AnEmptyTableOpensWithoutEntries) {
  test::MemoryFileSystem files;
  CZGFile_Eagle reader;
  ASSERT_TRUE(OpenBytes(reader, files, testkit::WriteEaglePackage({})));
  // A count of 0 is a valid table and opens with no entries.
  EXPECT_EQ(reader.GetEntryCount(), 0u);
}

// Each case names a mutation made to the 45-byte package and the text that the refusal must
// contain.
struct Damage {
  const char* name;
  void (*apply)(Bytes&);
  const char* reason;
};

// The package of three entries (4, 6 and 5 bytes): ends 4, 10, 15 at
// bytes 31, 35, 39; the count at 43.
const Damage kDamages[] = {
    {"ends decrease", [](Bytes& b) { PutU32At(b, 35, 3); }, "lies before the end"},
    {"an end reaches into the table", [](Bytes& b) { PutU32At(b, 39, 16); }, "beyond the 15 data bytes"},
    {"an end far beyond the file", [](Bytes& b) { PutU32At(b, 39, 0xFFFFFFF0); }, "beyond the"},
    {"count larger than the file", [](Bytes& b) { b[43] = 0xFF; }, "does not fit in the file"},
    {"count of 8 reaches into the head", [](Bytes& b) { b[43] = 8; }, "does not fit in the file"},
    {"shorter than head and count", [](Bytes& b) { b.resize(17); }, "shorter than its head"},
};

class ZGFile_EagleDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ZGFile_EagleDamage, IsRefusedWithItsReason) {
  Bytes package = testkit::WriteEaglePackage({Bytes(4, 1), Bytes(6, 2), Bytes(5, 3)});
  ASSERT_EQ(package.size(), 45u);
  GetParam().apply(package);
  test::MemoryFileSystem files;
  CZGFile_Eagle reader;
  EXPECT_FALSE(OpenBytes(reader, files, package));
  // A refused open leaves no entries behind, not even those read before the fault.
  EXPECT_EQ(reader.GetEntryCount(), 0u);
  EXPECT_NE(LastFailure().what.find(GetParam().reason), std::string::npos) << LastFailure().ToString();
}

// Cases are named by index because Damage names contain spaces, which gtest does not accept in
// parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, ZGFile_EagleDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                           return "Case" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace zentrova
