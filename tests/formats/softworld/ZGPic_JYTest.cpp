// The JY picture sources: GRP and MAP files with their indexes, the
// "mmap.grp" index lengths, full screens, the transparent twin, and the
// failures of each step.
#include "formats/softworld/ZGPic_JY.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "formats/softworld/JySprite.h"
#include "platform/ScratchFolder.h"
#include "support/SoftWorldWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using testkit::Bytes;
using testkit::U32List;

// Memory files under the one folder /jy/, so a picture file and the index and palette files that
// Init looks for beside it share a directory.
struct Folder {
  test::MemoryFileSystem files;
  void Add(const std::string& name, const Bytes& bytes) { files.Add("/jy/" + name, bytes); }
};

// Opens /jy/<name> with a source of type 87 or 88; the Init result.
int OpenJy(CZGPic_JY_Base& pic, Folder& folder, const std::string& name) {
  // Routes the source's file access to the memory files before OpenFile, so the picture and the
  // index and palette found beside it are read from memory, not from disk.
  test::UseMemoryFiles(pic, folder.files);
  // Returns -1 when OpenFile fails, so a test expecting 0 knows the file opened and Init itself
  // refused it.
  if (pic.OpenFile(("/jy/" + name).c_str()) != 1) return -1;
  return pic.Init(nullptr);
}

// Pixel k is -1 (not drawn) when k % 3 == 2 and (seed + 11 k) mod 256 otherwise; seed 2 gives 2,
// 13, undrawn, 35 for k = 0 to 3.
Bytes Sprite(uint16_t width, uint16_t height, uint8_t seed) {
  std::vector<int> pixels(size_t{width} * height);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = k % 3 == 2 ? -1 : static_cast<int>((seed + 11 * k) % 256);
  return testkit::WriteJySprite(width, height, pixels);
}

// Fills with 0xCC up to size so the file is as long as the end its index names; a longer input
// would be cut down to size.
Bytes PaddedTo(Bytes bytes, size_t size) {
  bytes.resize(size, 0xCC);
  return bytes;
}

TEST(ZGPic_JY, GrpPicturesComeFromTheIndexBesideTheFile) {
  Folder folder;
  const testkit::JyPair grp = testkit::WriteJyGrp({Sprite(5, 3, 1), Sprite(2, 4, 2)});
  folder.Add("fight001.grp", grp.pictures);
  // The index and palette names differ in case from fight001.grp and are still found.
  folder.Add("FIGHT001.IDX", grp.index);
  folder.Add("MMAP.COL", testkit::SampleMmapCol());
  CZGPic_JY_GRP pic;
  ASSERT_EQ(OpenJy(pic, folder, "fight001.grp"), 1) << pic.errorDetail.ToString();
  ASSERT_EQ(pic.GetPictureCount(), 2u);
  EXPECT_FALSE(pic.hasTransparent);
  EXPECT_FALSE(pic.fullScreen);
  PixelBuffer pixels = pic.LoadPicture(1, 0);
  ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
  EXPECT_EQ(pic.header->bmiHeader.biWidth, 2);
  // A negative height marks a top-down frame of 4 rows, the sprite's first row first.
  EXPECT_EQ(pic.header->bmiHeader.biHeight, -4);
  EXPECT_EQ(pic.header->bmiHeader.biBitCount, 8);
  // Palette components are on a 0 to 63 scale and widened by c x 255 / 63, so the expected red of
  // 1 in entry 1 becomes 4.
  EXPECT_EQ(pic.header->bmiColors[1].rgbRed, 1 * 255 / 63);
  EXPECT_EQ(pixels[0], 2);   // (seed 2 + 0) of a drawn pixel
  EXPECT_EQ(pixels[1], 13);  // 2 + 11
  // Rows are padded to 4 bytes, so with width 2 index 4 is the first pixel of the second row,
  // sprite pixel k = 2; here an undrawn pixel reads 0, as no transparent index was found.
  EXPECT_EQ(pixels[4], 0);   // k = 2: not drawn
}

TEST(ZGPic_JY, GrpEndsHundredAndHundredGiveTwoPicturesTheSecondEmpty) {
  Folder folder;
  folder.Add("hdgrp.grp", PaddedTo(Sprite(4, 2, 5), 100));
  // The index holds end offsets: entry 0 runs from 0 to 100 and entry 1 from 100 to 100, so equal
  // ends are accepted and give a 0-byte entry.
  folder.Add("hdgrp.idx", U32List({100, 100}));
  folder.Add("mmap.col", testkit::SampleMmapCol());
  CZGPic_JY_GRP pic;
  ASSERT_EQ(OpenJy(pic, folder, "hdgrp.grp"), 1) << pic.errorDetail.ToString();
  ASSERT_EQ(pic.GetPictureCount(), 2u);
  EXPECT_EQ(pic.jyEntries[1].offset, 100u);
  EXPECT_EQ(pic.jyEntries[1].size, 0u);
  EXPECT_NE(pic.LoadPicture(0, 0), nullptr) << pic.errorDetail.ToString();
  // The empty entry is refused only when it is loaded, not by Init.
  EXPECT_EQ(pic.LoadPicture(1, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
}

TEST(ZGPic_JY, InitFailuresGiveTheirCodes) {
  struct Case {
    const char* what;
    Bytes index;  // empty: no index file
    bool palette;
    int32_t code;
  };
  // The GRP file is 100 bytes, so an end of 101 lies past it; a first end of 0 is refused although
  // the equal ends 100, 100 of the test above are not.
  const Case cases[] = {
      {"first end 0", U32List({0, 100}), true, kPicBadData},
      {"ends decrease", U32List({60, 50}), true, kPicBadData},
      {"an end beyond the file", U32List({100, 101}), true, kPicBadData},
      {"no index", {}, true, kPicNoSupportFile},
      {"no palette", U32List({100}), false, kPicPaletteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    folder.Add("eft.grp", PaddedTo(Sprite(4, 2, 5), 100));
    if (!c.index.empty()) folder.Add("eft.idx", c.index);
    if (c.palette) folder.Add("mmap.col", testkit::SampleMmapCol());
    CZGPic_JY_GRP pic;
    // Each case gets past OpenFile and fails in Init, which leaves no pictures and a non-empty
    // reason.
    EXPECT_EQ(OpenJy(pic, folder, "eft.grp"), 0);
    EXPECT_EQ(pic.errorCode, c.code) << pic.errorDetail.ToString();
    EXPECT_FALSE(pic.errorDetail.what.empty());
    EXPECT_EQ(pic.GetPictureCount(), 0u);
  }
  // A palette file shorter than 768 bytes cannot be read.
  Folder folder;
  folder.Add("eft.grp", PaddedTo(Sprite(4, 2, 5), 100));
  folder.Add("eft.idx", U32List({100}));
  folder.Add("mmap.col", Bytes(767, 1));
  CZGPic_JY_GRP pic;
  EXPECT_EQ(OpenJy(pic, folder, "eft.grp"), 0);
  // A palette that is present but short fails with the same code as a missing one.
  EXPECT_EQ(pic.errorCode, kPicPaletteFailed);
}

TEST(ZGPic_JY, TheTransparentTwinThreeAndTwoHundred) {
  Folder folder;
  // Row 0: skip 1, draw 200 and 7, then undrawn to the end.
  const Bytes sprite = testkit::WriteJySprite(5, 1, {-1, 200, 7, -1, -1});
  const testkit::JyPair grp = testkit::WriteJyGrp({sprite});
  folder.Add("cloud.grp", grp.pictures);
  folder.Add("cloud.idx", grp.index);
  folder.Add("mmap.col", testkit::SampleMmapCol(3, 200));
  CZGPic_JY_GRP pic;
  ASSERT_EQ(OpenJy(pic, folder, "cloud.grp"), 1) << pic.errorDetail.ToString();
  EXPECT_TRUE(pic.hasTransparent);
  EXPECT_EQ(pic.opaqueTwin, 3);
  EXPECT_EQ(pic.transparentIndex, 200);
  PixelBuffer pixels = pic.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
  // Undrawn pixels take the transparent index 200, and the drawn 200 is moved to twin 3 so it
  // stays visible: {-1, 200, 7, -1, -1} becomes {200, 3, 7, 200, 200}.
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 5), (Bytes{200, 3, 7, 200, 200}));
  // The transparent entry has alpha 0 while the twin and a plain colour keep 255.
  EXPECT_EQ(pic.header->bmiColors[200].rgbReserved, 0);
  EXPECT_EQ(pic.header->bmiColors[3].rgbReserved, 255);
  EXPECT_EQ(pic.header->bmiColors[7].rgbReserved, 255);
}

// Byte k is seed + 7 k + k / 320 cut to 8 bits, where k / 320 is the row of a 320-wide screen;
// with seed 9, byte 320 is (9 + 2240 + 1) mod 256 = 202.
Bytes Screen(uint8_t seed, size_t size = kJyScreenBytes) {
  Bytes screen(size);
  for (size_t k = 0; k < size; ++k) screen[k] = static_cast<uint8_t>(seed + k * 7 + k / 320);
  return screen;
}

TEST(ZGPic_JY, TitleBigIsOneScreenWithoutTheTwinSearch) {
  Folder folder;
  // A .big file with no index beside it opens as one screen.
  folder.Add("title.big", Screen(9));
  folder.Add("mmap.col", testkit::SampleMmapCol(3, 200));
  CZGPic_JY_GRP pic;
  ASSERT_EQ(OpenJy(pic, folder, "title.big"), 1) << pic.errorDetail.ToString();
  ASSERT_EQ(pic.GetPictureCount(), 1u);
  EXPECT_TRUE(pic.fullScreen);
  // The palette that gave a twin above gives none here: full screens skip the search, and entries
  // 3 and 200 both keep alpha 0.
  EXPECT_FALSE(pic.hasTransparent);
  PixelBuffer pixels = pic.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pic.header->bmiHeader.biWidth, 320);
  EXPECT_EQ(pic.header->bmiHeader.biHeight, -200);
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + kJyScreenBytes), Screen(9));
  EXPECT_EQ(pic.header->bmiColors[200].rgbReserved, 0);
  EXPECT_EQ(pic.header->bmiColors[3].rgbReserved, 0);
}

TEST(ZGPic_JY, AShortFullScreenIsPaddedAndAnEmptyOneRefused) {
  Folder folder;
  // 1000 bytes, far less than a screen, under an upper-case name.
  folder.Add("END.BIG", Screen(4, 1000));
  folder.Add("empty.big", {});
  folder.Add("mmap.col", testkit::SampleMmapCol());
  CZGPic_JY_GRP pic;
  ASSERT_EQ(OpenJy(pic, folder, "END.BIG"), 1) << pic.errorDetail.ToString();
  PixelBuffer pixels = pic.LoadPicture(0, 0);
  ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
  Bytes want = Screen(4, 1000);
  // The missing tail of the screen is filled with zeros.
  want.resize(kJyScreenBytes, 0);
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + kJyScreenBytes), want);

  CZGPic_JY_GRP empty;
  // An empty .big still opens; it fails only when its picture is loaded.
  ASSERT_EQ(OpenJy(empty, folder, "empty.big"), 1);
  EXPECT_EQ(empty.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(empty.errorCode, kPicEmptyEntry);
}

TEST(ZGPic_JY, KendGrpScreensComeFromTheirEntries) {
  Folder folder;
  Bytes screens = Screen(1);
  const Bytes second = Screen(77, 64000 - 320);  // one row short
  screens.insert(screens.end(), second.begin(), second.end());
  folder.Add("kend.grp", screens);
  // Ends 64000 and 127680: the second entry is 63680 bytes, one 320-byte row short of a screen,
  // and is padded with a zero row like a short .big.
  folder.Add("kend.idx", U32List({64000, static_cast<uint32_t>(screens.size())}));
  folder.Add("mmap.col", testkit::SampleMmapCol(3, 200));
  CZGPic_JY_GRP pic;
  ASSERT_EQ(OpenJy(pic, folder, "kend.grp"), 1) << pic.errorDetail.ToString();
  // This GRP is read as full screens although it has an index, so each entry becomes a 320 x 200
  // frame.
  EXPECT_TRUE(pic.fullScreen);
  EXPECT_FALSE(pic.hasTransparent);
  ASSERT_EQ(pic.GetPictureCount(), 2u);
  PixelBuffer pixels = pic.LoadPicture(1, 0);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pic.header->bmiHeader.biHeight, -200);
  Bytes want = second;
  want.resize(kJyScreenBytes, 0);
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + kJyScreenBytes), want);
}

TEST(ZGPic_JY, MapTwelveByteIndexGivesOnePicture) {
  Folder folder;
  folder.Add("SMP001", PaddedTo(Sprite(3, 3, 40), 100));
  // The index is found by turning MP in the picture name into DX: SMP001 pairs with SDX001.
  folder.Add("SDX001", U32List({100, 100, 500}));
  folder.Add("mmap.col", testkit::SampleMmapCol());
  CZGPic_JY_MAP pic;
  ASSERT_EQ(OpenJy(pic, folder, "SMP001"), 1) << pic.errorDetail.ToString();
  // Of the three words only the first end, 100, makes an entry: one picture of 100 bytes at offset
  // 0, and 500, past the file, is not refused.
  ASSERT_EQ(pic.GetPictureCount(), 1u);
  EXPECT_EQ(pic.jyEntries[0].offset, 0u);
  EXPECT_EQ(pic.jyEntries[0].size, 100u);
  EXPECT_NE(pic.LoadPicture(0, 0), nullptr) << pic.errorDetail.ToString();
}

TEST(ZGPic_JY, MapIndexFailures) {
  struct Case {
    const char* what;
    const char* name;
    Bytes index;
    int32_t code;
  };
  // A length of 0 or one not a multiple of 4 counts as no usable index, as does a name without MP
  // from which no index name comes; decreasing ends are bad data.
  const Case cases[] = {
      {"length not a multiple of 4", "WMP002", Bytes(10, 1), kPicNoSupportFile},
      {"length 0", "WMP002", {}, kPicNoSupportFile},
      {"no MP in the name", "W002", U32List({4, 0}), kPicNoSupportFile},
      {"ends decrease", "WMP002", U32List({50, 40, 0}), kPicBadData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    folder.Add(c.name, PaddedTo(Sprite(3, 3, 40), 100));
    folder.Add("WDX002", c.index);
    folder.Add("W002", c.index);
    folder.Add("mmap.col", testkit::SampleMmapCol());
    CZGPic_JY_MAP pic;
    // Every case fails in Init, after OpenFile has succeeded.
    EXPECT_EQ(OpenJy(pic, folder, c.name), 0);
    EXPECT_EQ(pic.errorCode, c.code) << pic.errorDetail.ToString();
  }
}

TEST(ZGPic_JY, SpritesThatDoNotFitTheirEntriesAreRefused) {
  struct Case {
    const char* what;
    Bytes sprite;
    const char* reason;
  };
  // Clearing byte 0 gives width 0, as the 0 x 2 reason shows, so bytes 0 to 3 hold width then
  // height as little-endian words; bytes 2 and 3 set to 0xFF, 0x7F make the height 32767.
  Bytes tall = Sprite(2, 2, 1);
  tall[2] = 0xFF;
  tall[3] = 0x7F;
  Bytes zeroWide = Sprite(2, 2, 1);
  zeroWide[0] = 0;
  // The 4 x 3 sprite less its last 2 bytes keeps its head intact while its rows claim more bytes
  // than the entry holds.
  const Bytes whole = Sprite(4, 3, 1);
  const Case cases[] = {
      {"head cut short", Bytes(6, 1), "shorter than its 8-byte head"},
      {"more rows than bytes", tall, "rows do not fit"},
      {"width 0", zeroWide, "0 x 2"},
      {"rows cut short", Bytes(whole.begin(), whole.end() - 2), "claims"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const testkit::JyPair grp = testkit::WriteJyGrp({c.sprite});
    folder.Add("fbk.grp", grp.pictures);
    folder.Add("fbk.idx", grp.index);
    folder.Add("mmap.col", testkit::SampleMmapCol());
    CZGPic_JY_GRP pic;
    // Init accepts each entry; the sprite is checked only when loaded, and each flaw is bad data
    // with its own reason.
    ASSERT_EQ(OpenJy(pic, folder, "fbk.grp"), 1);
    EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
    EXPECT_EQ(pic.errorCode, kPicBadData);
    EXPECT_NE(pic.errorDetail.what.find(c.reason), std::string::npos) << pic.errorDetail.ToString();
  }
}

// The "mmap.grp" index on disk: 34,924 bytes with the ends first, the long
// form (a sparse file) with its ends at 357,913,579, any other length 4.
TEST(ZGPic_JY, MmapGrpIndexLengths) {
  // Real files on disk, so the index can be made very long as a sparse file.
  platform::testing::ScratchFolder scratch;
  std::vector<Bytes> sprites;
  // kMmapEnds 1 x 1 sprites whose only pixel is k mod 256, so a loaded picture shows which entry
  // it came from.
  for (uint32_t k = 0; k < kMmapEnds; ++k) sprites.push_back(testkit::WriteJySprite(1, 1, {static_cast<int>(k % 256)}));
  const testkit::JyPair grp = testkit::WriteJyGrp(sprites);
  ASSERT_EQ(grp.index.size(), 14924u);
  // mmap.grp, Mmap.col and MMAP.IDX differ in case and are still paired.
  scratch.WriteFile("jy/mmap.grp", std::string(grp.pictures.begin(), grp.pictures.end()));
  const Bytes col = testkit::SampleMmapCol();
  scratch.WriteFile("jy/Mmap.col", std::string(col.begin(), col.end()));
  const std::string index = scratch.Path("jy/MMAP.IDX");

  // Truncates the file, seeks to endsAt and writes the ends there, leaving a hole before them when
  // endsAt is past 0; the inner scope closes the stream so the bytes are written before
  // resize_file sets the final length.
  auto writeIndex = [&](uint64_t length, uint64_t endsAt) {
    {
      std::ofstream file(index, std::ios::binary | std::ios::trunc);
      file.seekp(static_cast<std::streamoff>(endsAt));
      file.write(reinterpret_cast<const char*>(grp.index.data()), static_cast<std::streamsize>(grp.index.size()));
    }
    std::filesystem::resize_file(index, length);
  };
  auto open = [&](CZGPic_JY_GRP& pic) {
    // -1 when OpenFile fails, otherwise Init's 0 or 1, as in OpenJy.
    return pic.OpenFile(scratch.Path("jy/mmap.grp").c_str()) == 1 ? pic.Init(nullptr) : -1;
  };

  writeIndex(kMmapIndexShort, 0);
  CZGPic_JY_GRP shortForm;
  ASSERT_EQ(open(shortForm), 1) << shortForm.errorDetail.ToString();
  EXPECT_EQ(shortForm.GetPictureCount(), kMmapEnds);
  PixelBuffer last = shortForm.LoadPicture(kMmapEnds - 1, 0);
  ASSERT_NE(last, nullptr);
  // The last picture's pixel is its index mod 256, so the whole short index was read.
  EXPECT_EQ(last[0], (kMmapEnds - 1) % 256);

  // The same ends, placed at kMmapIndexLongEndsAt in a file of length kMmapIndexLong, give the
  // same count.
  writeIndex(kMmapIndexLong, kMmapIndexLongEndsAt);
  CZGPic_JY_GRP longForm;
  ASSERT_EQ(open(longForm), 1) << longForm.errorDetail.ToString();
  EXPECT_EQ(longForm.GetPictureCount(), kMmapEnds);

  // Four bytes more than the short form, with the ends still at offset 0, is refused as having no
  // usable index.
  writeIndex(kMmapIndexShort + 4, 0);
  CZGPic_JY_GRP otherLength;
  EXPECT_EQ(open(otherLength), 0);
  EXPECT_EQ(otherLength.errorCode, kPicNoSupportFile);
}

}  // namespace
}  // namespace zentrova
