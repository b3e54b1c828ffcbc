// Raw pictures of the war games, opened through the picture holder as a
// scanned file is: the table from the add-on archive ("DLZ\" or "JZCX\"
// plus the name), the palette from "COMMON.PAL" beside the file or, for
// "MAINMENU.WIN", from the file itself.
#include "formats/kingsoft/KingSoftRawPic.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/ScratchFolder.h"
#include "registry/PictureHolder.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;
using platform::testing::ScratchFolder;

// Copies bytes into a string, because the scratch folder writes text.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// 256 RGB triples made from the index and seed, wrapping in 8 bits, so each seed gives a palette
// that can be checked.
std::vector<std::array<uint8_t, 3>> Colours(uint8_t seed) {
  std::vector<std::array<uint8_t, 3>> colours;
  for (int i = 0; i < 256; ++i) {
    colours.push_back({{static_cast<uint8_t>(i + seed), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)}});
  }
  return colours;
}

class KingSoftRawPic : public ::testing::Test {
 protected:
  // Both folders end in '/', because the holder builds file paths from them.
  void SetUp() override {
    holder_.gameFolder = scratch_.Path("Game") + "/";
    holder_.programFolder = scratch_.Path("Program") + "/";
  }

  // The add-on archive with these tables ('/' separated names).
  void WriteAddon(const std::vector<std::pair<std::string, Bytes>>& tables) {
    // Each table becomes one zip entry, written as Program/Addon.zip, where the holder looks up
    // its table.
    std::vector<zt::ZipWriterEntry> entries;
    for (const auto& [name, table] : tables) {
      zt::ZipWriterEntry entry;
      entry.name = name;
      entry.data = table;
      entries.push_back(entry);
    }
    scratch_.WriteFile("Program/Addon.zip", AsText(zt::WriteZip(entries)));
  }

  ScratchFolder scratch_;
  CPictureHolder holder_;
};

TEST_F(KingSoftRawPic, PicturesFromTheTableWithThePaletteBesideTheFile) {
  const Bytes data = zt::RandomBytes(500, 4);
  // Each table record is offset, width and height: picture 1 is 3 × 5 pixels starting at byte 40
  // of the file.
  const Bytes table = testkit::WriteRawPicTable({{0, 10, 4}, {40, 3, 5}, {490, 20, 20}});
  // The same table is stored under both prefixes, once with an upper-case name and once
  // lower-case, while the file itself is units.dat.
  WriteAddon({{"DLZ/UNITS.DAT", table}, {"JZCX/units.dat", table}});
  scratch_.WriteFile("Game/units.dat", AsText(data));
  scratch_.WriteFile("Game/common.pal", AsText(testkit::WriteKingSoftPalette(Colours(7))));

  for (const int32_t type : {134, 135}) {
    SCOPED_TRACE(type);
    // OpenItem returns the picture count taken from the table.
    ASSERT_EQ(holder_.OpenItem("units.dat", type), 3u) << holder_.source->errorDetail.ToString();
    EXPECT_TRUE(holder_.lastOpen.supportFound);
    CGamePic& pic = *holder_.source;
    EXPECT_NE(dynamic_cast<CKingSoftRawPicBase*>(&pic), nullptr);
    PixelBuffer pixels = pic.LoadPicture(1, 0);
    ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
    EXPECT_EQ(pic.header->bmiHeader.biWidth, 3);
    EXPECT_EQ(pic.header->bmiHeader.biHeight, -5);
    for (int y = 0; y < 5; ++y) {
      // The output stride is 4 (3 padded to a multiple of 4), while the file holds its rows packed
      // 3 bytes apart from the offset.
      for (int x = 0; x < 3; ++x) EXPECT_EQ(pixels[4 * y + x], data[40 + 3 * y + x]);
    }
    const std::vector<std::array<uint8_t, 3>> colours = Colours(7);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(pic.header->bmiColors[i].rgbRed, colours[i][0]);
      EXPECT_EQ(pic.header->bmiColors[i].rgbGreen, colours[i][1]);
      EXPECT_EQ(pic.header->bmiColors[i].rgbBlue, colours[i][2]);
      EXPECT_EQ(pic.header->bmiColors[i].rgbReserved, 0);  // the flag byte is not alpha
    }
    ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
    // 400 bytes at 490 of a 500-byte file.
    EXPECT_EQ(pic.LoadPicture(2, 0), nullptr);
    // 490 + 20 × 20 = 890 runs past the 500 bytes, so the picture fails as bad data instead of
    // reading beyond the file.
    EXPECT_EQ(pic.errorCode, kPicBadData);
  }
}

TEST_F(KingSoftRawPic, TheMainMenuCarriesItsOwnPalette) {
  // 640 × 480 = 480000 pixel bytes, followed by the palette inside the same file.
  Bytes data = zt::RandomBytes(480000, 5);
  const Bytes palette = testkit::WriteKingSoftPalette(Colours(99));
  data.insert(data.end(), palette.begin(), palette.end());
  WriteAddon({{"DLZ/MAINMENU.WIN", testkit::WriteRawPicTable({{0, 640, 480}})}});
  scratch_.WriteFile("Game/MainMenu.win", AsText(data));
  ASSERT_EQ(holder_.OpenItem("MainMenu.win", 134), 1u) << holder_.source->errorDetail.ToString();
  PixelBuffer pixels = holder_.source->LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr);
  // Colour 3 of Colours(99) has red 3 + 99, which shows the palette came from the file.
  EXPECT_EQ(holder_.source->header->bmiColors[3].rgbRed, static_cast<uint8_t>(3 + 99));
  // The last pixel of the bottom row, at stride 640, is the last pixel byte before the palette.
  EXPECT_EQ(pixels[640 * 479 + 639], data[640 * 480 - 1]);

  // Cut before its palette: nothing opens.
  data.resize(480000 + 1023);
  // Only 1023 bytes are left after the pixels, which is too few for the palette.
  scratch_.WriteFile("Game/MainMenu.win", AsText(data));
  EXPECT_EQ(holder_.OpenItem("MainMenu.win", 134), 0u);
  EXPECT_EQ(holder_.source->errorCode, kPicPaletteFailed);
}

TEST_F(KingSoftRawPic, MissingTableOrPaletteSayWhich) {
  scratch_.WriteFile("Game/units.dat", AsText(zt::RandomBytes(100, 1)));
  // With no add-on archive there is no table, which gets its own code.
  EXPECT_EQ(holder_.OpenItem("units.dat", 134), 0u);
  EXPECT_EQ(holder_.source->errorCode, kPicNoSupportFile);

  WriteAddon({{"DLZ/units.dat", testkit::WriteRawPicTable({{0, 10, 10}})}});
  // The table is found but no COMMON.PAL exists beside the file.
  EXPECT_EQ(holder_.OpenItem("units.dat", 134), 0u);
  EXPECT_EQ(holder_.source->errorCode, kPicPaletteFailed);

  // A 1023-byte palette file is too short and fails the same way as a missing one.
  scratch_.WriteFile("Game/COMMON.PAL", std::string(1023, '\x10'));
  EXPECT_EQ(holder_.OpenItem("units.dat", 134), 0u);
  EXPECT_EQ(holder_.source->errorCode, kPicPaletteFailed);
}

}  // namespace
}  // namespace zentrova
