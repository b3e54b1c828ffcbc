// The 16-bit pictures of the LS packages: bottom-up 5-5-5 rows for
// CLSPic16; for CLSPic16_CK4 the entry's size choosing 8 or 16 bits and
// 5-6-5 pixels turned into 5-5-5; and the entries too short for their
// pictures.
#include "formats/koei/LsPic16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "support/KoeiLsWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using testkit::Bytes;
using testkit::LsPackageEntry;
using testkit::Write16BitEntry;

// The package path inside the in-memory file system that every test opens.
constexpr const char* kPath = "/game/Pic.ck";

// Little-endian 16-bit words.
Bytes Words(const std::vector<uint16_t>& words) {
  Bytes bytes;
  // Low byte first, then high byte.
  for (uint16_t word : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
  return bytes;
}

// Writes the entries as a package under a shuffled table. The reader must exist (CreateReader) and
// point at the in-memory files before OpenFile runs. Returns true only when both OpenFile and Init
// return 1.
template <typename Source>
bool OpenOver(Source& source, zt::MemoryFileSystem& files, const std::vector<LsPackageEntry>& entries) {
  files.Add(kPath, testkit::WriteLsPackage(entries, testkit::ShuffledLsTable(5)).bytes);
  source.CreateReader();
  source.reader->fileSystem = &files;
  return source.OpenFile(kPath) == 1 && source.Init(nullptr) == 1;
}

// Three pixels take 6 bytes per row, which is padded to a stride of 8.
TEST(LsPic16, ShowsBottomUpRowsOf555PixelsPaddedToTheStride) {
  // 3 x 2: rows of 6 bytes, stride 8.
  const std::vector<uint16_t> pixels = {0x7C00, 0x03E0, 0x001F, 0x1234, 0x0000, 0x7FFF};
  zt::MemoryFileSystem files;
  CLSPic16 source;
  ASSERT_TRUE(OpenOver(source, files, {{Write16BitEntry(3, 2, Words(pixels), 0x99), true}}));
  PixelBuffer out = source.LoadPicture(0, 0);
  ASSERT_NE(out, nullptr) << source.errorDetail.ToString();
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biBitCount, 16);
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biWidth, 3);
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biHeight, 2);  // bottom-up, as stored
  const std::span<const uint8_t> frame(out.get(), 16);
  for (uint32_t y = 0; y < 2; ++y) {
    // Row y starts at y × 8. A positive height keeps the rows in stored order, so frame row y is
    // pixels row y.
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(LoadU16le(frame, y * 8 + x * 2), pixels[y * 3 + x]);
    // The two padding bytes at the end of each row must be zero.
    EXPECT_EQ(LoadU16le(frame, y * 8 + 6), 0);
  }
}

// CK4 chooses by entry size. Exactly w × h bytes means 8-bit indices (10 here). Exactly 2 × w × h
// means 5-6-5, which is converted (8 here). More than that is taken as 16-bit pixels unchanged (10
// bytes for a 2 × 2).
TEST(LsPic16, Ck4TakesAn8BitEntryThenA16BitOne) {
  // Entry 0: 5 x 2 = 10 bytes of indices. Entry 1: 2 x 2 pixels of 5-6-5.
  // Entry 2: more bytes than 2 x w x h: 16 bits, left as they are.
  const Bytes indices = testkit::PatternIndices(5, 2, 40);
  const std::vector<uint16_t> rgb565 = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  const std::vector<uint16_t> raw = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xABCD};
  zt::MemoryFileSystem files;
  CLSPic16_CK4 source;
  ASSERT_TRUE(OpenOver(source, files,
                       {{Write16BitEntry(5, 2, indices), true},
                        {Write16BitEntry(2, 2, Words(rgb565)), false},
                        {Write16BitEntry(2, 2, Words(raw)), true}}));

  PixelBuffer eight = source.LoadPicture(0, 0);
  ASSERT_NE(eight, nullptr) << source.errorDetail.ToString();
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biBitCount, 8);
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biHeight, 2);
  for (uint32_t y = 0; y < 2; ++y) {
    // The 8-bit rows of 5 indices are also padded to a stride of 8.
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(eight[y * 8 + x], indices[y * 5 + x]);
  }

  PixelBuffer sixteen = source.LoadPicture(1, 0);
  ASSERT_NE(sixteen, nullptr) << source.errorDetail.ToString();
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biBitCount, 16);
  const std::span<const uint8_t> frame(sixteen.get(), 8);
  EXPECT_EQ(LoadU16le(frame, 0), 0x7C00);  // red stays red
  EXPECT_EQ(LoadU16le(frame, 2), 0x03E0);  // green loses its lowest bit
  EXPECT_EQ(LoadU16le(frame, 4), 0x001F);  // blue is kept
  EXPECT_EQ(LoadU16le(frame, 6), 0x7FFF);

  PixelBuffer longer = source.LoadPicture(2, 0);
  ASSERT_NE(longer, nullptr) << source.errorDetail.ToString();
  EXPECT_EQ(source.bitmapInfo.bmiHeader.biBitCount, 16);
  // 0xF800 survives unchanged; converting it would have given 0x7C00.
  EXPECT_EQ(LoadU16le(std::span<const uint8_t>(longer.get(), 8), 0), 0xF800);
}

// Red moves down one bit (0xF800 becomes 0x7C00). Green drops its lowest bit (0x0040 becomes
// 0x0020, and 0x0020 becomes 0). Blue's low five bits stay.
TEST(LsPic16, Convert565To555KeepsBlueAndDropsTheLowGreenBit) {
  EXPECT_EQ(Convert565To555(0x0000), 0x0000);
  EXPECT_EQ(Convert565To555(0x001F), 0x001F);
  EXPECT_EQ(Convert565To555(0x0020), 0x0000);  // green's lowest bit
  EXPECT_EQ(Convert565To555(0x0040), 0x0020);
  EXPECT_EQ(Convert565To555(0xF800), 0x7C00);
}

// The messages quote the bytes needed as 2 × w × h: 4 × 4 needs 32, and 255 × 255 needs 130050.
// CK4 refuses 20 bytes for a 4 × 4 because it is neither 16 nor at least 32.
TEST(LsPic16, EntriesTooShortForTheirPicturesFailWith6) {
  struct Case {
    const char* what;
    bool ck4;
    Bytes entry;
    const char* reason;
  };
  const Case cases[] = {
      {"shorter than the header", false, Bytes{3, 2, 0}, "fewer than a 6-byte header"},
      {"no width", false, Write16BitEntry(0, 2, Bytes(8, 1)), "no width"},
      {"half the pixels", false, Write16BitEntry(4, 4, Bytes(16, 1)), "needs 32 bytes"},
      {"255 x 255 in a few bytes", false, Write16BitEntry(255, 255, Bytes(40, 1)), "needs 130050 bytes"},
      {"ck4: neither w x h nor 2 w h", true, Write16BitEntry(4, 4, Bytes(20, 1)), "needs 32 bytes"},
      {"ck4: shorter than the header", true, Bytes{1, 1, 0, 0, 0}, "fewer than a 6-byte header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt::MemoryFileSystem files;
    // CK4 is handled through a CLSPic16 pointer, so the same checks run for both classes.
    std::unique_ptr<CLSPic16> source = c.ck4 ? std::make_unique<CLSPic16_CK4>() : std::make_unique<CLSPic16>();
    ASSERT_TRUE(OpenOver(*source, files, {{c.entry, true}}));
    EXPECT_EQ(source->LoadPicture(0, 0), nullptr);
    EXPECT_EQ(source->errorCode, kPicReadFailed);
    EXPECT_NE(source->errorDetail.ToString().find(c.reason), std::string::npos) << source->errorDetail.ToString();
  }
}

}  // namespace
}  // namespace zentrova
