// CPackageFilePic: the pictures of a package are its entries with a known
// image name, each decoded by the format its name's ending gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "package/PackageFilePic.h"
#include "platform/PathResolver.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using test::MagicCodecs;
using test::MagicImage;
using test::MagicLog;
using test::TestEntry;

// The test package reader, where a name ending in '/' is a folder record and
// a name beginning with '~' an excluded entry.
class NamedPackageReader : public test::TestPackageReader {
 public:
  // A null name counts as neither a folder nor excluded.
  bool IsEntryDirectory(uint32_t index) override {
    const char* name = GetEntryName(index);
    return name != nullptr && std::string_view(name).ends_with('/');
  }
  bool IsEntryExcluded(uint32_t index) override {
    const char* name = GetEntryName(index);
    return name != nullptr && name[0] == '~';
  }
};

// Adds an opening helper to any package source. The base defaults to CPackageFilePic and can be a
// subclass such as SpriteNames.
template <typename Source = CPackageFilePic>
class PackageSource : public Source {
 public:
  // Gives the source an in-memory package of these entries and runs Init.
  NamedPackageReader* OpenEntries(const std::vector<TestEntry>& entries) {
    auto package = std::make_unique<NamedPackageReader>();
    // The raw pointer is taken before ownership moves to reader, so the caller can still reach the
    // reader's blocks after Init.
    NamedPackageReader* raw = package.get();
    if (!raw->OpenImage(test::BuildTestPackage(entries))) return nullptr;
    // this-> is needed because reader, Fail and Init live in a dependent base class.
    this->reader = std::move(package);
    // Clears an earlier failure first, since Init returns 0 once a failure code is set.
    this->Fail(kPicOk);
    // Returns the reader only when Init succeeded. A nullptr covers both a bad package image and a
    // failed Init.
    return this->Init(nullptr) == 1 ? raw : nullptr;
  }
};

// ---------------------------------------------------------------------------
// Names

TEST(PackageFilePic, NameEndingsGiveTheStandardFormats) {
  struct Case {
    const char* name;
    int32_t expected;
  };
  // Endings are compared without regard to case, on the whole name and whatever separators precede
  // them. The dot is part of the ending, so ".png" alone matches while "bmp" and "abmp" do not.
  // ".jpeg", ".gif" and ".tif" are not among the endings, and anything after the ending, even a
  // space, gives unknown.
  const Case cases[] = {
      {"a.bmp", kFormatBmp},         {"A.BMP", kFormatBmp},      {"dir\\sub/b.Tga", kFormatTga},
      {"c.jpg", kFormatJpeg},        {"c.JPG", kFormatJpeg},     {"d.pcx", kFormatPcx},
      {"e.png", kFormatPng},         {"f.ppm", kFormatPpm},      {"g.dds", kFormatDds},
      {".png", kFormatPng},          {"c.jpeg", kFormatUnknown}, {"h.gif", kFormatUnknown},
      {"i.tif", kFormatUnknown},     {"bmp", kFormatUnknown},    {"abmp", kFormatUnknown},
      {"a.bmp.txt", kFormatUnknown}, {"a.bmp ", kFormatUnknown}, {"", kFormatUnknown},
  };
  CPackageFilePic pic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The free function and the virtual default must agree on every case.
    EXPECT_EQ(StandardFormatIdByName(c.name), c.expected);
    EXPECT_EQ(pic.GetFormatIdByName(c.name), c.expected);
  }
  // A null name gives unknown.
  EXPECT_EQ(pic.GetFormatIdByName(nullptr), kFormatUnknown);
}

// ---------------------------------------------------------------------------
// The picture list

TEST(PackageFilePic, OnlyNamedPicturesBecomePictures) {
  PackageSource<> pic;
  // Only a.PNG has an image ending. The text entry and the folder record give no pictures.
  ASSERT_NE(pic.OpenEntries({{"a.PNG", MagicImage(kFormatPng)}, {"b.txt", {'h', 'i'}}, {"dir/", {}}}), nullptr);
  ASSERT_EQ(pic.GetPictureCount(), 1u);
  // entryIndex maps picture 0 back to entry 0 of the package.
  EXPECT_EQ(pic.entryIndex[0], 0u);
  EXPECT_EQ(pic.formatIds[0], kFormatPng);
  std::string name;
  EXPECT_EQ(pic.GetPictureName(0, 0, name), 1);
  // The stored name keeps its case.
  EXPECT_EQ(name, "a.PNG");
}

TEST(PackageFilePic, PicturesKeepTheEntryOrderAndSkipFoldersAndExcludedEntries) {
  PackageSource<> pic;
  const std::vector<TestEntry> entries = {
      {"readme.txt", {1}},                      // 0: not a picture
      {"title.bmp", MagicImage(kFormatBmp)},    // 1
      {"icons.png/", {}},                       // 2: a folder, whatever its name
      {"~hidden.bmp", MagicImage(kFormatBmp)},  // 3: excluded
      {"", MagicImage(kFormatBmp)},             // 4: no name
      {"map.TGA", {2, 3}},                      // 5
      {"face.dds", {4}},                        // 6
  };
  // Of seven entries only 1, 5 and 6 qualify. The folder is skipped even with an image ending, the
  // '~' entry is excluded, and the nameless one has no ending.
  ASSERT_NE(pic.OpenEntries(entries), nullptr);
  ASSERT_EQ(pic.GetPictureCount(), 3u);
  EXPECT_EQ(pic.entryIndex, (std::vector<uint32_t>{1, 5, 6}));
  EXPECT_EQ(pic.formatIds, (std::vector<int32_t>{kFormatBmp, kFormatTga, kFormatDds}));
  const char* names[] = {"title.bmp", "map.TGA", "face.dds"};
  for (uint32_t p = 0; p < 3; ++p) {
    std::string name;
    EXPECT_EQ(pic.GetPictureName(p, 0, name), 1);
    EXPECT_EQ(name, names[p]);
    const uint32_t entry = pic.entryIndex[p];
    // Each picture's single frame has the offset and size of its entry, found through entryIndex.
    EXPECT_EQ(pic.GetFrameDataOffset(p, 0), test::TestEntryOffset(entries, entry));
    EXPECT_EQ(pic.GetFrameDataSize(p, 0), entries[entry].data.size());
  }
  // Picture 3 is past the end. The name is left untouched, 0 is returned, and offset and size read
  // as 0.
  std::string name = "unchanged";
  EXPECT_EQ(pic.GetPictureName(3, 0, name), 0);
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(pic.GetFrameDataOffset(3, 0), 0u);
  EXPECT_EQ(pic.GetFrameDataSize(3, 0), 0u);
}

TEST(PackageFilePic, PackageWithoutPicturesOpensEmpty) {
  PackageSource<> pic;
  // A package with no image names still opens. Loading or asking about picture 0 then fails
  // without decoding.
  ASSERT_NE(pic.OpenEntries({{"music.mid", {1, 2}}, {"script.txt", {3}}}), nullptr);
  EXPECT_EQ(pic.GetPictureCount(), 0u);
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_FALSE(pic.IsAnimation(0));
}

TEST(PackageFilePic, InitRebuildsTheListAndRefusesAfterAFailedOpen) {
  PackageSource<> pic;
  ASSERT_NE(pic.OpenEntries({{"a.bmp", {1}}, {"b.bmp", {2}}}), nullptr);
  ASSERT_EQ(pic.GetPictureCount(), 2u);
  // A second OpenEntries on the same source replaces the reader, and Init rebuilds the lists
  // instead of adding to them.
  ASSERT_NE(pic.OpenEntries({{"c.png", {3}}}), nullptr);
  EXPECT_EQ(pic.GetPictureCount(), 1u);
  EXPECT_EQ(pic.entryIndex.size(), 1u);

  // After a failure code is recorded, Init refuses with 0.
  pic.Fail(kPicCannotOpen);
  EXPECT_EQ(pic.Init(nullptr), 0);
}

// A package format with endings of its own.
class SpriteNames : public CPackageFilePic {
 public:
  // Each ending is tested on a non-null name before falling back to the base rule, which handles
  // null itself.
  int32_t GetFormatIdByName(const char* name) override {
    if (name != nullptr && platform::EndsWithNoCase(name, ".ani")) return 22;
    if (name != nullptr && platform::EndsWithNoCase(name, ".seq")) return 117;
    if (name != nullptr && platform::EndsWithNoCase(name, ".spr")) return 40;
    return CPackageFilePic::GetFormatIdByName(name);
  }
};

TEST(PackageFilePic, OverriddenNameRuleDecidesPicturesAndAnimations) {
  PackageSource<SpriteNames> pic;
  ASSERT_NE(pic.OpenEntries({{"walk.ani", {1}}, {"fx.seq", {2}}, {"hero.spr", {3}}, {"bg.bmp", {4}}}), nullptr);
  ASSERT_EQ(pic.GetPictureCount(), 4u);
  // The overridden ids build the picture list just as the standard ones do.
  EXPECT_EQ(pic.formatIds, (std::vector<int32_t>{22, 117, 40, kFormatBmp}));
  // The test expects ids 22 and 117 to be animations and only 22 to deliver all frames, while 40
  // and BMP are plain pictures.
  const bool animation[] = {true, true, false, false};
  const bool allFrames[] = {true, false, false, false};
  for (uint32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(pic.IsAnimation(p), animation[p]);
    EXPECT_EQ(pic.DeliversAllFrames(p), allFrames[p]);
  }
  // An index past the last picture is neither an animation nor delivering all frames.
  EXPECT_FALSE(pic.IsAnimation(4));
  EXPECT_FALSE(pic.DeliversAllFrames(4));
  // CPackageFilePic takes no imports unless a subclass says so.
  EXPECT_FALSE(pic.SupportsImport());
}

// ---------------------------------------------------------------------------
// Decoding

TEST(PackageFilePic, PlainEntriesDecodeFromTheFileAndPackedOnesThroughMemory) {
  MagicCodecs codecs{kFormatBmp, kFormatPng};
  struct Case {
    const char* name;
    bool compressed;
    uint32_t cipherMode;
    bool fromMemory;
  };
  // Plain entries are decoded straight from the package file. Compressing or enciphering forces a
  // decoded copy in memory. In every case the length is that of the original bytes.
  const Case cases[] = {
      {"plain", false, 0, false},
      {"compressed", true, 0, true},
      {"enciphered", false, 3, true},
      {"both", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageSource<> pic;
    test::TestImage image;
    image.width = 7;
    image.height = 2;
    const std::vector<uint8_t> bytes = MagicImage(kFormatPng, image);
    // The text entry before it is not a picture, so picture 0 is entry 1.
    ASSERT_NE(pic.OpenEntries({{"skip.txt", {9}}, {"x.png", bytes, c.compressed, c.cipherMode}}), nullptr);
    PixelBuffer pixels = pic.LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
    EXPECT_EQ(pic.errorCode, kPicOk);
    EXPECT_EQ(MagicLog().formatId, kFormatPng);
    EXPECT_EQ(MagicLog().fromMemory, c.fromMemory);
    EXPECT_EQ(MagicLog().size, bytes.size());
    EXPECT_EQ(pic.currentPicture, 0);
    EXPECT_EQ(pic.currentEntry, 1);  // the entry, not the picture
    // The width of 7 comes from the decoded image, showing that its header reached bitmapInfo.
    EXPECT_EQ(pic.bitmapInfo.bmiHeader.biWidth, 7);
  }
}

TEST(PackageFilePic, NameDecidesTheDecoderEvenAgainstTheContent) {
  // A PNG stored as .bmp goes to the BMP row, which refuses it.
  MagicCodecs codecs{kFormatBmp, kFormatPng};
  PackageSource<> pic;
  ASSERT_NE(pic.OpenEntries({{"wrong.bmp", MagicImage(kFormatPng)}}), nullptr);
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  // The name picks the BMP decoder, which refuses PNG content. No content detection steps in.
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
  EXPECT_EQ(MagicLog().formatId, kFormatBmp);
}

TEST(PackageFilePic, EntryFailuresHaveTheirCodes) {
  MagicCodecs codecs{kFormatBmp};
  PackageSource<> pic;
  test::TestEntry packedEmpty{"packed.bmp", {}, /*compressed=*/true};
  // An empty plain entry, an empty packed entry, and four bytes that start with the BMP magic but
  // are too short to decode.
  ASSERT_NE(pic.OpenEntries({{"empty.bmp", {}}, packedEmpty, {"cut.bmp", {'B', 'M', 0, 0}}}), nullptr);
  ASSERT_EQ(pic.GetPictureCount(), 3u);
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
  EXPECT_EQ(pic.LoadPicture(1, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
  EXPECT_EQ(pic.LoadPicture(2, 0), nullptr);
  // A non-empty entry that the decoder refuses is unsupported rather than empty.
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
}

TEST(PackageFilePic, EntryReachingPastTheFileIsNotRead) {
  MagicCodecs codecs{kFormatBmp};
  PackageSource<> pic;
  NamedPackageReader* reader = pic.OpenEntries({{"a.bmp", MagicImage(kFormatBmp)}});
  ASSERT_NE(reader, nullptr);
  reader->blocks[0].storedSize = 1u << 30;  // a directory that lies
  reader->blocks[0].unpackedSize = 1u << 30;
  // 1 << 30 bytes (1 GiB) reaches far past the small package, so the read fails and the decoder is
  // never called.
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicReadFailed);
  EXPECT_EQ(MagicLog().calls, 0);
}

// ---------------------------------------------------------------------------
// The reader-bound template

TEST(PackageFilePic, DerivedSourceCreatesItsReaderAndOpensAPackageOnDisk) {
  MagicCodecs codecs{kFormatBmp};
  platform::testing::ScratchFolder scratch;
  // The picture's name holds a backslash and an upper-case ending, and .BMP still matches.
  const std::vector<TestEntry> entries = {{"notes.txt", {1, 2}}, {"Pics\\Logo.BMP", MagicImage(kFormatBmp)}};
  const std::vector<uint8_t> image = test::BuildTestPackage(entries);
  const std::string path = scratch.WriteFile("game/data.tpk", test::AsText(image));

  // The template creates its own NamedPackageReader in OpenFile.
  CPackageFilePicDerived<NamedPackageReader> pic;
  ASSERT_EQ(pic.OpenFile(path.c_str()), 1);
  EXPECT_NE(dynamic_cast<NamedPackageReader*>(pic.reader.get()), nullptr);
  // fileName keeps only the last component of the path.
  EXPECT_EQ(pic.fileName, "data.tpk");
  ASSERT_EQ(pic.Init(nullptr), 1);
  ASSERT_EQ(pic.GetPictureCount(), 1u);
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr) << pic.errorDetail.ToString();
  std::string name;
  ASSERT_EQ(pic.GetPictureName(0, 0, name), 1);
  EXPECT_EQ(name, "Pics\\Logo.BMP");
  // GetReader hands back the same object as the reader member.
  EXPECT_EQ(pic.GetReader(), pic.reader.get());
}

}  // namespace
}  // namespace zentrova
