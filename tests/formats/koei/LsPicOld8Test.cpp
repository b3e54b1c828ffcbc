// The "*8" pictures of the LS packages and where their palettes come
// from: the SK1 files (a palette of their own or entry 3 of "map.sk1"),
// the SK2 files (the two palettes of "SUIKO2.EXE", the second only for
// picture 21 of "Cg.sk2"), the Nobu3 files (one palette-file entry per
// picture), and the entries and palettes that must fail.
#include "formats/koei/LsPicOld8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/MemoryFile.h"
#include "platform/ScratchFolder.h"
#include "support/KoeiLsWriters.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using testkit::Bytes;
using testkit::IdentityLsTable;
using testkit::KoeiPaletteSolid;
using testkit::LsPackageEntry;
using testkit::PatternIndices;
using testkit::WriteLsPackage;
using testkit::WriteStar8Entry;

// Turns bytes into the std::string that WriteFile takes as file contents.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Packs the entries into LS package bytes, using the table from seed 11.
std::string Package(const std::vector<LsPackageEntry>& entries) {
  return AsText(WriteLsPackage(entries, testkit::ShuffledLsTable(11)).bytes);
}

// A package of `count` 5 x 3 "*8" pictures, packed, each its own pattern.
std::vector<LsPackageEntry> Star8Pictures(uint32_t count) {
  std::vector<LsPackageEntry> entries;
  // Picture i carries pattern seed i, so pictures can be told apart by their pixels.
  for (uint32_t i = 0; i < count; ++i) entries.push_back({WriteStar8Entry(5, 3, PatternIndices(5, 3, i)), true});
  return entries;
}

// A palette package: entry k is a solid palette of red k * 10.
std::string PalettePackage(uint32_t count) {
  std::vector<LsPackageEntry> entries;
  for (uint32_t k = 0; k < count; ++k) {
    // Palette k is stored packed when k is even and unpacked when it is odd, so both paths get
    // read; green 2 and blue 3 are the same in every entry.
    entries.push_back({KoeiPaletteSolid(static_cast<uint8_t>(10 * k), 2, 3), k % 2 == 0});
  }
  return Package(entries);
}

template <typename Source>
bool OpenSource(Source& source, const std::string& path) {
  // Both steps must return 1; Init gets no support file.
  return source.OpenFile(path.c_str()) == 1 && source.Init(nullptr) == 1;
}

// The picture's rows: top-down, padded to 8 bytes, the padding zero.
void ExpectPattern(const PixelBuffer& pixels, const FrameHeader& header, uint32_t seed) {
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(header.bmiHeader.biBitCount, 8);
  EXPECT_EQ(header.bmiHeader.biWidth, 5);
  EXPECT_EQ(header.bmiHeader.biHeight, -3);
  const Bytes want = PatternIndices(5, 3, seed);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(pixels[y * 8 + x], x < 5 ? want[y * 5 + x] : 0) << x << "," << y;
    }
  }
}

TEST(LsPicOld8, Sk1PicturesShareEntry3OfMapSk1FoundInAnyLetterCase) {
  ScratchFolder scratch;
  // The palette file is written in capitals beside a mixed-case picture file, and the load must
  // still find it.
  const std::string path = scratch.WriteFile("game/Castle.sk1", Package(Star8Pictures(2)));
  // Entry 3 of these five palettes has red 30 and is stored unpacked.
  scratch.WriteFile("game/MAP.SK1", PalettePackage(5));
  CLSPic8_SK1 source;
  ASSERT_TRUE(OpenSource(source, path)) << source.errorDetail.ToString();
  ASSERT_EQ(source.GetPictureCount(), 2u);
  for (uint32_t picture = 0; picture < 2; ++picture) {
    PixelBuffer pixels = source.LoadPicture(picture, 0);
    ExpectPattern(pixels, source.bitmapInfo, picture);
    // Blue, red, green in the file: red 30 of entry 3.
    EXPECT_EQ(source.bitmapInfo.bmiColors[9].rgbRed, 30);
    EXPECT_EQ(source.bitmapInfo.bmiColors[9].rgbGreen, 2);
    EXPECT_EQ(source.bitmapInfo.bmiColors[9].rgbBlue, 3);
    EXPECT_EQ(source.bitmapInfo.bmiColors[9].rgbReserved, 0);
  }
}

TEST(LsPicOld8, EdlogoAndMapSk1HoldTheirOwnPalettes) {
  ScratchFolder scratch;
  struct Case {
    const char* name;
    uint8_t red;  // of the palette the file itself holds
  };
  // EDLOGO.SK1 must take the palette of entry 0 and map.sk1 that of entry 2; EDLOGO.SK1 is written
  // first, so no map.sk1 lies beside it when it is opened.
  for (const Case& c : {Case{"EDLOGO.SK1", 0}, Case{"map.sk1", 20}}) {
    SCOPED_TRACE(c.name);
    // Entries 0 and 2 are palettes (larger than 768 bytes: only the first
    // 768 count), entries 1 and 3 pictures.
    Bytes big0 = KoeiPaletteSolid(0, 1, 1);
    // The 0x77 bytes past the first 768 must leave the palette unchanged.
    big0.resize(2000, 0x77);
    Bytes big2 = KoeiPaletteSolid(20, 1, 1);
    big2.resize(1000, 0x66);
    const std::string path = scratch.WriteFile(
        std::string("own/") + c.name,
        Package({{big0, true}, Star8Pictures(1)[0], {big2, false}, {WriteStar8Entry(5, 3, PatternIndices(5, 3, 9))}}));
    CLSPic8_SK1 source;
    ASSERT_TRUE(OpenSource(source, path)) << source.errorDetail.ToString();
    // Picture 3 is the last entry, with pattern seed 9, and it lies past both palette entries.
    PixelBuffer pixels = source.LoadPicture(3, 0);
    ExpectPattern(pixels, source.bitmapInfo, 9);
    EXPECT_EQ(source.bitmapInfo.bmiColors[255].rgbRed, c.red);
  }
}

// The two palettes of the program file: 768 bytes each at 0x12F388.
std::string Suiko2Exe() {
  // kSk2PalettesAt filler bytes come first, then the palette with red 100, then the one with red
  // 200.
  std::string exe(kSk2PalettesAt, '\x01');
  exe += AsText(KoeiPaletteSolid(100, 0, 0));
  exe += AsText(KoeiPaletteSolid(200, 0, 0));
  // Trailing bytes make the file longer than the two palettes need; the too-short failure case is
  // one byte short of them.
  exe += "tail";
  return exe;
}

TEST(LsPicOld8, Sk2Picture21OfCgTakesTheSecondPaletteOfTheProgram) {
  ScratchFolder scratch;
  // Written in lower case; the error for a missing program file names SUIKO2.EXE.
  scratch.WriteFile("sk2/suiko2.exe", Suiko2Exe());
  struct Case {
    const char* name;
    uint32_t picture;
    uint8_t red;
  };
  // Only picture 21 of Cg.sk2, in either letter case, takes red 200. Its neighbours 20 and 22,
  // picture 0, and picture 21 of another file all take the first palette.
  const Case cases[] = {
      {"Cg.sk2", 21, 200}, {"CG.SK2", 21, 200}, {"Cg.sk2", 20, 100},
      {"Cg.sk2", 22, 100}, {"Cg.sk2", 0, 100},  {"Other.sk2", 21, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " picture " + std::to_string(c.picture));
    // Twenty-three pictures, so picture 22 exists; each case writes its picture file in the same
    // folder as the program file.
    const std::string path = scratch.WriteFile(std::string("sk2/") + c.name, Package(Star8Pictures(23)));
    CLSPic8_SK2 source;
    ASSERT_TRUE(OpenSource(source, path)) << source.errorDetail.ToString();
    PixelBuffer pixels = source.LoadPicture(c.picture, 0);
    ExpectPattern(pixels, source.bitmapInfo, c.picture);
    EXPECT_EQ(source.bitmapInfo.bmiColors[0].rgbRed, c.red);
  }
}

TEST(LsPicOld8, Nobu3PicturesTakeThePaletteTheirNumberNames) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("nb3/face.nb3", Package(Star8Pictures(3)));
  scratch.WriteFile("nb3/palette.nb3", PalettePackage(6));
  // Numbers for the first two pictures only (and a stray half number).
  Bytes numbers = {4, 0, 0, 0, 2, 0, 0, 0, 5, 0};
  CMemoryFile support;
  support.Write(numbers.data(), static_cast<uint32_t>(numbers.size()));
  CLSPic8_Nobu3 source;
  ASSERT_EQ(source.OpenFile(path.c_str()), 1);
  ASSERT_EQ(source.Init(&support), 1) << source.errorDetail.ToString();
  // The third picture has no whole number and falls back to 1.
  EXPECT_EQ(source.paletteNumbers, (std::vector<uint32_t>{4, 2, 1}));
  // Palette k has red 10 * k, so the numbers 4, 2 and 1 give reds 40, 20 and 10: each number picks
  // the package entry directly.
  const uint8_t reds[] = {40, 20, 10};
  for (uint32_t picture = 0; picture < 3; ++picture) {
    SCOPED_TRACE(picture);
    PixelBuffer pixels = source.LoadPicture(picture, 0);
    ExpectPattern(pixels, source.bitmapInfo, picture);
    EXPECT_EQ(source.bitmapInfo.bmiColors[7].rgbRed, reds[picture]);
  }
  // Without a support file every picture takes palette 1.
  CLSPic8_Nobu3 plain;
  ASSERT_TRUE(OpenSource(plain, path));
  EXPECT_EQ(plain.paletteNumbers, (std::vector<uint32_t>{1, 1, 1}));
}

// An LS stream whose second item is a match at distance 0.
Bytes ZeroDistanceStream() {
  testkit::LsBitWriter bits;
  bits.Literal(1);
  bits.Number(256);
  // The case that uses this stream expects its entry to fail unpacking with code 6.
  bits.Number(0);
  return bits.Finish();
}

// A package whose entry 0 is that stream, claiming `unpacked` bytes.
std::string ZeroDistancePackage(uint32_t unpacked) {
  // A single record whose packed size is the stream's length and whose unpacked size is the
  // claimed count, over the identity table.
  const Bytes stream = ZeroDistanceStream();
  return AsText(
      testkit::WriteLsRecords({{static_cast<uint32_t>(stream.size()), unpacked, 288}}, stream, IdentityLsTable()));
}

TEST(LsPicOld8, BadEntriesAndPalettesFailWithTheirCode) {
  struct Case {
    const char* what;
    const char* kind;  // "sk1", "sk2" or "nb3"
    std::string package;
    std::string paletteFile;  // beside it ("" for none)
    std::string paletteBytes;
    int32_t initCode;  // 0: Init succeeds
    int32_t loadCode;  // after LoadPicture(0) failed
    const char* reason;
  };
  // A valid one-picture package, used by the cases where the palette is what fails.
  const std::string pictures = Package(Star8Pictures(1));
  // Four palettes, so entry 3 exists for the SK1 cases whose failure lies in the picture.
  const std::string palettes = PalettePackage(4);
  // Code 18 marks a missing or short "*8" header, 6 pixels that cannot be read, and 35 a palette
  // that cannot be had. SK1 and SK2 fetch their palette in Init, while Nobu3 fetches it only when
  // a picture loads. 5 x 3 needs 15 bytes but gets 10. 65535 * 65535 = 4294836225 still fits in 32
  // bits. kSk2PalettesAt + 1535 is one byte short of two 768-byte palettes. Nobu3 without support
  // numbers wants entry 1, which a one-palette package lacks.
  const Case cases[] = {
      {"no signature", "sk1", Package({{Bytes{'*', '9', 1, 0, 1, 0, 7}}}), "map.sk1", palettes, 0, 18, "\"*8\""},
      {"shorter than the header", "sk1", Package({{Bytes{'*', '8', 1, 0}}}), "map.sk1", palettes, 0, 18, "fewer"},
      {"pixels beyond the entry", "sk1", Package({{WriteStar8Entry(5, 3, PatternIndices(5, 2, 0))}}), "map.sk1",
       palettes, 0, 6, "needs 15 bytes"},
      {"65535 x 65535 in a small entry", "sk1", Package({{WriteStar8Entry(65535, 65535, Bytes(40, 1))}}), "map.sk1",
       palettes, 0, 6, "needs 4294836225 bytes"},
      {"no width", "sk1", Package({{WriteStar8Entry(0, 3, Bytes(8, 1))}}), "map.sk1", palettes, 0, 6, "no width"},
      {"an entry that does not decode", "sk1", ZeroDistancePackage(800), "map.sk1", palettes, 0, 6, ""},
      {"no map.sk1", "sk1", pictures, "", "", 35, 0, "map.sk1"},
      {"map.sk1 without entry 3", "sk1", pictures, "map.sk1", PalettePackage(3), 35, 0, "entry 3"},
      {"map.sk1 entry 3 that does not decode", "sk1", pictures, "map.sk1",
       AsText(testkit::WriteLsRecords({{3, 768, 324}, {3, 768, 324}, {3, 768, 324}, {3, 768, 324}},
                                      Bytes{0xFF, 0xFF, 0xFF}, IdentityLsTable())),
       35, 0, "entry 3"},
      {"no program file", "sk2", pictures, "", "", 35, 0, "SUIKO2.EXE"},
      {"a program file too short", "sk2", pictures, "SUIKO2.EXE", std::string(kSk2PalettesAt + 1535, 'x'), 35, 0,
       "too short"},
      {"no palette file", "nb3", pictures, "", "", 0, 35, "PALETTE.NB3"},
      {"palette 1 beyond the palette file", "nb3", pictures, "PALETTE.NB3", PalettePackage(1), 0, 35, "palette 1"},
      {"palette 1 that does not decode", "nb3", pictures, "PALETTE.NB3",
       AsText(testkit::WriteLsRecords({{3, 768, 300}, {3, 768, 300}}, Bytes{0xFF, 0xFF, 0xFF}, IdentityLsTable())), 0,
       35, "palette 1"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    // Each case writes into a sub-folder of its own, named by its round.
    const std::string folder = "case" + std::to_string(round++) + "/";
    // The picture file is Pic.<kind>, so an SK2 case is never Cg.sk2.
    const std::string path = scratch.WriteFile(folder + "Pic." + c.kind, c.package);
    if (!c.paletteFile.empty()) scratch.WriteFile(folder + c.paletteFile, c.paletteBytes);
    // The kind picks the subclass, and each one is then driven through the CLSPicOld8Base
    // interface.
    std::unique_ptr<CLSPicOld8Base> source;
    if (std::string(c.kind) == "sk1") source = std::make_unique<CLSPic8_SK1>();
    if (std::string(c.kind) == "sk2") source = std::make_unique<CLSPic8_SK2>();
    if (std::string(c.kind) == "nb3") source = std::make_unique<CLSPic8_Nobu3>();
    ASSERT_EQ(source->OpenFile(path.c_str()), 1);
    const int init = source->Init(nullptr);
    // A nonzero initCode means Init must fail with that code. Otherwise Init succeeds and the
    // failure is expected from LoadPicture(0).
    if (c.initCode != 0) {
      EXPECT_EQ(init, 0);
      EXPECT_EQ(source->errorCode, c.initCode);
    } else {
      ASSERT_EQ(init, 1) << source->errorDetail.ToString();
      EXPECT_EQ(source->LoadPicture(0, 0), nullptr);
      EXPECT_EQ(source->errorCode, c.loadCode);
    }
    // Every case must leave an error detail that contains its reason text.
    EXPECT_FALSE(source->errorDetail.empty());
    EXPECT_NE(source->errorDetail.ToString().find(c.reason), std::string::npos) << source->errorDetail.ToString();
  }
}

}  // namespace
}  // namespace zentrova
